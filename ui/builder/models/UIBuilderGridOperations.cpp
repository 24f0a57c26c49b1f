/*
 * Applies a whole-grid change in three steps: read the grid frames from the items, let
 * UIBuilderLayout compute the new ones without touching the builder, then write them back by index
 * and show them. Each operation works on one copy of the item list, so frame i belongs to item i
 * from start to end. The turn functions for single item classes sit in one table shared by all
 * builders of the process.
 */
#include "ui/builder/models/UIBuilderGridOperations.h"

#include "ui/builder/models/UIBuilder.h"
#include "ui/builder/models/UIBuilderClassTable.h"
#include "ui/builder/models/UIBuilderLayout.h"

namespace {
UIBuilderClassTable<UIBuilderGridOperations::InnerTurn>& innerTurns()
{
    // A function-local static is built on first use, so a registration made during static
    // initialisation finds the table ready.
    static UIBuilderClassTable<UIBuilderGridOperations::InnerTurn> table;
    return table;
}

QList<QRectF> gridFramesOf(const UIBuilderItemList& items)
{
    QList<QRectF> frames;
    frames.reserve(items.size());
    for (const auto& item : items)
        frames.append(item->gridFrame());
    return frames;
}

void applyGrid(const UIBuilderItemList& items, const UIBuilderLayout::Grid& grid)
{
    for (qsizetype i = 0; i < items.size(); ++i)
        items[i]->setGridFrame(grid.gridFrames[i]);
}

// A new grid size pushes every frame to the view; an unchanged one would leave the view showing
// the old places.
void showGrid(UIBuilder& builder, const QSizeF& gridSize)
{
    if (!builder.setGridSize(gridSize))
        builder.autoPositionInterface();
}
} // namespace

void UIBuilderGridOperations::registerInnerTurn(std::type_index itemClass, InnerTurn turn)
{
    innerTurns().set(itemClass, std::move(turn));
}

void UIBuilderGridOperations::minimizeGrid(UIBuilder& builder)
{
    if (builder.deleted())
        return;
    const UIBuilderItemList items = builder.itemArray();
    const auto grid = UIBuilderLayout::minimizedGrid(gridFramesOf(items));
    if (!grid)
        return;
    applyGrid(items, *grid);
    showGrid(builder, grid->gridSize);
}

void UIBuilderGridOperations::rotateGrid(UIBuilder& builder)
{
    if (builder.deleted())
        return;
    const UIBuilderItemList items = builder.itemArray();
    const auto grid = UIBuilderLayout::rotatedGrid(gridFramesOf(items), builder.gridSize());
    // No items means no grid; returning before advanceGridRotate keeps the rotation state in step
    // with the frames.
    if (!grid)
        return;
    const int rotation = builder.advanceGridRotate();
    applyGrid(items, *grid);
    // The frames first: the snapshots the inner turns take already hold the new places.
    for (const auto& item : items) {
        const InnerTurn turn = innerTurns().find(typeid(*item));
        if (!turn)
            continue;
        const QVariantMap snapshot = item->createSnapshot();
        const QVariantMap turned = turn(snapshot, rotation);
        if (turned != snapshot)
            item->loadSnapshot(turned);
    }
    showGrid(builder, grid->gridSize);
}
