// The button and pop-up looks as functions of plain state: outlines by draw type, separators,
// preset corners, strip tiles, the colour dictionary leaf, the pop-up arrow and the kept looks.
#include "ui/controls/ButtonUIObjectControl.h"
#include "ui/controls/PopUpButtonUIObjectControl.h"
#include "ui/controls/tests/ImageDiff.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

TEST(ButtonLookTest, TheOutlineFollowsTheDrawType)
{
    struct Row {
        qint64 drawType;
        double radius;
        QRectF rect;   // expected, for a 100 by 20 sprite stroked 2 wide
        double cornerRadius;
    };
    const Row rows[] = {
        {0, 4, {1, 1, 98, 18}, 4},
        {1, 4, {1, 1, 102, 18}, 4},     // the right side runs 4 past the view
        {2, 1, {-15, 1, 130, 18}, 0},   // a radius of 2 or less runs 16 past each side
        {3, 4, {-3, 1, 102, 18}, 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.drawType);
        const auto outline = ButtonLook::backgroundOutline(QRectF(0, 0, 100, 20), 2, r.radius, r.drawType);
        ASSERT_TRUE(outline);
        EXPECT_EQ(outline->rect, r.rect);
        EXPECT_EQ(outline->radius, r.cornerRadius);
    }
    EXPECT_FALSE(ButtonLook::backgroundOutline(QRectF(0, 0, 100, 20), 2, 4, 4));
    EXPECT_FALSE(ButtonLook::backgroundOutline(QRectF(0, 0, 100, 20), 2, 4, -1));
}

TEST(ButtonLookTest, SeparatorsPresetCornersAndTiles)
{
    EXPECT_EQ(ButtonLook::separatorLine(QRectF(0, 0, 50, 30), 49), QRectF(49, 2, 1, 26));
    EXPECT_EQ(ButtonLook::separatorLine(QRectF(0, 0, 50, 100), 0), QRectF(0, 2.5, 1, 95));

    struct Corner {
        qint64 index, count;
        int flags;
    };
    for (const Corner& c : {Corner{0, 1, ButtonLook::kFirstCorners}, Corner{0, 3, ButtonLook::kFirstCorners},
                            Corner{1, 3, 0}, Corner{2, 3, ButtonLook::kLastCorners}}) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(ButtonLook::presetCornerFlags(c.index, c.count), c.flags);
    }
    // First and last round opposite sides: the first keeps its right corners square.
    const QRectF r(0, 0, 20, 10);
    EXPECT_TRUE(ButtonLook::presetButtonPath(r, ButtonLook::kFirstCorners).contains(QPointF(19.9, 0.1)));
    EXPECT_FALSE(ButtonLook::presetButtonPath(r, ButtonLook::kFirstCorners).contains(QPointF(0.1, 0.1)));
    EXPECT_TRUE(ButtonLook::presetButtonPath(r, ButtonLook::kLastCorners).contains(QPointF(0.1, 0.1)));
    EXPECT_FALSE(ButtonLook::presetButtonPath(r, ButtonLook::kLastCorners).contains(QPointF(19.9, 0.1)));

    const QSizeF tile(30, 30);
    EXPECT_EQ(ButtonLook::tileSourceRect(tile, false, false), QRectF(0, 0, 30, 30));
    EXPECT_EQ(ButtonLook::tileSourceRect(tile, false, true), QRectF(60, 0, 30, 30));
    EXPECT_EQ(ButtonLook::tileSourceRect(tile, true, false), QRectF(30, 0, 30, 30));
}

TEST(ButtonLookTest, TheColourLeafAndTheStateColours)
{
    const auto leafOf = [](int n) { return QVariantMap{{"offFillColor", QColor(n, 0, 0)}}; };
    const QVariantMap dict{{"selected", QVariantMap{{"sync", leafOf(1)}, {"unsync", leafOf(2)}}},
                           {"unselected", QVariantMap{{"sync", leafOf(3)}, {"unsync", leafOf(4)}}}};
    struct Row {
        bool inspected, sync;
        int red;
    };
    for (const Row& r : {Row{true, true, 1}, Row{true, false, 2}, Row{false, true, 3}, Row{false, false, 4}}) {
        SCOPED_TRACE(r.red);
        EXPECT_EQ(ButtonLook::colorLeaf(dict, r.inspected, r.sync), leafOf(r.red));
    }
    EXPECT_EQ(ButtonLook::colorLeaf(leafOf(9), true, true), leafOf(9));   // already a leaf

    const QVariantMap leaf{{"offFillColor", QColor(Qt::red)}, {"onFillColor", QColor(Qt::green)},
                           {"transitionFillColor", QColor(Qt::blue)}};
    struct State {
        bool flash, on;
        QColor fill;
    };
    for (const State& s : {State{false, false, Qt::red}, State{false, true, Qt::green}, State{true, false, Qt::blue},
                           State{true, true, Qt::blue}}) {
        EXPECT_EQ(ButtonLook::stateColors(leaf, s.flash, s.on).fill, s.fill);
    }
}

