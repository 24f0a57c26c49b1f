/*
 * Turns a field's frame and the theme's table colours into the drawing of a search field. The
 * rectangles are all derived from the frame, the triangle's from the glass and the disc's from the
 * cancel button. Each drawing method first calls applyThemeIfNeeded(), which reads the theme while
 * the stale flag is up; that reading also writes the palette and font back into the control view.
 * Background and foreground are separate calls so that the field can draw its text between them.
 */
#include "ui/controls/views/PLNSSearchFieldCell.h"

#include "ui/controls/additions/ImageAdditions.h"
#include "ui/controls/theme/FormatSupplier.h"
#include "ui/controls/views/PLNSSearchField.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

namespace {

// The artwork at its own size, loaded once.
const QImage& glassArtwork()
{
    static const QImage image = PLImageNamed(QStringLiteral("MagnifyingGlass"), QSize(16, 16));
    return image;
}

const QImage& triangleArtwork()
{
    static const QImage image = PLImageNamed(QStringLiteral("DisclosureTriangle"), QSize(8, 5));
    return image;
}

// Radius 90: every field is lower than 180 points, so the path is a capsule.
QPainterPath capsule(const QRectF& r)
{
    return roundRectPathInRect(r, 90);
}

// Rounds outward to whole coordinates, so nothing of r is cut off: a span from 1.5 to 10.1 becomes
// 1 to 11.
QRectF integral(const QRectF& r)
{
    const double x0 = std::floor(r.left()), y0 = std::floor(r.top());
    return QRectF(x0, y0, std::ceil(r.right()) - x0, std::ceil(r.bottom()) - y0);
}

} // namespace

PLNSSearchFieldCell::PLNSSearchFieldCell(PLNSSearchField* controlView) : controlView_(controlView)
{
}

// The other members take their in-class initialisers, so needsColors_ starts true and the images
// start null.
PLNSSearchFieldCell::PLNSSearchFieldCell(const PLNSSearchFieldCell& other) : controlView_(other.controlView_)
{
}

void PLNSSearchFieldCell::redrawNotification()
{
    // Raised first and lowered on the last line, so both early returns leave it up.
    needsColors_ = true;
    PLNSSearchField* view = controlView_.data();
    FormatSupplier* supplier = view ? nearestFormatSupplier(view) : nullptr;
    if (!supplier)
        return;
    const QColor bg = supplier->bgColor();
    if (bg.isValid())
        bgColor_ = bg;
    const QVariantMap table = supplier->tableAttribs();
    if (table.isEmpty())
        return;
    QPalette pal = view->palette();
    // An invalid or missing colour leaves the earlier one in place, here and for the frame and
    // text below.
    const QColor fill = table.value(QLatin1String(ThemeKeys::kFill)).value<QColor>();
    if (fill.isValid())
        fillColor_ = fill;
    const QColor frame = table.value(QLatin1String(ThemeKeys::kFrame)).value<QColor>();
    if (frame.isValid())
        frameColor_ = frame;
    const auto attribsAt = table.find(QLatin1String(ThemeKeys::kTextAttribs));
    if (attribsAt != table.end()) {
        const QVariantMap attribs = attribsAt->toMap();
        const QColor text = attribs.value(QLatin1String(ThemeKeys::kColor)).value<QColor>();
        if (text.isValid()) {
            textColor_ = text;
            // The disabled group is left out and keeps the colours it has.
            for (const auto group : {QPalette::Active, QPalette::Inactive}) {
                pal.setColor(group, QPalette::Text, text);
                // The placeholder takes the table text attributes too.
                pal.setColor(group, QPalette::PlaceholderText, text);
            }
            // Drawn upright in a y-down view: no flip needed.
            magnifyingGlass_ = tintedImageWithColor(glassArtwork(), text);
            // Like the glass, tinted from the untouched artwork, so a new theme replaces the old
            // tint instead of adding to it.
            triangle_ = tintedImageWithColor(triangleArtwork(), text);
        }
        const QVariant font = attribs.value(QLatin1String(ThemeKeys::kFont));
        if (font.isValid() && font.canConvert<QFont>())
            view->setFont(font.value<QFont>());
    }
    view->setPalette(pal);
    view->update();
    // A non-empty table is enough to get here, even when some of its keys are missing.
    needsColors_ = false;
}

void PLNSSearchFieldCell::applyThemeIfNeeded()
{
    if (needsColors_)
        redrawNotification();
}

QRectF PLNSSearchFieldCell::interiorRect(const QRectF& frame)
{
    return integral(frame.adjusted(1, 1, -1, -1));
}

