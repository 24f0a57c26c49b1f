// The slider view's plain parts: dial and bar geometry, and what one pointer action does to the
// slider (buttons, modifiers, snapping, soft takeover, marks, locks).
#include "platform/sprites/PLSprite.h"
#include "tests/SliderTestItem.h"
#include "ui/controls/SliderUIObjectControl.h"

#include <gtest/gtest.h>

namespace G = SliderViewGeometry;

namespace {
// Compares within a tolerance, as dial rectangles come out of sines and cosines.
void expectRect(const QRectF& got, const QRectF& want)
{
    EXPECT_NEAR(got.x(), want.x(), 1e-6);
    EXPECT_NEAR(got.y(), want.y(), 1e-6);
    EXPECT_NEAR(got.width(), want.width(), 1e-6);
    EXPECT_NEAR(got.height(), want.height(), 1e-6);
}
} // namespace

// The dial runs clockwise over 300 degrees, from 240 at value 0 to -60 at value 1, with y pointing
// up. A point's value is therefore (240 - angle) / 300, and it leaves 0 to 1 inside the gap at the
// bottom.
TEST(SliderViewGeometry, DialAnglesAndPointerPositions)
{
    EXPECT_NEAR(G::degreesForNormVal(0), 240.0, 1e-5);
    EXPECT_NEAR(G::degreesForNormVal(1), -60.0, 1e-5);
    const QRectF b(10, 20, 100, 100);   // centre (60, 70)
    struct Row {
        const char* what;
        QPointF p;
        double want;
    };
    // Straight above is 90 degrees: (240 - 90) / 300 = 0.5. The right is 0 degrees, 240 / 300 =
    // 0.8. Straight below counts as -90, giving 330 / 300 = 1.1, while a hair to its left the
    // angle is almost 270 and the value -0.1. The jump between the two ends lies there, in the
    // middle of the gap.
    const Row rows[] = {
        {"straight above the centre", {60, 120}, 0.5},
        {"straight below", {60, 20}, 1.1},
        {"just left of straight below", {59.999, 20}, -0.1},
        {"at the right", {110, 70}, 0.8},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_NEAR(G::rotaryValForPoint(b, r.p), r.want, 1e-4);
    }
    // Points of the outer arc and inner ring go back to their own positions.
    for (const double v : {0.0, 0.3, 0.5, 1.0}) {
        // Only the angle counts, not the distance from the centre, so points of both radii return
        // the same value.
        for (const bool inner : {false, true})
            EXPECT_NEAR(G::rotaryValForPoint(b, G::rotaryPointForNormVal(b, v, inner)), v, 1e-6);
    }
    const QPointF top = G::rotaryPointForNormVal(b, 0.5, false);
    EXPECT_NEAR(top.x(), 60, 1e-6);
    EXPECT_NEAR(top.y(), 120, 1e-6);
    // The inner ring has a quarter of the outer radius: 50 / 4 = 12.5.
    EXPECT_NEAR(G::rotaryPointForNormVal(b, 0.5, true).y(), 70 + 12.5, 1e-6);
}

TEST(SliderViewGeometry, ShapeChoosesTheLayout)
{
    struct Row {
        QSizeF frame;
        bool dial;
    };
    // Width over height decides: 1.02 and 0.8 are near enough to square for a dial, 1.43 and 0.7
    // are not. A frame without height has no ratio and gets a bar.
    const Row rows[] = {{{100, 98}, true}, {{100, 70}, false}, {{80, 100}, true}, {{70, 100}, false}, {{100, 0}, false}};
    for (const Row& r : rows)
        EXPECT_EQ(G::frameWantsDial(r.frame), r.dial) << r.frame.width() << "x" << r.frame.height();
    expectRect(G::dialBackground({0, 0, 100, 70}), {15, 0, 70, 70});
    // Centred, the square would run from 15.5 to 85.5. It grows outward to whole points, 15 to 86,
    // hence the width of 71 beside a height of 70.
    expectRect(G::dialBackground({0, 0, 101, 70}), {15, 0, 71, 70});   // made integral
}

