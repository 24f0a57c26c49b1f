/*
 * Adds one button at the right end and its icon to the base bar. The icon joins the base class's
 * cycle of loading and dropping through the two overrides, so it takes on a new tint together with
 * the others, and clicks run through the shared buttonAction().
 */
#include "ui/workspace/windows/BottomBarPlusMinusSprocket.h"

#include "ui/controls/additions/ImageAdditions.h"

#include <cmath>

BottomBarPlusMinusSprocket::BottomBarPlusMinusSprocket(QWidget* parent) : BottomBarPlusMinus(parent)
{
    sprocket_ = makeButtonSprite([this](PLSprite& s, QPainter& p) { drawSprocket(s, p); },
                                 [this](PLSprite& s) { buttonAction(s, sprocketMenu_, &BottomBarDelegateProtocol::barSprocketSpriteAction); });
}

BottomBarPlusMinusSprocket::~BottomBarPlusMinusSprocket()
{
    if (!deleted())
        BottomBarPlusMinusSprocket::prepareToBeDeleted();
}

void BottomBarPlusMinusSprocket::prepareToBeDeleted()
{
    if (deleted())
        return;
    sprocket_.reset();
    BottomBarPlusMinus::prepareToBeDeleted();
}

void BottomBarPlusMinusSprocket::setSprocketMenu(QMenu* menu)
{
    sprocketMenu_ = menu;
    // The button is anchored at the right, so a menu changes its left edge as well as its width.
    setSpritesNeedUpdate();
    update();
}

void BottomBarPlusMinusSprocket::updateSprites()
{
    const QRectF b(rect());
    // In a bar 200 wide and 21 high the button is 31 wide with a menu and starts at 169; without
    // one it starts at 179.
    const double w = buttonWidth(b.height(), sprocketMenu_);
    if (const auto s = sprocket_.lock())
        s->setRect(QRectF(std::round(b.x() + b.width() - w), 0, w, b.height()));
    BottomBarPlusMinus::updateSprites();
}

void BottomBarPlusMinusSprocket::loadBaseImagesWithTintColor(const QColor& color)
{
    // The base version takes and releases imageLock_ itself, so it must run before the lock below;
    // calling it with the lock held would deadlock.
    BottomBarPlusMinus::loadBaseImagesWithTintColor(color);
    std::lock_guard g(imageLock_);
    if (sprocketImage_.isNull())
        sprocketImage_ = tintedImageWithColor(PLImageNamed(QStringLiteral("ActionTemplate"), QSize(64, 64)), color);
}

void BottomBarPlusMinusSprocket::deleteBaseImages()
{
    BottomBarPlusMinus::deleteBaseImages();
    std::lock_guard g(imageLock_);
    sprocketImage_ = QImage();
}

void BottomBarPlusMinusSprocket::drawSprocket(PLSprite& sprite, QPainter& painter)
{
    drawIconButton(sprite, painter, imageCopy(sprocketImage_), sprocketMenu_, 3);
}
