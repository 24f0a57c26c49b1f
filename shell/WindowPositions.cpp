/*
 * Converts window frames between the stored form, measured up from the screen's bottom, and widget
 * coordinates, and moves off-screen frames back into view. frameToStore ends in storedFrame unless
 * it can hand back the old stored frame, and restoredTopLeft undoes that flip. The functions work
 * on their arguments alone, so no order of calls is needed.
 */
#include "shell/WindowPositions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

int bounded(double v)
{
    constexpr double kLimit = 1'000'000;
    // NaN and infinities become 0: lround has no usable result for them, and clamp would pass NaN
    // through.
    if (!std::isfinite(v))
        return 0;
    return int(std::lround(std::clamp(v, -kLimit, kLimit)));
}

// Squared distance between two rectangles; 0 when they touch or overlap.
qint64 distance2(const QRect& a, const QRect& b)
{
    // Widened before subtracting, and squared as 64 bits: from 46341 pixels apart the square no
    // longer fits an int.
    const qint64 dx = std::max<qint64>({0, qint64(b.left()) - a.right(), qint64(a.left()) - b.right()});
    const qint64 dy = std::max<qint64>({0, qint64(b.top()) - a.bottom(), qint64(a.top()) - b.bottom()});
    return dx * dx + dy * dy;
}

int placed(int pos, int size, int lo, int extent)
{
    // Also keeps the upper bound below from falling under lo, which std::clamp does not allow.
    if (size >= extent)
        return lo;
    return std::clamp(pos, lo, lo + extent - size);
}

} // namespace

QRectF WindowPositions::storedFrame(const QRect& f, double screenHeight)
{
    // A frame at y 100, 300 high, on a 1080 screen is stored with y 1080 - 100 - 300 = 680.
    return QRectF(f.x(), screenHeight - f.y() - f.height(), f.width(), f.height());
}

QPoint WindowPositions::restoredTopLeft(const QRectF& stored, double screenHeight)
{
    return QPoint(bounded(stored.x()), bounded(screenHeight - stored.y() - stored.height()));
}

QRectF WindowPositions::frameToStore(const QRect& frameGeometry, bool visible, QPoint pos, double screenHeight,
                                     const std::optional<Restored>& restored, QSize size)
{
    // Returned as it was stored, so fractions and the old height survive.
    if (!visible && restored && restored->movedTo == pos)
        return restored->stored;
    QRect frame = frameGeometry;
    if (frame.width() < 1 || frame.height() < 1) {
        if (size.width() >= 1 && size.height() >= 1)
            frame.setSize(size);
        else if (restored && restored->stored.width() >= 1 && restored->stored.height() >= 1)
            frame.setSize(QSize(bounded(restored->stored.width()), bounded(restored->stored.height())));
    }
    return storedFrame(frame, screenHeight);
}

QPoint WindowPositions::ontoNearestScreen(const QRect& frame, const QList<QRect>& screens)
{
    if (screens.isEmpty())
        return frame.topLeft();
    const int needW = std::min(kMinVisible, std::max(1, frame.width()));
    const int needH = std::min(kMinVisible, std::max(1, frame.height()));
    // At least 1x1, since an empty frame would otherwise have no area to show on a screen.
    const QRect probe(frame.topLeft(), QSize(std::max(1, frame.width()), std::max(1, frame.height())));
    for (const QRect& s : screens) {
        const QRect shown = probe.intersected(s);
        if (shown.width() >= needW && shown.height() >= needH)
            return frame.topLeft();
    }
    const QRect* nearest = &screens.first();
    qint64 best = std::numeric_limits<qint64>::max();
    for (const QRect& s : screens) {
        const qint64 d = distance2(probe, s);
        if (d < best) {
            best = d;
            nearest = &s;
        }
    }
    return QPoint(placed(frame.x(), probe.width(), nearest->x(), nearest->width()),
                  placed(frame.y(), probe.height(), nearest->y(), nearest->height()));
}
