/*
 * Keeps a stack of sprites and turns mouse events into actions on them. A press goes through
 * begin, which picks the sprite and its companions; drags and releases go through
 * deliverToGesture, which reads what begin stored. Callbacks may end the session or edit the stack
 * while they run, so loops walk copies and check spriteInUse_ again before each further delivery.
 */
#include "platform/sprites/PLSpriteManager.h"

#include <QPainter>

PLSpriteManager::~PLSpriteManager()
{
    // Callers may still hold sprites, which must not keep a pointer to a destroyed manager.
    for (const auto& s : sprites_.lockCreateArrayCopy())
        s->setManager(nullptr);
}

PLSpriteManager::SpritePtr PLSpriteManager::makeNewSpriteAtTopForRect(const QRectF& rect)
{
    auto s = std::make_shared<PLSprite>(rect);
    // Set before the sprite enters the stack, so a thread that finds it there sees its manager.
    s->setManager(this);
    sprites_.lockAddObject(s);
    return s;
}

PLSpriteManager::SpritePtr PLSpriteManager::makeNewSpriteAtBottomForRect(const QRectF& rect)
{
    auto s = std::make_shared<PLSprite>(rect);
    s->setManager(this);
    sprites_.lockInsertObject(s, 0);
    return s;
}

void PLSpriteManager::removeSprite(const SpritePtr& sprite)
{
    // Null, a sprite of another stack or one already removed ends here, with its manager pointer
    // untouched.
    if (!sprite || !sprites_.lockRemoveIdenticalPtr(sprite))
        return;
    sprite->setManager(nullptr);
    // With no sprite in use deliverToGesture does nothing, so removing the pressed sprite silences
    // its companions too.
    if (spriteInUse_ == sprite)
        spriteInUse_.reset();
    multiSprites_.removeAll(sprite);
}

void PLSpriteManager::removeAllSprites()
{
    const QList<SpritePtr> old = sprites_.lockCreateArrayCopy();
    sprites_.lockRemoveAllObjects();
    for (const auto& s : old)
        s->setManager(nullptr);
    spriteInUse_.reset();
    multiSprites_.clear();
}

void PLSpriteManager::moveSprite(const SpritePtr& sprite, bool toTop)
{
    // One write lock spans removal and insertion, so no reader sees the stack without the sprite.
    auto g = sprites_.writeGuard();
    const qsizetype i = sprites_.indexOfIdenticalPtr(sprite);
    if (i != MutLockArray<SpritePtr>::NotFound) {
        sprites_.removeObjectAtIndex(i);
        // The count is taken after the removal: moving a to the top of c, a, b leaves c, b, and a
        // goes in at index 2.
        sprites_.insertObject(sprite, toTop ? sprites_.count() : 0);
    }
}

PLSpriteManager::SpritePtr PLSpriteManager::spriteAtPoint(const QPointF& point) const
{
    const QList<SpritePtr> all = sprites_.lockCreateArrayCopy();
    for (auto it = all.crbegin(); it != all.crend(); ++it)
        if (!(*it)->hidden() && (*it)->checkPoint(point))
            return *it;
    return nullptr;
}

void PLSpriteManager::drawSprites(QPainter& painter) const
{
    if (deleted_.load())
        return;
    for (const auto& s : sprites_.lockCreateArrayCopy()) {
        // Keeps one sprite's pen, clip or transform from reaching the next.
        painter.save();
        s->draw(painter);
        painter.restore();
    }
}

bool PLSpriteManager::begin(const QPointF& point, Qt::KeyboardModifiers modifiers, bool right)
{
    // A press whose release never came must not leave its sprites in the new gesture.
    terminatePresentMouseSession();
    if (deleted_.load())
        return false;
    const QList<SpritePtr> all = sprites_.lockCreateArrayCopy();
    SpritePtr hit;
    for (auto it = all.crbegin(); it != all.crend() && !hit; ++it)
        if ((*it)->hasActionCallback() && (*it)->hitLocked(point))
            hit = *it;
    if (!hit)
        return false;
    spriteInUse_ = hit;
    rightGesture_ = right;
    // Companions need not lie under the pointer; being selected is enough. They are gathered
    // bottom to top, before any callback can change a selection.
    if (allowMulti_ && hit->selected() && !hit->dropFromMultiSpriteActions())
        for (const auto& s : all)
            if (s != hit && s->selected() && !s->dropFromMultiSpriteActions() && !s->locked())
                multiSprites_.append(s);
    const int type = right ? PLSprite::ActionRightMouseDown : PLSprite::ActionMouseDown;
    // The pressed sprite first; an action may end the session, which stops the rest.
    hit->deliver(type, point, modifiers);
    // Copied after the first delivery, so companions removed by that callback are left out, and
    // later callbacks can clear the list without breaking the loop.
    for (const auto& s : QList<SpritePtr>(multiSprites_))
        if (spriteInUse_ == hit)
            s->deliver(type, point, modifiers);
    return true;
}

void PLSpriteManager::deliverToGesture(int type, const QPointF& point)
{
    // A strong reference keeps the sprite alive if its callback removes it.
    const SpritePtr s = spriteInUse_;
    if (!s)
        return;
    const QList<SpritePtr> others = multiSprites_;
    // Drags and releases carry the modifiers held at the press, not those held now.
    const Qt::KeyboardModifiers mods = s->mouseDownModifierFlags();
    s->deliver(type, point, mods);
    for (const auto& o : others)
        if (spriteInUse_ == s)
            o->deliver(type, point, o->mouseDownModifierFlags());
}

bool PLSpriteManager::localMouseDown(const QPointF& point, Qt::KeyboardModifiers modifierFlag)
{
    return begin(point, modifierFlag, false);
}

void PLSpriteManager::localMouseDragged(const QPointF& point)
{
    if (!rightGesture_)
        deliverToGesture(PLSprite::ActionDrag, point);
}

void PLSpriteManager::localMouseUp(const QPointF& point)
{
    if (rightGesture_ || !spriteInUse_)
        return;
    deliverToGesture(PLSprite::ActionMouseUp, point);
    // Cleared after delivery, so release callbacks still find spriteInUse set.
    spriteInUse_.reset();
    multiSprites_.clear();
}

bool PLSpriteManager::localRightMouseDown(const QPointF& point, Qt::KeyboardModifiers modifierFlag)
{
    return begin(point, modifierFlag, true);
}

void PLSpriteManager::localRightMouseUp(const QPointF& point)
{
    if (!rightGesture_ || !spriteInUse_)
        return;
    deliverToGesture(PLSprite::ActionRightMouseUp, point);
    spriteInUse_.reset();
    multiSprites_.clear();
}

void PLSpriteManager::terminatePresentMouseSession()
{
    if (spriteInUse_) {
        // The sprite no longer tracks a press.
        std::lock_guard g(spriteInUse_->lock_);
        spriteInUse_->tracking_ = false;
    }
    // Only after the block above has unlocked the sprite's mutex: this may drop the last reference
    // and destroy the mutex with it.
    spriteInUse_.reset();
    multiSprites_.clear();
    rightGesture_ = false;
}

void PLSpriteManager::setSpriteInUse(const SpritePtr& sprite)
{
    // Sends no press; the caller follows up with receivedEvent. Companions are dropped, so the
    // sprite acts alone.
    spriteInUse_ = sprite;
    multiSprites_.clear();
}

void PLSpriteManager::prepareToBeDeleted()
{
    // Raised first, so draws and presses that start from here on are refused; the sprites stay in
    // the stack.
    deleted_.store(true);
    terminatePresentMouseSession();
}
