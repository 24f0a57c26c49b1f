/*
 * Computes the next output on a circle, comparing the direct distance with the one across the
 * ends.
 */
#include "control/routing/SmoothWrap.h"

#include <cmath>

SmoothWrap::SmoothWrap() : SmoothBase(QString::fromUtf8(kObjectName)) {}

std::optional<double> SmoothWrap::_smoothStep(double last, double x, double f) const
{
    if (x == last)
        return std::nullopt;
    const double direct = std::abs(x - last);
    const double around = 1.0 - direct;
    double out;
    if (around > direct) {
        out = last + (x - last) * (1.0 - f);
    } else {
        // From 0.9 toward 0.1 with f 0.25: around is 0.2, s is 0.15, and 1.05 wraps to 0.05.
        const double s = around * (1.0 - f);
        if (x > last) {
            out = last - s;
            if (out < 0.0)
                out += 1.0;
        } else {
            out = last + s;
            if (out > 1.0)
                out -= 1.0;
        }
    }
    if (!std::isfinite(out) || std::abs(out - last) <= 0.00001)
        return std::nullopt;
    return out;
}
