/*
 * Computes one scale and one centred position per mode, and derives the transforms from that
 * rectangle so that all three results agree. Inputs are cleaned first, which keeps NaN and
 * infinity out of the divisions.
 */
#include "platform/gpu/COM_PALUND_PLOPENSOURCE_PLSizingTool.h"

#include <algorithm>
#include <cmath>

namespace {

double clean(double v)
{
    return std::isfinite(v) ? v : 0.0;
}

QRectF cleanRect(const QRectF& r)
{
    // Normalising turns negative sizes around: (10, 0, -4, 5) becomes (6, 0, 4, 5).
    return QRectF(clean(r.x()), clean(r.y()), clean(r.width()), clean(r.height())).normalized();
}

}

QRectF COM_PALUND_PLOPENSOURCE_PLSizingTool::rectThatFitsRect(const QRectF& source, const QRectF& destination,
                                                             int sizingMode)
{
    const QRectF s = cleanRect(source);
    const QRectF d = cleanRect(destination);
    if (sizingMode == Stretch)
        return d;
    double scale = 1.0;
    if (sizingMode != Copy) {
        if (s.width() <= 0 || s.height() <= 0)
            return QRectF(d.center(), QSizeF(0, 0));   // no aspect to keep
        const double sx = d.width() / s.width();
        const double sy = d.height() / s.height();
        // 1920x1080 into 1280x1024 gives ratios 0.667 and 0.948: fit yields 1280x720 at y 152,
        // fill about 1820x1024 at x -270.
        scale = sizingMode == Fill ? std::max(sx, sy) : std::min(sx, sy);
    }
    const QSizeF size(s.width() * scale, s.height() * scale);
    return QRectF(d.x() + (d.width() - size.width()) / 2, d.y() + (d.height() - size.height()) / 2, size.width(),
                  size.height());
}

QTransform COM_PALUND_PLOPENSOURCE_PLSizingTool::transformThatFitsRect(const QRectF& source,
                                                                      const QRectF& destination, int sizingMode)
{
    const QRectF s = cleanRect(source);
    const QRectF r = rectThatFitsRect(source, destination, sizingMode);
    // An empty side keeps scale 1, avoiding 0 / 0.
    const double sx = s.width() > 0 ? r.width() / s.width() : 1.0;
    const double sy = s.height() > 0 ? r.height() / s.height() : 1.0;
    // The offset undoes the scaled source origin: x 50 at scale 0.5 going to -100 needs -100 - 25
    // = -125.
    return QTransform(sx, 0, 0, sy, r.x() - s.x() * sx, r.y() - s.y() * sy);
}

QTransform COM_PALUND_PLOPENSOURCE_PLSizingTool::inverseTransformThatFitsRect(const QRectF& source,
                                                                             const QRectF& destination,
                                                                             int sizingMode)
{
    bool invertible = false;
    const QTransform inv = transformThatFitsRect(source, destination, sizingMode).inverted(&invertible);
    return invertible ? inv : QTransform();
}
