/*
 * Combines a locked needs-render flag, shared geometry copies and alive_, a shared cell through
 * which queued display requests find the widget. Qt's events on the main thread rewrite the copies
 * after the base class has handled them. A display request from another thread is queued and calls
 * the same method again on the main thread. Teardown clears the flag and marks the view deleted
 * under one lock; the destructor then empties the cell, so blocks still queued find null.
 */
#include "ui/controls/render-views/NSViewExternalRender.h"

#include "platform/foundation/MainThread.h"

#include <QEvent>

NSViewExternalRender::NSViewExternalRender(QWidget* parent)
    : QWidget(parent),
      copies_(std::make_shared<PLViewLocalCopies>()),
      alive_(std::make_shared<NSViewExternalRender*>(this))
{
    // Drawing stays inside the bounds (Qt clips a widget's painting to its rectangle).
    copies_->refreshFrom(*this);
}

NSViewExternalRender::~NSViewExternalRender()
{
    // The call is qualified because a destructor no longer reaches overrides in derived classes;
    // such a class has to run its own teardown from its own destructor.
    if (!deleted())
        NSViewExternalRender::prepareToBeDeleted();
    *alive_ = nullptr;
}

void NSViewExternalRender::setNeedsRender(bool needsRender)
{
    // Testing deleted_ and writing the flag under the lock that prepareToBeDeleted also takes
    // means that no late request can set the flag again after teardown has cleared it.
    std::lock_guard g(renderLock_);
    if (!deleted_.load())
        needsRender_ = needsRender;
}

bool NSViewExternalRender::needsRender() const
{
    std::lock_guard g(renderLock_);
    return !deleted_.load() && needsRender_;
}

void NSViewExternalRender::prepareToBeDeleted()
{
    std::lock_guard g(renderLock_);
    needsRender_ = false;
    deleted_.store(true);
}

namespace {
template <class F> void editCopies(PLViewLocalCopies& c, F&& f)
{
    PLViewLocalCopies::Values v = c.values();
    f(v);
    c.setValues(v);
}
// Scales the origin as well as the size: (10, 4, 20 x 8) at a ratio of 1.5 becomes (15, 6, 30 x
// 12).
QRectF backingOf(const QRectF& bounds, double ratio)
{
    return QRectF(bounds.topLeft() * ratio, bounds.size() * ratio);
}
} // namespace

void NSViewExternalRender::setLocalBoundsRotation(double d) { editCopies(*copies_, [&](auto& v) { v.boundsRotation = d; }); }
void NSViewExternalRender::setLocalBounds(const QRectF& r) { editCopies(*copies_, [&](auto& v) { v.bounds = r; }); }
void NSViewExternalRender::setLocalBackingBounds(const QRectF& r) { editCopies(*copies_, [&](auto& v) { v.backingBounds = r; }); }
void NSViewExternalRender::setLocalFrame(const QRectF& r) { editCopies(*copies_, [&](auto& v) { v.frame = r; }); }
void NSViewExternalRender::setLocalHidden(bool h) { editCopies(*copies_, [&](auto& v) { v.hidden = h; }); }
void NSViewExternalRender::setLocalVisibleRect(const QRectF& r) { editCopies(*copies_, [&](auto& v) { v.visibleRect = r; }); }

void NSViewExternalRender::setBoundsRotation(double degrees)
{
    boundsRotation_ = degrees;
    const double ratio = devicePixelRatioF();
    // The angle is only recorded and turns no rectangle: bounds of 30 x 20 at a ratio of 2 give a
    // backing of 60 x 40 at 90 degrees too.
    editCopies(*copies_, [&](auto& v) {
        v.boundsRotation = degrees;
        v.backingBounds = backingOf(v.bounds, ratio);   // from the kept bounds copy
    });
    refreshVisibleRect();
    update();
}

void NSViewExternalRender::refreshGeometry()
{
    const double ratio = devicePixelRatioF();
    const QRectF bounds(rect());
    const QRectF frame(geometry());
    editCopies(*copies_, [&](auto& v) {
        v.bounds = bounds;
        v.frame = frame;
        v.backingBounds = backingOf(bounds, ratio);
    });
    // Must follow the edit: inside it, writing v back would replace the fresh visible rectangle
    // with the one read earlier.
    refreshVisibleRect();
}

void NSViewExternalRender::refreshVisibleRect() { copies_->refreshVisibleRect(*this); }

void NSViewExternalRender::setNeedsDisplay(bool needsDisplay)
{
    if (!isMainThread()) {
        // Captures the cell rather than this, since the widget may be destroyed before the block
        // runs. Destruction and the block both happen on the main thread, so the widget can't
        // vanish between the test and the call.
        runOnMain([alive = alive_, needsDisplay] {
            if (*alive)
                (*alive)->setNeedsDisplay(needsDisplay);
        });
        return;
    }
    // False does not cancel a repaint that is already pending.
    if (!needsDisplay)
        return;
    refreshVisibleRect();
    update();
}

void NSViewExternalRender::setNeedsDisplayInRect(const QRectF& r)
{
    if (!isMainThread()) {
        runOnMain([alive = alive_, r] {
            if (*alive)
                (*alive)->setNeedsDisplayInRect(r);
        });
        return;
    }
    refreshVisibleRect();
    // Rounds outwards so that no partly covered pixel is missed: (0.5, 0.5, 2 x 2) becomes (0, 0,
    // 3 x 3).
    update(r.toAlignedRect());
}

void NSViewExternalRender::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    refreshGeometry();
}
void NSViewExternalRender::moveEvent(QMoveEvent* e)
{
    QWidget::moveEvent(e);
    refreshGeometry();
}
void NSViewExternalRender::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Showing can also be the move into a shown window.
    copies_->refreshFrom(*this);
}
void NSViewExternalRender::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    copies_->refreshFrom(*this);
}
void NSViewExternalRender::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ParentChange)
        copies_->refreshFrom(*this);
}
bool NSViewExternalRender::event(QEvent* e)
{
    const bool r = QWidget::event(e);
    // A screen with another pixel ratio can leave the widget's size unchanged, so no resize event
    // would correct the backing copy.
    if (e->type() == QEvent::ScreenChangeInternal) {   // the backing scale may differ
        refreshGeometry();
        update();
    }
    return r;
}
