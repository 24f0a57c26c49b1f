#pragma once
// Scales the span between the first and the last mark of the owning slider item onto 0..1:
// out = (x - lo) / (hi - lo), not clamped. Unchanged without a slider item, with fewer than two
// marks, or when the marks span nothing or run backwards.
// Threads: as NumFXObject.
#include "control/routing/NumFXObject.h"

class Crop final : public NumFXObject {
public:
    static constexpr const char* kClassName = "Crop";
    static constexpr const char* kObjectName = "Crop";
    static constexpr const char* kFxName = "Crop";
    static constexpr const char* kObjectDescription =
        "Values between the slider's first and last marks are scaled up to use the slider's full range";
    static QString fxName() { return QString::fromUtf8(kFxName); }
    static QString objectDescription() { return QString::fromUtf8(kObjectDescription); }

    Crop();
    QString className() const override { return QString::fromUtf8(kClassName); }
    void processPassedPtr(ObjectChainMessage* message) override;
};
