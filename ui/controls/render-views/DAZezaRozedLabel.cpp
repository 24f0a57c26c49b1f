/*
 * Lays a label out once, in the constructor, and then paints it as often as needed from the stored
 * glyph list and atlas image. The constructor fetches each character from the shared atlas and
 * derives the glyph and label rectangles from the summed advances. drawLabel uses only those
 * results, so it never adds to the atlas.
 */
#include "ui/controls/render-views/DAZezaRozedLabel.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

QColor colorOf(const std::array<double, 4>& c)
{
    // A component that is not finite counts as 0, and the rest are held to the 0 to 1 range.
    auto unit = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
    return QColor::fromRgbF(float(unit(c[0])), float(unit(c[1])), float(unit(c[2])), float(unit(c[3])));
}

// The label's outline with the flagged corners rounded.
QPainterPath outline(const QRectF& r, int flags, double radius)
{
    // Opposite corners may not overlap: a 30 by 16 label asked for radius 10 gets 8.
    radius = std::min({radius, r.width() / 2, r.height() / 2});
    QPainterPath p;
    if (!(radius > 0) || !flags) {
        p.addRect(r);
        return p;
    }
    using S = DAZezaRozedLabelState;
    const double d = 2 * radius;
    auto corner = [&](int bit, QPointF sharp, QRectF arc, double start) {
        // arcTo first draws a line to the start of its arc, so the straight sides need no lines of
        // their own.
        if (flags & bit)
            p.arcTo(arc, start, -90);   // clockwise on screen, as the path runs
        else
            p.lineTo(sharp);
    };
    p.moveTo(r.left() + ((flags & S::TopLeft) ? radius : 0), r.top());
    corner(S::TopRight, r.topRight(), QRectF(r.right() - d, r.top(), d, d), 90);
    corner(S::BottomRight, r.bottomRight(), QRectF(r.right() - d, r.bottom() - d, d, d), 0);
    corner(S::BottomLeft, r.bottomLeft(), QRectF(r.left(), r.bottom() - d, d, d), 270);
    corner(S::TopLeft, r.topLeft(), QRectF(r.left(), r.top(), d, d), 180);
    p.closeSubpath();
    return p;
}

} // namespace

DAZezaRozedLabelDrawResources::DAZezaRozedLabelDrawResources(const DAZezaRozedLabelState& state)
    : state_(state), atlas_(DAZezaRozedFontAtlas::atlasFor(state.font, state.backingMultiplier))
{
    double width = 0;
    for (const QChar c : state_.text) {
        const DAZezaRozedGlyphInfo g = atlas_->glyph(c);
        glyphs_.append(g);
        width += g.orientedSize.width();
    }
    // Taken after the loop, since asking for a glyph may draw it or replace the image; an earlier
    // copy could lack some of them.
    atlasImage_ = atlas_->image();
    const QSizeF pad(std::max(0.0, state_.padding.width()), std::max(0.0, state_.padding.height()));
    glyphRect_ = QRectF(state_.origin + QPointF(pad.width(), pad.height()), QSizeF(width, atlas_->lineHeight()));
    labelRect_ = glyphRect_.adjusted(-pad.width(), -pad.height(), pad.width(), pad.height());
}

void DAZezaRozedLabelDrawResources::drawLabel(QPainter& painter) const
{
    if (glyphs_.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = outline(labelRect_, state_.roundFlag, state_.roundAmount.width());
    const QColor bg = colorOf(state_.bgColors);
    if (bg.alpha() > 0)
        painter.fillPath(shape, bg);

    // Glyphs: the atlas holds white coverage; tint a copy of the label's strip in one go.
    const QColor fg = colorOf(state_.fgColors);
    const double scale = atlas_->backingMultiplier();
    // The strip is in atlas pixels: 20.5 points at scale 2 need 41. Rounding up keeps the last
    // partial pixel.
    const QSize strip(int(std::ceil(glyphRect_.width() * scale)), int(std::ceil(glyphRect_.height() * scale)));
    if (!strip.isEmpty() && fg.alpha() > 0) {
        QImage tinted(strip, QImage::Format_ARGB32_Premultiplied);
        tinted.fill(Qt::transparent);
        QPainter t(&tinted);
        double penX = 0;
        for (const DAZezaRozedGlyphInfo& g : glyphs_) {
            t.drawImage(QPointF(penX * scale, 0), atlasImage_, g.rect);
            penX += g.orientedSize.width();
        }
        // SourceIn keeps the coverage already in the strip as alpha and replaces its white with
        // the text colour.
        t.setCompositionMode(QPainter::CompositionMode_SourceIn);
        t.fillRect(tinted.rect(), fg);
        t.end();
        // Drawing into a rectangle in points scales the strip back down.
        painter.drawImage(glyphRect_, tinted);
    }

    const QColor stroke = colorOf(state_.strokeColors);
    if (stroke.alpha() > 0) {
        painter.setPen(QPen(stroke, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }
    painter.restore();
}
