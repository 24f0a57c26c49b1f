/*
 * Renders labels into a small transparent image and judges them by single pixels and pixel counts.
 * The colours are chosen to be told apart, with red glyphs on a blue background and nothing
 * outside the label. Further checks cover the layout rectangles, the corner bits and the sharing
 * of one atlas between labels.
 */
#include "ui/controls/render-views/DAZezaRozedLabel.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

// The padding of 8 leaves a band around the glyphs where a probe meets only the background.
DAZezaRozedLabelState blueLabel(const QString& text, int roundFlag)
{
    DAZezaRozedLabelState s;
    s.text = text;
    s.font.setPixelSize(40);
    s.origin = {10, 10};
    s.padding = {8, 8};
    s.roundFlag = roundFlag;
    s.roundAmount = {10, 10};
    s.bgColors = {0, 0, 1, 1};
    s.fgColors = {1, 0, 0, 1};
    return s;
}

QImage render(const DAZezaRozedLabelDrawResources& label)
{
    QImage img(300, 120, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    label.drawLabel(p);
    return img;
}

int countPixels(const QImage& img, const QRect& r, const std::function<bool(QColor)>& pred)
{
    int n = 0;
    // QRect's right and bottom are the last pixels inside it, hence the inclusive bounds.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += pred(img.pixelColor(x, y)) ? 1 : 0;
    return n;
}

} // namespace

TEST(DAZezaRozedLabel, DrawsItsTextFromTheAtlas)
{
    const DAZezaRozedLabelDrawResources label(blueLabel(QStringLiteral("HI"), 0));
    ASSERT_EQ(label.glyphInfoArray().size(), 2);
    const QImage img = render(label);
    const QRect glyphs = label.glyphBoundingRect().toAlignedRect();
    // Antialiased glyph edges mix red with the blue behind them, so only nearly pure red counts as
    // text.
    const int red = countPixels(img, glyphs, [](QColor c) { return c.red() > 200 && c.blue() < 60; });
    EXPECT_GT(red, 50) << "the glyphs are drawn in the text colour";
    const QRectF l = label.labelBoundingRect();
    // Three pixels in from the left edge is still within the padding; three past the right edge is
    // outside the label.
    EXPECT_EQ(img.pixelColor(int(l.left()) + 3, int(l.center().y())), QColor(Qt::blue));
    EXPECT_EQ(img.pixelColor(int(l.right()) + 3, int(l.center().y())).alpha(), 0);
    // The glyphs sit side by side from the glyph rectangle's origin.
    const auto& g = label.glyphInfoArray();
    EXPECT_DOUBLE_EQ(label.glyphBoundingRect().width(), g[0].orientedSize.width() + g[1].orientedSize.width());
}

TEST(DAZezaRozedLabel, RoundedCornersFollowTheirBits)
{
    struct Case { int flag; bool roundTL, roundTR, roundBL, roundBR; };
    const Case cases[] = {
        {0, false, false, false, false},
        {DAZezaRozedLabelState::TopLeft, true, false, false, false},
        {DAZezaRozedLabelState::TopRight | DAZezaRozedLabelState::BottomLeft, false, true, true, false},
        {15, true, true, true, true},
    };
    for (const Case& c : cases) {
        const DAZezaRozedLabelDrawResources label(blueLabel(QStringLiteral("M"), c.flag));
        const QImage img = render(label);
        const QRect r = label.labelBoundingRect().toAlignedRect();
        const auto bgAt = [&](int x, int y) { return img.pixelColor(x, y).alpha() > 128; };
        // The pixel's centre lies 1.5 in from both edges, so 8.5 from the arc's centre on each
        // axis. That is about 12 away, beyond the radius of 10, so a rounded corner leaves it
        // empty and a square one fills it.
        EXPECT_EQ(bgAt(r.left() + 1, r.top() + 1), !c.roundTL) << c.flag;
        EXPECT_EQ(bgAt(r.right() - 1, r.top() + 1), !c.roundTR) << c.flag;
        EXPECT_EQ(bgAt(r.left() + 1, r.bottom() - 1), !c.roundBL) << c.flag;
        EXPECT_EQ(bgAt(r.right() - 1, r.bottom() - 1), !c.roundBR) << c.flag;
        // The sides between the corners are filled whatever is rounded.
        const QPoint mid = r.center();
        EXPECT_TRUE(bgAt(r.left() + 2, mid.y())) << c.flag;
        EXPECT_TRUE(bgAt(r.right() - 2, mid.y())) << c.flag;
        EXPECT_TRUE(bgAt(mid.x(), r.top() + 2)) << c.flag;
        EXPECT_TRUE(bgAt(mid.x(), r.bottom() - 2)) << c.flag;
    }
    // A radius of 0 gives square corners whatever the bits say.
    DAZezaRozedLabelState s = blueLabel(QStringLiteral("M"), 15);
    s.roundAmount = {0, 0};
    const DAZezaRozedLabelDrawResources square(s);
    const QRect r = square.labelBoundingRect().toAlignedRect();
    EXPECT_GT(render(square).pixelColor(r.left() + 1, r.top() + 1).alpha(), 128);
}

TEST(DAZezaRozedLabel, EmptyTextDrawsNothingAndLabelsShareTheirAtlas)
{
    const DAZezaRozedLabelDrawResources empty(blueLabel(QString(), 0));
    // The background here is opaque blue and the padding alone gives the label an area, so a clear
    // image shows that empty text skips the background too.
    const QImage img = render(empty);
    EXPECT_EQ(countPixels(img, img.rect(), [](QColor c) { return c.alpha() > 0; }), 0);
    const DAZezaRozedLabelDrawResources a(blueLabel(QStringLiteral("A"), 0)), b(blueLabel(QStringLiteral("AB"), 0));
    // Both labels use the same font and multiplier, which together form the key atlasFor looks up.
    EXPECT_EQ(a.atlas(), b.atlas());
    // The second label finds "A" in the glyph table and gets the rectangle recorded for the first.
    EXPECT_EQ(a.glyphInfoArray()[0].rect, b.glyphInfoArray()[0].rect) << "a glyph is drawn into the atlas once";
}
