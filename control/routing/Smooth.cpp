/*
 * Computes one smoothing step: from 0 toward 1 with f 0.75 the step and the output are 0.25.
 */
#include "control/routing/Smooth.h"

#include <cmath>

Smooth::Smooth() : SmoothBase(QString::fromUtf8(kObjectName)) {}

std::optional<double> Smooth::_smoothStep(double last, double x, double f) const
{
    double step = (1.0 - f) * (x - last);
    if (std::abs(step) < 0.00001)
        step = x - last;
    const double out = last + step;
    if (!std::isfinite(out))
        return std::nullopt;
    return out;
}
