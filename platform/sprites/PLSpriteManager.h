#pragma once
// The z-ordered stack of a sprite view's sprites and the router of its mouse gestures. The stack
// runs bottom to top (index 0 is drawn first, the last is hit first). A press goes to the topmost
// visible, unlocked sprite under the pointer that has an action callback; the drags and the
// release of that gesture go to the same sprite (spriteInUse) wherever the pointer is. A press no
// sprite takes is answered false and left to the caller.
// With multi-sprite interaction on (the default), a gesture whose sprite is selected also acts on
// every other selected sprite that does not drop out of multi-sprite actions.
// Threads: the stack (spriteArray) is a reader/writer-locked array that any thread may read or
// edit; drawSprites copies it under the read lock and draws with no lock held, so a threaded
// view's draw thread never waits for a gesture. Gestures and spriteInUse are main-thread only.
// Owned by its view (shared, so a draw pass in flight keeps it alive).
#include "platform/basics/MutLockArray.h"
#include "platform/sprites/PLSprite.h"

#include <QList>

#include <atomic>
#include <memory>

class PLSpriteManager {
public:
    using SpritePtr = std::shared_ptr<PLSprite>;

    PLSpriteManager() = default;
    virtual ~PLSpriteManager();
    PLSpriteManager(const PLSpriteManager&) = delete;
    PLSpriteManager& operator=(const PLSpriteManager&) = delete;

    // ---- the stack (any thread)
    SpritePtr makeNewSpriteAtTopForRect(const QRectF& rect);
    SpritePtr makeNewSpriteAtBottomForRect(const QRectF& rect);
    void removeSprite(const SpritePtr& sprite);
    void removeAllSprites();
    MutLockArray<SpritePtr>& spriteArray() { return sprites_; }
    QList<SpritePtr> spriteArrayCopy() const { return sprites_.lockCreateArrayCopy(); }
    // Topmost visible sprite whose shape holds the point, whatever its callbacks.
    SpritePtr spriteAtPoint(const QPointF& point) const;
    // Draws every visible sprite bottom to top through its draw callback.
    void drawSprites(QPainter& painter) const;

    // ---- gestures (main thread)
    bool localMouseDown(const QPointF& point, Qt::KeyboardModifiers modifierFlag);
    void localMouseDragged(const QPointF& point);
    void localMouseUp(const QPointF& point);
    bool localRightMouseDown(const QPointF& point, Qt::KeyboardModifiers modifierFlag);
    void localRightMouseUp(const QPointF& point);
    // Ends the gesture under way: its sprites get no further drag or release.
    void terminatePresentMouseSession();
    SpritePtr spriteInUse() const { return spriteInUse_; }
    void setSpriteInUse(const SpritePtr& sprite);
    bool allowMultiSpriteInteraction() const { return allowMulti_; }
    void setAllowMultiSpriteInteraction(bool allow) { allowMulti_ = allow; }

    // ---- teardown
    bool deleted() const { return deleted_.load(); }
    virtual void prepareToBeDeleted();

private:
    friend class PLSprite;
    void moveSprite(const SpritePtr& sprite, bool toTop);
    bool begin(const QPointF& point, Qt::KeyboardModifiers modifiers, bool right);
    void deliverToGesture(int type, const QPointF& point);

    MutLockArray<SpritePtr> sprites_;
    std::atomic<bool> deleted_{false};
    // Gesture state, main thread only.
    SpritePtr spriteInUse_;
    QList<SpritePtr> multiSprites_;   // the others acting with spriteInUse_
    bool rightGesture_ = false;
    bool allowMulti_ = true;
};
