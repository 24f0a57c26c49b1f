#include "ui/builder/models/UIBuilderGridEdit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace UIBuilderGridEdit;

namespace {
std::string str(const QRectF& r)
{
    return "(" + std::to_string(r.x()) + ", " + std::to_string(r.y()) + ", " + std::to_string(r.width()) + ", "
        + std::to_string(r.height()) + ")";
}
} // namespace

TEST(UIBuilderGridEdit, OffsetsRoundToWholeCellsWithHalvesAwayFromZero)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        QPointF offset;
        double cell;
        QPoint cells;
    } cases[] = {
        {{29, -9}, 20, {1, 0}},
        {{30, 10}, 20, {2, 1}},
        {{-30, -10}, 20, {-2, -1}},
        {{9.9, -9.9}, 20, {0, 0}},
        {{100, 100}, 0, {0, 0}},    // no grid yet
        {{100, 100}, -5, {0, 0}},
        {{nan, 40}, 20, {0, 2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cellsForOffset(c.offset, c.cell), c.cells) << c.offset.x() << "," << c.offset.y() << " / " << c.cell;
}

TEST(UIBuilderGridEdit, AMoveFollowsThePointersTotalOffsetNotTheSumOfItsSteps)
{
    MoveTracker t;
    // Twelve drags of 4 points each: no single one reaches half a cell, the total does.
    QPoint moved;
    for (int i = 1; i <= 12; ++i)
        moved += t.step(QPointF(4.0 * i, 0), 20);
    EXPECT_EQ(moved, QPoint(2, 0));   // 48 points: 2.4 cells
    // Back over the press point, then past it.
    moved += t.step(QPointF(-31, 0), 20);
    EXPECT_EQ(moved, QPoint(-2, 0));
    // A drag that repeats the last position moves nothing.
    EXPECT_EQ(t.step(QPointF(-31, 0), 20), QPoint(0, 0));
}

TEST(UIBuilderGridEdit, AGridShiftKeepsTheSelectionUnderThePointer)
{
    MoveTracker t;
    // One cell left from column 0: the grid grows by a column at the left, every item moves one
    // column right and the view one cell left, so the same screen point reads one cell further.
    EXPECT_EQ(t.step(QPointF(-20, 0), 20), QPoint(-1, 0));
    t.gridShifted(QPointF(1, 0));
    EXPECT_EQ(t.step(QPointF(0, 0), 20), QPoint(0, 0));
    EXPECT_EQ(t.step(QPointF(-20, 0), 20), QPoint(-1, 0));   // the next cell left
}

TEST(UIBuilderGridEdit, EachHandleResizesAgainstTheOppositeCorner)
{
    const QRectF f(2, 2, 4, 2);
    EXPECT_EQ(fixedCornerForHandle(f, Corner::TL), QPointF(6, 2));
    EXPECT_EQ(fixedCornerForHandle(f, Corner::TR), QPointF(2, 2));
    EXPECT_EQ(fixedCornerForHandle(f, Corner::BL), QPointF(6, 4));
    EXPECT_EQ(fixedCornerForHandle(f, Corner::BR), QPointF(2, 4));
}

TEST(UIBuilderGridEdit, ResizedFramesSpanTheFixedCornerAndThePointerCell)
{
    const QSizeF box(3, 2);
    const struct {
        QPointF fixed;
        QPointF pointer;   // points, cell 20
        QSizeF min;
        std::optional<QRectF> frame;
    } cases[] = {
        {{2, 4}, {160, 20}, box, QRectF(2, 1, 6, 3)},     // br of (2, 2, 4, 2) to the cell (8, 1)
        {{2, 4}, {60, 60}, box, std::nullopt},            // (2, 3, 1, 1): below the minimum
        {{2, 4}, {0, 140}, box, QRectF(0, 4, 2, 3)},      // across the corner: flips to its other side
        {{2, 4}, {40, 120}, box, std::nullopt},           // zero width
        {{2, 4}, {200, 80}, box, std::nullopt},           // zero height
        {{0, 0}, {60, 120}, QSizeF(6, 3), QRectF(0, 0, 3, 6)},   // orientation is not checked
        {{0, 0}, {49, 29}, QSizeF(1, 1), QRectF(0, 0, 2, 1)},   // rounds to the cell (2, 1)
        {{0, 0}, {50, 30}, box, QRectF(0, 0, 3, 2)},      // halves away from zero
        {{0, 0}, {40, 20}, box, std::nullopt},            // 2 x 1: both sides short
        {{0, 0}, {40, 60}, box, QRectF(0, 0, 2, 3)},      // 2 x 3 meets 3 x 2
    };
    EXPECT_FALSE(resizedFrame({0, 0}, {40, 60}, 0, box).has_value());   // no grid yet
    for (const auto& c : cases) {
        const auto r = resizedFrame(c.fixed, c.pointer, 20, c.min);
        ASSERT_EQ(r.has_value(), c.frame.has_value()) << c.pointer.x() << "," << c.pointer.y();
        if (r) {
            EXPECT_EQ(*r, *c.frame) << str(*r);
        }
    }
}

TEST(UIBuilderGridEdit, GrowthIsMeasuredAgainstTheGridEdges)
{
    const QSizeF grid(10, 5);
    const struct {
        QList<QRectF> frames;
        Growth growth;
        QSizeF grown;
    } cases[] = {
        {{}, {}, grid},
        {{QRectF(2, 1, 4, 2)}, {}, grid},
        {{QRectF(-1, 0, 3, 2)}, {1, 0, 0, 0}, QSizeF(11, 5)},
        {{QRectF(8, 4, 4, 2)}, {0, 0, 2, 1}, QSizeF(12, 6)},
        {{QRectF(-2, -1, 3, 2), QRectF(9, 5, 2, 2)}, {2, 1, 1, 2}, QSizeF(13, 8)},
        {{QRectF(0, 0, 10, 5)}, {}, grid},   // exactly filling the grid is no growth
    };
    for (const auto& c : cases) {
        const Growth g = growthForFrames(c.frames, grid);
        EXPECT_EQ(g.shiftX, c.growth.shiftX);
        EXPECT_EQ(g.shiftY, c.growth.shiftY);
        EXPECT_EQ(g.overX, c.growth.overX);
        EXPECT_EQ(g.overY, c.growth.overY);
        EXPECT_EQ(g.grows(), c.growth.grows());
        EXPECT_EQ(g.grownSize(grid), c.grown);
    }
}

TEST(UIBuilderGridEdit, TheRubberBandSpansBothPointsAndHitsOverlappingFrames)
{
    EXPECT_EQ(rubberBandRect({10, 10}, {30, 40}), QRectF(10, 10, 21, 31));
    EXPECT_EQ(rubberBandRect({30, 40}, {10, 10}), QRectF(10, 10, 21, 31));
    EXPECT_EQ(rubberBandRect({5, 5}, {5, 5}), QRectF(5, 5, 1, 1));

    const QList<QRectF> frames = {
        QRectF(0, 0, 10, 10),     // shares only the band's left and top edges
        QRectF(25, 35, 20, 20),   // overlaps the band's corner
        QRectF(31, 10, 5, 5),     // starts at the band's right edge
        QRectF(12, 12, 2, 2),     // inside
    };
    EXPECT_EQ(rubberBandHits(frames, rubberBandRect({10, 10}, {30, 40})), (QList<int>{1, 3}));
    EXPECT_TRUE(rubberBandHits(frames, QRectF(100, 100, 1, 1)).isEmpty());
}

TEST(UIBuilderGridEdit, ContainmentIsHalfOpen)
{
    const QRectF f(10, 20, 30, 40);
    const struct {
        QPointF p;
        bool in;
    } cases[] = {
        {{10, 20}, true}, {{39.9, 59.9}, true}, {{40, 30}, false}, {{20, 60}, false}, {{9.9, 30}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(frameContainsPoint(f, c.p), c.in) << c.p.x() << "," << c.p.y();
}