TEST(SliderViewGeometry, BarAndDialLayouts)
{
    const QRectF bar(0, 0, 200, 20);
    // Each part is centred on its value times the width of 200. The head at 50 is 5 wide and
    // starts at 47.5; the bounds at 20 and 180 are 16 wide and start at 12 and 172; the mark at
    // 100 is 6 wide and starts at 97. With y up, the mark sits on the top edge, 20 - 6 = 14, and
    // the bounds on the bottom one.
    const auto l = G::layout(bar, false, 0.25, 0.1, 0.9, {0.5}, false);
    expectRect(l.head, {47.5, 0, 5, 20});
    expectRect(l.leftEnv, {12, 0, 16, 8});
    expectRect(l.rightEnv, {172, 0, 16, 8});
    ASSERT_EQ(l.marks.size(), 1);
    expectRect(l.marks[0], {97, 14, 6, 6});
    expectRect(l.lockIcon, {92, 2, 16, 16});
    // The last flag moves the right handle to the top edge: 20 - 8 = 12.
    expectRect(G::layout(bar, false, 0.25, 0.1, 0.9, {}, true).rightEnv, {172, 12, 16, 8});

    const QRectF dial(0, 0, 100, 100);
    const auto d = G::layout(dial, true, 0.5, 0.0, 1.0, {0.5}, false);
    // Centred on (50, 100), so half of the head reaches beyond the dial's square. Code that clips
    // or hit-tests to the square would lose that half.
    expectRect(d.head, {42, 92, 16, 16});   // on the outer arc at the top
    EXPECT_NEAR(d.leftEnv.center().x(), G::rotaryPointForNormVal(dial, 0, true).x(), 1e-6);
    EXPECT_NEAR(d.rightEnv.center().y(), G::rotaryPointForNormVal(dial, 1, true).y(), 1e-6);
    expectRect(d.marks[0], {46, 96, 8, 8});

    // The ring lies between radius 12.5 and 50. (50, 90) is 40 from the centre and inside it. (50,
    // 5) is 45 away, also between the radii, but straight below, where the sweep leaves its gap.
    EXPECT_TRUE(G::trackPath(dial, true, 0).contains(QPointF(50, 90)));    // on the ring
    EXPECT_FALSE(G::trackPath(dial, true, 0).contains(QPointF(50, 5)));    // the dead gap
    EXPECT_TRUE(G::trackPath(bar, false, 4).contains(QPointF(100, 10)));
}

TEST(SliderViewGeometry, KnobAnglesAndShape)
{
    // 240 degrees at 0, -60 at 1, straight up at 0.5.
    const QRectF b(0, 0, 100, 100);
    struct Row {
        double v;
        QPointF head;
    };
    // At 240 degrees the cosine is -0.5 and the sine -0.8660, so with radius 50 the head is at 50
    // - 25 = 25 and 50 - 43.30. Value 1 mirrors it across the vertical axis.
    for (const Row r : {Row{0, {25, 50 - 43.30127}}, Row{1, {75, 50 - 43.30127}}, Row{0.5, {50, 100}}}) {
        const QPointF p = G::rotaryPointForNormVal(b, r.v, false);
        EXPECT_NEAR(p.x(), r.head.x(), 1e-4) << r.v;
        EXPECT_NEAR(p.y(), r.head.y(), 1e-4) << r.v;
    }
    // The start angle less half the sweep is 1.570796325, half of the rounded pi. Full precision
    // would differ by about 2e-9, which the tolerance of 1e-12 does not let pass.
    EXPECT_NEAR(G::radiansForNormVal(0.5), 4.1887902 - 5.23598775 / 2, 1e-12) << "pi rounded to 3.14159265";
    // The bottom gap: left of 270 degrees below 0, right of it above 1 (the callers clamp).
    EXPECT_LT(G::rotaryValForPoint(b, {45, 2}), 0);
    // Five points to either side of straight below, 48 down, are about 6 degrees off it: some
    // -0.08 on the left and 1.08 on the right. The raw value is not limited, so a caller has to
    // clamp it.
    EXPECT_GT(G::rotaryValForPoint(b, {55, 2}), 1);
    EXPECT_FALSE(G::frameWantsDial({100, 80})) << "ratio 1.25 is a bar";
    // The limit itself belongs to the bar: 100 / 80 is exactly 1.25, while 100 / 81 is about 1.235
    // and still a dial.
    EXPECT_TRUE(G::frameWantsDial({100, 81}));
    expectRect(G::dialBackground({0, 0, 200, 180}), {10, 0, 180, 180});
}

