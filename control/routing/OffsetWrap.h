#pragma once
// Adds its slider's ranged value and wraps the sum into 0..1 by whole steps of 1 (1 and 0 stay as
// they are); the slider shows a mark at 0 and fills from its middle.
// Threads: as NumFXObject.
#include "control/routing/OffsetBase.h"

class OffsetWrap final : public OffsetBase {
public:
    static constexpr const char* kClassName = "OffsetWrap";
    static constexpr const char* kObjectName = "Offset & Wrap";
    static constexpr const char* kFxName = "Offset + Wrap";
    static constexpr const char* kObjectDescription =
        "Add (or subtract) from the incoming value, wrapping the value if it's outside the range of the slider";
    static QString fxName() { return QString::fromUtf8(kFxName); }
    static QString objectDescription() { return QString::fromUtf8(kObjectDescription); }

    OffsetWrap();
    QString className() const override { return QString::fromUtf8(kClassName); }

protected:
    double _shapedSum(double sum) const override;
};
