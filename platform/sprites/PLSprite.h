#pragma once
// One sprite of a sprite view: a rectangle or a path in the view's coordinates (Qt's, y down),
// with draw and action callbacks that receive the sprite. Owned by its PLSpriteManager, which
// z-orders it and routes the mouse to it.
// Threads: set up and acted on on the main thread; a threaded view's draw thread reads the shape,
// the flags and calls the draw callback. Every field sits under the sprite's own mutex, which is
// never held while a callback runs.
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QVariant>
#include <Qt>

#include <functional>
#include <memory>
#include <mutex>

class PLSpriteManager;
class QPainter;

class PLSprite : public std::enable_shared_from_this<PLSprite> {
public:
    // What lastActionType reports.
    enum ActionType : int {
        ActionNone = 0,
        ActionMouseDown = 1,
        ActionDrag = 2,
        ActionMouseUp = 3,
        ActionRightMouseDown = 5,
        ActionRightMouseUp = 6,
    };
    using DrawCallback = std::function<void(PLSprite& sprite, QPainter& painter)>;
    using ActionCallback = std::function<void(PLSprite& sprite)>;

    explicit PLSprite(const QRectF& rect);

    // ---- shape
    QRectF rect() const;
    void setRect(const QRectF& rect);
    // A path replaces the rectangle for hit tests (rect() becomes its bounds); an empty path
    // goes back to the rectangle.
    QPainterPath path() const;
    void setPath(const QPainterPath& path);
    bool checkPoint(const QPointF& point) const;
    bool checkRect(const QRectF& rect) const;   // intersects

    // ---- flags
    bool hidden() const;          // neither drawn nor hit
    void setHidden(bool hidden);
    bool locked() const;          // presses pass through it
    void setLocked(bool locked);
    bool selected() const;        // takes part in multi-sprite actions of its manager
    void setSelected(bool selected);
    bool dropFromMultiSpriteActions() const;
    void setDropFromMultiSpriteActions(bool drop);

    // ---- owner data
    QVariant userInfo() const;
    void setUserInfo(const QVariant& info);
    // Non-owning: whoever sets it keeps the object alive while the sprite can act.
    void* NRUserInfo() const;
    void setNRUserInfo(void* info);

    // ---- callbacks. With a delegate set, callbacks run only while the delegate lives.
    void setDelegate(const std::shared_ptr<void>& delegate);
    void setDrawCallback(DrawCallback cb);
    void setActionCallback(ActionCallback cb);
    bool hasActionCallback() const;
    // Runs the draw callback (skips hidden sprites).
    void draw(QPainter& painter);

    // ---- z-order within the manager
    void bringToFront();
    void sendToBack();

    // ---- the action being delivered (valid inside the action callback)
    int lastActionType() const;
    QPointF lastActionCoords() const;
    QPointF mouseDownCoords() const;
    Qt::KeyboardModifiers mouseDownModifierFlags() const;
    // Pointer offset since the press.
    QPointF mouseDownDelta() const;
    // Pointer offset since the previous action of the same gesture.
    QPointF lastActionDelta() const;
    bool trackingFlag() const;          // a press of this sprite is under way
    bool lastActionInBounds() const;    // lastActionCoords hits the sprite

    // Hands an event straight to the sprite, as its manager does, whether or not it is locked or
    // under the point (a press starts its gesture). Main thread; an owner that makes the sprite
    // its manager's spriteInUse first gets the rest of the gesture delivered to it too.
    void receivedEvent(int type, const QPointF& point, Qt::KeyboardModifiers modifiers) { deliver(type, point, modifiers); }

private:
    friend class PLSpriteManager;
    // Called by the manager on the main thread; runs the action callback with no lock held.
    void deliver(int type, const QPointF& point, Qt::KeyboardModifiers modifiers);
    void setManager(PLSpriteManager* manager);
    bool hitLocked(const QPointF& point) const;

    mutable std::mutex lock_;
    PLSpriteManager* manager_ = nullptr;   // non-owning: the manager that owns this sprite
    QRectF rect_;
    QPainterPath path_;
    bool hidden_ = false;
    bool locked_ = false;
    bool selected_ = false;
    bool dropFromMulti_ = false;
    QVariant userInfo_;
    void* nrUserInfo_ = nullptr;
    std::weak_ptr<void> delegate_;
    bool hasDelegate_ = false;
    std::shared_ptr<const DrawCallback> drawCallback_;
    std::shared_ptr<const ActionCallback> actionCallback_;
    int lastActionType_ = ActionNone;
    QPointF lastActionCoords_;
    QPointF mouseDownCoords_;
    QPointF previousCoords_;
    QPointF lastActionDelta_;
    Qt::KeyboardModifiers mouseDownModifiers_;
    bool tracking_ = false;
};
