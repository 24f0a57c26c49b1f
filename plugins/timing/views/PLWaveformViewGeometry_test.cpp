#include "plugins/timing/views/PLWaveformViewGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace G = PLWaveformViewGeometry;

TEST(PLWaveformViewGeometry, SnapsEachAxisWithinTheTolerance)
{
    // 4 divisions x 2 subdivisions over 800 pixels: columns every 100; 4 rows over 200: every 50.
    const QRectF r(0, 0, 800, 200);
    struct Case {
        QPointF in;
        QPointF out;
    } cases[] = {
        {{104, 77}, {100, 77}},     // x within 4.5 of a column, y far from a row
        {{104.5, 77}, {104.5, 77}}, // on the tolerance: stays
        {{105, 77}, {105, 77}},
        {{96, 52}, {100, 50}},      // both axes
        {{250, 47}, {250, 50}},     // halves round away from zero: 2.5 columns -> 3, too far to snap
        {{-3, 203}, {0, 200}},      // outside the plot area still snaps to the edge lines
    };
    for (const Case& c : cases)
        EXPECT_EQ(G::snapPointToGrid(c.in, r, 4, 2, 4, 4.5), c.out) << c.in.x() << "," << c.in.y();
    // A plot area that starts right of the level strip snaps relative to its own origin.
    EXPECT_EQ(G::snapPointToGrid(QPointF(131, 10), QRectF(28, 0, 800, 200), 4, 2, 4, 4.5), QPointF(128, 10));
    // Counts below 2 count as 1: one column, one row.
    EXPECT_EQ(G::snapPointToGrid(QPointF(3, 198), r, 0, -3, 1, 4.5), QPointF(0, 200));
}

TEST(PLWaveformViewGeometry, GridLinesAndTimeLine)
{
    // 0 divisions, -3 subdivisions, 1 row: one column line at the left edge, one row line at the bottom.
    G::GridLines one = G::gridLines(QRectF(28, 0, 100, 90), 0, -3, 1);
    ASSERT_EQ(one.columns.size(), 1);
    EXPECT_EQ(one.columns[0], QLineF(28, 0, 28, 90));
    ASSERT_EQ(one.rows.size(), 1);
    EXPECT_EQ(one.rows[0], QLineF(28, 0, 128, 0));

    // 2 x 2 columns over 100 from x 28, 3 rows over 90: subdivision ticks a third of a row high.
    const G::GridLines g = G::gridLines(QRectF(28, 0, 100, 90), 2, 2, 3);
    const QList<QLineF> columns = {QLineF(28, 0, 28, 90), QLineF(53, 0, 53, 10), QLineF(78, 0, 78, 90),
                                   QLineF(103, 0, 103, 10)};
    EXPECT_EQ(g.columns, columns);
    const QList<QLineF> rows = {QLineF(28, 0, 128, 0), QLineF(28, 30, 128, 30), QLineF(28, 60, 128, 60)};
    EXPECT_EQ(g.rows, rows);   // no top edge

    double x = -1;
    EXPECT_FALSE(G::timeLineX(QRectF(28, 0, 100, 90), -1, &x));
    EXPECT_FALSE(G::timeLineX(QRectF(28, 0, 100, 90), std::nan(""), &x));
    ASSERT_TRUE(G::timeLineX(QRectF(28, 0, 100, 90), 0.25, &x));
    EXPECT_DOUBLE_EQ(x, 53);
}

TEST(PLWaveformViewGeometry, LevelBarsOfBothViews)
{
    // Editor: three curves in a 56-pixel strip (28 points at m = 2): bars 18 wide at 0, 19 and 38,
    // filled to floor(v * h) and inset by one pixel at left and right.
    const QList<G::LevelBar> bars = G::editorLevelBars(QRectF(0, 0, 56, 100), {0.5, 0.255, 1.0});
    ASSERT_EQ(bars.size(), 3);
    const double xs[] = {0, 19, 38};
    const double heights[] = {50, 25, 100};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(bars[i].outline, QRectF(xs[i] + 1, 0, 16, 99)) << i;
        EXPECT_EQ(bars[i].fill, QRectF(xs[i] + 1, 0, 16, heights[i])) << i;
    }
    // A negative time's values still give bars; a NaN value gives an empty one.
    EXPECT_EQ(G::editorLevelBars(QRectF(0, 0, 56, 100), {std::nan("")})[0].fill.height(), 0);

    // Display view: two curves in 28 points: bars 14 wide at 0 and 14, touching, not rounded.
    const QList<QRectF> d = G::displayLevelBars(QRectF(0, 0, 28, 100), {0.333, 1.0});
    ASSERT_EQ(d.size(), 2);
    EXPECT_EQ(d[0], QRectF(0, 0, 14, 33.3));
    EXPECT_EQ(d[1], QRectF(14, 0, 14, 100));

    struct Hit {
        double x;
        int index;
    } hits[] = {{0, 0}, {9.3, 0}, {9.4, 1}, {27.9, 2}, {28, 2}, {-5, 0}, {1e9, 2}};
    for (const Hit& h : hits)
        EXPECT_EQ(G::levelBarIndex(h.x, 28, 3), h.index) << h.x;
    EXPECT_EQ(G::levelBarIndex(5, 28, 0), -1);
    EXPECT_EQ(G::levelBarIndex(std::nan(""), 28, 3), 0);
}

