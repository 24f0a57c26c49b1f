/*
 * Turns pointer positions in points into whole-cell edits of grid frames. Moves and resizes share
 * one rounding helper, so both snap alike, and a cell size that isn't positive yields no move and
 * no frame. The only state is the move tracker's count of cells already handed out; the rest
 * computes from its arguments.
 */
#include "ui/builder/models/UIBuilderGridEdit.h"

#include <algorithm>
#include <cmath>

namespace UIBuilderGridEdit {

namespace {
// std::round rounds halves away from zero; a non-finite value moves nothing.
double roundedCells(double points, double cell)
{
    const double cells = std::round(points / cell);
    return std::isfinite(cells) ? cells : 0.0;
}
} // namespace

QPoint cellsForOffset(const QPointF& offset, double cell)
{
    // Written as a negation so that a NaN cell is turned away too.
    if (!(cell > 0))
        return {};
    return {int(roundedCells(offset.x(), cell)), int(roundedCells(offset.y(), cell))};
}

QPoint MoveTracker::step(const QPointF& offsetSincePress, double cell)
{
    const QPoint total = cellsForOffset(offsetSincePress, cell);
    // Only the difference from what was already applied is returned. With 20-point cells, offsets
    // of 8 and then 12 points total 0 and 1 cells, so the second step returns 1, and a repeat of
    // 12 returns 0. The caller must apply each returned step, as it is counted as done.
    const QPointF pending = QPointF(total) - applied_;
    const QPoint d(int(std::round(pending.x())), int(std::round(pending.y())));
    applied_ += QPointF(d);
    return d;
}

void MoveTracker::gridShifted(const QPointF& shift)
{
    applied_ += shift;
}

QPointF fixedCornerForHandle(const QRectF& f, Corner corner)
{
    switch (corner) {
    case Corner::TL:
        return {f.x() + f.width(), f.y()};
    case Corner::TR:
        return {f.x(), f.y()};
    case Corner::BL:
        return {f.x() + f.width(), f.y() + f.height()};
    // Leaves the switch for the final return, so every path yields a value.
    case Corner::BR:
        break;
    }
    return {f.x(), f.y() + f.height()};
}

std::optional<QRectF> resizedFrame(const QPointF& a, const QPointF& pointer, double cell, const QSizeF& minSize)
{
    if (!(cell > 0))
        return std::nullopt;
    const QPointF g(roundedCells(pointer.x(), cell), roundedCells(pointer.y(), cell));
    // Minimum and absolute difference keep the sides non-negative when the pointer crosses the
    // fixed corner: corner (2, 4) and grid point (0, 7) give (0, 4, 2, 3).
    const QRectF r(std::min(a.x(), g.x()), std::min(a.y(), g.y()), std::abs(a.x() - g.x()), std::abs(a.y() - g.y()));
    // Checked apart from the minimum, because a `minSize` of zero would let an empty frame through
    // below.
    if (r.width() == 0 || r.height() == 0)
        return std::nullopt;
    const double longSide = std::max(r.width(), r.height());
    const double shortSide = std::min(r.width(), r.height());
    const double minLong = std::max(minSize.width(), minSize.height());
    const double minShort = std::min(minSize.width(), minSize.height());
    if (longSide < minLong || shortSide < minShort)
        return std::nullopt;
    return r;
}

Growth growthForFrames(const QList<QRectF>& frames, const QSizeF& gridSize)
{
    Growth g;
    if (frames.isEmpty())
        return g;
    double minX = frames.first().x(), minY = frames.first().y();
    double maxX = frames.first().x() + frames.first().width(), maxY = frames.first().y() + frames.first().height();
    for (const QRectF& f : frames) {
        minX = std::min(minX, f.x());
        minY = std::min(minY, f.y());
        maxX = std::max(maxX, f.x() + f.width());
        maxY = std::max(maxY, f.y() + f.height());
    }
    // Overflow is measured before any shift, so the two add up without overlap: a frame (-3, 1,
    // 15, 2) in a 10 x 5 grid gives shiftX 3 and overX 2, and the grown width 15 just holds it.
    g.shiftX = std::max(0.0, -minX);
    g.shiftY = std::max(0.0, -minY);
    g.overX = std::max(0.0, maxX - gridSize.width());
    g.overY = std::max(0.0, maxY - gridSize.height());
    return g;
}

QRectF rubberBandRect(const QPointF& press, const QPointF& current)
{
    // The unit squares give the band area even when press and pointer coincide; an empty rectangle
    // would intersect nothing.
    return QRectF(press, QSizeF(1, 1)).united(QRectF(current, QSizeF(1, 1)));
}

QList<int> rubberBandHits(const QList<QRectF>& viewFrames, const QRectF& band)
{
    QList<int> hits;
    for (int i = 0; i < viewFrames.size(); ++i)
        if (viewFrames.at(i).intersects(band))
            hits.append(i);
    return hits;
}

bool frameContainsPoint(const QRectF& f, const QPointF& p)
{
    // With half-open edges, a point on the border between two adjoining frames belongs to one of
    // them only: x = 40 is outside a frame spanning 10 to 40 and inside one starting at 40.
    return p.x() >= f.x() && p.x() < f.x() + f.width() && p.y() >= f.y() && p.y() < f.y() + f.height();
}

} // namespace UIBuilderGridEdit
