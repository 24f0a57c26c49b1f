#pragma once
// The wrapping of the modulus and offset-and-wrap modifiers, by whole steps of 1, in constant
// time: a value far from 0..1 would take a step loop that long (and forever for values too large
// for a step of 1 to change them). Values that are not finite come back as they are.
#include <cmath>

namespace NumFXWrap {

// Above 1: down by whole steps until at most 1 (2 gives 1, 1.25 gives 0.25); anything else stays.
inline double wrapDown(double c)
{
    if (!(c > 1.0) || !std::isfinite(c))
        return c;
    const double r = std::fmod(c, 1.0);
    return r == 0.0 ? 1.0 : r;
}

// Below 0: up by whole steps until at least 0 (-1 gives 0, -0.25 gives 0.75); anything else stays.
inline double wrapUp(double c)
{
    if (!(c < 0.0) || !std::isfinite(c))
        return c;
    const double r = std::fmod(c, 1.0);
    return r == 0.0 ? 0.0 : r + 1.0;
}

} // namespace NumFXWrap
