#pragma once
// Adds its slider's ranged value; the slider shows a mark at 0 and fills from its middle.
// Threads: as NumFXObject.
#include "control/routing/OffsetBase.h"

class Offset final : public OffsetBase {
public:
    static constexpr const char* kClassName = "Offset";
    static constexpr const char* kObjectName = "Offset";
    static constexpr const char* kFxName = "Offset";
    static constexpr const char* kObjectDescription =
        "Add (or subtract) from the incoming value";
    static QString fxName() { return QString::fromUtf8(kFxName); }
    static QString objectDescription() { return QString::fromUtf8(kObjectDescription); }

    Offset();
    QString className() const override { return QString::fromUtf8(kClassName); }

protected:
    double _shapedSum(double sum) const override { return sum; }
};
