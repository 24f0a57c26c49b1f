// The layer list as a model: what it asks of the panel that shows it goes through its display,
// and without one it still edits the tree.
#include "render/layers/ProjLayers.h"

#include "app/canvas/Canvas.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerSrcController.h"
#include "render/layers/LayersSetUp.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/workspace/models/PLUndoManager.h"
#include "ui/workspace/models/PLUndoRecords.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// A display with one outline row per top-level layer after the canvas's row 0.
class FakeDisplay : public ProjLayersDisplay {
public:
    // Only counted; the tests check that the count rose above zero, not how many reloads one edit
    // takes.
    void reloadOutline() override { ++reloads; }
    void reloadCells() override {}
    void endEditing() override {}
    void setThumbColumnShown(ThumbColumn, bool) override {}
    void applyRowHeight(qint64) override {}
    void showRowHeight(qint64) override {}
    QList<std::shared_ptr<LayerTreeItem>> selectedItems() const override { return selected; }
    QList<std::shared_ptr<LayerTreeItem>> itemsAtRows(const QList<int>& rows) const override
    {
        QList<std::shared_ptr<LayerTreeItem>> items;
        // Row r stands for top-level index r - 1, so row 3 gives top[2]. Row 0 (the canvas) and
        // rows past the end are skipped without an error, which leaves an empty list when no row
        // matches.
        const auto top = Canvas::mainCanvas()->layerArray()->lockCreateArrayCopy();
        for (int row : rows)
            if (row >= 1 && row <= top.size())
                items.append(top[row - 1]);
        return items;
    }
    int currentRow() const override { return -1; }
    // Ignores the row and just empties the selection; in this fake only selectItem makes an item
    // selected.
    void selectRow(int) override { selected.clear(); }
    void selectItem(const std::shared_ptr<LayerTreeItem>& item) override { selected = {item}; }
    void clearSelection() override { selected.clear(); }
    void showLayersTab() override {}
    void flashCopied(bool) override {}
    PLUndoManager* undoManager() const override { return undo; }
    bool tabIsInWindow(const LayerTabController&) const override { return false; }
    bool refreshInspector(const std::shared_ptr<InspectorPaneProtocol>&) override { return false; }
    QVariantMap tabWindowSnapshot(const LayerTabController& tab) const override
    {
        // Compares addresses, not contents: only the very controller a test put in `windowedTab`
        // has a window. While that is null no tab matches, so each snapshot is empty.
        return &tab == windowedTab ? window : QVariantMap();
    }
    void openTabWindow(const QVariantMap& snapshot) override { opened.append(snapshot); }

    // Non-owning; null until the fixture's SetUp points it at its own manager.
    PLUndoManager* undo = nullptr;
    QList<std::shared_ptr<LayerTreeItem>> selected;
    const LayerTabController* windowedTab = nullptr;
    QVariantMap window{{QStringLiteral("wid"), QStringLiteral("w1")}};
    QVariantList opened;
    int reloads = 0;
};

class LayerListModel : public ::testing::Test {
public:
    // Runs once for the whole suite, so the main canvas is shared by its tests and TearDown has to
    // empty it after each one.
    static void SetUpTestSuite()
    {
        UIItemsSetUp::classSetUp();
        LayersSetUp::initialize();
        Canvas::initialize();
    }
    void SetUp() override
    {
        canvas = Canvas::mainCanvas();
        // A fatal failure in SetUp makes gtest skip the test body, so the bodies use `canvas`
        // without checking it.
        ASSERT_NE(canvas, nullptr);
        list = ProjLayers::makeMainInstance();
        // This only readies the fake. The list doesn't know the display until a test calls
        // setDisplay, which lets the first test run without one.
        display->undo = &undo;
    }
    void TearDown() override
    {
        // The registered steps go first, while the canvas and the list they would act on still
        // exist.
        undo.removeAllActions();
        canvas->deleteAllLayers();
        ProjLayers::_resetForTests();
        list.reset();
        // Handles events the test left queued now, rather than in the middle of the next test.
        QCoreApplication::processEvents();
    }
    QStringList topNames() const
    {
        QStringList names;
        for (const auto& l : canvas->layerArray()->lockCreateArrayCopy())
            names.append(l->layerName());
        return names;
    }

    Canvas* canvas = nullptr;
    PLUndoManager undo;
    std::shared_ptr<ProjLayers> list;
    std::shared_ptr<FakeDisplay> display = std::make_shared<FakeDisplay>();
};

