/*
 * Adds two square buttons at the right end to the plus and minus buttons of the base class, which
 * still does their layout, theming and click handling. Their arrows come from the widget style and
 * are made anew at each draw, so they follow height and style and no cached image needs dropping.
 */
#include "ui/workspace/windows/BottomBarPlusMinusFwdBack.h"

#include <QIcon>
#include <QStyle>

BottomBarPlusMinusFwdBack::BottomBarPlusMinusFwdBack(QWidget* parent) : BottomBarPlusMinus(parent)
{
    backButton_ = makeButtonSprite([this](PLSprite& s, QPainter& p) { drawBackButton(s, p); },
                                   [this](PLSprite& s) { buttonAction(s, backMenu_, &BottomBarDelegateProtocol::barBackSpriteAction); });
    fwdButton_ = makeButtonSprite([this](PLSprite& s, QPainter& p) { drawFwdButton(s, p); },
                                  [this](PLSprite& s) { buttonAction(s, fwdMenu_, &BottomBarDelegateProtocol::barFwdSpriteAction); });
}

BottomBarPlusMinusFwdBack::~BottomBarPlusMinusFwdBack()
{
    if (!deleted())
        BottomBarPlusMinusFwdBack::prepareToBeDeleted();
}

void BottomBarPlusMinusFwdBack::prepareToBeDeleted()
{
    if (deleted())
        return;
    backButton_.reset();
    fwdButton_.reset();
    BottomBarPlusMinus::prepareToBeDeleted();
}

void BottomBarPlusMinusFwdBack::setBackMenu(QMenu* menu)
{
    backMenu_ = menu;
    // A repaint is enough, since the width of these buttons does not depend on a menu.
    update();
}

void BottomBarPlusMinusFwdBack::setFwdMenu(QMenu* menu)
{
    fwdMenu_ = menu;
    update();
}

void BottomBarPlusMinusFwdBack::updateSprites()
{
    // No menu widening for these two.
    const QRectF b(rect());
    const double h = b.height();
    // In a bar 200 wide and 20 high the forward button starts at 180 and the back button at 161,
    // ending at 181.
    const double fwdX = b.x() + b.width() - h;
    if (const auto s = fwdButton_.lock())
        s->setRect(QRectF(fwdX, 0, h, h));
    if (const auto s = backButton_.lock())
        s->setRect(QRectF(fwdX - h + 1, 0, h, h));
    BottomBarPlusMinus::updateSprites();
}

QImage BottomBarPlusMinusFwdBack::glyph(bool forward) const
{
    const QIcon icon = style()->standardIcon(forward ? QStyle::SP_ArrowRight : QStyle::SP_ArrowLeft, nullptr, this);
    // The arrow takes half the bar's height but at least 6: a height of 20 gives 10, a height of
    // 10 gives 6 instead of 5.
    const int side = qMax(6, height() / 2);
    return icon.pixmap(QSize(side, side), devicePixelRatioF()).toImage();
}

void BottomBarPlusMinusFwdBack::drawBackButton(PLSprite& sprite, QPainter& painter)
{
    drawGlyphButton(sprite, painter, glyph(false));
}

void BottomBarPlusMinusFwdBack::drawFwdButton(PLSprite& sprite, QPainter& painter)
{
    drawGlyphButton(sprite, painter, glyph(true));
}
