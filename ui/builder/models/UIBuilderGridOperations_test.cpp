/*
 * Checks minimizeGrid and rotateGrid through a real builder: the Grid fixture fills it with
 * sliders at given frames, and the tests read back frames, grid size and rotation state. A
 * counting view shows whether new places are announced even when the grid size does not change.
 * Inner turns live in a process-wide table, so the test that registers one also removes it.
 */
#include "ui/builder/models/UIBuilderGridOperations.h"

#include "ui/builder/models/UIBuilder.h"
#include "ui/builder/models/UIBuilderLayout.h"
#include "ui/builder/models/tests/PlainElementKind.h"

#include <gtest/gtest.h>

namespace {
using TurningBox = PlainElementKind<4>;
struct Layouts : UIBuilderViewProtocol {
    int layouts = 0;
    void builderItemAdded(UIBuilder*, const std::shared_ptr<UIBuilderItem>&) override {}
    void builderItemRemoved(UIBuilder*, const std::shared_ptr<UIBuilderItem>&) override {}
    void builderNeedsLayout(UIBuilder*) override { ++layouts; }
    void builderNeedsDisplay(UIBuilder*) override {}
    void builderGridChanged(UIBuilder*) override {}
};

// items[i] is the slider made from frames[i], under the keys s0, s1 and so on, so a test can list
// its expected frames in the same order.
struct Grid {
    std::shared_ptr<UIBuilder> builder = UIBuilder::create();
    std::shared_ptr<Layouts> view = std::make_shared<Layouts>();
    UIBuilderItemList items;

    Grid(const QList<QRectF>& frames, const QSizeF& gridSize)
    {
        builder->setView(view);
        for (const QRectF& f : frames) {
            auto item = builder->createSliderForKey(QStringLiteral("s%1").arg(items.size()));
            item->setGridFrame(f);
            items.append(item);
        }
        builder->setGridSize(gridSize);
    }
    // Runs a second time for a builder the test has already deleted, so prepareToBeDeleted has to
    // bear repeated calls.
    ~Grid() { builder->prepareToBeDeleted(); }

    QList<QRectF> frames() const
    {
        QList<QRectF> all;
        for (const auto& item : items)
            all.append(item->gridFrame());
        return all;
    }
};
} // namespace

TEST(UIBuilderGridOperations, MinimizeMovesTheItemsToTheCornerAndFitsTheGrid)
{
    // In the first case the frames span (2, 3) to (7, 6), so both move by (-2, -3) and the grid
    // becomes 5 by 3. In the last, the zero rectangle holds the corner at (0, 0) and only the grid
    // shrinks.
    const struct {
        const char* name;
        QList<QRectF> frames;
        QSizeF gridSize;
        QList<QRectF> minimized;
        QSizeF minimizedSize;
    } cases[] = {
        {"moved and shrunk", {QRectF(2, 3, 4, 2), QRectF(5, 4, 2, 2)}, QSizeF(10, 10),
         {QRectF(0, 0, 4, 2), QRectF(3, 1, 2, 2)}, QSizeF(5, 3)},
        {"already minimal", {QRectF(0, 0, 4, 2)}, QSizeF(4, 2), {QRectF(0, 0, 4, 2)}, QSizeF(4, 2)},
        {"unplaced items pin the corner", {QRectF(), QRectF(2, 2, 2, 2)}, QSizeF(6, 6), {QRectF(), QRectF(2, 2, 2, 2)},
         QSizeF(4, 4)},
    };
    for (const auto& c : cases) {
        Grid g(c.frames, c.gridSize);
        UIBuilderGridOperations::minimizeGrid(*g.builder);
        EXPECT_EQ(g.frames(), c.minimized) << c.name;
        EXPECT_EQ(g.builder->gridSize(), c.minimizedSize) << c.name;
    }
}

TEST(UIBuilderGridOperations, TurningASquareGridStillShowsTheNewPlaces)
{
    Grid g({QRectF(0, 0, 2, 1)}, QSizeF(4, 4));
    // Building the fixture may already have asked for layouts, so only the growth from here
    // counts.
    const int before = g.view->layouts;
    UIBuilderGridOperations::rotateGrid(*g.builder);
    // The old top 0 becomes x, the grid width 4 less the old right edge 2 becomes y, and the sides
    // swap.
    EXPECT_EQ(g.items[0]->gridFrame(), QRectF(0, 2, 1, 2));
    EXPECT_EQ(g.builder->gridSize(), QSizeF(4, 4));
    EXPECT_GT(g.view->layouts, before);
}

