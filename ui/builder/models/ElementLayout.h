#pragma once
// Small geometry steps the elements' layouts share. Pure functions; any thread.
#include <QRectF>

#include <cmath>

namespace ElementLayout {

// The smallest rectangle of whole coordinates holding the rectangle (origin floored, far edges
// ceiled); a rectangle without area keeps its origin floored and no size.
inline QRectF integral(const QRectF& r)
{
    const QRectF n = r.normalized();
    if (n.width() <= 0 || n.height() <= 0)
        return QRectF(std::floor(n.x()), std::floor(n.y()), 0, 0);
    const double x0 = std::floor(n.x()), y0 = std::floor(n.y());
    return QRectF(x0, y0, std::ceil(n.x() + n.width()) - x0, std::ceil(n.y() + n.height()) - y0);
}

// A rectangle of box coordinates (origin at the lower left of an area `height` high, y up) in
// Qt's widget coordinates (y down) of that area.
inline QRectF flipped(const QRectF& r, double height)
{
    return QRectF(r.x(), height - (r.y() + r.height()), r.width(), r.height());
}

} // namespace ElementLayout
