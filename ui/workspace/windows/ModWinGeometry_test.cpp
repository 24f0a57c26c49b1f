/*
 * Pins down the window geometry rules with tables of frames and expected results, run without
 * creating windows or needing a display. Most snap and attachment cases measure against the one
 * fixed frame kOther, whose edges lie at 300 and 500 across and 100 and 300 down. The stored-frame
 * test passes screens and the lock flag in by hand, so it covers the rule and not the lookup of
 * live screens.
 */
#include "ui/workspace/windows/MirxNSScreenAdditions.h"
#include "ui/workspace/windows/ModWinGeometry.h"

#include <gtest/gtest.h>

using namespace ModWinGeometry;

namespace {
// Another window at (300, 100), 200 x 200.
const QRectF kOther(300, 100, 200, 200);
}

// The widened right strip of kOther spans 490 to 507. A left edge at 506 overlaps it by 1 point
// and snaps to 497; at 507 it only touches, so the frame stays. The "spans apart" case lines up
// across but starts at y 420, below the widened strips, which end at 307.
TEST(ModWinGeometry, MoveSnapsWithinSevenPoints)
{
    struct Case {
        const char* name;
        QRectF moved;
        QRectF expected;
    } cases[] = {
        // Left edge near the other's right edge: borders drawn over each other.
        {"left on right", {502, 100, 100, 100}, {497, 100, 100, 100}},
        {"left on left", {305, 100, 100, 100}, {300, 100, 100, 100}},
        {"right on left", {195, 150, 100, 100}, {203, 150, 100, 100}},
        {"bottom on top", {300, -5, 100, 100}, {300, 3, 100, 100}},
        {"top on bottom", {300, 303, 100, 100}, {300, 297, 100, 100}},
        // 7 points or more between the strips: no snap.
        {"just within", {506, 150, 100, 100}, {497, 150, 100, 100}},
        {"seven apart", {507, 150, 100, 100}, {507, 150, 100, 100}},
        {"spans apart", {497, 420, 100, 100}, {497, 420, 100, 100}},
    };
    // A single window is passed, so these cases do not cover how snaps to several windows combine.
    for (const Case& c : cases)
        EXPECT_EQ(snapMovedFrame(c.moved, {borderRectsForFrame(kOther)}), c.expected) << c.name;
}

