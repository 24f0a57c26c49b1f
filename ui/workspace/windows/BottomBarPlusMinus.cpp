/*
 * Lays out, paints and themes the bar, and routes clicks on its buttons. The sprites hold
 * callbacks into the bar, while the bar keeps only weak references to them, so each use locks the
 * reference first. Colours arrive from the table theme or from the palette, and the icons are
 * tinted copies cached until the icon colour is read anew. Menus decide both a button's width and
 * what its action does, so changing one asks for a new layout as well as a repaint.
 */
#include "ui/workspace/windows/BottomBarPlusMinus.h"

#include "ui/controls/UIItemKeyRouter.h"
#include "ui/controls/additions/ColorAdditions.h"
#include "ui/controls/additions/ImageAdditions.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/theme/FormatSupplier.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace {

// Icons are drawn scaled into their button; the triangle at its own size beside the icon.
constexpr int kIconPixels = 64;
const QSize kTriangleSize(8, 8);

// Device RGB; a translucent colour becomes the opaque one of its premultiplied components.
QColor flattened(const QColor& c)
{
    // The components are multiplied by alpha and alpha is then set to 1, as if the colour lay on
    // black: white at alpha 0.5 becomes an opaque mid grey of 0.5.
    QColor rgb = c.toRgb();
    const double a = rgb.alphaF();
    if (a != 1.0)
        rgb = QColor::fromRgbF(float(rgb.redF() * a), float(rgb.greenF() * a), float(rgb.blueF() * a), 1.0f);
    return rgb;
}

} // namespace

BottomBarPlusMinus::BottomBarPlusMinus(QWidget* parent) : PLSpriteView(parent)
{
    // Qt does not clear the background with this attribute, so drawRect must cover the whole bar;
    // it does so with an opaque gradient.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The callbacks read the menu member when they run, so a menu set or destroyed later is taken
    // into account without making the sprite again.
    newButton_ = makeButtonSprite([this](PLSprite& s, QPainter& p) { drawNewButton(s, p); },
                                  [this](PLSprite& s) { buttonAction(s, plusMenu_, &BottomBarDelegateProtocol::barPlusSpriteAction); });
    deleteButton_ = makeButtonSprite([this](PLSprite& s, QPainter& p) { drawDeleteButton(s, p); },
                                     [this](PLSprite& s) { buttonAction(s, minusMenu_, &BottomBarDelegateProtocol::barMinusSpriteAction); });
    theming_ = new LazyTheming(this, {QString::fromLatin1(RedrawNotifications::kTables)},
                               [this](FormatSupplier& s) { applyTableAttribs(s); });
}

BottomBarPlusMinus::~BottomBarPlusMinus()
{
    // The call is qualified because virtual dispatch no longer reaches subclasses here; a subclass
    // does its own part in its own destructor, which runs earlier.
    if (!deleted())
        BottomBarPlusMinus::prepareToBeDeleted();
}

void BottomBarPlusMinus::prepareToBeDeleted()
{
    if (deleted())
        return;
    delete theming_;   // stops observing the redraw notifications
    // Nulled because needsColors(), tableRedrawNotification() and formatSupplierMayHaveChanged()
    // test this pointer and may still be called afterwards.
    theming_ = nullptr;
    newButton_.reset();
    deleteButton_.reset();
    PLSpriteView::prepareToBeDeleted();
}

std::shared_ptr<PLSprite> BottomBarPlusMinus::makeButtonSprite(std::function<void(PLSprite&, QPainter&)> draw,
                                                              std::function<void(PLSprite&)> action)
{
    const auto m = spriteManager();
    if (!m)
        return {};
    // The rectangle is a placeholder; updateSprites() sets the real one, which is why an update is
    // requested below.
    auto s = m->makeNewSpriteAtBottomForRect(QRectF(1, 1, 1, 1));
    s->setDrawCallback(std::move(draw));
    s->setActionCallback(std::move(action));
    setSpritesNeedUpdate();
    return s;
}