TEST(UIBuilderGridOperations, FourQuarterTurnsGiveBackTheLayoutAndTheRotationState)
{
    Grid g({QRectF(6, 1, 4, 2), QRectF(0, 0, 3, 1)}, QSizeF(10, 4));
    const QList<QRectF> start = g.frames();
    UIBuilderGridOperations::rotateGrid(*g.builder);
    // The right edge was 6 + 4 = 10, so y is 10 - 10 = 0; x is the old top, 1.
    EXPECT_EQ(g.items[0]->gridFrame(), QRectF(1, 0, 2, 4));
    // The right edge was 3, so y is 10 - 3 = 7.
    EXPECT_EQ(g.items[1]->gridFrame(), QRectF(0, 7, 1, 3));
    EXPECT_EQ(g.builder->gridSize(), QSizeF(4, 10));
    EXPECT_EQ(g.builder->gridRotate(), 1);
    for (int turn = 2; turn <= 4; ++turn)
        UIBuilderGridOperations::rotateGrid(*g.builder);
    EXPECT_EQ(g.frames(), start);
    EXPECT_EQ(g.builder->gridSize(), QSizeF(10, 4));
    EXPECT_EQ(g.builder->gridRotate(), 0);
}

TEST(UIBuilderGridOperations, ARegisteredElementTurnsItsInsideWithTheGrid)
{
    QList<int> rotations;
    UIBuilderGridOperations::registerInnerTurn(typeid(TurningBox), [&rotations](const QVariantMap& snapshot, int rotation) {
        rotations.append(rotation);
        QVariantMap turned = snapshot;
        turned.insert(QStringLiteral("label"), QStringLiteral("turn %1").arg(rotation));
        return turned;
    });
    Grid g({QRectF(0, 0, 4, 1)}, QSizeF(8, 8));
    const auto turning = g.builder->createElementForKey<TurningBox>(QStringLiteral("t"), 27);
    const auto plain = g.builder->createElementForKey<ElementBox>(QStringLiteral("p"), 27);
    turning->setGridFrame(QRectF(0, 1, 3, 2));
    plain->setGridFrame(QRectF(0, 3, 3, 2));
    for (int turn = 0; turn < 4; ++turn)
        UIBuilderGridOperations::rotateGrid(*g.builder);
    // One call per turn, for the TurningBox alone; the slider and the plain box have no registered
    // turn. The function gets the state after the advance, so the list starts at 1 and ends at 0.
    EXPECT_EQ(rotations, (QList<int>{1, 2, 3, 0}));
    EXPECT_EQ(turning->label(), QStringLiteral("turn 0"));
    // The snapshot it loaded held its new place.
    EXPECT_EQ(turning->gridFrame(), QRectF(0, 1, 3, 2));
    EXPECT_FALSE(plain->useLabel());
    // The function holds the local rotations list by reference and the table outlives the test, so
    // it has to leave the table before the test returns.
    UIBuilderGridOperations::registerInnerTurn(typeid(TurningBox), nullptr);
}

TEST(UIBuilderGridOperations, NothingHappensWithoutItemsOrOnceDeleted)
{
    Grid empty({}, QSizeF(4, 4));
    UIBuilderGridOperations::rotateGrid(*empty.builder);
    UIBuilderGridOperations::minimizeGrid(*empty.builder);
    EXPECT_EQ(empty.builder->gridSize(), QSizeF(4, 4));
    EXPECT_EQ(empty.builder->gridRotate(), 0);

    Grid gone({QRectF(2, 2, 2, 2)}, QSizeF(8, 8));
    // This builder does hold an item, so it is the deleted state alone that stops both operations.
    gone.builder->prepareToBeDeleted();
    UIBuilderGridOperations::rotateGrid(*gone.builder);
    UIBuilderGridOperations::minimizeGrid(*gone.builder);
    EXPECT_EQ(gone.builder->gridRotate(), 0);
    EXPECT_EQ(gone.builder->gridSize(), QSizeF(8, 8));
}
