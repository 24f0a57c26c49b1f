#include "shell/WindowPositions.h"

#include <algorithm>
#include <cmath>

namespace {

int bounded(double v)
{
    constexpr double kLimit = 1'000'000;
    return int(std::lround(std::clamp(v, -kLimit, kLimit)));
}

} // namespace

QRectF WindowPositions::storedFrame(const QRect& f, double screenHeight)
{
    return QRectF(f.x(), screenHeight - f.y() - f.height(), f.width(), f.height());
}

QPoint WindowPositions::restoredTopLeft(const QRectF& stored, double screenHeight, double windowHeight)
{
    return QPoint(bounded(stored.x()), bounded(screenHeight - stored.y() - windowHeight));
}
