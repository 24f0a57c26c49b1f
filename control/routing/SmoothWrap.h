#pragma once
// Smooths on a circle of circumference 1: the output moves toward the value the shorter way,
// across the ends of 0..1 when that is not longer. Runs on every pass.
// Threads: as NumFXObject.
#include "control/routing/SmoothBase.h"

class SmoothWrap final : public SmoothBase {
public:
    static constexpr const char* kClassName = "SmoothWrap";
    static constexpr const char* kObjectName = "Smooth & Wrap";
    static constexpr const char* kFxName = "Smooth + Wrap";
    static constexpr const char* kObjectDescription =
        "Smooths the stream of passed values, wrapping from one end of a slider to another.  Useful for radial controls.";
    static QString fxName() { return QString::fromUtf8(kFxName); }
    static QString objectDescription() { return QString::fromUtf8(kObjectDescription); }

    SmoothWrap();
    QString className() const override { return QString::fromUtf8(kClassName); }

protected:
    std::optional<double> _smoothStep(double last, double x, double f) const override;
};
