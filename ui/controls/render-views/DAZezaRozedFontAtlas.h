#pragma once
// A glyph atlas of one font: each character drawn once with QPainter, white on transparent, into
// one image, and found again by its place there. Labels of that font sample the atlas instead of
// laying out text for every frame. Glyphs are added on demand; the atlas grows by rows (the image
// is replaced, so a copy taken earlier stays valid) and is never trimmed.
// Any thread (labels are laid out on the sprite draw thread): one mutex guards the glyph table
// and the image. atlasFor hands out one shared atlas per font.
#include <QChar>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <memory>
#include <mutex>

struct DAZezaRozedGlyphInfo {
    QRectF rect;          // in texels of the atlas image
    bool rot = false;     // stored turned; this atlas never turns glyphs
    QSizeF orientedSize;  // size on screen, in points
};

class DAZezaRozedFontAtlas {
public:
    explicit DAZezaRozedFontAtlas(const QFont& font, double backingMultiplier = 1.0);
    static std::shared_ptr<DAZezaRozedFontAtlas> atlasFor(const QFont& font, double backingMultiplier = 1.0);

    QFont font() const { return font_; }
    double backingMultiplier() const { return scale_; }
    // The glyph of c, drawn into the atlas first when it is new.
    DAZezaRozedGlyphInfo glyph(QChar c);
    // The atlas as it is now (shared data; later growth does not change this copy).
    QImage image() const;
    // Height of a line of this font, in points.
    double lineHeight() const;

private:
    void grow(int minHeight);

    const QFont font_;
    const double scale_;
    mutable std::mutex lock_;   // glyphs_, image_, pen position
    QHash<QChar, DAZezaRozedGlyphInfo> glyphs_;
    QImage image_;
    int penX_ = 0;
    int penY_ = 0;
    int rowHeight_ = 0;
};
