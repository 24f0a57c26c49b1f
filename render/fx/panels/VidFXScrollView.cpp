/*
 * Shows a chain's view in a scroll area, converts between Qt's y-down scroll values and the chain
 * views' y-up coordinates, and turns drops into changes of the chain. Enter and move events go
 * through draggingUpdated, which sets the hover flag that paintEvent reads; a drop or a leave
 * clears it. dropEvent picks the panel path or the library path by the drag's format, and both
 * find the chain through the document view's VidFXScrollDropTarget interface. An effect moved in
 * from another chain waits in dragReleaseArray_ until releaseTimerCallback takes it out of its old
 * chain.
 */
#include "render/fx/panels/VidFXScrollView.h"

#include "control/chains/ObjectChainManager.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

VidFXScrollView::VidFXScrollView(QWidget* parent) : QScrollArea(parent)
{
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);   // drags over the empty part of the view arrive here
}

VidFXScrollView::~VidFXScrollView()
{
    // This must run while the scroll area still holds the view: QScrollArea deletes its widget
    // when it goes, and the chain owns this one.
    setDocumentView(nullptr);
}

void VidFXScrollView::setDocumentView(QWidget* view)
{
    if (view == documentView_.data())
        return;
    // The chain owns its view: take the old one back before the scroll area would delete it.
    if (documentView_) {
        // takeWidget answers null when the scroll area no longer holds a widget, hence the test
        // below.
        QWidget* old = takeWidget();
        if (old)
            old->setParent(nullptr);
    }
    documentView_ = view;
    if (view) {
        setWidget(view);
        // Reparenting hides a widget, so a view set while the scroll area is already visible needs
        // this call to appear.
        view->show();
    }
}

QRectF VidFXScrollView::documentVisibleRect() const
{
    const QWidget* vp = viewport();
    const QSizeF visible = vp ? QSizeF(vp->size()) : QSizeF();
    if (!documentView_)
        return QRectF(QPointF(0, 0), visible);
    // The chain views measure y from the bottom: the visible part starts that far above the
    // document's bottom edge.
    const double docHeight = documentView_->height();
    const double topOffset = verticalScrollBar() ? verticalScrollBar()->value() : 0;
    const double x = horizontalScrollBar() ? horizontalScrollBar()->value() : 0;
    // With a document 500 high, 200 visible and a scroll value of 100, y is 500 - 100 - 200 = 200.
    // A document shorter than the visible area would give a negative y and is held at 0.
    const double y = std::max(0.0, docHeight - topOffset - visible.height());
    return QRectF(QPointF(x, y), visible);
}

void VidFXScrollView::scrollToPoint(const QPointF& point)
{
    if (!documentView_ || !std::isfinite(point.x()) || !std::isfinite(point.y()))
        return;
    const QWidget* vp = viewport();
    const double visibleHeight = vp ? vp->height() : 0;
    // The inverse of documentVisibleRect: y = 200 with 200 visible of 500 gives 500 - (200 + 200)
    // = 100 as the scroll value. Negative results become 0, and the scroll bar itself limits
    // values past its maximum.
    const double docHeight = documentView_->height();
    // A y-up origin at `point` means the top of the visible area lies at y + visible height.
    const double top = docHeight - (point.y() + visibleHeight);
    if (horizontalScrollBar())
        horizontalScrollBar()->setValue(int(std::lround(std::max(0.0, point.x()))));
    if (verticalScrollBar())
        verticalScrollBar()->setValue(int(std::lround(std::max(0.0, top))));
}

// ---- drops

VidFXScrollDropTarget* VidFXScrollView::dropTarget() const
{
    return dynamic_cast<VidFXScrollDropTarget*>(documentView_.data());
}

Qt::DropAction VidFXScrollView::draggingUpdated(const QMimeData* data)
{
    const auto* target = dropTarget();
    // A document view that is not a drop target leaves the type empty, which refuses library
    // entries as well as panels.
    const QString type = target ? target->dropDragType() : QString();
    if (!allowDrop_ || !data || type.isEmpty())
        return Qt::IgnoreAction;
    if (!data->hasFormat(type) && !data->hasFormat(QLatin1String(kAssetRefDragType)))
        return Qt::IgnoreAction;
    // Move events repeat while the drag hovers, so a repaint is asked for just when the flag
    // changes.
    if (!dragging_) {
        dragging_ = true;
        viewport()->update();
    }
    return Qt::MoveAction;
}

