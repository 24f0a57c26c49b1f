/*
 * Shows the layout editor of a group and turns mouse, key and resize events into calls on its
 * sprite manager. The manager answers through ManagerLink, which asks the view for a repaint or a
 * new zoom. Most changes just mark the sprites as out of date, and the next paint or mouse press
 * rebuilds them. The manager and the group controller are shared objects that can outlive the
 * widget, so the entry points check deleted() first.
 */
#include "render/layers/panels/LayerGroupSpriteView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/gpu/COM_PALUND_PLOPENSOURCE_PLSizingTool.h"
#include "render/layers/CompositeeQuadVertex.h"
#include "render/layers/LayerGroupController.h"
#include "render/layers/LayerGroupSpriteManager.h"
#include "ui/controls/UIItemKeyRouter.h"
#include "ui/controls/theme/FormatSupplier.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace {
// The manager's weak hold on the view: a view gone or torn down is not asked anything.
class ManagerLink final : public LayerGroupSpriteManagerView {
public:
    // The QPointer turns null by itself when the widget is destroyed, so the manager may keep this
    // link longer than the view lives.
    explicit ManagerLink(LayerGroupSpriteView* view) : view_(view) {}
    void spriteManagerNeedsDisplay() override
    {
        if (view_ && !view_->deleted())
            view_->setNeedsDisplay(true);
    }
    // Without a view the size is 1 by 1 and not empty, so a caller that divides by a side does not
    // meet zero.
    QSizeF viewFrameSize() const override { return view_ ? QSizeF(view_->size()) : QSizeF(1, 1); }
    QRectF visibleRect() const override
    {
        // QScrollArea makes its widget a child of the viewport, so the scroll area is two parents
        // up. An empty rectangle means that the view is not in one.
        if (!view_ || !view_->parentWidget() || !qobject_cast<QScrollArea*>(view_->parentWidget()->parentWidget()))
            return {};
        return QRectF(view_->visibleRegion().boundingRect());
    }
    // Asks the platform for the keys held at this moment, not for the state at the last event Qt
    // handled.
    Qt::KeyboardModifiers currentModifierFlags() const override { return QGuiApplication::queryKeyboardModifiers(); }
    void applyZoom(float zoom) override
    {
        if (view_ && !view_->deleted())
            view_->applyZoom(zoom);
    }
    QColor canvasFillColor() const override { return view_ ? view_->canvasFillColor() : QColor(211, 211, 211); }

private:
    QPointer<LayerGroupSpriteView> view_;
};
} // namespace

LayerGroupSpriteView::LayerGroupSpriteView(QWidget* parent)
    : ThreadedCallbackSpriteView(parent), manager_(LayerGroupSpriteManager::create()),
      managerLink_(std::make_shared<ManagerLink>(this))
{
    setSpriteManager(manager_);
    manager_->setMyView(managerLink_);
    manager_->setAllowMultiSpriteInteraction(false);
    // Without tracking, Qt sends moves only while a button is down, and the highlight under the
    // pointer would not follow it. Click focus is what brings the arrow keys here.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setMinimumSize(120, 90);
    setClearColor(QColor(64, 64, 64));
    QPointer<LayerGroupSpriteView> self(this);
    // The notification may arrive while the view is going away, so the callback checks both the
    // pointer and deleted(). The token is kept so that teardown can end the observation.
    redrawObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        QStringLiteral("PLRedrawCompQuadNotification"), nullptr, [self](const PLNotification&) {
            if (self && !self->deleted())
                self->setNeedsDisplay(true);
        }));
}

// A repeated teardown returns at once, so it does no harm if the panel has already done it. The
// link is then taken from the manager, which other holders may still keep.
LayerGroupSpriteView::~LayerGroupSpriteView()
{
    prepareToBeDeleted();
    manager_->setMyView({});
}

std::shared_ptr<LayerGroupController> LayerGroupSpriteView::groupController() const
{
    return groupController_.lock();
}

void LayerGroupSpriteView::setGroupController(const std::shared_ptr<LayerGroupController>& controller)
{
    groupController_ = controller;
    manager_->setGroupController(controller);
    setNeedsDisplay(true);
}

void LayerGroupSpriteView::setScrollArea(QScrollArea* scrollArea)
{
    // The filter leaves the old viewport before the new one gets it, so resizes of an area no
    // longer used cannot zoom this view. Null just detaches.
    if (scrollArea_)
        scrollArea_->viewport()->removeEventFilter(this);
    scrollArea_ = scrollArea;
    if (scrollArea_)
        scrollArea_->viewport()->installEventFilter(this);
}

// The result is the manager's own answer; on false no repaint is asked for.
bool LayerGroupSpriteView::setLastGroupSize(const QSizeF& size)
{
    if (deleted() || !manager_->setLastGroupSize(size))
        return false;
    setNeedsDisplay(true);
    return true;
}