QRectF PLNSSearchFieldCell::glassRect(const QRectF& frame)
{
    const QRectF p = interiorRect(frame);
    // For a frame of 200 by 22 the interior is (1, 1, 198, 20), its left square (1, 1, 20, 20),
    // inset by 2 (3, 3, 16, 16), and moved right by 3 (6, 3, 16, 16).
    return integral(QRectF(p.topLeft(), QSizeF(p.height(), p.height())).adjusted(2, 2, -2, -2)).translated(3, 0);
}

QRectF PLNSSearchFieldCell::glassFillRect(const QRectF& frame, bool hasSearchMenu)
{
    QRectF g = glassRect(frame);
    if (hasSearchMenu)
        g.setWidth(g.width() + 8);
    return g;
}

QRectF PLNSSearchFieldCell::triangleRect(const QRectF& frame) const
{
    const QRectF g = glassRect(frame);
    // Before the first tint the artwork's own size stands in. An 8 by 5 triangle beside a glass of
    // (6, 3, 16, 16) lands at (22, 8) and ends at 30, just where the widened glass fill ends.
    const QSizeF size = triangle_.isNull() ? QSizeF(triangleArtwork().size()) : QSizeF(triangle_.size());
    // 6 points above the glass's lower edge, counted from below as the artwork's origin is.
    return QRectF(QPointF(g.right(), g.bottom() - 6 - size.height()), size);
}

QRectF PLNSSearchFieldCell::cancelButtonBounds(const QRectF& frame)
{
    const double h = frame.height();
    // A square at the right end, inset by 1: (179, 1, 20, 20) for a frame of 200 by 22.
    return QRectF(frame.right() - h + 1, frame.top() + 1, h - 2, h - 2);
}

QRectF PLNSSearchFieldCell::cancelDiscRect(const QRectF& frame)
{
    // From a button of (179, 1, 20, 20) the disc becomes (180, 2, 16, 16): its top is 21 - 3 - 16
    // = 2.
    const QRectF c = cancelButtonBounds(frame);
    // 3 points up from the button's lower edge and 1 from its left, measured from below.
    return QRectF(c.left() + 1, c.bottom() - 3 - (c.height() - 4), c.width() - 4, c.height() - 4);
}

void PLNSSearchFieldCell::drawBezeledBackground(QPainter& p, const QRectF& frame)
{
    applyThemeIfNeeded();
    const QPainterPath path = capsule(integral(frame.adjusted(2, 2, -2, -2)));
    if (fillColor_.isValid())
        p.fillPath(path, fillColor_);
    if (frameColor_.isValid())
        p.strokePath(path, QPen(frameColor_, 1));
}

void PLNSSearchFieldCell::drawInteriorBackground(QPainter& p, const QRectF& frame)
{
    applyThemeIfNeeded();
    if (fillColor_.isValid())
        p.fillPath(capsule(interiorRect(frame)), fillColor_);
}

void PLNSSearchFieldCell::drawInteriorForeground(QPainter& p, const QRectF& frame, bool hasSearchMenu, bool hasText)
{
    applyThemeIfNeeded();
    const QRectF g = glassRect(frame);
    if (fillColor_.isValid())
        p.fillRect(glassFillRect(frame, hasSearchMenu), fillColor_);
    if (!magnifyingGlass_.isNull()) {
        p.save();
        // SourceAtop keeps the alpha already there, so the glass marks just the pixels painted
        // before it. The mode must be restored, or the triangle and disc would be drawn with it
        // too.
        p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        p.drawImage(g, magnifyingGlass_, QRectF(magnifyingGlass_.rect()));
        p.restore();
    }
    if (hasSearchMenu && !triangle_.isNull())
        p.drawImage(triangleRect(frame).topLeft(), triangle_);
    if (!hasText)
        return;
    const QRectF d = cancelDiscRect(frame);
    if (fillColor_.isValid())
        p.fillRect(d, fillColor_);
    if (textColor_.isValid()) {
        QPainterPath oval;
        oval.addEllipse(d);
        p.fillPath(oval, textColor_);
    }
    if (fillColor_.isValid()) {
        p.save();
        p.setPen(QPen(fillColor_, 2));
        // In a disc of (180, 2, 16, 16) this runs from (182, 4) to (194, 16). Those ends are about
        // 8.5 from the centre, just past the radius of 8, so the cross cuts right through the
        // disc.
        p.drawLine(QPointF(d.left() + 2, d.top() + 2), QPointF(d.right() - 2, d.bottom() - 2));
        p.drawLine(QPointF(d.right() - 2, d.top() + 2), QPointF(d.left() + 2, d.bottom() - 2));
        p.restore();
    }
}
