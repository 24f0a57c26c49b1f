#pragma once
// Moves the output a share (1 - f) of the way toward the value on every evaluation, f the
// slider's normalised value, and closes the gap once the step is below 0.00001. Runs on every
// pass.
// Threads: as NumFXObject.
#include "control/routing/SmoothBase.h"

class Smooth final : public SmoothBase {
public:
    static constexpr const char* kClassName = "Smooth";
    static constexpr const char* kObjectName = "Smooth";
    static constexpr const char* kFxName = "Smooth";
    static constexpr const char* kObjectDescription =
        "Smooths the stream of passed values";
    static QString fxName() { return QString::fromUtf8(kFxName); }
    static QString objectDescription() { return QString::fromUtf8(kObjectDescription); }

    Smooth();
    QString className() const override { return QString::fromUtf8(kClassName); }

protected:
    std::optional<double> _smoothStep(double last, double x, double f) const override;
};