void BottomBarPlusMinus::setPlusMenu(QMenu* menu)
{
    plusMenu_ = menu;
    // A menu widens the plus button and thereby also moves the minus button, so a repaint alone
    // would leave the old rectangles.
    setSpritesNeedUpdate();
    update();
}

void BottomBarPlusMinus::setMinusMenu(QMenu* menu)
{
    minusMenu_ = menu;
    setSpritesNeedUpdate();
    update();
}

bool BottomBarPlusMinus::needsColors() const
{
    // Without a theming object the answer is true, which makes drawRect fall back to the palette.
    return !theming_ || theming_->needsColors();
}

double BottomBarPlusMinus::buttonWidth(double h, bool hasMenu)
{
    // With a menu there is room for the triangle: a height of 21 gives 21 + 10 = 31, without a
    // menu 21.
    return hasMenu ? h + std::floor(h / 2.0) : h;
}

void BottomBarPlusMinus::updateSprites()
{
    const double h = height();
    // This start value places the minus button even when the plus sprite is gone, as if a plus
    // button without a menu stood there.
    double plusWidth = h;
    if (const auto s = newButton_.lock()) {
        plusWidth = buttonWidth(h, plusMenu_);
        s->setRect(QRectF(0, 0, plusWidth, h));
    }
    // For a height of 21 and a plus menu, plus covers 0 to 31 and minus starts at 30, so their
    // one-unit frames fall on the same column.
    if (const auto s = deleteButton_.lock())
        s->setRect(QRectF(plusWidth - 1, 0, buttonWidth(h, minusMenu_), h));   // the two share an edge
}