QSizeF LayerGroupSpriteView::lastGroupSize() const
{
    return deleted() ? QSizeF(1, 1) : manager_->lastGroupSize();
}

void LayerGroupSpriteView::setSpritesNeedUpdate(bool needsUpdate)
{
    if (deleted())
        return;
    // The manager and the base class keep separate marks, and both have to be set.
    manager_->setSpritesNeedUpdate(needsUpdate);
    ThreadedCallbackSpriteView::setSpritesNeedUpdate(needsUpdate);
}

void LayerGroupSpriteView::setNeedsDisplay(bool needsDisplay)
{
    // Passing false does nothing, as a repaint already asked for cannot be taken back. The counter
    // counts requests and not paints, because Qt merges several update() calls into one.
    if (!needsDisplay || deleted())
        return;
    ++redrawRequests_;
    update();
}

void LayerGroupSpriteView::uninspectVertices()
{
    if (!deleted())
        manager_->uninspectVertices();
}

void LayerGroupSpriteView::zoomInUsed()
{
    if (!deleted() && groupController())
        manager_->zoomIn();
}

void LayerGroupSpriteView::zoomOutUsed()
{
    if (!deleted() && groupController())
        manager_->zoomOut();
}

// Resizes the view for the zoom and scrolls so that the point in the middle stays there. With 200
// visible from x = 100 in a view 400 wide, fx is (100 + 100) / 400 = 0.5. If the new width is 800,
// x becomes 0.5 * 800 - 100 = 300, within the possible 0 to 600.
void LayerGroupSpriteView::applyZoom(float zoom)
{
    if (deleted() || !scrollArea_)
        return;
    QWidget* clip = scrollArea_->viewport();
    const QRectF visible = QRectF(visibleRegion().boundingRect());
    const QSizeF bounds(size());
    // The relative position of the visible centre, kept across the zoom.
    const double fx = bounds.width() > 0 && !visible.isEmpty() ? (visible.x() + visible.width() / 2) / bounds.width() : 0.5;
    const double fy = bounds.height() > 0 && !visible.isEmpty() ? (visible.y() + visible.height() / 2) / bounds.height() : 0.5;
    const QRectF S(QPointF(0, 0), QSizeF(clip->size()));
    const QRectF F = COM_PALUND_PLOPENSOURCE_PLSizingTool::rectThatFitsRect(QRectF(QPointF(0, 0), bounds), S, 0);
    // No side gets smaller than the viewport: a fitted width of 200 at zoom 0.5 would be 100 and
    // is raised to a viewport width of 200. This also keeps the upper scroll limit below from
    // going negative.
    const QSize next(int(std::max(F.width() * zoom, S.width())), int(std::max(F.height() * zoom, S.height())));
    // The resize comes before the scroll bars are set, since their ranges follow the widget's size
    // and setValue() clamps to the range.
    resize(next);
    const QSizeF vis = S.size();
    const int x = int(std::min(next.width() - vis.width(), std::max(fx * next.width() - vis.width() / 2, 0.0)));
    const int y = int(std::min(next.height() - vis.height(), std::max(fy * next.height() - vis.height() / 2, 0.0)));
    scrollArea_->horizontalScrollBar()->setValue(x);
    scrollArea_->verticalScrollBar()->setValue(y);
    manager_->setSpritesNeedUpdate(true);
    setNeedsDisplay(true);
}

bool LayerGroupSpriteView::eventFilter(QObject* watched, QEvent* event)
{
    // The scroll area grew or shrank: the view keeps at least its size at the present zoom.
    if (scrollArea_ && watched == scrollArea_->viewport() && event->type() == QEvent::Resize)
        applyZoom(manager_->zoomFactor());
    // The resize is only watched, not consumed: the base class still gets the event and decides
    // the result.
    return ThreadedCallbackSpriteView::eventFilter(watched, event);
}

void LayerGroupSpriteView::formatSupplierMayHaveChanged()
{
    FormatSupplier* supplier = nearestFormatSupplier(this);
    if (!supplier)
        return;
    // An invalid background leaves the clear colour as it was, while a missing or invalid fill or
    // frame is replaced by light grey or black.
    if (const QColor bg = supplier->bgColor(); bg.isValid())
        setClearColor(bg);
    const QVariantMap table = supplier->tableAttribs();
    const QVariant fill = table.value(QString::fromLatin1(ThemeKeys::kFill));
    // Both checks are needed: a string counts as convertible to QColor, yet gives an invalid
    // colour when it names none.
    canvasFill_ = fill.canConvert<QColor>() && fill.value<QColor>().isValid() ? fill.value<QColor>() : QColor(211, 211, 211);
    const QVariant frame = table.value(QString::fromLatin1(ThemeKeys::kFrame));
    frame_ = frame.canConvert<QColor>() && frame.value<QColor>().isValid() ? frame.value<QColor>() : QColor(Qt::black);
    setNeedsDisplay(true);
}

