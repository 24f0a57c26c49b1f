/*
 * Keeps trees of views that have no widget, and the container that ties their top views to one.
 * Drawing runs down the tree, from drawViews through drawTree. Redraw requests run up it, from
 * setNeedsDisplay through container() to the handler or to a queued widget update. Links down are
 * shared pointers and links up are weak ones, so a child never keeps its superview or container
 * alive.
 */
#include "platform/sprites/PLView.h"

#include "platform/foundation/MainThread.h"

#include <QPainter>
#include <QWidget>

PLView::PLView(const QRectF& frame) : frame_(frame), spriteManager_(std::make_shared<PLSpriteManager>()) {}

PLView::~PLView() = default;

QRectF PLView::frame() const
{
    std::lock_guard g(lock_);
    return frame_;
}

void PLView::setFrame(const QRectF& frame)
{
    {
        std::lock_guard g(lock_);
        frame_ = frame;
    }
    // Must come after the lock is released: the call ends in container(), which takes lock_ again,
    // and a std::mutex cannot be locked twice by one thread.
    setSpritesNeedUpdate(true);
}

QRectF PLView::bounds() const
{
    return QRectF(QPointF(0, 0), frame().size());
}

bool PLView::hidden() const
{
    std::lock_guard g(lock_);
    return hidden_;
}

void PLView::setHidden(bool hidden)
{
    {
        std::lock_guard g(lock_);
        hidden_ = hidden;
    }
    setNeedsDisplay(true);
}

bool PLView::isSelfOrSuperviewOf(const PLView* view) const
{
    if (view == this)
        return true;
    // Climbs from the given view towards the top. When a leaf is asked to add its own top view,
    // the climb from the leaf meets that top view and the add is refused.
    for (Ptr p = view ? view->superview() : nullptr; p; p = p->superview())
        if (p.get() == this)
            return true;
    return false;
}

void PLView::setHost(const std::shared_ptr<PLView>& superview, const std::shared_ptr<PLViewContainer>& container)
{
    std::lock_guard g(lock_);
    superview_ = superview;
    container_ = container;
}

bool PLView::addSubview(const Ptr& view)
{
    // A view that no shared_ptr owns has no self to link to, so the add is refused.
    const Ptr self = weak_from_this().lock();
    if (!view || !self || view->isSelfOrSuperviewOf(this))
        return false;
    // Has to run before setHost, since it clears both upward links and would wipe the new ones.
    // Adding a view again to the same superview moves it to the end, which is on top.
    view->removeFromSuperview();
    view->setHost(self, {});
    subviews_.lockAddObject(view);
    setNeedsDisplay(true);
    return true;
}

void PLView::removeFromSuperview()
{
    const Ptr self = weak_from_this().lock();
    Ptr sup;
    std::shared_ptr<PLViewContainer> host;
    {
        std::lock_guard g(lock_);
        // Both links are taken and cleared in one locked step. The shared pointers then keep the
        // old hosts alive while their arrays are edited without the lock.
        sup = superview_.lock();
        host = container_.lock();
        superview_.reset();
        container_.reset();
    }
    if (!self)
        return;
    if (sup) {
        sup->subviews_.lockRemoveIdenticalPtr(self);
        sup->setNeedsDisplay(true);
    }
    if (host) {
        host->subviews_.lockRemoveIdenticalPtr(self);
        host->setNeedsDisplay();
    }
}

PLView::Ptr PLView::superview() const
{
    std::lock_guard g(lock_);
    return superview_.lock();
}

std::shared_ptr<PLViewContainer> PLView::container() const
{
    const PLView* p = this;
    Ptr keep;   // holds each superview while it is looked at
    for (;;) {
        Ptr sup;
        {
            std::lock_guard g(p->lock_);
            sup = p->superview_.lock();
            // The container link counts only where no superview is left. Both are read under one
            // lock, as setHost writes them together.
            if (!sup)
                return p->container_.lock();
        }
        keep = std::move(sup);
        p = keep.get();
    }
}

QWidget* PLView::containerView() const
{
    const auto host = container();
    return host ? host->view() : nullptr;
}

QPointF PLView::convertPointToContainerViewCoords(const QPointF& point) const
{
    // With frames at (3, 4), (1, 2) and (10, 20) from leaf to top, the point (1, 1) becomes (15,
    // 27).
    QPointF out = point + frame().topLeft();
    for (Ptr p = superview(); p; p = p->superview())
        out += p->frame().topLeft();
    return out;
}

