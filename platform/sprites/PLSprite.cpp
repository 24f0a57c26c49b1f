/*
 * Keeps a sprite's shape, flags, callbacks and mouse state behind one mutex, lock_, so that each
 * accessor reads or writes a consistent value from any thread. The shape is a rectangle, or a path
 * when a non-empty one is set, and hit tests go by whichever applies. draw() and deliver() copy
 * the callback under the lock and call it after releasing it, so that a callback can use the
 * sprite's own locking methods. Changes of stacking order are passed on to the manager in the same
 * way.
 */
#include "platform/sprites/PLSprite.h"

#include "platform/sprites/PLSpriteManager.h"

PLSprite::PLSprite(const QRectF& rect) : rect_(rect) {}

QRectF PLSprite::rect() const { std::lock_guard g(lock_); return rect_; }
// Drops any path, so hit tests go back to the rectangle.
void PLSprite::setRect(const QRectF& rect)
{
    std::lock_guard g(lock_);
    rect_ = rect;
    path_ = QPainterPath();
}
QPainterPath PLSprite::path() const { std::lock_guard g(lock_); return path_; }
void PLSprite::setPath(const QPainterPath& path)
{
    std::lock_guard g(lock_);
    path_ = path;
    // An empty path leaves the last rectangle in place as the shape, rather than shrinking it to
    // nothing.
    if (!path.isEmpty())
        rect_ = path.boundingRect();
}

// With sprites at x 0 to 10 and 10 to 20, a click at x = 10 hits only the second. A rectangle of
// zero width or height is hit by no point.
bool PLSprite::checkPoint(const QPointF& point) const
{
    std::lock_guard g(lock_);
    if (!path_.isEmpty())
        return path_.contains(point);
    // Half-open, so two sprites that share an edge never both take a click on it.
    return point.x() >= rect_.left() && point.x() < rect_.right() && point.y() >= rect_.top()
        && point.y() < rect_.bottom();
}

// Uses the path itself when there is one, not its bounding rectangle. Rectangles that only touch
// along an edge do not intersect.
bool PLSprite::checkRect(const QRectF& rect) const
{
    std::lock_guard g(lock_);
    if (!path_.isEmpty())
        return path_.intersects(rect);
    return rect_.intersects(rect);
}

// Gives false for a locked or hidden sprite wherever the point is. The flags are read in a block
// of their own because checkPoint() takes lock_ itself.
bool PLSprite::hitLocked(const QPointF& point) const
{
    bool lockedOrHidden;
    {
        std::lock_guard g(lock_);
        lockedOrHidden = locked_ || hidden_;
    }
    return !lockedOrHidden && checkPoint(point);
}

bool PLSprite::hidden() const { std::lock_guard g(lock_); return hidden_; }
void PLSprite::setHidden(bool hidden) { std::lock_guard g(lock_); hidden_ = hidden; }
bool PLSprite::locked() const { std::lock_guard g(lock_); return locked_; }
void PLSprite::setLocked(bool locked) { std::lock_guard g(lock_); locked_ = locked; }
bool PLSprite::selected() const { std::lock_guard g(lock_); return selected_; }
void PLSprite::setSelected(bool selected) { std::lock_guard g(lock_); selected_ = selected; }
bool PLSprite::dropFromMultiSpriteActions() const { std::lock_guard g(lock_); return dropFromMulti_; }
void PLSprite::setDropFromMultiSpriteActions(bool drop) { std::lock_guard g(lock_); dropFromMulti_ = drop; }
QVariant PLSprite::userInfo() const { std::lock_guard g(lock_); return userInfo_; }
void PLSprite::setUserInfo(const QVariant& info) { std::lock_guard g(lock_); userInfo_ = info; }
void* PLSprite::NRUserInfo() const { std::lock_guard g(lock_); return nrUserInfo_; }
void PLSprite::setNRUserInfo(void* info) { std::lock_guard g(lock_); nrUserInfo_ = info; }

