#include "ui/workspace/windows/PLNSSplitView.h"

#include <QApplication>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Side by side, 300 wide: three panes (or two) and 8-point dividers.
std::unique_ptr<PLNSSplitView> splitView(int panes)
{
    auto v = std::make_unique<PLNSSplitView>(Qt::Horizontal);
    for (int i = 0; i < panes; ++i)
        v->addWidget(new QWidget);
    v->setChildrenCollapsible(true);
    v->resize(300, 100);
    v->show();
    QApplication::processEvents();
    return v;
}

QVariantList positions(const PLNSSplitView& v)
{
    return v.createSnapshot().value("positions").toList();
}

double inf()
{
    return std::numeric_limits<double>::infinity();
}

} // namespace

TEST(PLNSSplitView, SnapshotsHoldOnePositionPerSubview)
{
    PLNSSplitView empty;
    EXPECT_TRUE(empty.createSnapshot().isEmpty());
    EXPECT_EQ(empty.handleWidth(), 8);

    auto two = splitView(2);
    two->setSizes({100, 192});
    QApplication::processEvents();
    const QVariantList p = positions(*two);
    ASSERT_EQ(p.size(), 2);   // the divider and the end of the second subview
    EXPECT_EQ(p.at(0).toFloat(), 100.0f);
    EXPECT_EQ(p.at(1).toFloat(), 300.0f);
    EXPECT_EQ(p.at(0).typeId(), QMetaType::Float);

    auto three = splitView(3);
    three->setSizes({0, 150, 134});   // the first subview collapsed
    QApplication::processEvents();
    EXPECT_EQ(three->positionOfDividerAtIndex(0), 0);   // nothing expanded before it
    three->setSizes({100, 0, 184});
    QApplication::processEvents();
    // The divider after the collapsed middle subview stores the end of the first.
    EXPECT_EQ(positions(*three), QVariantList({100.0f, 100.0f, 300.0f}));
}

TEST(PLNSSplitView, LoadingMovesTheDividersAndIgnoresWhatItCannotUse)
{
    auto v = splitView(3);
    v->setSizes({92, 92, 100});
    QApplication::processEvents();
    const QList<int> before = v->sizes();

    // Positions apply in order; the extra end entry has no divider. Fractions are cut.
    v->loadSnapshot({{"positions", QVariantList{50.7, 200, 300, 999}}});
    EXPECT_EQ(positions(*v), QVariantList({50.0f, 200.0f, 300.0f}));

    const QList<int> moved = v->sizes();
    const struct {
        const char* what;
        QVariantMap snapshot;
    } unchanged[] = {
        {"none", {}},
        {"positions not a list", {{"positions", "50 60"}}},
        {"non-finite positions", {{"positions", QVariantList{inf(), std::nan("")}}}},
        {"positions of the wrong type", {{"positions", QVariantList{"wide", QVariantMap{}}}}},
        {"statesArray not a list", {{"statesArray", "x 10 20"}}},
        {"statesArray of no string", {{"statesArray", QVariantList{QVariantList{1, 2}}}}},
        {"a single value", {{"statesArray", QVariantList{"120"}}}},
        {"values that are no numbers", {{"statesArray", QVariantList{"x inf nan width*2 1/0"}}}},
    };
    for (const auto& c : unchanged) {
        v->loadSnapshot(c.snapshot);
        EXPECT_EQ(v->sizes(), moved) << c.what;
    }
    EXPECT_NE(before, moved);

    // The older form: the first value is skipped, value k moves divider k - 1.
    v->loadSnapshot({{"statesArray", QVariantList{"ignored 80 240"}}});
    EXPECT_EQ(positions(*v), QVariantList({80.0f, 240.0f, 300.0f}));
    v->loadSnapshot({{"statesArray", QVariantList{"ignored 50+10 2*100"}}});   // expressions
    EXPECT_EQ(positions(*v), QVariantList({60.0f, 200.0f, 300.0f}));
}

TEST(PLNSSplitView, StoredValuesReadAsNumbersFirst)
{
    const struct {
        const char* text;
        double value;   // NaN: no number
    } cases[] = {
        {"120", 120}, {"12.5", 12.5}, {" 7", 7}, {"1e2", 100}, {"(3+4)*2", 14}, {"10 / 4", 2.5},
        {"", NAN}, {"abc", NAN}, {"x+1", NAN}, {"1+", NAN},
    };
    for (const auto& c : cases) {
        const double v = PLNSSplitView::valueOfStoredPosition(QString::fromUtf8(c.text));
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(v)) << c.text << " gave " << v;
        else
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
}

TEST(PLNSSplitView, TheKnobIsCentredInTheDivider)
{
    const QImage& knob = PLNSSplitView::dividerKnob();
    ASSERT_EQ(knob.size(), QSize(32, 32));
    EXPECT_EQ(qAlpha(knob.pixel(0, 0)), 0);   // outside the circle
    // A dark crescent at the top, light below it.
    EXPECT_LT(qRed(knob.pixel(16, 6)), qRed(knob.pixel(16, 20)));

    // Wider than high: a knob as high as the divider, centred.
    QImage img(40, 8, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    PLNSSplitView::drawDividerInRect(p, QRectF(0, 0, 40, 8));
    p.end();
    EXPECT_EQ(qAlpha(img.pixel(10, 4)), 0);
    EXPECT_EQ(qAlpha(img.pixel(30, 4)), 0);
    EXPECT_GT(qAlpha(img.pixel(20, 4)), 0);
}