TEST(PLWaveformViewGeometry, CurveHitTest)
{
    const QRectF r(28, 0, 210, 100);
    const auto flat = [](double) { return 0.5; };
    struct Case {
        QPointF press;
        bool hit;
    } cases[] = {
        {{133, 50}, true},
        {{133, 55}, true},    // the band's edge counts
        {{133, 45}, true},
        {{133, 55.5}, false},
        {{133, 44}, false},
        {{0, 50}, true},      // left of the plot: samples limited to 0
        {{1000, 50}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(G::curveHitAt(c.press, r, 5, flat), c.hit) << c.press.x() << "," << c.press.y();
    // A step at t = 0.5 (x 133): a press 2 pixels left of it at the step's top still hits, one
    // 4 pixels left does not (the samples reach about half the band either side).
    const auto step = [](double t) { return t >= 0.5 ? 1.0 : 0.0; };
    EXPECT_TRUE(G::curveHitAt(QPointF(131, 100), r, 5, step));
    EXPECT_FALSE(G::curveHitAt(QPointF(129, 100), r, 5, step));
    // A zero-width plot still samples (at its own x0 of 0).
    EXPECT_TRUE(G::curveHitAt(QPointF(28, 0), QRectF(28, 0, 0, 0), 5, flat));
}

TEST(PLWaveformViewGeometry, NodeAndControlPointEditRules)
{
    const QRectF q(28, 0, 200, 100);
    struct NodeCase {
        QPointF snapped;
        bool autospace;
        double currentX;
        QPointF out;
    } nodes[] = {
        {{128, 25}, false, 0.3, {0.5, 0.25}},
        {{-40, 25}, false, 0.3, {0, 0.25}},     // dragged past the left edge
        {{500, 130}, false, 0.3, {1, 1}},       // past the right and top
        {{128, -5}, true, 0.3, {0.3, 0}},       // autospaced: keeps x, moves only vertically
    };
    for (const NodeCase& c : nodes)
        EXPECT_EQ(G::nodePointForHandle(c.snapped, q, c.autospace, c.currentX), c.out) << c.snapped.x();

    struct Inside {
        QPointF point;
        QPointF cp;
        QPointF out;
    } inside[] = {
        {{0.5, 0.5}, {0.2, 0.2}, {0.2, 0.2}},
        {{0.9, 0.5}, {0.2, 0.2}, {0.1, 0.2}},     // past the right edge
        {{0.5, 0.9}, {0.1, 0.3}, {0.1, 0.1}},     // past the top
        {{0.5, 0.1}, {0.1, -0.3}, {0.1, -0.1}},   // past the bottom
    };
    for (const Inside& c : inside) {
        const QPointF out = G::controlPointKeptInside(c.point, c.cp);
        EXPECT_NEAR(out.x(), c.out.x(), 1e-12);
        EXPECT_NEAR(out.y(), c.out.y(), 1e-12);
    }

    struct Handle {
        QPointF snapped;
        QPointF node;
        QPointF out;
    } handles[] = {
        {{128, 75}, {0.25, 0.5}, {0.25, 0.25}},
        {{40, 75}, {0.25, 0.5}, {0, 0.25}},       // left of its node: straight above it
        {{400, 150}, {0.25, 0.5}, {0.75, 0.5}},   // never out of the unit square vertically
        {{128, -20}, {0.25, 0.5}, {0.25, -0.5}},
    };
    for (const Handle& c : handles) {
        const QPointF out = G::controlPointForHandle(c.snapped, q, c.node);
        EXPECT_NEAR(out.x(), c.out.x(), 1e-12) << c.snapped.x();
        EXPECT_NEAR(out.y(), c.out.y(), 1e-12) << c.snapped.y();
    }
}

TEST(PLWaveformViewGeometry, LabelAndDragWindow)
{
    // A 60 x 14 label in a 400 x 200 view at m = 1: top left of the plot area, two points in.
    EXPECT_EQ(G::labelRect(28, 400, 200, 1, 60, 14), QRectF(30, 186, 60, 14));
    // Never wider than the view less the strip.
    EXPECT_EQ(G::labelRect(28, 200, 200, 1, 500, 14).width(), 172);
    // At m = 2 the rectangle is in points.
    EXPECT_EQ(G::labelRect(28, 800, 400, 2, 120, 28), QRectF(30, 186, 60, 14));

    EXPECT_EQ(G::dragWindowFrame(QPointF(100, 100), QPointF(150, 130)), QRectF(88, 88, 75, 55));
    struct Corner {
        QPointF pointer;
        int corner;
    } corners[] = {{{150, 50}, 0}, {{50, 50}, 1}, {{150, 150}, 2}, {{50, 150}, 3}};
    for (const Corner& c : corners)
        EXPECT_EQ(G::dragWindowCorner(QPointF(100, 100), c.pointer), c.corner);
}
