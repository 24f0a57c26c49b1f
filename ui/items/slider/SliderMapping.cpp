/*
 * Converts between a normalised position and a range value with two stateless functions that
 * branch on the same mode and range conditions, so that for a value inside an ascending range each
 * undoes the other. A mode other than 0 or 1 gives 0 from both.
 */
#include "ui/items/slider/SliderMapping.h"

#include <algorithm>
#include <cmath>

double SliderMapping::positionForValue(qint64 mode, double v, double minimum, double maximum)
{
    const double span = maximum - minimum;
    if (span == 0.0 || !std::isfinite(span))
        return 0.0;
    if (mode == 0) {
        const double q = (v - minimum) / span;
        // Clamping passes NaN through, so a NaN value is caught first and lands at the top.
        return std::isnan(q) ? 1.0 : std::clamp(q, 0.0, 1.0);
    }
    // For 0..99, value 9 sits at log 10 / log 100 = 0.5; for -9..99 it sits at 0.5 + 0.5 * 0.5 =
    // 0.75.
    if (mode == 1) {
        double q;
        if (minimum >= 0.0 || std::isnan(minimum) || maximum <= 0.0)
            q = std::log(v - minimum + 1.0) / std::log(span + 1.0);
        else if (v >= 0.0)
            q = 0.5 + 0.5 * std::log(v + 1.0) / std::log(maximum + 1.0);
        else
            q = 0.5 - 0.5 * std::log(1.0 - v) / std::log(1.0 - minimum);
        // Values below the range or an inverted range have no logarithm: position 0.
        return std::isfinite(q) ? q : 0.0;
    }
    return 0.0;
}

double SliderMapping::valueForPosition(qint64 mode, double p, double minimum, double maximum)
{
    if (mode == 0)
        return p * (maximum - minimum) + minimum;
    if (mode == 1) {
        const double span = maximum - minimum;
        double r;
        if (minimum >= 0.0 || std::isnan(minimum) || maximum <= 0.0)
            r = std::pow(span + 1.0, p) - 1.0 + minimum;
        else if (p >= 0.5)
            r = std::pow(maximum + 1.0, 2.0 * p - 1.0) - 1.0;
        else
            r = 1.0 - std::pow(1.0 - minimum, 1.0 - 2.0 * p);
        return std::isfinite(r) ? r : minimum;   // an inverted range has no logarithm
    }
    return 0.0;
}
