/*
 * Checks the layout arithmetic of UIBuilderLayout by feeding it small tables of inputs and
 * comparing the results with numbers worked out by hand. Each test stands alone: the functions are
 * static and keep no state between calls, so a test that needs a sequence, such as four quarter
 * turns or a second repair, passes each result on itself. Most tests loop over a local array of
 * cases and stream the case's name or inputs into the failure message. The repair tests also
 * capture the log, because which item gets a line, and with what reason, is part of the expected
 * behaviour.
 */
#include "ui/builder/models/UIBuilderLayout.h"

#include "platform/testing/PLLogCapture.h"

#include <QVariantList>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
using L = UIBuilderLayout;
// NaN is unequal even to itself, so it goes in only as input here; an expected value holding it
// could never match.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// With 10 on every side the vertical pads add 20 to a height, and a builder 300 wide leaves 280
// for its items.
const L::Pads kTens{10, 10, 10, 10};

// Expected frames further down rest on these defaults: an empty width becomes the minimum 3, an
// empty height the minimum 2, and a frame that cannot be read becomes the initial 8 × 2.
L::GridItem item(const char* key, const QRectF& frame, const QSizeF& minSize = QSizeF(3, 2),
                 const QSizeF& initialSize = QSizeF(8, 2))
{
    return L::GridItem{QString::fromUtf8(key), frame, minSize, initialSize};
}

// The number in each name is the receiver's starting index, which is also its cell counted row by
// row, so an expected order shows directly which cell each one came from.
QVariantList receivers(int n)
{
    QVariantList list;
    for (int i = 0; i < n; ++i)
        list.append(QVariantMap{{QStringLiteral("name"), QStringLiteral("r%1").arg(i)}});
    return list;
}

// A receiver without a name would give an empty string rather than be skipped, so the result has
// as many entries as the list.
QStringList receiverNames(const QVariantList& list)
{
    QStringList names;
    for (const QVariant& v : list)
        names << v.toMap().value(QStringLiteral("name")).toString();
    return names;
}
} // namespace

// The gap is added only once something with a height lies above: {0, 17} gives 17 + 20 = 37, not
// 41. Infinity counts as 0 like NaN and negative numbers, while a huge finite height is kept and
// then clamped.
TEST(UIBuilderLayout, StackedHeightCountsItemsGapsLabelHintAndPads)
{
    // Two items: 17, then 17 + 4 + 27 = 48, plus 20 for the pads is 68, and 98 with the 30-point
    // loading strip. With 17.6 and 27.5 the running sum is cut to 17, then 48.5 is cut to 48, so
    // the result is again 68. When the hint shows, its 40 points replace both items and strip: 40
    // + 20 = 60.
    const struct {
        const char* name;
        QList<double> heights;
        L::Pads pads;
        bool hint;
        bool label;
        double height;
    } cases[] = {
        {"empty, hint", {}, kTens, true, false, 60},
        {"empty, no hint", {}, kTens, false, false, 20},
        {"two items", {17, 27}, kTens, false, false, 68},
        {"two items below the loading label", {17, 27}, kTens, false, true, 98},
        {"the hint's room leaves out the label", {}, kTens, true, true, 60},
        {"no gap before the first item with a height", {0, 17}, kTens, false, false, 37},
        {"cut to whole points at each step", {17.6, 27.5}, kTens, false, false, 68},
        {"unusable heights count as 0", {kNaN, -5, kInf, 17}, kTens, false, false, 37},
        {"uneven pads", {17}, L::Pads{1, 2, 3, 4}, false, false, 23},
        {"pads cannot make it negative", {}, L::Pads{0, -30, 0, -30}, false, false, 0},
        {"a huge item stops at the widget limit", {1e30, 17}, kTens, false, false, L::kMaxViewExtent},
    };
    for (const auto& c : cases)
        EXPECT_EQ(L::stackedHeight(c.heights, c.pads, c.hint, c.label), c.height) << c.name;
}