TEST(PopUpLookTest, TheArrowSitsAtTheRightEndAndNothingIsDrawnWithoutColours)
{
    const PopUpLook::Paths p = PopUpLook::layout(QRectF(0, 0, 100, 24), 0, 3);
    EXPECT_EQ(p.outline, QRectF(0, 0, 100, 24));
    // h/2 wide, h/3 high, pointing down, centred h/2 from the right edge.
    EXPECT_EQ(p.arrow.boundingRect(), QRectF(82, 8, 12, 8));
    EXPECT_EQ(p.arrow.at(0), QPointF(88, 16));
    EXPECT_EQ(p.arrowCircle, QRectF(80, 4, 16, 16));
    // 200 x 40: the arrow over x 170 ... 190 and y 13.3 ... 26.7, the disc centred at (180, 20)
    // with radius 12.
    const PopUpLook::Paths q = PopUpLook::layout(QRectF(0, 0, 200, 40), 1, 3);
    EXPECT_DOUBLE_EQ(q.arrow.boundingRect().left(), 170);
    EXPECT_DOUBLE_EQ(q.arrow.boundingRect().right(), 190);
    EXPECT_NEAR(q.arrow.boundingRect().top(), 13.33, 0.01);
    EXPECT_NEAR(q.arrow.boundingRect().bottom(), 26.67, 0.01);
    EXPECT_DOUBLE_EQ(q.arrowCircle.center().x(), 180);
    EXPECT_DOUBLE_EQ(q.arrowCircle.center().y(), 20);
    EXPECT_DOUBLE_EQ(q.arrowCircle.width(), 24);
    EXPECT_EQ(PopUpLook::customArrowRect(QRectF(10, 0, 100, 24)), QRectF(86, 0, 24, 24));

    QImage image(100, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        PopUpLook::Background bg;
        bg.rect = QRectF(0, 0, 100, 24);
        bg.displayString = QStringLiteral("Add");
        PopUpLook::drawBackground(painter, bg);
    }
    for (const QPoint at : {QPoint(5, 12), QPoint(50, 12), QPoint(88, 12)})
        EXPECT_EQ(image.pixelColor(at).alpha(), 0);
}

// A look copied from its kept image lands on the pixels the drawing would paint: exactly on a
// transparent view, within a step of rounding over a clear colour; another colour, size or place
// is another look; where a copy would land elsewhere (a scale, a clip) nothing is copied.
TEST(ButtonLookTest, AKeptLookCopiesWhatTheDrawingDraws)
{
    struct Case {
        qint64 drawType;
        double strokeWidth, radius;
        QPointF at;   // the painter's translation
        QColor clear;
    };
    const QColor grey(40, 40, 40);
    const Case cases[] = {
        {0, 1, 3, {0, 0}, Qt::transparent}, {0, 2, 3, {3, 2}, Qt::transparent}, {1, 1, 3, {0, 0}, Qt::transparent},
        {2, 1, 0, {0, 0}, Qt::transparent}, {3, 1, 5, {0.5, 0.25}, Qt::transparent}, {0, 1, 3, {0, 0}, grey},
        {0, 0, 3, {1.5, 0}, grey},           {3, 2, 3, {0, 0}, grey},
    };
    const QRectF rect(0, 0, 124, 22);
    auto draw = [&](const Case& c, const ButtonLook::StateColors& colours, bool kept) {
        QImage image(130, 28, QImage::Format_ARGB32_Premultiplied);
        image.fill(c.clear);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(c.at);
        const auto outline = ButtonLook::backgroundOutline(rect, c.strokeWidth, c.radius, c.drawType);
        if (kept)
            EXPECT_TRUE(ButtonLook::drawKeptFillAndOutline(painter, rect, *outline, colours, c.strokeWidth));
        else
            ButtonLook::drawFillAndOutline(painter, rect, *outline, colours, c.strokeWidth);
        painter.end();
        return image;
    };
    const ButtonLook::StateColors off{QColor(90, 90, 90), QColor(200, 200, 200), {}};
    const ButtonLook::StateColors on{QColor(30, 120, 220), QColor(200, 200, 200), {}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "draw type " << c.drawType << ", stroke " << c.strokeWidth << ", at "
                                        << c.at.x() << "," << c.at.y() << ", clear alpha " << c.clear.alpha());
        for (const auto& colours : {off, on, off}) {   // the third from the image the first kept
            const QImage drawn = draw(c, colours, false), copied = draw(c, colours, true);
            const int worst = maxDiff(drawn, copied);
            EXPECT_GE(worst, 0);
            EXPECT_LE(worst, c.clear.alpha() == 0 ? 0 : 1);
            EXPECT_EQ(copied.pixelColor(QPoint(int(c.at.x()) + 60, int(c.at.y()) + 11)), colours.fill);
        }
    }

    QImage image(130, 28, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    const auto outline = ButtonLook::backgroundOutline(rect, 1, 3, 0);
    painter.scale(2, 2);
    EXPECT_FALSE(ButtonLook::drawKeptFillAndOutline(painter, rect, *outline, off, 1));
    painter.resetTransform();
    painter.setClipRect(QRect(0, 0, 50, 20));
    EXPECT_FALSE(ButtonLook::drawKeptFillAndOutline(painter, rect, *outline, off, 1));
}