void PLView::setNeedsDisplay(bool needs)
{
    // The flag is stored even for a deleted view or one outside a container; only the request
    // upwards is skipped.
    needsDisplay_.store(needs);
    if (!needs || deleted())
        return;
    if (const auto host = container())
        host->setNeedsDisplay();
}

void PLView::setSpritesNeedUpdate(bool needed)
{
    if (!needed)
        return;
    spritesNeedUpdate_.store(true);
    setNeedsDisplay(true);
}

void PLView::drawTree(QPainter& painter)
{
    if (deleted() || hidden())
        return;
    const QRectF f = frame();
    // Taken from the same copy as the translation, so a setFrame on another thread cannot mix an
    // old origin with a new size.
    const QRectF b(QPointF(0, 0), f.size());
    // Cleared first: a request made while drawing is kept for the next frame.
    needsDisplay_.store(false);
    painter.save();
    painter.translate(f.topLeft());
    // Set after the translation, because b is in the view's own coordinates. Intersecting keeps
    // the clips of the superviews in force too.
    painter.setClipRect(b, Qt::IntersectClip);
    if (spritesNeedUpdate_.exchange(false))
        updateSprites();
    drawRect(painter, b);
    for (const Ptr& v : subviewsCopy())
        v->drawTree(painter);
    painter.restore();
}

void PLView::drawRect(QPainter& painter, const QRectF& bounds)
{
    (void)bounds;
    spriteManager_->drawSprites(painter);
}

void PLView::prepareToBeDeleted()
{
    if (deleted_.exchange(true))
        return;
    spriteManager_->prepareToBeDeleted();
}

// ---- PLViewContainer

std::shared_ptr<PLViewContainer> PLViewContainer::create(QWidget* view)
{
    return std::shared_ptr<PLViewContainer>(new PLViewContainer(view));
}

// hasView_ never changes, so repaintView can test it on any thread without touching the QPointer.
PLViewContainer::PLViewContainer(QWidget* view) : view_(view), hasView_(view != nullptr) {}

QWidget* PLViewContainer::view() const
{
    return static_cast<QWidget*>(view_.data());
}

// The top views' links to it expire by themselves.
PLViewContainer::~PLViewContainer() = default;

bool PLViewContainer::addSubview(const PLView::Ptr& view)
{
    const auto self = weak_from_this().lock();
    if (!view || !self)
        return false;
    view->removeFromSuperview();
    view->setHost({}, self);
    subviews_.lockAddObject(view);
    setNeedsDisplay();
    return true;
}

void PLViewContainer::removeSubview(const PLView::Ptr& view)
{
    // Takes out top views of this container only; a view deeper in a tree or in another container
    // stays where it is.
    if (view && subviews_.lockContainsIdenticalPtr(view))
        view->removeFromSuperview();
}

void PLViewContainer::setNeedsDisplay()
{
    needsDisplay_.store(true);
    std::shared_ptr<const std::function<void()>> handler;
    {
        std::lock_guard g(handlerLock_);
        // The copy keeps the function alive if it is replaced during the call, and running it
        // unlocked lets a handler call setNeedsDisplayHandler.
        handler = handler_;
    }
    if (handler && *handler)
        (*handler)();
    else
        repaintView();
}

void PLViewContainer::setNeedsDisplayHandler(std::function<void()> handler)
{
    auto h = std::make_shared<const std::function<void()>>(std::move(handler));
    std::lock_guard g(handlerLock_);
    handler_ = std::move(h);
}

void PLViewContainer::repaintView()
{
    // Lets one repaint wait at a time: ten requests before main gets to run end in a single
    // update().
    if (!hasView_ || repaintQueued_.exchange(true))
        return;
    // The widget pointer is only looked at on main.
    runOnMain([weak = weak_from_this()] {
        const auto self = weak.lock();
        if (!self)
            return;
        // Lowered before update(), so a request arriving from now on queues a repaint of its own.
        self->repaintQueued_.store(false);
        if (QWidget* w = self->view())
            w->update();
    }, true);
}

void PLViewContainer::drawViews(QPainter& painter)
{
    needsDisplay_.store(false);
    for (const PLView::Ptr& v : subviewsCopy())
        v->drawTree(painter);
}
