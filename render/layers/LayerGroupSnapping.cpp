/*
 * Pulls a dragged position onto a nearby edge, one axis at a time, so a corner of the picture is
 * reached by two independent snaps. The handle functions work in sprite coordinates, the box
 * function in group pixels where y runs up.
 */
#include "render/layers/LayerGroupSnapping.h"

#include "render/layers/LayerGroupSpriteManager.h"

#include <algorithm>
#include <cmath>
#include <optional>

QPointF LayerGroupSnapping::clampHandleOrigin(QPointF o, const QSizeF& handle, const QRectF& C)
{
    constexpr double g = LayerGroupSpriteManager::kClampGrowth;
    const QRectF B = C.adjusted(-g * C.width(), -g * C.height(), g * C.width(), g * C.height());
    // The upper bound is applied last, so a handle larger than the grown area ends flush with its
    // right or bottom side.
    o.setX(std::min(std::max(o.x(), B.left()), B.right() - handle.width()));
    o.setY(std::min(std::max(o.y(), B.top()), B.bottom() - handle.height()));
    return o;
}

QPointF LayerGroupSnapping::snapHandleToEdges(QPointF o, const QSizeF& handle, const QTransform& t, const QSizeF& gs)
{
    constexpr double d = LayerGroupSpriteManager::kSnapDistance;
    const double sw = handle.width(), sh = handle.height();
    const double right = t.map(QPointF(gs.width(), 0)).x(), left = t.map(QPointF(0, 0)).x();
    const double bottom = t.map(QPointF(0, 0)).y(), top = t.map(QPointF(0, gs.height())).y();
    const QPointF c = o + QPointF(sw / 2, sh / 2);
    if (std::fabs(c.x() - right) <= d)
        o.setX(right - sw / 2);
    else if (std::fabs(c.x() - left) <= d)
        o.setX(left - sw / 2);
    if (std::fabs(c.y() - bottom) <= d)
        o.setY(bottom - sh / 2);
    else if (std::fabs(c.y() - top) <= d)
        o.setY(top - sh / 2);
    return o;
}

QRectF LayerGroupSnapping::snapBoxToEdges(QRectF N, bool left, bool topSide, const QSizeF& gs, double tol)
{
    // The top side of the box is its larger y.
    const double x = left ? N.x() : N.x() + N.width();
    const double y = topSide ? N.y() + N.height() : N.y();
    std::optional<double> sx, sy;
    if (std::fabs(x - gs.width()) <= tol)
        sx = gs.width();
    else if (std::fabs(x) <= tol)
        sx = 0.0;
    if (std::fabs(y) <= tol)
        sy = 0.0;
    else if (std::fabs(y - gs.height()) <= tol)
        sy = gs.height();
    if (sx) {
        const double right = N.x() + N.width();
        const double width = left ? right - *sx : *sx - N.x();
        // With a tolerance of 5, a box from x 3 to 100 dragged by its left side snaps to 0 and
        // becomes 100 wide. A snap that would leave less than one pixel is skipped for that axis
        // alone.
        if (width >= 1) {
            if (left)
                N.setX(*sx);
            N.setWidth(width);
        }
    }
    if (sy) {
        const double height = topSide ? *sy - N.y() : N.y() + N.height() - *sy;
        if (height >= 1) {
            if (!topSide)
                N.moveTop(*sy);
            N.setHeight(height);
        }
    }
    return N;
}