TEST(SliderViewGeometry, KnobVertexArrays)
{
    const QRectF b(10, 20, 100, 100);   // centre (60, 70), R = 50
    const auto v = G::dialVertices(b, G::kDialPointsPerQuarter);
    // The stroke is 32 outer points, 32 inner ones and the first again. The corners are four fans
    // of 9 points, the centre fan takes the 32 inner points, and the bottom is three pairs.
    // Drawing code that steps through these lists depends on the counts and on the order checked
    // below.
    ASSERT_EQ(v.stroke.size(), 65);
    ASSERT_EQ(v.corners.size(), 36);
    ASSERT_EQ(v.centre.size(), 32);
    ASSERT_EQ(v.bottom.size(), 6);
    const auto near = [](const QPointF& got, const QPointF& want) {
        EXPECT_NEAR(got.x(), want.x(), 1e-4);
        EXPECT_NEAR(got.y(), want.y(), 1e-4);
    };
    // The outline: outer arc from 240 to -60 degrees, inner arc back, closed on its first point.
    near(v.stroke[0], G::rotaryPointForNormVal(b, 0, false));
    near(v.stroke[31], G::rotaryPointForNormVal(b, 1, false));
    near(v.stroke[32], G::rotaryPointForNormVal(b, 1, true));
    near(v.stroke[63], G::rotaryPointForNormVal(b, 0, true));
    near(v.stroke[64], v.stroke[0]);
    // The inner points run from value 1 back to 0 here, the same direction as in the second half
    // of the stroke.
    near(v.centre.front(), G::rotaryPointForNormVal(b, 1, true));
    near(v.centre.back(), G::rotaryPointForNormVal(b, 0, true));
    // Corner fans: the corner, then its arc of radius R - 0.5 from the start angle a quarter turn on.
    struct Corner {
        QPointF corner, first, last;
    };
    // The arcs have radius 49.5 around (60, 70), so they meet the axes at 10.5 and 109.5 across
    // and at 20.5 and 119.5 up.
    const Corner corners[4] = {
        {{10, 120}, {10.5, 70}, {60, 119.5}},    // top left: from pi down to pi/2
        {{110, 120}, {60, 119.5}, {109.5, 70}},  // top right: pi/2 to 0
        {{110, 20}, {109.5, 70}, {60, 20.5}},    // bottom right: 2 pi to 3 pi/2
        {{10, 20}, {60, 20.5}, {10.5, 70}},      // bottom left: 3 pi/2 to pi
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Each fan takes 9 places: its corner at i * 9, then 8 arc points, the last at i * 9 + 8.
        near(v.corners[i * 9], corners[i].corner);
        near(v.corners[i * 9 + 1], corners[i].first);
        near(v.corners[i * 9 + 8], corners[i].last);
    }
    // The gap: inner and outer points at 240 and -60 degrees, then straight down to the bottom.
    near(v.bottom[0], G::rotaryPointForNormVal(b, 0, true));
    near(v.bottom[1], G::rotaryPointForNormVal(b, 1, true));
    near(v.bottom[2], G::rotaryPointForNormVal(b, 0, false));
    near(v.bottom[3], G::rotaryPointForNormVal(b, 1, false));
    // Each keeps the x of its outer point and drops to the box's lower edge, y = 20.
    near(v.bottom[4], {v.bottom[2].x(), 20});
    near(v.bottom[5], {v.bottom[3].x(), 20});
    // One point per quarter is too few to build an arc, and an empty box has no dial. Both give an
    // empty outline, which a caller has to expect.
    EXPECT_TRUE(G::dialVertices(b, 1).stroke.isEmpty());
    EXPECT_TRUE(G::dialVertices({0, 0, 0, 0}, 8).stroke.isEmpty());
}

