/*
 * Draws characters into a shared image as they are first asked for, filling rows from left to
 * right and opening a new row when one is full. A lookup, the growth it may cause and the painting
 * happen under one lock, so a returned rectangle refers to a glyph already drawn.
 */
#include "ui/controls/render-views/DAZezaRozedFontAtlas.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kAtlasWidth = 512;
constexpr int kPadding = 1;   // keeps neighbouring glyphs out of each other's samples
} // namespace

DAZezaRozedFontAtlas::DAZezaRozedFontAtlas(const QFont& font, double backingMultiplier)
    : font_(font), scale_(std::isfinite(backingMultiplier) && backingMultiplier > 0 ? std::clamp(backingMultiplier, 0.25, 8.0) : 1.0)
{
    image_ = QImage(kAtlasWidth, 64, QImage::Format_ARGB32_Premultiplied);
    image_.fill(Qt::transparent);
}

std::shared_ptr<DAZezaRozedFontAtlas> DAZezaRozedFontAtlas::atlasFor(const QFont& font, double backingMultiplier)
{
    static std::mutex lock;
    static QHash<QString, std::shared_ptr<DAZezaRozedFontAtlas>> atlases;
    const QString key = font.key() + QLatin1Char('@') + QString::number(backingMultiplier);
    std::lock_guard g(lock);
    auto& a = atlases[key];
    // Built while the lock is held, so two threads asking for the same key cannot end up with
    // different atlases.
    if (!a)
        a = std::make_shared<DAZezaRozedFontAtlas>(font, backingMultiplier);
    return a;
}

double DAZezaRozedFontAtlas::lineHeight() const { return QFontMetricsF(font_).height(); }

QImage DAZezaRozedFontAtlas::image() const
{
    std::lock_guard g(lock_);
    return image_;
}

// The caller holds lock_. Height doubles until it suffices, so 64 rows with 70 needed become 128;
// old pixels keep their coordinates, which keeps the stored rectangles valid.
void DAZezaRozedFontAtlas::grow(int minHeight)
{
    int h = image_.height();
    while (h < minHeight)
        h *= 2;
    if (h == image_.height())
        return;
    QImage bigger(kAtlasWidth, h, QImage::Format_ARGB32_Premultiplied);
    bigger.fill(Qt::transparent);
    QPainter p(&bigger);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, image_);
    p.end();
    image_ = std::move(bigger);
}

DAZezaRozedGlyphInfo DAZezaRozedFontAtlas::glyph(QChar c)
{
    std::lock_guard g(lock_);
    if (const auto it = glyphs_.constFind(c); it != glyphs_.cend())
        return *it;
    const QFontMetricsF fm(font_);
    const QSizeF size(std::max(0.0, fm.horizontalAdvance(c)), fm.height());
    const int w = int(std::ceil(size.width() * scale_));
    const int h = int(std::ceil(size.height() * scale_));
    // The pen returns to the left edge and moves down by the tallest glyph of the finished row.
    if (penX_ + w + kPadding > kAtlasWidth) {
        penX_ = 0;
        penY_ += rowHeight_ + kPadding;
        rowHeight_ = 0;
    }
    grow(penY_ + h + kPadding);
    DAZezaRozedGlyphInfo info;
    info.rect = QRectF(penX_, penY_, w, h);
    info.orientedSize = size;
    // A character without width is still recorded, but has nothing to paint.
    if (w > 0 && h > 0) {
        QPainter p(&image_);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(Qt::white);
        QFont f = font_;
        // A font set in pixels reports a point size of -1, so its pixel size is scaled instead.
        if (f.pointSizeF() > 0)
            f.setPointSizeF(f.pointSizeF() * scale_);
        else
            f.setPixelSize(std::max(1, int(std::lround(f.pixelSize() * scale_))));
        p.setFont(f);
        // Keeps strokes that overhang the advance width out of neighbouring cells.
        p.setClipRect(QRect(penX_, penY_, w, h));
        p.drawText(QPointF(penX_, penY_ + QFontMetricsF(f).ascent()), QString(c));
    }
    penX_ += w + kPadding;
    rowHeight_ = std::max(rowHeight_, h);
    glyphs_.insert(c, info);
    return info;
}