// Frames are placed from the bottom, so spare height ends up above the first item. In a height of
// 68 the last item spans 31 to 58 and the first 10 to 27; in 98 both sit 30 lower, which leaves
// the strip along the top free.
TEST(UIBuilderLayout, StackedFramesRunFromTheBottomPadUpAndSpanThePads)
{
    // The heights match what stackedHeight gives for the same items, for example 17 + 4 + 17 + 4 +
    // 50 + 20 = 112. The 17.5-point item is expected at y 10 rather than 9.5: its position is a
    // whole point while its frame keeps the fraction.
    const struct {
        const char* name;
        QList<double> heights;
        double height;
        QList<QRectF> frames;
    } cases[] = {
        {"two items", {17, 27}, 68, {QRectF(10, 10, 280, 17), QRectF(10, 31, 280, 27)}},
        {"below the loading label", {17, 27}, 98, {QRectF(10, 40, 280, 17), QRectF(10, 61, 280, 27)}},
        {"three items", {17, 17, 50}, 112, {QRectF(10, 10, 280, 17), QRectF(10, 31, 280, 17), QRectF(10, 52, 280, 50)}},
        {"a fraction keeps its own height", {17.5}, 37, {QRectF(10, 10, 280, 17.5)}},
        {"none", {}, 20, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(L::stackedFrames(c.heights, QSizeF(300, c.height), kTens), c.frames) << c.name;
}

// An infinite width gives 0, as NaN does, but a finite one that is too large gives the limit.
// Treating both alike would break one of the two cases.
TEST(UIBuilderLayout, StackedWidthIsWholePointsWithinTheWidgetLimit)
{
    const struct {
        double width;
        double result;
    } cases[] = {{500.7, 500}, {300, 300}, {-4, 0}, {kNaN, 0}, {kInf, 0}, {1e12, L::kMaxViewExtent}};
    for (const auto& c : cases)
        EXPECT_EQ(L::stackedWidth(c.width), c.result) << c.width;
}

// The quotient is rounded down, never to the nearest: 500 / 40 = 12.5 gives 12 and 519 / 20 =
// 25.95 gives 25. Ten points over 20 columns leave no whole point, so the cell is 0, the same
// answer as for unusable input.
TEST(UIBuilderLayout, TheCellIsTheWidthPerColumnInWholePoints)
{
    const struct {
        double width;
        double columns;
        double cell;
    } cases[] = {
        {500, 20, 25}, {500, 40, 12}, {519, 20, 25}, {10, 20, 0}, {100, 0, 0},
        {100, -1, 0},  {kNaN, 4, 0},  {100, kNaN, 0}, {-100, 4, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(L::gridCell(c.width, c.columns), c.cell) << c.width << " / " << c.columns;
}

// Origin and size are rounded down separately. At cell 25 an x of 0.5 becomes 12 and a width of
// 1.5 becomes 37, so the right edge lands on 49 although the grid edge at 2 cells is 50.
TEST(UIBuilderLayout, GridRectanglesBecomePointsByTheCell)
{
    // The last three cases share the 1 × 1 fallback: an unset grid, a grid without rows even
    // though its columns would give a cell, and a cell of 0.
    const struct {
        const char* name;
        QRectF gridRect;
        QSizeF gridSize;
        double boundsWidth;
        QRectF viewRect;
    } cases[] = {
        {"cell 25", QRectF(1, 2, 3, 1), QSizeF(20, 10), 500, QRectF(25, 50, 75, 25)},
        {"rounded down", QRectF(0.5, 0, 1.5, 1), QSizeF(20, 10), 500, QRectF(12, 0, 37, 25)},
        {"unset grid", QRectF(1, 2, 3, 1), QSizeF(-1, -1), 500, QRectF(0, 0, 1, 1)},
        {"no rows", QRectF(1, 2, 3, 1), QSizeF(20, 0), 500, QRectF(0, 0, 1, 1)},
        {"too narrow for a point per cell", QRectF(1, 2, 3, 1), QSizeF(20, 10), 10, QRectF(0, 0, 1, 1)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(L::viewRectForGridRect(c.gridRect, c.gridSize, c.boundsWidth), c.viewRect) << c.name;

    // At cell 20 the frame is (20, 40, 60, 20) before the inset; 2 points off every side move the
    // origin by 2 and shorten each side by 4.
    EXPECT_EQ(L::itemViewFrame(QRectF(1, 2, 3, 1), 20), QRectF(22, 42, 56, 16));
    // Neighbours sit 4 points apart.
    EXPECT_EQ(L::itemViewFrame(QRectF(0, 0, 2, 1), 20).right() + 4, L::itemViewFrame(QRectF(2, 0, 2, 1), 20).left());
}

// Forty columns in 500 points would give a cell of 12, so it is raised to 14 and the view becomes
// 40 × 14 = 560 wide, more than the visible area. The same minimum gives a usable size before any
// width is known: 8 × 14 = 112 by 6 × 14 = 84.
TEST(UIBuilderLayout, TheViewGrowsToShowTheGridAtFourteenPointsACellAtLeast)
{
    const struct {
        const char* name;
        QSizeF gridSize;
        double referenceWidth;
        std::optional<QSizeF> size;
    } cases[] = {
        {"fits", QSizeF(20, 10), 500, QSizeF(500, 250)},
        {"rounds the cell down", QSizeF(20, 10), 519, QSizeF(500, 250)},
        {"too narrow: scrolls", QSizeF(40, 3), 500, QSizeF(560, 42)},
        {"no width yet", QSizeF(8, 6), 0, QSizeF(112, 84)},
        {"unset", QSizeF(-1, -1), 500, std::nullopt},
        {"no rows", QSizeF(8, 0), 500, std::nullopt},
        {"not a number", QSizeF(kNaN, 4), 500, std::nullopt},
        {"huge", QSizeF(1e9, 1e9), 500, QSizeF(L::kMaxViewExtent, L::kMaxViewExtent)},
    };
    // Both sides are optionals, so an expected nullopt matches only an empty result, not a size of
    // zero.
    for (const auto& c : cases)
        EXPECT_EQ(L::gridViewSize(c.gridSize, c.referenceWidth), c.size) << c.name;
}

// The size comes from far edges, not from the extent of the items: (2, 3, 4, 2) reaches 6 and 5,
// (5, 4, 2, 2) reaches 7 and 6, so the grid needs 7 × 6 with its free top-left cells included. The
// frame at (9, 9) with no width is left out although its origin lies beyond the others.
TEST(UIBuilderLayout, TheGridNeverGetsSmallerThanItsPlacedItems)
{
    const struct {
        const char* name;
        QList<QRectF> frames;
        QSizeF minSize;
    } cases[] = {
        {"none", {}, QSizeF(0, 0)},
        {"only unplaced", {QRectF()}, QSizeF(0, 0)},
        {"two", {QRectF(2, 3, 4, 2), QRectF(5, 4, 2, 2)}, QSizeF(7, 6)},
        {"an empty frame adds nothing", {QRectF(2, 3, 4, 2), QRectF(9, 9, 0, 5)}, QSizeF(6, 5)},
        {"unplaced beside placed", {QRectF(), QRectF(1, 1, 8, 2)}, QSizeF(9, 3)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(L::minGridSize(c.frames), c.minSize) << c.name;

    // The minimum of 8 × 2 raises only a request that is positive and finite. A width of 0 is
    // refused as a whole instead of being raised to 8.
    const struct {
        const char* name;
        QSizeF requested;
        std::optional<QSizeF> size;
    } sizes[] = {
        {"raised to the items", QSizeF(2, 2), QSizeF(8, 2)},
        {"larger stays", QSizeF(20, 10), QSizeF(20, 10)},
        {"zero width", QSizeF(0, 5), std::nullopt},
        {"negative", QSizeF(-1, -1), std::nullopt},
        {"not a number", QSizeF(kNaN, 5), std::nullopt},
        {"infinite", QSizeF(kInf, 5), std::nullopt},
    };
    for (const auto& c : sizes)
        EXPECT_EQ(L::fittedGridSize(c.requested, QSizeF(8, 2)), c.size) << c.name;
}

// Each item placed counts for the next, which gives y 0, 2 and 4. The second call returns false
// because no frame is zero any more, so repeating it moves nothing.
TEST(UIBuilderLayout, NewItemsStackDownBelowEverythingPlaced)
{
    QList<L::GridItem> three{item("a", QRectF()), item("b", QRectF()), item("c", QRectF())};
    EXPECT_TRUE(L::placeNewItems(three));
    EXPECT_EQ(L::gridFrames(three), (QList<QRectF>{QRectF(0, 0, 8, 2), QRectF(0, 2, 8, 2), QRectF(0, 4, 8, 2)}));
    EXPECT_EQ(L::minGridSize(L::gridFrames(three)), QSizeF(8, 6));
    EXPECT_FALSE(L::placeNewItems(three));

    // List order does not put the new item on top: everything already placed is measured first,
    // here down to 1 + 3 = 4, and the new item starts there with its initial 8 × 4, not its
    // minimum 6 × 3.
    QList<L::GridItem> mixed{item("new", QRectF(), QSizeF(6, 3), QSizeF(8, 4)), item("placed", QRectF(2, 1, 4, 3))};
    L::placeNewItems(mixed);
    EXPECT_EQ(mixed[0].gridFrame, QRectF(0, 4, 8, 4));
    EXPECT_EQ(mixed[1].gridFrame, QRectF(2, 1, 4, 3));
}

// The bounding box runs from (2, 3) to (7, 6), hence the 5 × 3 grid. Both frames move by the same
// (-2, -3), so the second lands on (3, 1) and their relative position is kept.
TEST(UIBuilderLayout, MinimizeMovesTheItemsToTheCornerAndFitsTheGrid)
{
    const auto grid = L::minimizedGrid({QRectF(2, 3, 4, 2), QRectF(5, 4, 2, 2)});
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->gridFrames, (QList<QRectF>{QRectF(0, 0, 4, 2), QRectF(3, 1, 2, 2)}));
    EXPECT_EQ(grid->gridSize, QSizeF(5, 3));
    EXPECT_FALSE(L::minimizedGrid({}));
}

// With a width of 10, (6, 1, 4, 2) gets the new x 1 and the new y 10 - 6 - 4 = 0, and its sides
// swap. The frame (10, 3, -4, -2) covers the same cells, so its new origin is also (1, 0), while
// the swapped sizes keep their signs.
TEST(UIBuilderLayout, AQuarterTurnMakesTheTopRightCornerTheTopLeft)
{
    const auto grid = L::rotatedGrid({QRectF(6, 1, 4, 2)}, QSizeF(10, 4));
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->gridFrames, QList<QRectF>{QRectF(1, 0, 2, 4)});
    EXPECT_EQ(grid->gridSize, QSizeF(4, 10));
    EXPECT_FALSE(L::rotatedGrid({}, QSizeF(10, 4)));
    // A negative size counts from its far edge.
    EXPECT_EQ(L::rotatedGridFrame(QRectF(10, 3, -4, -2), 10), QRectF(1, 0, -2, -4));

    const int turns[] = {0, 1, 2, 3};
    int rotation = 0;
    // The state is compared before it is advanced, so the step from 3 back to 0 is the one checked
    // after the loop.
    for (int expected : turns) {
        EXPECT_EQ(rotation, expected);
        rotation = L::nextGridRotation(rotation);
    }
    EXPECT_EQ(rotation, 0);
}

// The unset grid is first taken as 4 × 3, the far edges of its item. The frame (1, 1, 3, 2) then
// goes through (1, 0, 2, 3), (0, 0, 3, 2) and (0, 1, 2, 3) back to (1, 1, 3, 2), and the size
// comes back as 4 × 3 instead of (-1, -1).
TEST(UIBuilderLayout, FourQuarterTurnsGiveBackTheLayout)
{
    const struct {
        const char* name;
        QList<QRectF> frames;
        QSizeF gridSize;
        QSizeF restoredSize;
    } cases[] = {
        {"one item", {QRectF(6, 1, 4, 2)}, QSizeF(10, 4), QSizeF(10, 4)},
        {"several with room", {QRectF(0, 0, 8, 2), QRectF(3, 2, 2, 5), QRectF(9, 9, 3, 3)}, QSizeF(15, 14), QSizeF(15, 14)},
        {"unplaced items stay so", {QRectF(), QRectF(1, 1, 3, 2)}, QSizeF(6, 6), QSizeF(6, 6)},
        // The grid is taken as large as its items: the items come back, in a grid that holds them.
        {"unset grid", {QRectF(1, 1, 3, 2)}, QSizeF(-1, -1), QSizeF(4, 3)},
    };
    for (const auto& c : cases) {
        L::Grid grid{c.frames, c.gridSize};
        for (int turn = 0; turn < 4; ++turn) {
            const auto turned = L::rotatedGrid(grid.gridFrames, grid.gridSize);
            // This has to end the test on failure, since the optional is dereferenced right after.
            ASSERT_TRUE(turned) << c.name;
            for (const QRectF& f : turned->gridFrames) {
                // The zero rectangle marks an item without a place, so the grid's bounds do not
                // apply to it; the comparison after the four turns shows that it stayed zero.
                if (L::isZeroRect(f))
                    continue;
                EXPECT_GE(f.x(), 0) << c.name << " turn " << turn;
                EXPECT_GE(f.y(), 0) << c.name << " turn " << turn;
                EXPECT_LE(f.right(), turned->gridSize.width()) << c.name << " turn " << turn;
                EXPECT_LE(f.bottom(), turned->gridSize.height()) << c.name << " turn " << turn;
            }
            // Frames and size must go on together: the next turn mirrors against the new width,
            // which was the old height.
            grid = *turned;
        }
        EXPECT_EQ(grid.gridFrames, c.frames) << c.name;
        EXPECT_EQ(grid.gridSize, c.restoredSize) << c.name;
    }
}

// Three columns by two rows hold r0 r1 r2 over r3 r4 r5. Reading columns from the last gives r2
// r5, r1 r4, r0 r3. With only four receivers the cells of r4 and r5 are empty and are skipped,
// which gives r2 r1 r0 r3 without losing any.
TEST(UIBuilderLayout, AGroupTurnsItsCountAndItsReceiversWithTheGrid)
{
    const QString group = QStringLiteral("mbg");
    const QString count = QStringLiteral("btnCount");
    // A negative receiver count leaves the key out entirely, unlike 0, which would store an empty
    // list. The label sits beside the group to show that other entries survive the turn.
    const auto snapshot = [&](const QVariant& countValue, int receiverCount) {
        QVariantMap g{{count, countValue}};
        if (receiverCount >= 0)
            g.insert(QStringLiteral("rcvrs"), receivers(receiverCount));
        return QVariantMap{{group, g}, {QStringLiteral("label"), QStringLiteral("kept")}};
    };
    // The count may arrive as text or as a QSizeF and is read back as text either way. One column
    // of four rows keeps its order. The huge count holds only two receivers, so the work must
    // follow the receivers present; visiting 1e15 × 1e15 cells would not end.
    const struct {
        const char* name;
        QVariantMap snapshot;
        QString count;
        QStringList receivers;
    } cases[] = {
        {"3 columns × 2 rows", snapshot(QStringLiteral("{3, 2}"), 6), QStringLiteral("{2, 3}"),
         {"r2", "r5", "r1", "r4", "r0", "r3"}},
        {"fewer receivers than cells", snapshot(QStringLiteral("{3, 2}"), 4), QStringLiteral("{2, 3}"),
         {"r2", "r1", "r0", "r3"}},
        {"no receivers", snapshot(QStringLiteral("{3, 2}"), -1), QStringLiteral("{2, 3}"), {}},
        {"a size value", snapshot(QSizeF(1, 4), 4), QStringLiteral("{4, 1}"), {"r0", "r1", "r2", "r3"}},
        {"a huge count", snapshot(QStringLiteral("{1e15, 1e15}"), 2), QStringLiteral("{1e+15, 1e+15}"), {"r1", "r0"}},
    };
    for (const auto& c : cases) {
        const QVariantMap turned = L::rotatedGroupSnapshot(c.snapshot, group, count);
        const QVariantMap g = turned.value(group).toMap();
        EXPECT_EQ(g.value(count).toString(), c.count) << c.name;
        EXPECT_EQ(receiverNames(g.value(QStringLiteral("rcvrs")).toList()), c.receivers) << c.name;
        EXPECT_EQ(turned.value(QStringLiteral("label")), QStringLiteral("kept")) << c.name;
    }

    // Four turns give back the order.
    QVariantMap s = snapshot(QStringLiteral("{3, 2}"), 6);
    // The count alternates between {3, 2} and {2, 3}, so each turn must read the one left by the
    // turn before. After two turns the order is fully reversed, r5 to r0, and two more restore it.
    for (int turn = 0; turn < 4; ++turn)
        s = L::rotatedGroupSnapshot(s, group, count);
    EXPECT_EQ(receiverNames(s.value(group).toMap().value(QStringLiteral("rcvrs")).toList()),
              (QStringList{"r0", "r1", "r2", "r3", "r4", "r5"}));

    // Left alone without a usable count: nothing to turn, and no receiver may be lost.
    const QVariantMap unchanged[] = {
        snapshot(QVariant(), 6),
        snapshot(QStringLiteral("{0, 2}"), 6),
        snapshot(QStringLiteral("not a size"), 6),
        QVariantMap{{group, QStringLiteral("not a group")}},
        QVariantMap{},
    };
    // Comparing whole maps also catches an entry added on the way, such as an empty group put into
    // the empty snapshot.
    for (const QVariantMap& u : unchanged)
        EXPECT_EQ(L::rotatedGroupSnapshot(u, group, count), u);
}

// The flags depend on the new rotation state alone, not on what the sliders held: X is inverted in
// states 2 and 3, Y in states 3 and 0. Not inverted means that the key is absent, not that it is
// stored as false.
TEST(UIBuilderLayout, APositionElementSwapsItsAxesAndFlipsItsFirstReceivers)
{
    // The second receiver is always inverted, so a change that reached past the first one would
    // show in every state that clears a flag.
    const auto slider = [](const char* name, bool inverted) {
        QVariantMap first{{QStringLiteral("name"), QString::fromUtf8(name)}};
        if (inverted)
            first.insert(QStringLiteral("inv"), true);
        const QVariantMap second{{QStringLiteral("name"), QStringLiteral("second")}, {QStringLiteral("inv"), true}};
        return QVariantMap{{QStringLiteral("rcvrs"), QVariantList{first, second}}};
    };
    // The y slider starts inverted and becomes X after the swap, so states 1 and 0 require its
    // flag to be removed, and state 2 requires one to stay off the former x slider.
    const QVariantMap snapshot{{QStringLiteral("X"), slider("x", false)}, {QStringLiteral("Y"), slider("y", true)}};
    const struct {
        int rotation;
        bool invertX;
        bool invertY;
    } cases[] = {{1, false, false}, {2, true, false}, {3, true, true}, {0, false, true}};
    for (const auto& c : cases) {
        const QVariantMap turned = L::rotatedPositionSnapshot(snapshot, c.rotation);
        const QVariantList x = turned.value(QStringLiteral("X")).toMap().value(QStringLiteral("rcvrs")).toList();
        const QVariantList y = turned.value(QStringLiteral("Y")).toMap().value(QStringLiteral("rcvrs")).toList();
        // The sizes are asserted because the entries are indexed below, and an index past the end
        // of a list is not allowed.
        ASSERT_EQ(x.size(), 2) << c.rotation;
        ASSERT_EQ(y.size(), 2) << c.rotation;
        EXPECT_EQ(x[0].toMap().value(QStringLiteral("name")), QStringLiteral("y")) << c.rotation;
        EXPECT_EQ(y[0].toMap().value(QStringLiteral("name")), QStringLiteral("x")) << c.rotation;
        EXPECT_EQ(x[0].toMap().contains(QStringLiteral("inv")), c.invertX) << c.rotation;
        EXPECT_EQ(y[0].toMap().contains(QStringLiteral("inv")), c.invertY) << c.rotation;
        if (c.invertX) {
            EXPECT_EQ(x[0].toMap().value(QStringLiteral("inv")), true) << c.rotation;
        }
        // Later receivers keep their flags.
        EXPECT_EQ(x[1].toMap().value(QStringLiteral("inv")), true) << c.rotation;
        EXPECT_EQ(y[1].toMap().value(QStringLiteral("inv")), true) << c.rotation;
    }

    // With one slider missing nothing is swapped; moving X to Y would leave the element without
    // its X entry.
    const QVariantMap onlyX{{QStringLiteral("X"), slider("x", false)}};
    EXPECT_EQ(L::rotatedPositionSnapshot(onlyX, 1), onlyX);
    // Swapped, but without receivers on both there is no flag to set.
    const QVariantMap bare{{QStringLiteral("X"), QVariantMap{{QStringLiteral("v"), 1}}},
                           {QStringLiteral("Y"), slider("y", true)}};
    const QVariantMap turned = L::rotatedPositionSnapshot(bare, 1);
    EXPECT_EQ(turned.value(QStringLiteral("Y")), bare.value(QStringLiteral("X")));
    // State 1 would clear the flag of the slider now under X, yet it comes back with its flag set:
    // one side without receivers stops the flag step for both.
    EXPECT_EQ(turned.value(QStringLiteral("X")), bare.value(QStringLiteral("Y")));
}

// Reasons are tried on the frame as repaired so far. A height of 0.3 rounds to 0 and then takes
// the minimum 2, and (-2, -2, 3, 3) first moves to (0, 0), where it overlaps 'a' and goes below it
// at y 2.
TEST(UIBuilderLayout, FramesFromOutsideArePutRightItemByItemWithALogLine)
{
    // In the overlap case b and c both hit a and leave. d crosses only b's old place, so it stays
    // and sets the bottom at 3; b then goes to y 3 and c to y 5. Testing d against b's old frame
    // would move it needlessly.
    const struct {
        const char* name;
        QList<L::GridItem> items;
        bool separateOverlaps;
        QList<QRectF> frames;
        const char* logged;   // in the line of the last changed item; null: nothing logged
    } cases[] = {
        {"sound frames stay", {item("a", QRectF(0, 0, 4, 2)), item("b", QRectF(4, 0, 4, 2)), item("new", QRectF())}, true,
         {QRectF(0, 0, 4, 2), QRectF(4, 0, 4, 2), QRectF()}, nullptr},
        {"not a number: initial size at the bottom", {item("a", QRectF(0, 0, 4, 2)), item("b", QRectF(kNaN, 0, 4, 2))}, false,
         {QRectF(0, 0, 4, 2), QRectF(0, 2, 8, 2)}, "'b' is not a number"},
        {"infinite", {item("a", QRectF(0, 0, kInf, 2))}, false, {QRectF(0, 0, 8, 2)}, "is not a number"},
        {"negative size: the same cells", {item("a", QRectF(6, 4, -4, -2))}, false, {QRectF(2, 2, 4, 2)},
         "has a negative size"},
        {"fractions of cells", {item("a", QRectF(0.4, 1.6, 3.5, 2.2))}, false, {QRectF(0, 2, 4, 2)},
         "lies off the whole cells"},
        {"an empty side takes the minimum", {item("a", QRectF(2, 2, 0, 5))}, false, {QRectF(2, 2, 3, 5)},
         "has an empty side"},
        {"rounded to nothing", {item("a", QRectF(2, 2, 4, 0.3))}, false, {QRectF(2, 2, 4, 2)}, "has an empty side"},
        {"negative origin", {item("a", QRectF(-3, -1, 4, 2))}, false, {QRectF(0, 0, 4, 2)}, "starts before the grid"},
        {"a huge side is cut", {item("a", QRectF(0, 0, 1e12, 2))}, false, {QRectF(0, 0, L::kMaxGridCells, 2)},
         "is too large"},
        {"far off the grid: to the bottom", {item("a", QRectF(0, 0, 4, 2)), item("far", QRectF(1e9, 1e9, 3, 3))}, false,
         {QRectF(0, 0, 4, 2), QRectF(0, 2, 3, 3)}, "'far' lies far off the grid"},
        {"overlaps move below the rest in order",
         {item("a", QRectF(0, 0, 4, 2)), item("b", QRectF(2, 1, 4, 2)), item("c", QRectF(3, 0, 2, 2)),
          item("d", QRectF(0, 2, 6, 1))},
         true, {QRectF(0, 0, 4, 2), QRectF(0, 3, 4, 2), QRectF(0, 5, 2, 2), QRectF(0, 2, 6, 1)}, "'c' overlaps 'a'"},
        {"overlaps left alone when editing made them", {item("a", QRectF(0, 0, 4, 2)), item("b", QRectF(2, 1, 4, 2))},
         false, {QRectF(0, 0, 4, 2), QRectF(2, 1, 4, 2)}, nullptr},
        {"touching is no overlap", {item("a", QRectF(0, 0, 4, 2)), item("b", QRectF(4, 0, 4, 2))}, true,
         {QRectF(0, 0, 4, 2), QRectF(4, 0, 4, 2)}, nullptr},
        {"repaired first, then tested", {item("a", QRectF(0, 0, 4, 2)), item("b", QRectF(-2, -2, 3, 3))}, true,
         {QRectF(0, 0, 4, 2), QRectF(0, 2, 3, 3)}, "starts before the grid, overlaps 'a'"},
    };
    for (const auto& c : cases) {
        PLLogCapture log;
        // The repair edits its list in place and the table is const, so each case works on a copy.
        QList<L::GridItem> items = c.items;
        // The return value is tied to the log: true exactly where a line is expected, including
        // the case with overlaps left alone, which must report no change.
        EXPECT_EQ(L::repairGridFrames(items, c.separateOverlaps), c.logged != nullptr) << c.name;
        EXPECT_EQ(L::gridFrames(items), c.frames) << c.name;
        if (c.logged) {
            EXPECT_TRUE(log.has(c.logged)) << c.name;
        } else {
            EXPECT_EQ(log.count("UIBuilder: the grid frame"), 0) << c.name;
        }
        // Once put right, the frames need nothing more.
        PLLogCapture again;
        // A second pass finds work if a result breaks a rule of the repair itself, for example if
        // an item moved to the bottom landed on another one while overlaps are being separated.
        EXPECT_FALSE(L::repairGridFrames(items, c.separateOverlaps)) << c.name;
    }
}

// The three frames stay clear of each other after the repair, so overlap adds no reason to the
// lines. An x of 0.5 rounds up to 1, and the sound item between the two repaired ones gets no
// line, which leaves two in all.
TEST(UIBuilderLayout, EveryRepairedItemGetsItsOwnLineNamingItsFrame)
{
    PLLogCapture log;
    QList<L::GridItem> items{item("first", QRectF(-1, 0, 4, 2)), item("fine", QRectF(5, 0, 2, 2)),
                             item("third", QRectF(0.5, 3, 2, 2))};
    EXPECT_TRUE(L::repairGridFrames(items, true));
    EXPECT_EQ(log.count("UIBuilder: the grid frame"), 2);
    EXPECT_TRUE(log.has("UIBuilder: the grid frame {{-1, 0}, {4, 2}} of 'first' starts before the grid; now {{0, 0}, {4, 2}}"));
    EXPECT_TRUE(log.has("of 'third' lies off the whole cells; now {{1, 3}, {2, 2}}"));
    EXPECT_FALSE(log.has("'fine'"));
}

TEST(UIBuilderLayout, GridLinesAreDrawnOnlyWhereAsked)
{
    const struct {
        const char* name;
        double cells;
        double cell;
        double offset;
        double low;
        double high;
        QList<double> lines;
    } cases[] = {
        {"4 columns: 5 lines", 4, 25, -1, -1, 100, {-1, 24, 49, 74, 99}},
        {"edges included", 4, 25, -1, 24, 74, {24, 49, 74}},
        {"rows from 0", 2, 20, 0, 0, 1000, {0, 20, 40}},
        {"a slice of a huge grid", 1e12, 14, 0, 140, 170, {140, 154, 168}},
        {"unset grid", -1, 25, -1, -100, 100, {}},
        {"no cell: one line", 4, 0, -1, -10, 10, {-1}},
        {"outside", 4, 25, -1, 200, 300, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(L::gridLines(c.cells, c.cell, c.offset, c.low, c.high), c.lines) << c.name;
}

// The box spans y 40 to 70. tl is centred on (20, 70), which gives (16, 66), and bl on (20, 40),
// which gives (16, 36); each handle reaches 4 points beyond the box.
TEST(UIBuilderLayout, TheSelectionBoxHasAHandleCentredOnEachCorner)
{
    const auto s = L::selectionSprites(QRectF(20, 40, 60, 30));
    EXPECT_EQ(s.box, QRectF(20, 40, 60, 30));
    EXPECT_EQ(s.tl, QRectF(16, 66, 8, 8));
    EXPECT_EQ(s.tr, QRectF(76, 66, 8, 8));
    EXPECT_EQ(s.bl, QRectF(16, 36, 8, 8));
    EXPECT_EQ(s.br, QRectF(76, 36, 8, 8));

    EXPECT_EQ(L::gridFramesUnion({}), QRectF());
    EXPECT_EQ(L::gridFramesUnion({QRectF(), QRectF(1, 1, 0, 4)}), QRectF());
    // If the zero rectangle counted, it would pull the union's origin to (0, 0); left out, the
    // corners (2, 3) and (7, 6) give 5 × 3.
    EXPECT_EQ(L::gridFramesUnion({QRectF(2, 3, 4, 2), QRectF(), QRectF(5, 4, 2, 2)}), QRectF(2, 3, 5, 3));
}