void VidFXScrollView::draggingExited()
{
    dragging_ = false;
    viewport()->update();
}

void VidFXScrollView::concludeDragOperation(QObject* source, Qt::DropActions mask)
{
    draggingExited();
    const auto* target = dropTarget();
    const auto chain = target ? target->dropChain() : nullptr;
    if (!chain || chain->deleted() || !chain->chainManager() || chain->chainManager()->chainType().isEmpty())
        return;
    Qt::DropActions offered;
    const auto dragged = target->draggedObject(source, &offered);
    if (!dragged)
        return;
    // Both tests compare the whole mask, so a branch runs when the drag offers exactly that one
    // action.
    if (mask == Qt::DropActions(Qt::CopyAction)) {
        if (const auto copy = target->copyOfObject(dragged))
            chain->addObject(copy);
    } else if (mask == Qt::DropActions(Qt::MoveAction)) {
        const auto from = dragged->chain();
        if (from == chain) {
            // The shared pointer in dragged keeps the effect alive between the removal and the
            // append.
            chain->removeObject(dragged.get());
            chain->addObject(dragged);
        } else if (const auto copy = target->copyOfObject(dragged)) {
            // The dragged panel is still the drag's source: its effect leaves a moment later.
            chain->addObject(copy);
            // The array holds a strong reference until the timer fires. With this view as the
            // timer's context, the callback does not run once the view is gone.
            dragReleaseArray_.lockAddObject(dragged);
            QTimer::singleShot(kReleaseDelayMs, this, [this] { releaseTimerCallback(); });
        }
    }
    target->refitChainView(chain.get());
}

bool VidFXScrollView::_concludeAssetRefDrop(const QMimeData& data)
{
    draggingExited();
    const auto* target = dropTarget();
    const auto chain = target ? target->dropChain() : nullptr;
    if (!allowDrop_ || !chain || chain->deleted() || !chain->chainManager() || chain->chainManager()->chainType().isEmpty())
        return false;
    // The chain must also offer the library interface; one that takes panels alone refuses the
    // entry here.
    const auto* maker = dynamic_cast<const VidFXAssetRefDropChain*>(chain.get());
    if (!maker)
        return false;
    const QList<ObjectChainObject::Ptr> made = maker->objectsForAssetRefDrop(&data);
    for (const auto& o : made)
        chain->addObject(o);
    if (!made.isEmpty())
        target->refitChainView(chain.get());
    return !made.isEmpty();
}

void VidFXScrollView::releaseTimerCallback()
{
    const auto* target = dropTarget();
    for (;;) {
        ObjectChainObject::Ptr o;
        {
            // The lock covers taking one entry and ends before removeFromChain and the refit run,
            // so neither runs under it. One call empties the array, and a later timer then finds
            // nothing to do.
            auto g = dragReleaseArray_.writeGuard();
            o = dragReleaseArray_.objectAtIndex(0);
            dragReleaseArray_.removeObjectAtIndex(0);
        }
        if (!o)
            break;
        // Read before the removal, because the old chain is needed afterwards for its refit.
        const auto from = o->chain();
        o->removeFromChain();
        if (from && target)
            target->refitChainView(from.get());
    }
}

void VidFXScrollView::paintEvent(QPaintEvent* event)
{
    QScrollArea::paintEvent(event);
    if (!dragging_)
        return;
    // A scroll area's paint events are for its viewport, so the painter must open on that and not
    // on this widget.
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), Qt::red);
}

void VidFXScrollView::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void VidFXScrollView::dragMoveEvent(QDragMoveEvent* event)
{
    const Qt::DropAction a = draggingUpdated(event->mimeData());
    if (a == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(a);
    event->accept();
}

void VidFXScrollView::dragLeaveEvent(QDragLeaveEvent*)
{
    draggingExited();
}

void VidFXScrollView::dropEvent(QDropEvent* event)
{
    if (!allowDrop_) {
        draggingExited();
        event->ignore();
        return;
    }
    const QMimeData* data = event->mimeData();
    const auto* target = dropTarget();
    const QString type = target ? target->dropDragType() : QString();
    // A panel drag carries the chain's format; anything else is a library entry or nothing.
    if (data && !type.isEmpty() && data->hasFormat(type)) {
        event->accept();
        concludeDragOperation(event->source(), event->possibleActions());
        return;
    }
    if (data && data->hasFormat(QLatin1String(kAssetRefDragType)) && _concludeAssetRefDrop(*data)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    draggingExited();
    event->ignore();
}