void PLSprite::setDelegate(const std::shared_ptr<void>& delegate)
{
    std::lock_guard g(lock_);
    delegate_ = delegate;
    // The delegate is held weakly, so a null lock() could mean either that none was set or that it
    // has died. This flag tells the two apart: with none set callbacks run, with a dead one they
    // do not.
    hasDelegate_ = bool(delegate);
}
void PLSprite::setDrawCallback(DrawCallback cb)
{
    std::lock_guard g(lock_);
    // An empty function is stored as null, so one pointer test is enough later. Sharing the
    // callback lets a running draw() keep its copy alive while another one is being set.
    drawCallback_ = cb ? std::make_shared<const DrawCallback>(std::move(cb)) : nullptr;
}
void PLSprite::setActionCallback(ActionCallback cb)
{
    std::lock_guard g(lock_);
    actionCallback_ = cb ? std::make_shared<const ActionCallback>(std::move(cb)) : nullptr;
}
bool PLSprite::hasActionCallback() const { std::lock_guard g(lock_); return bool(actionCallback_); }

void PLSprite::draw(QPainter& painter)
{
    std::shared_ptr<const DrawCallback> cb;
    std::shared_ptr<void> delegate;
    {
        std::lock_guard g(lock_);
        if (hidden_ || !drawCallback_)
            return;
        // The local pointer keeps the delegate alive until the callback has returned.
        delegate = delegate_.lock();
        if (hasDelegate_ && !delegate)
            return;
        cb = drawCallback_;
    }
    (*cb)(*this, painter);
}

// Without a manager this does nothing. With one, the sprite must be owned by a shared_ptr, as
// shared_from_this() requires.
void PLSprite::bringToFront()
{
    PLSpriteManager* m;
    { std::lock_guard g(lock_); m = manager_; }
    if (m)
        m->moveSprite(shared_from_this(), true);
}
void PLSprite::sendToBack()
{
    PLSpriteManager* m;
    { std::lock_guard g(lock_); m = manager_; }
    if (m)
        m->moveSprite(shared_from_this(), false);
}
// The pointer is not owned, so it has to be set to null before the manager goes away.
void PLSprite::setManager(PLSpriteManager* manager) { std::lock_guard g(lock_); manager_ = manager; }

int PLSprite::lastActionType() const { std::lock_guard g(lock_); return lastActionType_; }
QPointF PLSprite::lastActionCoords() const { std::lock_guard g(lock_); return lastActionCoords_; }
QPointF PLSprite::mouseDownCoords() const { std::lock_guard g(lock_); return mouseDownCoords_; }
Qt::KeyboardModifiers PLSprite::mouseDownModifierFlags() const { std::lock_guard g(lock_); return mouseDownModifiers_; }
// Measured from the press, whereas lastActionDelta() is the step since the previous action. Press
// at (10,10), drag to (13,14) and on to (15,14): this gives (5,4), the other (2,0).
QPointF PLSprite::mouseDownDelta() const { std::lock_guard g(lock_); return lastActionCoords_ - mouseDownCoords_; }
QPointF PLSprite::lastActionDelta() const { std::lock_guard g(lock_); return lastActionDelta_; }
bool PLSprite::trackingFlag() const { std::lock_guard g(lock_); return tracking_; }
bool PLSprite::lastActionInBounds() const { return checkPoint(lastActionCoords()); }

void PLSprite::deliver(int type, const QPointF& point, Qt::KeyboardModifiers modifiers)
{
    std::shared_ptr<const ActionCallback> cb;
    std::shared_ptr<void> delegate;
    {
        std::lock_guard g(lock_);
        const bool down = type == ActionMouseDown || type == ActionRightMouseDown;
        if (down) {
            mouseDownCoords_ = point;
            // Makes the delta of a press zero instead of a jump from where the last gesture ended.
            previousCoords_ = point;
            mouseDownModifiers_ = modifiers;
            tracking_ = true;
        }
        lastActionType_ = type;
        lastActionCoords_ = point;
        lastActionDelta_ = point - previousCoords_;
        previousCoords_ = point;
        // Cleared before the callback runs, so a handler for the release already sees
        // trackingFlag() as false.
        if (type == ActionMouseUp || type == ActionRightMouseUp)
            tracking_ = false;
        delegate = delegate_.lock();
        // The state above is recorded first, so the getters are up to date even when there is no
        // callback to run.
        if (!actionCallback_ || (hasDelegate_ && !delegate))
            return;
        cb = actionCallback_;
    }
    (*cb)(*this);
}
