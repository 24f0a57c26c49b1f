/*
 * Keeps colour components finite and within 0...1 by passing each one through unit() in the
 * constructor that the factories here use.
 */
#include "platform/coreimage/CIColor.h"

#include <algorithm>
#include <cmath>

namespace {
double unit(double v)
{
    // The finite test is needed because std::clamp lets NaN through; 1.7 gives 1, -0.2 gives 0 and
    // infinity gives 0.
    return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
}
} // namespace

CIColor::CIColor(double red, double green, double blue, double alpha)
    : r_(unit(red)), g_(unit(green)), b_(unit(blue)), a_(unit(alpha))
{
}

CIColor CIColor::colorWithQColor(const QColor& c)
{
    return c.isValid() ? CIColor(c.redF(), c.greenF(), c.blueF(), c.alphaF()) : clearColor();
}

CIColor CIColor::clearColor()
{
    return CIColor(0, 0, 0, 0);
}

CIColor CIColor::blackColor()
{
    return CIColor(0, 0, 0, 1);
}

CIColor CIColor::whiteColor()
{
    return CIColor(1, 1, 1, 1);
}

QColor CIColor::toQColor() const
{
    return QColor::fromRgbF(float(r_), float(g_), float(b_), float(a_));
}