void LayerGroupSpriteView::showEvent(QShowEvent* event)
{
    ThreadedCallbackSpriteView::showEvent(event);
    // The colours are read again on each show, because the view may have been placed under another
    // format supplier since it was built.
    formatSupplierMayHaveChanged();
}

void LayerGroupSpriteView::prepareToBeDeleted()
{
    if (deleted())
        return;
    // The observer and the event filter go first, so neither a redraw notification nor a viewport
    // resize reaches a view that is half torn down.
    redrawObserver_.reset();
    setScrollArea(nullptr);
    ThreadedCallbackSpriteView::prepareToBeDeleted();
    manager_->prepareToBeDeleted();
}

void LayerGroupSpriteView::updateSprites()
{
    if (!deleted())
        manager_->updateSprites();
}

void LayerGroupSpriteView::drawRect(QPainter& painter, const QRectF& dirty)
{
    (void)dirty;
    if (deleted())
        return;
    // This is where pending changes take effect. Rebuilding before anything is drawn keeps a frame
    // from mixing old and new sprites.
    if (manager_->spritesNeedUpdate())
        manager_->updateSprites();
    // The order sets what lies on top: the base drawing, then the manager's, then the frame.
    performDrawing(painter, QRectF(rect()));
    manager_->drawRect(painter);
    painter.setPen(frame_);
    painter.setBrush(Qt::NoBrush);
    // With a thin pen, drawRect() puts the right and bottom lines one pixel outside the given
    // size. Taking 1 off each side keeps them in the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void LayerGroupSpriteView::mousePressEvent(QMouseEvent* event)
{
    // A press may come before the repaint that would have rebuilt the sprites, so they are brought
    // up to date before the base class handles it.
    if (!deleted() && manager_->spritesNeedUpdate())
        manager_->updateSprites();
    setFocus(Qt::MouseFocusReason);
    ThreadedCallbackSpriteView::mousePressEvent(event);
}

void LayerGroupSpriteView::mouseMoveEvent(QMouseEvent* event)
{
    const bool pressed = event->buttons() & (Qt::LeftButton | Qt::RightButton);
    // The highlight follows the pointer only while neither the left nor the right button is down,
    // so it does not jump to another member during a drag.
    if (!deleted() && !pressed)
        manager_->updateMouseoverQuadNameWithPoint(event->position());
    ThreadedCallbackSpriteView::mouseMoveEvent(event);
    // A drag towards the edge of a zoomed editor scrolls it along.
    if (!deleted() && pressed && scrollArea_)
        scrollArea_->ensureVisible(event->position().toPoint().x(), event->position().toPoint().y(), 8, 8);
}

void LayerGroupSpriteView::enterEvent(QEnterEvent* event)
{
    // The pointer may already be over a member when it enters, so the highlight is set without
    // waiting for a move.
    if (!deleted())
        manager_->updateMouseoverQuadNameWithPoint(event->position());
    ThreadedCallbackSpriteView::enterEvent(event);
}

void LayerGroupSpriteView::leaveEvent(QEvent* event)
{
    if (!deleted())
        manager_->updateMouseoverQuadForExit();
    ThreadedCallbackSpriteView::leaveEvent(event);
}

void LayerGroupSpriteView::keyPressEvent(QKeyEvent* event)
{
    // The selection is the class-wide list of inspected vertices, so the arrows move whatever is
    // in it.
    const auto selected = CompositeeQuadVertex::inspectedObjects();
    const int k = event->key();
    const bool arrow = k == Qt::Key_Left || k == Qt::Key_Right || k == Qt::Key_Down || k == Qt::Key_Up;
    if (deleted() || selected.isEmpty() || !arrow) {
        UIItemKeyRouter::keyPressed(event);
        // Accepted even when the router gets the key, so Qt does not pass the event on to the
        // parent widgets as well.
        event->accept();
        return;
    }
    for (const auto& v : selected) {
        switch (k) {
        case Qt::Key_Left: v->nudgeLeft(); break;
        case Qt::Key_Right: v->nudgeRight(); break;
        case Qt::Key_Down: v->nudgeDown(); break;
        // The test above let only the four arrows through, so the default can only be the up key.
        default: v->nudgeUp(); break;
        }
    }
    // The nudges changed the vertices themselves, so the sprites made from them are marked for a
    // rebuild.
    manager_->setSpritesNeedUpdate(true);
    setNeedsDisplay(true);
    event->accept();
}
