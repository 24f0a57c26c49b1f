/*
 * Reads a widget's geometry and visibility on the main thread and stores them as one group under a
 * mutex, from which readers get a copy.
 */
#include "platform/sprites/PLViewLocalCopies.h"

#include "platform/foundation/MainThread.h"

#include <QWidget>
#include <QWindow>

namespace {

QRectF visibleRectOf(const QWidget& w)
{
    if (!w.isVisible())
        return {};
    return QRectF(w.visibleRegion().boundingRect());
}

} // namespace

PLViewLocalCopies::Values PLViewLocalCopies::values() const
{
    std::lock_guard g(lock_);
    return v_;
}

void PLViewLocalCopies::setValues(const Values& v)
{
    std::lock_guard g(lock_);
    v_ = v;
}

void PLViewLocalCopies::refreshFrom(const QWidget& widget)
{
    Q_ASSERT(isMainThread());
    // Starts from the current values because boundsRotation is not read from the widget and would
    // otherwise fall back to 0.
    Values v = values();
    const QWidget* top = widget.window();
    v.hasWindow = top && top != &widget && top->isVisible();
    if (top == &widget)
        v.hasWindow = widget.isVisible();
    v.hidden = widget.isHidden();
    // A top-level widget has no window handle before its native window exists; it then counts as
    // not exposed.
    const QWindow* handle = top ? top->windowHandle() : nullptr;
    v.windowExposed = handle && handle->isExposed();
    v.bounds = QRectF(widget.rect());
    const double ratio = widget.devicePixelRatioF();
    // With a ratio of 2, bounds of 50 by 40 give 100 by 80.
    v.backingBounds = QRectF(v.bounds.topLeft() * ratio, v.bounds.size() * ratio);
    v.frame = QRectF(widget.geometry());
    v.visibleRect = visibleRectOf(widget);
    setValues(v);
}

void PLViewLocalCopies::refreshVisibleRect(const QWidget& widget)
{
    // Worked out before locking, so readers do not wait for the region.
    const QRectF r = visibleRectOf(widget);
    std::lock_guard g(lock_);
    v_.visibleRect = r;
}

bool PLViewLocalCopies::hasVisibleView() const
{
    // One copy serves both conditions, so they come from the same update.
    const Values v = values();
    return v.hasWindow && v.visibleRect.width() > 0 && v.visibleRect.height() > 0;
}
