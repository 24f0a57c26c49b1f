#pragma once
// A short text label drawn from a glyph atlas: its state (text, font, colours, corner rounding)
// and the draw resources made from it (the glyph of each character, where the label and its
// glyphs sit), drawn with QPainter by drawLabel. Rectangles are in the painter's coordinates
// (Qt's, y down), so the top corners are those of the smaller y.
// Plain values: build and draw them on the thread that draws the view (the sprite draw thread
// for threaded views).
#include "ui/controls/render-views/DAZezaRozedFontAtlas.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>

#include <array>
#include <memory>

class QPainter;

struct DAZezaRozedLabelState {
    enum RoundCorner : int { TopLeft = 1, TopRight = 2, BottomLeft = 4, BottomRight = 8 };
    QString text;
    QFont font;
    QPointF origin;                      // top-left corner of the label
    QSizeF padding{2, 1};                // between the label's edge and its glyphs
    int roundFlag = 0;                   // RoundCorner bits
    QSizeF roundAmount;                  // width: the corner radius in points
    double backingMultiplier = 1.0;      // points to pixels of the atlas
    std::array<double, 4> bgColors{0, 0, 0, 0};
    std::array<double, 4> fgColors{1, 1, 1, 1};
    std::array<double, 4> strokeColors{0, 0, 0, 0};
};

class DAZezaRozedLabelDrawResources {
public:
    explicit DAZezaRozedLabelDrawResources(const DAZezaRozedLabelState& state);

    const DAZezaRozedLabelState& state() const { return state_; }
    const QList<DAZezaRozedGlyphInfo>& glyphInfoArray() const { return glyphs_; }
    const std::shared_ptr<DAZezaRozedFontAtlas>& atlas() const { return atlas_; }
    // The atlas image as it was when the glyphs were laid out.
    const QImage& atlasImage() const { return atlasImage_; }
    QRectF labelBoundingRect() const { return labelRect_; }
    QRectF glyphBoundingRect() const { return glyphRect_; }

    // Background (only when its alpha is above 0; rounded corners per roundFlag with radius
    // roundAmount width), glyphs in the text colour, then a one-point outline in the stroke
    // colour (only when its alpha is above 0). Nothing for empty text.
    void drawLabel(QPainter& painter) const;

private:
    DAZezaRozedLabelState state_;
    std::shared_ptr<DAZezaRozedFontAtlas> atlas_;
    QImage atlasImage_;
    QList<DAZezaRozedGlyphInfo> glyphs_;
    QRectF labelRect_;
    QRectF glyphRect_;
};