TEST(SliderViewGeometry, ArcFansAndInscribedShapes)
{
    struct Row {
        double a, b;
        int points;
    };
    // The counts follow 28 times the span, cut to a whole number and never below 3. A span of 0.2
    // gives 5.6, so 5; 0.1 gives 2.8 and is raised to 3, as is an empty span.
    for (const Row r : {Row{0.5, 0.5, 3}, Row{0.2, 0.25, 3}, Row{0, 0.1, 3}, Row{0, 0.2, 5}, Row{0.25, 0.75, 14}, Row{0, 1, 28}}) {
        SCOPED_TRACE(r.b - r.a);
        EXPECT_EQ(G::arcFanPointCount(r.b - r.a), r.points);
        const QRectF b(0, 0, 100, 100);
        const auto fan = G::arcFan(b, r.a, r.b);
        ASSERT_EQ(fan.size(), r.points + 1) << "the centre and the arc";
        EXPECT_EQ(fan.front(), b.center());
        // The arc has to begin and end on the exact positions, however few points it has, or the
        // fill would stop short of the value.
        const QPointF first = G::rotaryPointForNormVal(b, r.a, false), last = G::rotaryPointForNormVal(b, r.b, false);
        EXPECT_NEAR(fan[1].x(), first.x(), 1e-9);
        EXPECT_NEAR(fan.back().x(), last.x(), 1e-9);
        EXPECT_NEAR(fan.back().y(), last.y(), 1e-9);
    }
    // Two points more than the shape has corners, 10 + 2 and 6 + 2, which is what a triangle fan
    // needs for its centre and its repeated first corner.
    EXPECT_EQ(G::inscribedFan({0, 0, 16, 16}, 10).size(), 12) << "the head's decagon";
    EXPECT_EQ(G::inscribedFan({0, 0, 8, 8}, 6).size(), 8) << "an unlocked mark's hexagon";
}

TEST(SliderViewGeometry, BarOutlineAndPresetCorners)
{
    // Without a radius the outline is the four corners and the first again, 5 points, and there is
    // nothing to fill at the corners. With one, each corner has 6 points: 4 * 6 + 1 = 25 for the
    // stroke and 4 * (6 + 1) = 28 for the corner fans.
    const auto square = G::barOutline(0, 2);
    EXPECT_EQ(square.strokeCount, 5);
    EXPECT_EQ(square.cornerCount, 0);
    EXPECT_EQ(square.verticesPerCorner, 1);
    const auto round = G::barOutline(4, 2);
    EXPECT_EQ(round.strokeCount, 25);
    EXPECT_EQ(round.cornerCount, 28);
    EXPECT_EQ(round.verticesPerCorner, 6);
    EXPECT_DOUBLE_EQ(round.radius, 8) << "the theme radius in backing pixels";
    // Bar layout at double density.
    const auto l = G::layout({0, 0, 400, 40}, false, 0.5, 0, 1, {0.25}, false, 2);
    // The last argument of 2 doubles each part's size but not the positions, which come from the
    // bar itself: the head at 0.5 * 400 = 200 is 10 wide and starts at 195. A lower bound of 0
    // leaves half of its handle outside the bar, from -16 to 16.
    expectRect(l.head, {195, 0, 10, 40});
    expectRect(l.leftEnv, {-16, 0, 32, 16});
    expectRect(l.marks[0], {94, 28, 12, 12});
    expectRect(l.lockIcon, {184, 4, 32, 32});

    struct Row {
        qint64 index, count;
        int flag;
    };
    // The first of several gets 5, the last 10 and those between 0. A single one is first and last
    // at once, 5 + 10 = 15.
    for (const Row r : {Row{0, 1, 15}, Row{0, 3, 5}, Row{1, 3, 0}, Row{2, 3, 10}, Row{0, 2, 5}, Row{1, 2, 10}})
        EXPECT_EQ(G::presetRoundFlag(r.index, r.count), r.flag) << r.index << " of " << r.count;
}