void BottomBarPlusMinus::drawRect(QPainter& painter, const QRectF&)
{
    // The paint filter of the theming found no supplier: the system colours, again at every draw.
    if (needsColors())
        applySystemColors();
    if (iconColor_.isValid())
        loadBaseImagesWithTintColor(iconColor_);   // only the missing ones
    const QRectF bounds(rect());
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Until a valid bottom colour is known the bar is light grey; alpha is fixed at 1, so the fill
    // stays opaque whatever the theme gives.
    const double rgba[4] = {bottomColor_.isValid() ? bottomColor_.redF() : 0.9,
                            bottomColor_.isValid() ? bottomColor_.greenF() : 0.9,
                            bottomColor_.isValid() ? bottomColor_.blueF() : 0.9, 1.0};
    drawThreePieceGradientInRect(painter, bounds, rgba);
    painter.restore();
    performDrawing(painter, bounds);
    painter.save();
    // The outline comes last, so that nothing painted earlier covers it. The half-unit inset below
    // centres the one-unit pen on the outermost pixels: in a bar 200 wide the sides lie at 0.5 and
    // 199.5.
    painter.setPen(QPen(frameColor_.isValid() ? frameColor_ : QColor::fromRgbF(0.2f, 0.2f, 0.2f, 1.0f), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.restore();
}

void BottomBarPlusMinus::resizeEvent(QResizeEvent* event)
{
    PLSpriteView::resizeEvent(event);
    setSpritesNeedUpdate();
}

void BottomBarPlusMinus::changeEvent(QEvent* event)
{
    PLSpriteView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        // The effective appearance changed: read the theme again at once.
        tableRedrawNotification();
    }
}

void BottomBarPlusMinus::keyPressEvent(QKeyEvent* event)
{
    UIItemKeyRouter::keyPressed(event);
}

void BottomBarPlusMinus::keyReleaseEvent(QKeyEvent* event)
{
    UIItemKeyRouter::keyPressed(event);
}

void BottomBarPlusMinus::tableRedrawNotification()
{
    if (!theming_ || deleted())
        return;
    // When no theme could be applied, the palette colours take its place, so the bar follows a
    // palette change without a supplier too.
    if (!theming_->applyTheme())
        applySystemColors();
}

void BottomBarPlusMinus::formatSupplierMayHaveChanged()
{
    if (theming_)
        theming_->setNeedsColors();
}

void BottomBarPlusMinus::applyTableAttribs(FormatSupplier& supplier)
{
    const QVariantMap attribs = supplier.tableAttribs();
    // Without table attributes the colours (and icons) stay what they were.
    if (attribs.isEmpty())
        return;
    // Dropped before the colours are read, because the loader fills only missing images and would
    // otherwise keep the old tint.
    deleteBaseImages();
    const QColor fill = attribs.value(ThemeKeys::kFill).value<QColor>();
    // Each colour is replaced only by a valid one; an entry that is absent from the theme leaves
    // the previous value in force.
    if (fill.isValid())
        bottomColor_ = fill;
    const QColor frame = attribs.value(ThemeKeys::kFrame).value<QColor>();
    if (frame.isValid())
        frameColor_ = frame;
    const QColor icon = attribs.value(ThemeKeys::kTextAttribs).toMap().value(ThemeKeys::kColor).value<QColor>();
    if (icon.isValid())
        iconColor_ = icon;
    if (iconColor_.isValid())
        loadBaseImagesWithTintColor(iconColor_);
    update();
}

void BottomBarPlusMinus::applySystemColors()
{
    const QPalette& pal = palette();
    const QColor bottom = flattened(pal.color(QPalette::Window));
    const QColor frame = flattened(pal.color(QPalette::Mid));
    const QColor icon = flattened(pal.color(QPalette::Text));
    // drawRect may call this at every draw, and update() schedules another draw; returning when
    // nothing changed keeps that from repeating endlessly.
    if (bottom == bottomColor_ && frame == frameColor_ && icon == iconColor_)
        return;
    bottomColor_ = bottom;
    frameColor_ = frame;
    // Only the icon colour affects the cached images, so a change of bottom or frame colour alone
    // keeps them.
    if (icon != iconColor_) {
        iconColor_ = icon;
        deleteBaseImages();
        loadBaseImagesWithTintColor(iconColor_);
    }
    update();
}

void BottomBarPlusMinus::loadBaseImagesWithTintColor(const QColor& color)
{
    // The lock is not recursive: an override must call this version before taking the lock itself.
    std::lock_guard g(imageLock_);
    const QSize size(kIconPixels, kIconPixels);
    if (plusImage_.isNull())
        plusImage_ = tintedImageWithColor(PLImageNamed(QStringLiteral("PlusButton"), size), color);
    if (minusImage_.isNull())
        minusImage_ = tintedImageWithColor(PLImageNamed(QStringLiteral("MinusButton"), size), color);
    if (disclosureTriangleImage_.isNull())
        disclosureTriangleImage_ = tintedImageWithColor(PLImageNamed(QStringLiteral("DisclosureTriangle"), kTriangleSize), color);
}

void BottomBarPlusMinus::deleteBaseImages()
{
    std::lock_guard g(imageLock_);
    plusImage_ = QImage();
    minusImage_ = QImage();
    disclosureTriangleImage_ = QImage();
}

QImage BottomBarPlusMinus::imageCopy(const QImage& image) const
{
    // The caller passes a reference to a member, which is read only here under the lock. The
    // returned QImage shares its pixels, so the caller can paint from it even if
    // deleteBaseImages() then resets the member.
    std::lock_guard g(imageLock_);
    return image;
}

bool BottomBarPlusMinus::buttonIsPressed(const PLSprite& sprite)
{
    // Both conditions are needed: dragging out of a button that is still being tracked takes away
    // its pressed look, and dragging back restores it.
    return sprite.trackingFlag() && sprite.lastActionInBounds();
}

void BottomBarPlusMinus::frameButton(PLSprite& sprite, QPainter& painter, bool pressed)
{
    QColor c = pressed ? QColor::fromRgbF(0.3f, 0.3f, 0.3f, 1.0f) : frameColor_;
    // Before any frame colour is known, the painter's current pen colour serves.
    if (!c.isValid())
        c = painter.pen().color();
    painter.save();
    painter.setPen(QPen(c, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(sprite.rect().adjusted(0.5, 0.5, -0.5, -0.5));
    painter.restore();
}

void BottomBarPlusMinus::drawIconButton(PLSprite& sprite, QPainter& painter, const QImage& icon, bool hasMenu, double inset)
{
    const QRectF r = sprite.rect();
    QRect target = r.adjusted(inset, inset, -inset, -inset).toAlignedRect();
    // The icon becomes a square as high as the inset area, leaving the rest of a widened button to
    // the triangle. A plus button of 31 by 21 with inset 4 gives a 13 by 13 icon at (4, 4) and the
    // triangle at (19, 3).
    target.setWidth(target.height());
    const bool pressed = buttonIsPressed(sprite);
    if (pressed)
        drawDarkGradientInRect(painter, r);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!icon.isNull())
        painter.drawImage(QRectF(target), icon);
    if (hasMenu) {
        const QImage triangle = imageCopy(disclosureTriangleImage_);
        if (!triangle.isNull())
            painter.drawImage(QPointF(target.x() + target.width() + 2, target.y() - 1), triangle);
    }
    painter.restore();
    frameButton(sprite, painter, pressed);
}

void BottomBarPlusMinus::drawGlyphButton(PLSprite& sprite, QPainter& painter, const QImage& glyph)
{
    const QRectF r = sprite.rect();
    const bool pressed = buttonIsPressed(sprite);
    if (pressed)
        drawDarkGradientInRect(painter, r);
    if (!glyph.isNull()) {
        // Dividing by the pixel ratio gives the size in painter units: an image of 20 pixels at
        // ratio 2 takes up 10. Rounding the position keeps the glyph on whole units.
        const QSizeF size = QSizeF(glyph.size()) / glyph.devicePixelRatio();
        painter.drawImage(QPointF(std::round(r.center().x() - size.width() / 2), std::round(r.center().y() - size.height() / 2)), glyph);
    }
    frameButton(sprite, painter, pressed);
}

void BottomBarPlusMinus::drawNewButton(PLSprite& sprite, QPainter& painter)
{
    drawIconButton(sprite, painter, imageCopy(plusImage_), plusMenu_, 4);
}

void BottomBarPlusMinus::drawDeleteButton(PLSprite& sprite, QPainter& painter)
{
    drawIconButton(sprite, painter, imageCopy(minusImage_), minusMenu_, 4);
}

void BottomBarPlusMinus::buttonAction(PLSprite& sprite, QMenu* menu,
                                      void (BottomBarDelegateProtocol::*op)(BottomBarPlusMinus*, PLSprite&))
{
    if (!menu) {
        // The locked pointer keeps the delegate alive during the call; with no delegate the action
        // only causes a repaint.
        if (const auto d = delegate_.lock())
            ((*d).*op)(this, sprite);
        update();
        return;
    }
    // Only the press opens the menu; the other actions of the same click end here without reaching
    // the delegate.
    if (sprite.lastActionType() != PLSprite::ActionMouseDown)
        return;
    // After the press has been handled: end the tracking, then pop the menu up where it was.
    QPointer<BottomBarPlusMinus> self(this);
    QPointer<QMenu> shown(menu);
    // The bar or the menu may be destroyed before the timer fires, so both are held weakly and
    // tested again.
    QTimer::singleShot(0, this, [self, shown] {
        if (!self || self->deleted() || !shown)
            return;
        const MouseEventRecord ev = self->lastMouseEvent();
        QMouseEvent up(QEvent::MouseButtonRelease, ev.position, self->mapToGlobal(ev.position), Qt::LeftButton,
                       Qt::NoButton, ev.modifiers);
        // An open popup grabs the mouse, so the real release may not reach the bar; this made-up
        // one at the last position ends the tracking before the menu appears.
        self->mouseReleaseEvent(&up);
        shown->popup(self->mapToGlobal(ev.position.toPoint()));
    });
}
