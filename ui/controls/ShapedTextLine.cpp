#include "ui/controls/ShapedTextLine.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLine>

#include <cmath>

namespace {
constexpr Qt::Alignment kAlign = Qt::AlignLeft | Qt::AlignVCenter;
// The line width QPainter::drawText lays unwrapped text out in.
constexpr qreal kUnwrappedWidth = 0x01000000;
} // namespace

bool ShapedTextLine::shapesOnce(const QString& text, const QFont& font)
{
    // A spaced font is measured otherwise than its laid-out line.
    if (text.isEmpty() || font.underline() || font.overline() || font.strikeOut() || font.letterSpacing() != 0
        || font.wordSpacing() != 0)
        return false;
    if (text.front().isSpace() || text.back().isSpace())
        return false;
    for (const QChar c : text) {
        // What drawText rewrites or breaks at, and the mnemonic and length-variant marks.
        if (c.unicode() < 0x20 || c == u'&' || c == QChar(0x9c) || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator || c == QChar::Nbsp)
            return false;
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirPDF:
        case QChar::DirRLI:
        case QChar::DirLRI:
        case QChar::DirFSI:
        case QChar::DirPDI:
            return false;
        default:
            break;
        }
    }
    return true;
}

namespace {
// A painter's font is mostly a copy of the last one: told apart without comparing families.
bool sameFont(const QFont& a, const QFont& b)
{
    return a.isCopyOf(b) || a == b;
}
} // namespace

void ShapedTextLine::setText(const QString& text, const QFont& font)
{
    const bool fontChanged = !set_ || !sameFont(font, font_);
    if (!fontChanged && text == text_)
        return;
    set_ = true;
    text_ = text;
    if (fontChanged)
        font_ = font;
    if (!shapesOnce(text, font)) {
        layout_.reset();
        width_ = QFontMetricsF(font).horizontalAdvance(text);
        return;
    }
    // Laid out as drawText lays out one line of it; the layout is kept for the next text.
    if (!layout_) {
        layout_ = std::make_unique<QTextLayout>();
        layout_->setCacheEnabled(true);
        QTextOption option;
        option.setTextDirection(Qt::LayoutDirectionAuto);
        option.setAlignment(Qt::AlignLeft);
        layout_->setTextOption(option);
        layout_->setFont(font);
    } else if (fontChanged) {
        layout_->setFont(font);
    }
    layout_->setText(text);
    layout_->beginLayout();
    QTextLine line = layout_->createLine();
    line.setLineWidth(kUnwrappedWidth);
    line.setPosition(QPointF(0, 0));
    layout_->endLayout();
    width_ = line.naturalTextWidth();
    height_ = line.ascent() + line.descent();
}

void ShapedTextLine::draw(QPainter& p, const QRectF& r) const
{
    if (!set_ || text_.isEmpty() || p.pen().style() == Qt::NoPen)
        return;
    // Without right-to-left letters, a painter of no set direction lays the text out left to right.
    if (!layout_ || p.layoutDirection() == Qt::RightToLeft || !sameFont(p.font(), font_)) {
        p.drawText(r, kAlign, text_);
        return;
    }
    const qreal yoff = (r.height() - height_) / 2;
    const QRectF bounds(r.x(), r.y() + yoff, width_, height_);
    // drawText clips to its rectangle only when the text leaves it.
    const bool clip = !r.contains(bounds);
    if (clip) {
        p.save();
        p.setClipRect(r, Qt::IntersectClip);
    }
    layout_->lineAt(0).draw(&p, QPointF(r.x(), r.y() + yoff));
    if (clip)
        p.restore();
}