TEST(SliderViewGeometry, TextsMoveToTheEdgesWhenTheyOverlap)
{
    const QRectF b(0, 0, 100, 40);
    // The value ends 4 points from the right, 100 - 4 - 20 = 76, and the name starts 4 from the
    // left and ends at 34. They are clear of each other, so both are centred: (40 - 10) / 2 = 15.
    const auto apart = G::textPlaces(b, {20, 10}, {30, 10});
    expectRect(apart.value, {76, 15, 20, 10});
    expectRect(apart.name, {4, 15, 30, 10});
    // The value would start at 96 - 50 = 46 while the name ends at 64. They keep their x and part
    // vertically instead.
    const auto crowded = G::textPlaces(b, {50, 10}, {60, 10});
    expectRect(crowded.value, {46, 0, 50, 10});   // bottom edge (y up)
    expectRect(crowded.name, {4, 30, 60, 10});    // top edge
}

TEST(SliderViewActions, WhatAPointerActionSets)
{
    // Short names with the values of the sprite kinds keep each row on one line; they are cast
    // back when the action is built.
    enum Kind { Bg = int(SliderSpriteKind::Background), Head = int(SliderSpriteKind::Head), Left = int(SliderSpriteKind::LeftEnv),
                Right = int(SliderSpriteKind::RightEnv) };
    struct Row {
        const char* what;
        int kind;
        int type;
        Qt::KeyboardModifiers mods;
        double p;
        bool takeoverMode, receiver;
        QList<double> marks;
        double value, minEnv, maxEnv;
        std::optional<bool> minOut, maxOut;
        bool armed;
        bool output;
    };
    const int down = PLSprite::ActionMouseDown, drag = PLSprite::ActionDrag, up = PLSprite::ActionMouseUp;
    // The view is 200 wide, so 4 points are 0.02: a mark at 0.26 is 2 points from 0.25 and catches
    // it, one at 0.28 is 6 away and does not. A release sets the value only in soft takeover mode,
    // and arms it only if a receiver is enabled too.
    const Row rows[] = {
        {"press on the background", Bg, down, {}, 0.25, false, false, {}, 0.25, 0, 1, {}, {}, false, true},
        {"clamped", Bg, drag, {}, 1.7, false, false, {}, 1.0, 0, 1, {}, {}, false, true},
        {"snapped to a mark within 4 points", Bg, down, {}, 0.25, false, false, {0.26}, 0.26, 0, 1, {}, {}, false, true},
        {"no snap beyond 4 points of 200", Bg, down, {}, 0.25, false, false, {0.28}, 0.25, 0, 1, {}, {}, false, true},
        {"Option on the background: lower bound without output", Bg, drag, Qt::AltModifier, 0.3, false, false, {}, 0.5, 0.3, 1, false, {}, false, false},
        {"Option on the head: with output", Head, drag, Qt::AltModifier, 0.3, false, false, {}, 0.5, 0.3, 1, true, {}, false, true},
        {"Command on the head: upper bound", Head, drag, Qt::ControlModifier, 0.7, false, false, {}, 0.5, 0, 0.7, {}, true, false, true},
        {"left handle", Left, drag, {}, 0.2, false, false, {}, 0.5, 0.2, 1, true, {}, false, true},
        {"right handle, snapped", Right, drag, {}, 0.8, false, false, {0.81}, 0.5, 0, 0.81, {}, true, false, true},
        {"release with soft takeover off sets nothing", Bg, up, {}, 0.9, false, true, {}, 0.5, 0, 1, {}, {}, false, false},
        {"release with it on arms it", Head, up, {}, 0.9, true, true, {}, 0.9, 0, 1, {}, {}, true, true},
        {"without an enabled receiver it stays off", Head, up, {}, 0.9, true, false, {}, 0.9, 0, 1, {}, {}, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // A new slider for each row, so that no record from the row before can satisfy a check.
        SliderTestItem s;
        s.value = 0.5;
        s.marks = r.marks;
        s.takeoverMode = r.takeoverMode;
        s.enabledReceiver = r.receiver;
        SliderPointerAction a;
        a.kind = SliderSpriteKind(r.kind);
        a.type = r.type;
        a.gestureModifiers = r.mods;
        a.position = r.p;
        a.viewWidth = 200;
        performSliderAction(s, a, false);
        EXPECT_NEAR(s.value, r.value, 1e-9);
        EXPECT_NEAR(s.minE, r.minEnv, 1e-9);
        EXPECT_NEAR(s.maxE, r.maxEnv, 1e-9);
        // Compares the optional itself: empty means the bound was not set at all, which differs
        // from set without output.
        EXPECT_EQ(s.minEnvOutput, r.minOut);
        EXPECT_EQ(s.maxEnvOutput, r.maxOut);
        EXPECT_EQ(s.softTakeover, r.armed);
        EXPECT_EQ(s.lastOutput, r.output);   // of the last value call
    }
}

TEST(SliderViewActions, SecondaryGesturesLocksAndMarks)
{
    struct Row {
        const char* what;
        SliderSpriteKind kind;
        int type;
        bool secondary, lockUI, marksLocked, dsSource, inBounds, prevent;
        SliderActionOutcome outcome;
        bool inspected;
        double value;
        QList<double> marks;
    };
    const int drag = PLSprite::ActionDrag;
    // The locked row that still opens the menu shows that lockUI stops changes, not the secondary
    // click. In the last row mark 0 goes from 0.2 to 0.9 and lands behind 0.4.
    const Row rows[] = {
        {"secondary press inspects", SliderSpriteKind::Head, PLSprite::ActionRightMouseDown, true, false, true, false, true, false,
         SliderActionOutcome::Inspected, true, 0.5, {0.2}},
        {"not when prevented", SliderSpriteKind::Head, PLSprite::ActionRightMouseDown, true, false, true, false, true, true,
         SliderActionOutcome::Ignored, false, 0.5, {0.2}},
        {"secondary release inside opens the menu", SliderSpriteKind::Background, PLSprite::ActionRightMouseUp, true, true, true, false,
         true, false, SliderActionOutcome::OpenContextualMenu, false, 0.5, {0.2}},
        {"outside it does not", SliderSpriteKind::Background, PLSprite::ActionRightMouseUp, true, false, true, false, false, false,
         SliderActionOutcome::Ignored, false, 0.5, {0.2}},
        {"secondary drag of a source starts a drag", SliderSpriteKind::Head, drag, true, false, true, true, true, false,
         SliderActionOutcome::BeginDataSourceDrag, false, 0.5, {0.2}},
        {"secondary drag moves nothing", SliderSpriteKind::Head, drag, true, false, true, false, true, false, SliderActionOutcome::Ignored,
         false, 0.5, {0.2}},
        {"a locked UI takes no drag", SliderSpriteKind::Background, drag, false, true, true, false, true, false,
         SliderActionOutcome::Ignored, false, 0.5, {0.2}},
        {"locked marks stay", SliderSpriteKind::Mark, drag, false, false, true, false, true, false, SliderActionOutcome::Ignored, false,
         0.5, {0.2, 0.4}},
        {"unlocked marks move and re-sort", SliderSpriteKind::Mark, drag, false, false, false, false, true, false,
         SliderActionOutcome::Acted, false, 0.5, {0.4, 0.9}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SliderTestItem s;
        s.value = 0.5;
        s.marks = {0.2, 0.4};
        s.lockUI = r.lockUI;
        s.marksLocked_ = r.marksLocked;
        s.dsSource = r.dsSource;
        SliderPointerAction a;
        a.kind = r.kind;
        a.type = r.type;
        a.secondaryGesture = r.secondary;
        a.inBounds = r.inBounds;
        a.position = 0.9;
        a.markIndex = 0;
        a.viewWidth = 200;
        EXPECT_EQ(performSliderAction(s, a, r.prevent), r.outcome);
        EXPECT_EQ(s.inspected(), r.inspected);
        EXPECT_DOUBLE_EQ(s.value, r.value);
        // The other rows list only {0.2}, which is not what the slider holds, so the marks are
        // compared just where a mark was dragged.
        if (r.kind == SliderSpriteKind::Mark) {
            EXPECT_EQ(s.marks, r.marks);
        }
    }
    // A press at 0.9 would set the value if it were handled, so the untouched 0.0 shows that a
    // disabled slider takes no action.
    SliderTestItem disabled;
    disabled.enabled_ = false;
    SliderPointerAction a;
    a.kind = SliderSpriteKind::Background;
    a.type = PLSprite::ActionMouseDown;
    a.position = 0.9;
    EXPECT_EQ(performSliderAction(disabled, a, false), SliderActionOutcome::Ignored);
    EXPECT_DOUBLE_EQ(disabled.value, 0.0);
}
