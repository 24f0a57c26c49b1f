#pragma once
// What a bottom bar tells its delegate: every action of a button without a menu, with the bar and
// the sprite (the sprite's lastActionType 1 is the press). Every operation is optional.
class BottomBarPlusMinus;
class PLSprite;

class BottomBarDelegateProtocol {
public:
    virtual ~BottomBarDelegateProtocol() = default;
    virtual void barPlusSpriteAction(BottomBarPlusMinus* bar, PLSprite& sprite) { (void)bar, (void)sprite; }
    virtual void barMinusSpriteAction(BottomBarPlusMinus* bar, PLSprite& sprite) { (void)bar, (void)sprite; }
    virtual void barFwdSpriteAction(BottomBarPlusMinus* bar, PLSprite& sprite) { (void)bar, (void)sprite; }
    virtual void barBackSpriteAction(BottomBarPlusMinus* bar, PLSprite& sprite) { (void)bar, (void)sprite; }
    virtual void barSprocketSpriteAction(BottomBarPlusMinus* bar, PLSprite& sprite) { (void)bar, (void)sprite; }
};