TEST_F(LayerListModel, WithoutADisplayEditsTheTreeAndRegistersNoStep)
{
    list->createLayer(true);
    list->createLayer(true);
    EXPECT_EQ(topNames(), QStringList({QStringLiteral("Layer 1"), QStringLiteral("Layer 2")}));
    // The fixture's manager exists, but the list can reach it only through a display, so both
    // creations leave it empty.
    EXPECT_FALSE(undo.canUndo());
    EXPECT_TRUE(list->selectedItems().isEmpty());
    list->deleteSelectedLayer();   // nothing selected without a display
    EXPECT_EQ(topNames().size(), 2);
}

TEST_F(LayerListModel, DisplayGivesTheUndoManagerTheSelectionAndTheDroppedRows)
{
    list->setDisplay(display);
    list->awakeFromNib();
    for (int i = 0; i < 3; ++i)
        list->createLayer(false);
    // The selection lives in the display: this call must end in selectItem on the fake for the
    // delete below to find Layer 2.
    list->selectItemInList(canvas->findLayerNamed(QStringLiteral("Layer 2")));
    list->deleteSelectedLayer();
    EXPECT_EQ(topNames(), QStringList({QStringLiteral("Layer 1"), QStringLiteral("Layer 3")}));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Delete Layer"));
    undo.undo();
    // Checks the position as well as the presence: Layer 2 has to return to index 1, not to the
    // end.
    EXPECT_EQ(topNames(), QStringList({QStringLiteral("Layer 1"), QStringLiteral("Layer 2"), QStringLiteral("Layer 3")}));

    // Row 3 is the third layer: dropped at the top of the canvas.
    const auto canvasItem = std::dynamic_pointer_cast<LayerTreeItem>(canvas->weak_from_this().lock());
    // The fixture holds the canvas as a raw pointer, so the shared handle passed as the drop
    // target comes from the canvas's own weak reference. With child index 0, the order 1, 2, 3
    // becomes 3, 1, 2.
    EXPECT_TRUE(list->outlineViewAcceptDrop({3}, canvasItem, 0));
    EXPECT_EQ(topNames(), QStringList({QStringLiteral("Layer 3"), QStringLiteral("Layer 1"), QStringLiteral("Layer 2")}));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Reorder Layers"));
    EXPECT_EQ(list->selectedItems().value(0)->layerName(), QStringLiteral("Layer 3"));
    // With three layers the last row is 3, so itemsAtRows({9}) returns nothing and the drop has no
    // item to move.
    EXPECT_FALSE(list->outlineViewAcceptDrop({9}, canvasItem, 0));   // no such row
    EXPECT_GT(display->reloads, 0);
}

TEST_F(LayerListModel, TabWindowsGoThroughTheDisplay)
{
    list->setDisplay(display);
    list->createLayer(false);
    const auto layer = std::dynamic_pointer_cast<Layer>(canvas->findLayerNamed(QStringLiteral("Layer 1")));
    ASSERT_TRUE(layer);
    // Marks only the source tab as having a window; the layer's other tabs give an empty snapshot
    // and must add nothing to the result.
    display->windowedTab = layer->srcController().get();
    QVariantList windows;
    list->_parseLayerArray(canvas->layerArray(), &windows);
    list->_parseLayerArray(canvas->layerArray(), &windows);   // a window is collected once
    EXPECT_EQ(windows, QVariantList({display->window}));

    // A deleted layer's tab window comes back with its undo, once.
    const QVariantMap wind{{QStringLiteral("wid"), QStringLiteral("w2")}};
    const QVariantMap snap{{QStringLiteral("name"), QStringLiteral("Lead")},
                           {QStringLiteral("SRCCtrlr"), QVariantMap{{QStringLiteral("wind"), wind}}}};
    // The null group name and index 0 put the layer first at the top level. The snapshot has no
    // "grp" entry, so it comes back as a plain layer.
    list->createLayersFromUndoObjects({ProjLayerUndoObject::createWithLayerSnapshot(snap, QString(), 0)},
                                      QStringLiteral("Delete Layer"));
    // Of the four controller keys only "SRCCtrlr" carries a "wind" map here, so exactly one window
    // is opened, with that inner map as its snapshot.
    EXPECT_EQ(display->opened, QVariantList({wind}));
    EXPECT_TRUE(canvas->findLayerNamed(QStringLiteral("Lead")));
}

} // namespace