TEST(ModWinGeometry, MoveRectSoWithinRect)
{
    const QRectF b(0, 20, 1000, 800);
    struct Case {
        QRectF in, out;
    } cases[] = {
        {{100, 100, 50, 50}, {100, 100, 50, 50}},
        {{980, 100, 50, 50}, {950, 100, 50, 50}},
        {{-10, 0, 50, 50}, {0, 20, 50, 50}},
        {{10, 800, 50, 50}, {10, 770, 50, 50}},
        // Larger than the bounds both ways: left and top aligned.
        {{-50, -50, 2000, 2000}, {0, 20, 2000, 2000}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(moveRectSoWithinRect(c.in, b), c.out) << c.in.x() << "," << c.in.y();
}

// The first case widens the frame to 200, which puts its right strip at 297 to 300, inside the
// widened left strip of kOther (293 to 310). The right edge then moves to 303, giving width 203.
// In the minimum case the right edge stays at 295, so x ends at 295 - 50 = 245.
TEST(ModWinGeometry, ResizeSnapsAndKeepsMinimum)
{
    const QRectF f(100, 100, 195, 100);
    const QSizeF minSize(50, 50);
    struct Case {
        const char* name;
        ResizeEdge edge;
        QPointF delta;
        QRectF expected;
    } cases[] = {
        {"right edge snaps onto left border", ResizeEdge::Right, {5, 0}, {100, 100, 203, 100}},
        {"corner far from others", ResizeEdge::Corner, {-20, 20}, {100, 100, 175, 120}},
        {"never below minSize", ResizeEdge::Left, {500, 0}, {245, 100, 50, 100}},
        {"bottom border grows down", ResizeEdge::Bottom, {0, 30}, {100, 100, 195, 130}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resizedFrame(f, c.edge, c.delta, minSize, {borderRectsForFrame(kOther)}, {}), c.expected) << c.name;
}

// Attachment needs the 3-point overlap that snapping produces: x 497 is where a frame snaps to the
// right edge at 500. The third case starts at y 298 while kOther ends at 300, leaving 2 points
// along the side, too few.
TEST(ModWinGeometry, AttachedOnlyWhenBordersOverlapExactly)
{
    struct Case {
        QRectF other;
        int side;
        bool attached;
    } cases[] = {
        {{497, 100, 100, 100}, SideRight, true},
        {{500, 100, 100, 100}, SideRight, false},   // edge to edge, no overlap
        {{497, 298, 100, 100}, SideRight, false},   // overlap of 2 points along
        {{300, 297, 100, 100}, SideBottom, true},
        {{300, 297, 100, 100}, SideTop, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isAttached(kOther, c.other, c.side), c.attached) << c.other.x() << "," << c.other.y() << " " << c.side;
}

TEST(ModWinGeometry, TextForms)
{
    EXPECT_EQ(stringFromRect({100, 50, 640, 480}), "{{100, 50}, {640, 480}}");
    EXPECT_EQ(rectFromString("{{100, 50}, {640.5, -2}}"), QRectF(100, 50, 640.5, -2));
    EXPECT_EQ(sizeFromString("{300, 200}"), QSizeF(300, 200));
    // Text without numbers is padded to four zeros, which equals a default rect.
    EXPECT_EQ(rectFromString("junk"), QRectF());
}

// In the first case the frame's right edge is 2400, 480 past the viable 1920, so x goes from 2000
// to 1520. The menu-bar case is on screen already and moves down to 25 just because of the lock.
TEST(MirxNSScreenAdditions, StoredFramesComeBackOnScreen)
{
    const QRectF main(0, 0, 1920, 1080), second(1920, 0, 1280, 1024), viable(0, 25, 1920, 1055);
    struct Case {
        const char* name;
        QList<QRectF> screens;
        bool lock;
        QRectF in, out;
    } cases[] = {
        {"second screen gone", {main}, false, {2000, 100, 400, 300}, {1520, 100, 400, 300}},
        {"on second screen, not locked", {main, second}, false, {2000, 100, 400, 300}, {2000, 100, 400, 300}},
        {"on second screen, locked", {main, second}, true, {2000, 100, 400, 300}, {1520, 100, 400, 300}},
        {"under the menu bar, locked", {main}, true, {10, 0, 400, 300}, {10, 25, 400, 300}},
        {"no screens at all", {}, false, {10, 10, 50, 50}, {0, 0, 50, 50}},
    };
    for (const Case& c : cases) {
        // With no screens the viable frame is empty too, so the frame is first pushed left and up
        // to -50, then aligned to 0 by the later left and top corrections.
        const QRectF v = c.screens.isEmpty() ? QRectF() : viable;
        EXPECT_EQ(MirxNSScreenAdditions::validateWindowFrame(c.in, c.screens, v, c.lock), c.out) << c.name;
    }
}

// In the "under the row" case the candidate columns are 24, 448 and 872 and the rows 24, 148 and
// 248. Row 24 is blocked or runs out of the area, (24, 148) meets the first window, and (448, 148)
// fits below the second.
TEST(ModWinGeometry, FirstFreeSpotKeepsNewWindowsApartAndInside)
{
    const QRect area(0, 0, 1000, 600);
    struct Case {
        const char* what;
        QSize size;
        QList<QRect> taken;
        std::optional<QPoint> want;
    };
    const QList<Case> cases = {
        {"empty screen: the top-left corner", {200, 100}, {}, QPoint(24, 24)},
        {"beside the one window there", {200, 100}, {{24, 24, 400, 500}}, QPoint(448, 24)},
        {"no room to the right: under the row", {300, 100}, {{24, 24, 400, 200}, {448, 24, 400, 100}},
         QPoint(448, 148)},
        {"a gap narrower than the window is skipped", {200, 100}, {{24, 24, 100, 100}, {250, 24, 700, 100}},
         QPoint(24, 148)},
        {"a window already over the corner", {100, 100}, {{0, 0, 50, 50}}, QPoint(74, 24)},
        {"too large for the area", {2000, 100}, {}, std::nullopt},
        {"the area is full", {300, 300}, {{0, 0, 1000, 600}}, std::nullopt},
        {"no size", {0, 0}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto at = firstFreeSpot(c.size, area, c.taken, 24);
        EXPECT_EQ(at, c.want) << c.what;
        // An empty result has already been compared with the expected one and has no position to
        // check further.
        if (!at)
            continue;
        // These checks use plain containment and intersection, so they do not depend on keepsApart
        // being right.
        const QRect placed(*at, c.size);
        EXPECT_TRUE(area.contains(placed)) << c.what;
        for (const QRect& t : c.taken)
            EXPECT_FALSE(t.intersects(placed)) << c.what;
    }
}
