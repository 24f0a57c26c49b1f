// The layer list on the main canvas, as the Layers tab shows it: the outline, each edit with its
// undo and redo, a reorder by drag, the list snapshot and the restore by names, and the name cell.
#include "render/layers/ProjLayers.h"

#include "app/canvas/Canvas.h"
#include "platform/foundation/NotificationCenter.h"
#include "render/layers/Layer.h"
#include "render/layers/LayersSetUp.h"
#include "render/layers/panels/LayerPanelsSetUp.h"
#include "render/layers/panels/ProjLayersPanel.h"
#include "render/layers/panels/ProjLayersOutlineModel.h"
#include "render/layers/panels/ProjLayersTableCellView.h"
#include "render/layers/panels/ProjLayersTableThumbCellView.h"
#include "render/layers/panels/ProjLayersView.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/views/TextFieldsTestSupport.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/workspace/DragTabViewController.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMimeData>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

namespace {

// Gives each test the main canvas with no layers, a fresh list with its own undo manager, and a
// shown panel. The tests edit through the list, the outline's model or a cell, then compare the
// tree as text, the selection and the undo step's name. The canvas is shared by the whole suite,
// so TearDown has to empty it again.
class LayerList : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        // Done once for the suite, before any test asks for the main canvas or makes a list.
        DragTabViewController::classSetUp();
        UIItemsSetUp::classSetUp();
        LayersSetUp::initialize();
        Canvas::initialize();
        setUpLayerPanels();
    }

    void SetUp() override
    {
        canvas = Canvas::mainCanvas();
        ASSERT_NE(canvas, nullptr);
        list = ProjLayers::makeMainInstance();
        // The list gets the fixture's undo manager, so canUndo and the action names speak of this
        // test's edits alone.
        list->setUndoManagerForTests(&undo);
        panel = ProjLayersPanel::create(list);
        ASSERT_NE(panel->listView(), nullptr);   // set-up runs newProject: an empty tree
        view = panel->view();
        // The panel needs a size and has to be shown, as the cells' visibility decides whether
        // thumbnails are wanted.
        view->resize(400, 600);
        view->show();
        // Lets the queued layout and reloads run, so the cells exist when the test starts.
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        // The canvas and the main list instance would outlast the test. With the layers deleted,
        // the next test's names start at "Layer 1" again.
        undo.removeAllActions();
        canvas->deleteAllLayers();
        ProjLayers::_resetForTests();
        panel.reset();
        list.reset();
        // Runs what is still queued now, not in the middle of the next test.
        QCoreApplication::processEvents();
    }

    // The tree as text: names in order, a group's members in brackets.
    static QString tree(const std::shared_ptr<CanvasLayerArray>& array)
    {
        // Two layers grouped after a first one read "Layer 1,Group 1[Layer 2,Layer 3]". An empty
        // group reads "Group 1[]", and a null or empty array gives an empty string.
        QStringList parts;
        // Works on a copy taken under the array's lock, so the recursion into groups holds no
        // lock.
        for (const auto& l : array ? array->lockCreateArrayCopy() : QList<std::shared_ptr<CanvasLayerNode>>{}) {
            QString s = l->layerName();
            if (l->groupFlag())
                s += QLatin1Char('[') + tree(l->layerArray()) + QLatin1Char(']');
            parts.append(s);
        }
        return parts.join(QLatin1Char(','));
    }
    QString tree() const { return tree(canvas->layerArray()); }

    std::shared_ptr<Layer> layerNamed(const QString& name) const
    {
        // Null for an unknown name, and for a node that is no Layer.
        return std::dynamic_pointer_cast<Layer>(canvas->findLayerNamed(name));
    }
    // Top-level layers "Layer 1"... made without undo steps.
    void makeLayers(int count)
    {
        for (int i = 0; i < count; ++i)
            list->createLayer(false);
    }
    void select(const QStringList& names)
    {
        // Replaces the selection through the outline's selection model, so the list hears of it as
        // it would of a click.
        QItemSelection selection;
        for (const QString& n : names) {
            const QModelIndex index = view->model()->indexForItem(canvas->findLayerNamed(n).get());
            // A failed assertion leaves this helper only; the calling test goes on with the old
            // selection.
            ASSERT_TRUE(index.isValid()) << qPrintable(n);
            selection.select(index, index);
        }
        // Rows widens each one-cell range to its whole row.
        view->outlineView()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    QString selectedName() const
    {
        const auto items = list->selectedItems();
        // Empty unless exactly one row is selected, so comparing with a name checks the number of
        // selected rows too.
        return items.size() == 1 ? items.first()->layerName() : QString();
    }
    ProjLayersTableCellView* nameCell(const QString& name) const
    {
        // Null as long as the row has no cell; members of a group need the group opened first.
        return view->nameCellForItem(canvas->findLayerNamed(name).get());
    }

    Canvas* canvas = nullptr;
    // Declared before the list, which is given its address, so it is destroyed after it.
    PLUndoManager undo;
    std::shared_ptr<ProjLayers> list;
    std::shared_ptr<ProjLayersPanel> panel;
    // Belongs to the panel; not valid once the panel is reset.
    ProjLayersView* view = nullptr;
};

TEST_F(LayerList, OutlineShowsTheCanvasThenItsLayersThenGroupMembers)
{
    makeLayers(3);
    select({QStringLiteral("Layer 2"), QStringLiteral("Layer 3")});
    // The group takes the place of its members, behind "Layer 1".
    list->groupSelectedLayers();
    ASSERT_EQ(tree(), QStringLiteral("Layer 1,Group 1[Layer 2,Layer 3]"));

    ProjLayersOutlineModel* model = view->model();
    // The root has the canvas as its one row; the layers are the canvas's children.
    ASSERT_EQ(model->rowCount(QModelIndex()), 1);
    const QModelIndex canvasRow = model->index(0, 0, QModelIndex());
    EXPECT_TRUE(model->itemForIndex(canvasRow)->isCanvas());
    ASSERT_EQ(model->rowCount(canvasRow), 2);
    EXPECT_EQ(model->itemForIndex(model->index(0, 0, canvasRow))->layerName(), QStringLiteral("Layer 1"));
    const QModelIndex groupRow = model->index(1, 0, canvasRow);
    EXPECT_TRUE(model->hasChildren(groupRow));
    EXPECT_FALSE(model->hasChildren(model->index(0, 0, canvasRow)));
    ASSERT_EQ(model->rowCount(groupRow), 2);
    EXPECT_EQ(model->itemForIndex(model->index(1, 0, groupRow))->layerName(), QStringLiteral("Layer 3"));
    // The canvas row is open; a group shows its members' cells once opened.
    EXPECT_TRUE(view->outlineView()->isExpanded(canvasRow));
    // Grouping leaves the new group selected.
    EXPECT_EQ(selectedName(), QStringLiteral("Group 1"));
    // Opening the group makes its members' cells, which the checks on "Layer 3" below need.
    view->outlineView()->expand(groupRow);

    // Each row has its name cell; the canvas's cannot be edited.
    ProjLayersTableCellView* canvasCell = view->nameCellForItem(canvas);
    ASSERT_NE(canvasCell, nullptr);
    EXPECT_EQ(canvasCell->textField()->text(), QStringLiteral("Canvas/Main Output"));
    // The request is made and refused: the canvas cell does not go into editing.
    canvasCell->beginEditing();
    EXPECT_FALSE(canvasCell->editing());
    EXPECT_TRUE(canvasCell->textField()->isReadOnly());
    ASSERT_NE(nameCell(QStringLiteral("Layer 3")), nullptr);
    EXPECT_EQ(nameCell(QStringLiteral("Layer 3"))->textField()->text(), QStringLiteral("Layer 3"));

    // The menu button shows on selected rows only, and follows the selection.
    EXPECT_FALSE(nameCell(QStringLiteral("Layer 1"))->burgerMenuButton()->isVisibleTo(nameCell(QStringLiteral("Layer 1"))));
    select({QStringLiteral("Layer 1")});
    EXPECT_TRUE(nameCell(QStringLiteral("Layer 1"))->burgerMenuButton()->isVisibleTo(nameCell(QStringLiteral("Layer 1"))));
    EXPECT_TRUE(nameCell(QStringLiteral("Layer 1"))->burgerMenuButton()->isEnabled());
    // "Layer 1" loses its button although nothing was done to that row itself: the change of
    // selection alone has to reach the cell.
    select({QStringLiteral("Layer 3")});
    EXPECT_FALSE(nameCell(QStringLiteral("Layer 1"))->burgerMenuButton()->isVisibleTo(nameCell(QStringLiteral("Layer 1"))));
}

// Each edit, its undo and its redo, as the tree reads after each.
TEST_F(LayerList, EveryEditUndoesAndRedoesUnderItsName)
{
    // One edit with its undo name and the tree before and after it.
    struct Case {
        const char* actionName;
        std::function<void(LayerList&)> edit;
        const char* before;
        const char* after;
    };
    // The cases share the start "Layer 1,Layer 2". A duplicate or a paste of "Layer 1" takes the
    // next free name, "Layer 3", and goes to the end, not beside its source.
    const Case cases[] = {
        {"Create Layer", [](LayerList& t) { t.list->barPlusSpriteAction(1); }, "Layer 1,Layer 2", "Layer 1,Layer 2,Layer 3"},
        {"Delete Layer",
         [](LayerList& t) {
             t.select({QStringLiteral("Layer 2")});
             t.list->barMinusSpriteAction(1);
         },
         "Layer 1,Layer 2", "Layer 1"},
        {"Group Layers",
         [](LayerList& t) {
             // Both layers are selected, so the group is the one thing left at the top level.
             t.select({QStringLiteral("Layer 1"), QStringLiteral("Layer 2")});
             t.list->groupSelectedLayers();
         },
         "Layer 1,Layer 2", "Group 1[Layer 1,Layer 2]"},
        {"Duplicate Layer",
         [](LayerList& t) {
             t.select({QStringLiteral("Layer 1")});
             t.list->duplicateSelectedLayer();
         },
         "Layer 1,Layer 2", "Layer 1,Layer 2,Layer 3"},
        {"Rename Layer",
         [](LayerList& t) { t.list->renameLayerFrom(QStringLiteral("Layer 2"), QStringLiteral("Lead"), QStringLiteral("Rename Layer")); },
         "Layer 1,Layer 2", "Layer 1,Lead"},
        {"Paste Layers",
         [](LayerList& t) {
             t.select({QStringLiteral("Layer 1")});
             // Copying and pasting are two calls, but the undo below has to take back the pasted
             // layer in one step.
             t.list->copyLayerUsed();
             t.list->pasteIntoNewLayer();
         },
         "Layer 1,Layer 2", "Layer 1,Layer 2,Layer 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.actionName);
        // Each case starts from the same tree with no steps, so the step found after the edit is
        // the edit's own.
        undo.removeAllActions();
        canvas->deleteAllLayers();
        makeLayers(2);
        ASSERT_EQ(tree(), QString::fromLatin1(c.before));
        // makeLayers must leave no step behind, or the undo below could take back the set-up and
        // not the edit.
        ASSERT_FALSE(undo.canUndo());
        c.edit(*this);
        EXPECT_EQ(tree(), QString::fromLatin1(c.after));
        EXPECT_EQ(undo.undoActionName(), QString::fromLatin1(c.actionName));
        ASSERT_TRUE(undo.undo());
        EXPECT_EQ(tree(), QString::fromLatin1(c.before));
        EXPECT_EQ(undo.redoActionName(), QString::fromLatin1(c.actionName));
        ASSERT_TRUE(undo.redo());
        EXPECT_EQ(tree(), QString::fromLatin1(c.after));
        // The second undo shows that redo put back a step that can itself be undone.
        ASSERT_TRUE(undo.undo());
        EXPECT_EQ(tree(), QString::fromLatin1(c.before));
    }
}

TEST_F(LayerList, UndoOfAGroupDeleteBringsItBackWithItsMembersAndSettings)
{
    makeLayers(3);
    select({QStringLiteral("Layer 2"), QStringLiteral("Layer 3")});
    list->groupSelectedLayers();
    // One setting changed on the group; the undo has to bring it back along with the name and the
    // members.
    layerNamed(QStringLiteral("Group 1"))->setFadeSnapshot(true);
    undo.removeAllActions();
    ASSERT_EQ(tree(), QStringLiteral("Layer 1,Group 1[Layer 2,Layer 3]"));
    // Weak, so the test does not itself keep the member alive; it can only match later if the tree
    // kept the same object.
    const std::weak_ptr<Layer> member = layerNamed(QStringLiteral("Layer 2"));

    select({QStringLiteral("Group 1")});
    // Deleting a group removes the group alone; its members move up to where it stood.
    list->deleteSelectedLayer();
    EXPECT_EQ(tree(), QStringLiteral("Layer 1,Layer 2,Layer 3"));   // members keep its place
    EXPECT_EQ(selectedName(), QStringLiteral("Layer 1"));   // the group had no sibling after it
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(tree(), QStringLiteral("Layer 1,Group 1[Layer 2,Layer 3]"));
    // The restored group carries the setting made before the delete.
    EXPECT_TRUE(layerNamed(QStringLiteral("Group 1"))->fadeSnapshot());
    EXPECT_EQ(layerNamed(QStringLiteral("Layer 2")), member.lock());   // the same members moved back in
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(tree(), QStringLiteral("Layer 1,Layer 2,Layer 3"));
}

TEST_F(LayerList, DeleteSelectsTheNeighbourOrTheContainer)
{
    // The layer deleted out of three, and the one selected afterwards.
    struct Case {
        const char* deleted;
        const char* selectedAfter;
    };
    // "Layer 2" has a next sibling, "Layer 3", which is selected. "Layer 3" is last, so the
    // selection falls back to "Layer 2".
    const Case cases[] = {{"Layer 2", "Layer 3"}, {"Layer 3", "Layer 2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deleted);
        canvas->deleteAllLayers();
        makeLayers(3);
        select({QString::fromLatin1(c.deleted)});
        list->deleteSelectedLayer();
        EXPECT_EQ(selectedName(), QString::fromLatin1(c.selectedAfter));
    }
    // With no sibling left at the top level, the container is the canvas row.
    canvas->deleteAllLayers();
    makeLayers(1);
    select({QStringLiteral("Layer 1")});
    list->deleteSelectedLayer();
    const auto items = list->selectedItems();
    ASSERT_EQ(items.size(), 1);
    EXPECT_TRUE(items.first()->isCanvas());

    makeLayers(2);
    select({QStringLiteral("Layer 1")});
    // Now "Group 1[Layer 1],Layer 2".
    list->groupSelectedLayers();
    select({QStringLiteral("Layer 1")});
    list->deleteSelectedLayer();
    // The only member is gone, so its group is selected, not "Layer 2" next to the group.
    EXPECT_EQ(selectedName(), QStringLiteral("Group 1"));
}

TEST_F(LayerList, APastedGroupKeepsItsShapeUnderFreshNamesAndUndoRemovesAllOfIt)
{
    makeLayers(2);
    select({QStringLiteral("Layer 1"), QStringLiteral("Layer 2")});
    list->groupSelectedLayers();
    // The selection overlaps on purpose: the group and one of its own members.
    select({QStringLiteral("Group 1"), QStringLiteral("Layer 1")});
    list->copyLayerUsed();   // the member inside the copied group is not copied again
    undo.removeAllActions();
    list->pasteIntoNewLayer();
    // The copy is named on from what exists: "Group 2" with "Layer 3" and "Layer 4". A member
    // copied twice would show as one more layer.
    EXPECT_EQ(tree(), QStringLiteral("Group 1[Layer 1,Layer 2],Group 2[Layer 3,Layer 4]"));
    // One undo takes away the group and both members together.
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(tree(), QStringLiteral("Group 1[Layer 1,Layer 2]"));
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(tree(), QStringLiteral("Group 1[Layer 1,Layer 2],Group 2[Layer 3,Layer 4]"));
}

TEST_F(LayerList, GroupingAndDeletingAcrossGroupsKeepEachLayersPlace)
{
    makeLayers(3);
    select({QStringLiteral("Layer 2")});
    // Grouping a single layer is allowed and keeps its position.
    list->groupSelectedLayers();
    select({QStringLiteral("Layer 3")});
    list->groupSelectedLayers();
    ASSERT_EQ(tree(), QStringLiteral("Layer 1,Group 1[Layer 2],Group 2[Layer 3]"));
    // A member and a top-level layer: the group goes where the shallower one was.
    select({QStringLiteral("Layer 2"), QStringLiteral("Layer 1")});
    list->groupSelectedLayers();
    // The new group has its members in tree order, though "Layer 2" was picked first. "Group 1"
    // stays behind, empty.
    EXPECT_EQ(tree(), QStringLiteral("Group 3[Layer 1,Layer 2],Group 1[],Group 2[Layer 3]"));
    // The undo has to return "Layer 2" to "Group 1" and "Layer 1" to the top level, two containers
    // in one step.
    ASSERT_TRUE(undo.undo());
    ASSERT_EQ(tree(), QStringLiteral("Layer 1,Group 1[Layer 2],Group 2[Layer 3]"));

    // Layers of two groups deleted at once come back each into its own group.
    undo.removeAllActions();
    // One call and one step, with a layer from each of the two groups.
    list->deleteLayersNamed({QStringLiteral("Layer 2"), QStringLiteral("Layer 3")}, {}, QStringLiteral("Delete Layer"));
    EXPECT_EQ(tree(), QStringLiteral("Layer 1,Group 1[],Group 2[]"));
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(tree(), QStringLiteral("Layer 1,Group 1[Layer 2],Group 2[Layer 3]"));
    // An unknown name deletes nothing and makes no step.
    undo.removeAllActions();
    // "Layer 1" exists but stays as well: one unknown name stops the whole call.
    list->deleteLayersNamed({QStringLiteral("Layer 1"), QStringLiteral("Nobody")}, {}, QStringLiteral("Delete Layer"));
    EXPECT_EQ(tree(), QStringLiteral("Layer 1,Group 1[Layer 2],Group 2[Layer 3]"));
    EXPECT_FALSE(undo.canUndo());

    // The canvas row alone copies an empty list; pasting it makes nothing.
    select({QStringLiteral("Canvas/Main Output")});
    list->copyLayerUsed();
    list->pasteIntoNewLayer();
    EXPECT_EQ(tree(), QStringLiteral("Layer 1,Group 1[Layer 2],Group 2[Layer 3]"));
    EXPECT_FALSE(undo.canUndo());
    list->duplicateSelectedLayer();   // nor does duplicating the canvas
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(LayerList, ADragReordersAndUndoAlternatesBetweenTheTwoOrders)
{
    makeLayers(3);
    ProjLayersOutlineModel* model = view->model();
    const QModelIndex third = model->indexForItem(canvas->findLayerNamed(QStringLiteral("Layer 3")).get());
    // mimeData hands over a new object that the caller must delete.
    std::unique_ptr<QMimeData> data(model->mimeData({third}));
    ASSERT_TRUE(data->hasFormat(QString::fromLatin1(ProjLayers::kDragType)));
    // Dropped onto the canvas row: to the top.
    const QModelIndex canvasRow = model->index(0, 0, QModelIndex());
    // Row -1 is Qt's way of saying that the drop landed on the parent item itself, not between its
    // children.
    ASSERT_TRUE(model->canDropMimeData(data.get(), Qt::MoveAction, -1, 0, canvasRow));
    ASSERT_TRUE(model->dropMimeData(data.get(), Qt::MoveAction, -1, 0, canvasRow));
    EXPECT_EQ(tree(), QStringLiteral("Layer 3,Layer 1,Layer 2"));
    // The moved layer stays selected at its new place.
    EXPECT_EQ(selectedName(), QStringLiteral("Layer 3"));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Reorder Layers"));
    // Twice round, to show that each undo leaves a redo and each redo an undo, with both orders
    // intact.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(undo.undo());
        EXPECT_EQ(tree(), QStringLiteral("Layer 1,Layer 2,Layer 3"));
        EXPECT_EQ(undo.redoActionName(), QStringLiteral("Reorder Layers"));
        ASSERT_TRUE(undo.redo());
        EXPECT_EQ(tree(), QStringLiteral("Layer 3,Layer 1,Layer 2"));
    }

    // Dropped onto a layer that is no group: just above it in its container.
    const QModelIndex first = model->indexForItem(canvas->findLayerNamed(QStringLiteral("Layer 1")).get());
    data.reset(model->mimeData({first}));
    const QModelIndex onto = model->indexForItem(canvas->findLayerNamed(QStringLiteral("Layer 3")).get());
    // "Layer 1" is dropped on "Layer 3", the first layer by now, and lands above it.
    ASSERT_TRUE(model->dropMimeData(data.get(), Qt::MoveAction, -1, 0, onto));
    EXPECT_EQ(tree(), QStringLiteral("Layer 1,Layer 3,Layer 2"));

    // A payload that is not ours moves nothing.
    QMimeData junk;
    // The right type and well-formed JSON, but "rows" is a string, so the refusal has to come from
    // reading the content.
    junk.setData(QString::fromLatin1(ProjLayers::kDragType), "{\"rows\": \"x\"}");
    EXPECT_FALSE(model->dropMimeData(&junk, Qt::MoveAction, 0, 0, canvasRow));
    EXPECT_EQ(tree(), QStringLiteral("Layer 1,Layer 3,Layer 2"));
}

TEST_F(LayerList, TheSnapshotRoundTripsTheTreeAndTheMasterFader)
{
    makeLayers(3);
    select({QStringLiteral("Layer 2"), QStringLiteral("Layer 3")});
    list->groupSelectedLayers();
    // The value is set on the fader and then its action is called, as using the control would do.
    list->masterFader()->setDoubleValue(0.25);
    list->masterFaderUsed();
    const QVariantMap snap = list->createSnapshot();
    // This key marks a snapshot whose layers are to be restored; the last part of the test takes
    // it out.
    EXPECT_EQ(snap.value(QStringLiteral("RestLayers")).toLongLong(), 1);
    EXPECT_TRUE(snap.contains(QStringLiteral("masterFader")));
    EXPECT_EQ(snap.value(QStringLiteral("name")).toString(), QStringLiteral("Canvas/Main Output"));

    // Empties the tree and puts the fader back to 1, so what is checked after the load can only
    // come from the snapshot.
    list->newProject();
    EXPECT_EQ(tree(), QString());
    EXPECT_DOUBLE_EQ(list->masterFader()->doubleValue(), 1.0);
    list->loadSnapshot(snap);
    EXPECT_EQ(tree(), QStringLiteral("Layer 1,Group 1[Layer 2,Layer 3]"));
    EXPECT_DOUBLE_EQ(list->masterFader()->doubleValue(), 0.25);
    // The load reaches the canvas's opacity as well as the control.
    EXPECT_DOUBLE_EQ(canvas->masterOpacity(), 0.25);
    // Taking a snapshot again gives an equal map: nothing was lost or added on the way.
    EXPECT_EQ(list->createSnapshot(), snap);

    // Without "RestLayers" only the fader loads.
    QVariantMap faderOnly = snap;
    // The stored layers stay in the map; removing the one key is enough to leave the tree alone.
    faderOnly.remove(QStringLiteral("RestLayers"));
    // With the option off, new snapshots leave the key out themselves.
    list->setRestoreLayers(false);
    EXPECT_FALSE(list->createSnapshot().contains(QStringLiteral("RestLayers")));
    canvas->deleteAllLayers();
    list->loadSnapshot(faderOnly);
    EXPECT_EQ(tree(), QString());
}

// The restore by names keeps the layers whose names it wants, renames a surplus layer into a
// missing one of its kind, and deletes or creates the rest.
TEST_F(LayerList, TheRestoreByNamesKeepsRenamesDeletesAndCreates)
{
    // The smallest snapshots a restore can read: a name and the kind, 0 for a layer and 1 for a
    // group, with a group's members under "lyrs".
    const auto layerSnap = [](const char* name) { return QVariantMap{{"name", QString::fromLatin1(name)}, {"grp", qint64(0)}}; };
    const auto groupSnap = [](const char* name, const QVariantList& members) {
        return QVariantMap{{"name", QString::fromLatin1(name)}, {"grp", qint64(1)}, {"lyrs", members}};
    };
    // The starting tree, the wanted list and the resulting tree, with one layer followed by
    // identity.
    struct Case {
        const char* label;
        std::function<void(LayerList&)> now;
        QVariantList wanted;
        const char* after;
        const char* keptName;      // a layer of now that must be the same object afterwards...
        const char* keptAs;        // ...under this name
    };
    const auto top = [](LayerList& t, QStringList names) {
        for (const QString& n : names) {
            t.list->createLayer(false);
            // A new layer is added at the end, so the last one is the one to rename. For "Layer
            // 1", "Layer 2", "Layer 4" the third starts as "Layer 3" and gets its name here.
            t.list->renameLayerFrom(t.canvas->layerArray()->lockLastObject()->layerName(), n, QString());
        }
    };
    // First case: "Layer 1" is kept and the surplus "Layer 2" becomes "Layer 3". Second case: of
    // "Layer 1", "Layer 2" and "Layer 4" the first becomes "Layer 3" and the other two are
    // deleted.
    const Case cases[] = {
        {"one renamed", [&](LayerList& t) { top(t, {"Layer 1", "Layer 2"}); }, {layerSnap("Layer 1"), layerSnap("Layer 3")},
         "Layer 1,Layer 3", "Layer 2", "Layer 3"},
        {"one renamed, two deleted", [&](LayerList& t) { top(t, {"Layer 1", "Layer 2", "Layer 4"}); }, {layerSnap("Layer 3")},
         "Layer 3", "Layer 1", "Layer 3"},
        {"a group is never renamed into a layer",
         [&](LayerList& t) {
             // The start is "X[Layer 1]", while both are wanted as plain layers. The group has a
             // wanted name but the wrong kind, so a new layer takes the name "X", and "Layer 1"
             // moves out as the same object.
             top(t, {"Layer 1"});
             t.select({QStringLiteral("Layer 1")});
             t.list->groupSelectedLayers();
             t.list->renameLayerFrom(QStringLiteral("Group 1"), QStringLiteral("X"), QString());
         },
         {layerSnap("Layer 1"), layerSnap("X")}, "Layer 1,X", "Layer 1", "Layer 1"},
        {"order and nesting follow the snapshot",
         [&](LayerList& t) { top(t, {"A", "B", "C"}); },
         {layerSnap("C"), groupSnap("G", {layerSnap("B"), layerSnap("A")})}, "C,G[B,A]", "A", "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        canvas->deleteAllLayers();
        c.now(*this);
        const std::weak_ptr<Layer> kept = layerNamed(QString::fromLatin1(c.keptName));
        // If the layer were missing at the start, the comparison at the end would match null with
        // null.
        ASSERT_FALSE(kept.expired());
        // The canvas is written as a group named after itself, with the wanted layers as its
        // members.
        QVariantMap snap{{"name", Canvas::canvasName()}, {"grp", qint64(1)}, {"lyrs", c.wanted}, {"RestLayers", qint64(1)}};
        list->loadSnapshot(snap);
        EXPECT_EQ(tree(), QString::fromLatin1(c.after));
        EXPECT_EQ(layerNamed(QString::fromLatin1(c.keptAs)), kept.lock());
    }
}

// A snapshot recalled over the tree it was taken from (a preset trigger) keeps every layer and the
// outline's cells, posts no tree change, and still takes each value back, both ways.
TEST_F(LayerList, ARecallOverTheSameTreeTakesTheValuesInPlace)
{
    makeLayers(3);
    select({QStringLiteral("Layer 2"), QStringLiteral("Layer 3")});
    list->groupSelectedLayers();
    const QVariantMap atOne = list->createSnapshot();
    // One value on a top-level layer and one inside the group, so the recall has to reach both
    // levels.
    layerNamed(QStringLiteral("Layer 1"))->setValue(0.5, QStringLiteral("compOpacity"));
    layerNamed(QStringLiteral("Layer 3"))->setValue(0.25, QStringLiteral("compOpacity"));
    const QVariantMap atHalf = list->createSnapshot();
    // Were the two snapshots equal, recalling them in turn would prove nothing.
    ASSERT_NE(atOne, atHalf);
    const auto opacity = [&](const char* name) {
        return layerNamed(QString::fromLatin1(name))->valueForAttributeKey(QStringLiteral("compOpacity")).toDouble();
    };
    // The group edit's own reload, and any its tree notices queue after it (a busy machine runs
    // them late): the outline is taken once its cells have held still for a while.
    ProjLayersTableCellView* cell = nullptr;
    // Ends after three rounds in a row with the same cell. The first sight of a cell counts 0, so
    // that takes four rounds of 50 ms; fifty rounds, about 2.5 s, is the limit.
    for (int still = 0, rounds = 0; still < 3 && rounds < 50; ++rounds) {
        // The condition is never met, so this waits out the full time.
        PLWaitFor([] { return false; }, std::chrono::milliseconds(50));
        ProjLayersTableCellView* const now = nameCell(QStringLiteral("Layer 3"));
        still = now == cell ? still + 1 : 0;
        cell = now;
    }
    const std::weak_ptr<Layer> first = layerNamed(QStringLiteral("Layer 1"));
    ASSERT_NE(cell, nullptr);
    // Declared before the token, so the counter outlives the observer that writes to it.
    int posts = 0;
    PLObserverToken token(NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("CanvasLayersChangedNotification"), nullptr, [&](const PLNotification&) { ++posts; }));
    // Each snapshot is loaded over the other, twice, so both directions are tried from a changed
    // state.
    for (int round = 0; round < 2; ++round) {
        list->loadSnapshot(atOne);
        EXPECT_DOUBLE_EQ(opacity("Layer 1"), 1.0);
        EXPECT_DOUBLE_EQ(opacity("Layer 3"), 1.0);
        EXPECT_EQ(list->createSnapshot(), atOne);
        list->loadSnapshot(atHalf);
        EXPECT_DOUBLE_EQ(opacity("Layer 1"), 0.5);
        EXPECT_DOUBLE_EQ(opacity("Layer 3"), 0.25);
        EXPECT_EQ(list->createSnapshot(), atHalf);
    }
    // A notice queued by the recalls would arrive here, before the count is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(tree(), QStringLiteral("Layer 1,Group 1[Layer 2,Layer 3]"));
    EXPECT_EQ(layerNamed(QStringLiteral("Layer 1")), first.lock());
    // The same cell object: the outline was not rebuilt.
    EXPECT_EQ(nameCell(QStringLiteral("Layer 3")), cell);

    // Another order is still put back, and the outline follows it.
    QVariantMap reordered = atOne;
    QVariantList lyrs = reordered.value(QStringLiteral("lyrs")).toList();
    // Only the top level is turned round; the group keeps "Layer 2" before "Layer 3".
    std::reverse(lyrs.begin(), lyrs.end());
    reordered.insert(QStringLiteral("lyrs"), lyrs);
    list->loadSnapshot(reordered);
    EXPECT_EQ(tree(), QStringLiteral("Group 1[Layer 2,Layer 3],Layer 1"));
    EXPECT_TRUE(view->model()->indexForItem(canvas->findLayerNamed(QStringLiteral("Layer 1")).get()).isValid());
    // This also shows that the observer does hear such notices, which gives the 0 above its
    // meaning.
    EXPECT_GT(posts, 0);
}

TEST_F(LayerList, TheWindowCollectionAddsEachStoredWindowOnce)
{
    const QVariantMap wind{{"frame", QStringLiteral("{{10, 10}, {300, 200}}")}};
    const QVariantMap tab{{"RestWin", true}, {"wind", wind}};
    // The same window is stored three times: under two tabs of the member and one of the group.
    const QVariantMap member{{"name", QStringLiteral("B")}, {"grp", qint64(0)}, {"SRCCtrlr", tab}, {"FXCtrlr", tab}};
    const QVariantMap group{{"name", QStringLiteral("G")}, {"grp", qint64(1)}, {"lyrs", QVariantList{member}}, {"CmpCtrlr", tab}};
    QVariantList windows;
    list->_parseLayerSnapDict(group, &windows);
    // Three mentions, one entry.
    EXPECT_EQ(windows, QVariantList{wind});
    list->_parseLayerSnapDict(group, nullptr);   // nothing to add to: nothing happens

    // Tabs that are in no window add nothing.
    makeLayers(2);
    windows.clear();
    // Both walks run over live layers this time, not over a stored snapshot.
    list->_parseLayerArray(canvas->layerArray(), &windows);
    list->_parseCanvasAddingWindowsTo(&windows);
    EXPECT_TRUE(windows.isEmpty());

    QStringList layers, groups;
    // Sorts the names by kind, the outer group itself included.
    ProjLayers::_parseGroupSnapDict(group, &layers, &groups);
    EXPECT_EQ(groups, (QStringList{"G"}));
    EXPECT_EQ(layers, (QStringList{"B"}));
}

TEST_F(LayerList, TheNameCellRenamesOnlyToAFreeAllowedName)
{
    makeLayers(2);
    const std::weak_ptr<Layer> layer = layerNamed(QStringLiteral("Layer 1"));
    // "Layer 2" belongs to the other layer and "Canvas/Main Output" is the canvas row's name; the
    // rest are refused although no layer here has them.
    for (const char* refused : {"OSC", "a/b", "Layer 2", "Main Output", "Canvas/Main Output", ""}) {
        SCOPED_TRACE(refused);
        // Looked up in every round, since a reload in between may have replaced the cell.
        ProjLayersTableCellView* cell = nameCell(QStringLiteral("Layer 1"));
        ASSERT_NE(cell, nullptr);
        cell->beginEditing();
        ASSERT_TRUE(cell->editing());
        cell->textField()->setText(QString::fromLatin1(refused));
        // Ends the edit with the text as it stands.
        cell->textFieldUsed();
        EXPECT_EQ(layer.lock()->layerName(), QStringLiteral("Layer 1"));
        EXPECT_EQ(cell->textField()->text(), QString::fromLatin1(refused));   // kept until the row reloads
        EXPECT_FALSE(undo.canUndo());
    }
    // No edit is open now, so the rows are remade and the refused text gives way to the layer's
    // real name.
    list->reloadOutline();
    ProjLayersTableCellView* cell = nameCell(QStringLiteral("Layer 1"));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->textField()->text(), QStringLiteral("Layer 1"));

    // A reload while the user types leaves the typing alone.
    cell->beginEditing();
    cell->textField()->setText(QStringLiteral("Le"));
    // The cell's own reload must skip the text field during an edit.
    cell->reloadData();
    EXPECT_EQ(cell->textField()->text(), QStringLiteral("Le"));
    // The whole outline is asked to reload, but the open edit holds that back, so the cell stays
    // the same object.
    list->reloadOutline();
    ASSERT_EQ(nameCell(QStringLiteral("Layer 1")), cell);
    EXPECT_EQ(cell->textField()->text(), QStringLiteral("Le"));
    cell->textField()->setText(QStringLiteral("Lead"));
    // Ends the edit, which lets the held-back reload run later and replace the cell; it is not
    // used after this.
    cell->textFieldUsed();
    EXPECT_EQ(layer.lock()->layerName(), QStringLiteral("Lead"));
    EXPECT_EQ(selectedName(), QStringLiteral("Lead"));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Rename Layer"));
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(layer.lock()->layerName(), QStringLiteral("Layer 1"));
    // The selection stays on the layer through the change of name, in undo and in redo.
    EXPECT_EQ(selectedName(), QStringLiteral("Layer 1"));
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(layer.lock()->layerName(), QStringLiteral("Lead"));
    EXPECT_EQ(selectedName(), QStringLiteral("Lead"));
}

TEST_F(LayerList, TheCellsButtonsAreTintedFromTheirUntintedImagesAtEveryThemeChange)
{
    TestSupplier window;
    // Owned by the window, which also supplies the theme colours.
    auto* cell = new ProjLayersTableCellView(&window);
    window.resize(200, 30);
    window.show();
    const auto alphaOfArrow = [cell] {
        // The point has to lie on the drawn arrow: a clear pixel would stay at alpha 0 whatever
        // the tint.
        return cell->showLayerButton()->icon().pixmap(12, 12).toImage().pixelColor(5, 6);
    };
    // The second round is the real test. Tinting the already tinted image again would bring the
    // alpha to about 128 x 128 / 255 = 64, far outside the tolerance of 2.
    for (int i = 0; i < 2; ++i) {
        window.setTheme(Qt::white, QColor(0, 255, 0, 128), Qt::blue);
        // The cell takes its colours on this notice, not when the theme is set.
        NotificationCenter::defaultCenter().post(QString::fromLatin1(RedrawNotifications::kLabels));
        QCoreApplication::processEvents();
        const QColor tinted = alphaOfArrow();
        EXPECT_EQ(tinted.green(), 255);
        EXPECT_NEAR(tinted.alpha(), 128, 2);   // never tinted twice over
        EXPECT_FALSE(cell->needsColors());
    }
}

TEST_F(LayerList, RowHeightsAreClampedAndThumbColumnsFollowTheirFlags)
{
    EXPECT_EQ(list->outlineViewLayerRowHeight(), ProjLayers::kDefaultStoredRowHeight);
    // Laid out once the throttle runs: 27-point rows, thumbnail columns 27 x 160 / 90 wide.
    EXPECT_TRUE(PLWaitFor([&] { return view->outlineView()->rowHeight() == 27; }));
    EXPECT_EQ(view->outlineView()->header()->sectionSize(ProjLayersOutlineModel::RGBThumbColumn), 48);
    // Above the range gives 64, below it gives 18.
    list->setOutlineViewLayerRowHeight(100);
    EXPECT_EQ(list->outlineViewLayerRowHeight(), 64);
    list->setOutlineViewLayerRowHeight(5);
    EXPECT_EQ(list->outlineViewLayerRowHeight(), 18);

    // At the start the colour column is shown and the alpha column hidden.
    EXPECT_TRUE(view->columnShown(ProjLayersOutlineModel::RGBThumbColumn));
    EXPECT_FALSE(view->columnShown(ProjLayersOutlineModel::AlphaThumbColumn));
    list->setShowLayerThumbAlpha(true);
    list->setShowLayerThumbRGB(false);
    // The columns follow their flags from the event loop, not within the setters.
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->columnShown(ProjLayersOutlineModel::AlphaThumbColumn));
    EXPECT_FALSE(view->columnShown(ProjLayersOutlineModel::RGBThumbColumn));

    // A thumbnail handed to a layer reaches its cell through updateLayerThumbs, from any thread.
    makeLayers(1);
    // One solid colour, so a single pixel of the cell's image tells whether the picture arrived.
    QImage picture(16, 9, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    layerNamed(QStringLiteral("Layer 1"))->setAlphaLayerThumb(picture);
    // Joined first, so the request is already queued for the main thread when the events are run
    // below.
    std::thread([l = list] { l->updateLayerThumbs(); }).join();
    QCoreApplication::processEvents();
    // Asks for the index in the alpha column, since that is where the thumbnail widget sits.
    const QModelIndex row = view->model()->indexForItem(canvas->findLayerNamed(QStringLiteral("Layer 1")).get(),
                                                        ProjLayersOutlineModel::AlphaThumbColumn);
    auto* cell = dynamic_cast<ProjLayersTableThumbCellView*>(view->outlineView()->indexWidget(row));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->image().pixelColor(0, 0), QColor(Qt::green));
}

TEST_F(LayerList, ThumbnailsAreWantedOnlyWhileACellIsOnScreen)
{
    // Each step as a performer takes it, and whether the canvas should draw thumbnails after it.
    makeLayers(2);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Canvas::layerThumbsWanted()) << "the list is shown with its colour column";
    // An action, and whether thumbnails are wanted once it has taken effect.
    struct Step {
        const char* what;
        std::function<void()> take;
        bool wanted;
    };
    // Each step starts from the state the last one left, so the order counts: the alpha column
    // switched on in the fourth step is what makes the last one true.
    const Step steps[] = {
        {"the list hidden, as when another tab is chosen", [&] { view->hide(); }, false},
        {"the list shown again", [&] { view->show(); }, true},
        {"both thumbnail columns switched off", [&] { list->setShowLayerThumbRGB(false); }, false},
        {"the alpha column switched on", [&] { list->setShowLayerThumbAlpha(true); }, true},
        {"a layer added while the list is hidden",
         [&] {
             // The new row gets its cells while the list is hidden; making a cell must not count
             // as showing it.
             view->hide();
             makeLayers(1);
         },
         false},
        {"the list shown with three layers", [&] { view->show(); }, true},
    };
    for (const Step& step : steps) {
        step.take();
        // The outline lays its cells out a moment later.
        PLWaitFor([&] {
            // Waits for up to two seconds; if the state never comes, the check after it names the
            // step.
            QCoreApplication::processEvents();
            return Canvas::layerThumbsWanted() == step.wanted;
        }, std::chrono::seconds(2));
        EXPECT_EQ(Canvas::layerThumbsWanted(), step.wanted) << step.what;
    }
    // The list gone, its cells with it: nothing is left that says no.
    view->hide();
    QCoreApplication::processEvents();
    EXPECT_FALSE(Canvas::layerThumbsWanted());
    // The view goes with the panel and must not be touched from here on; TearDown's own reset then
    // finds the pointer empty.
    panel.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Canvas::layerThumbsWanted()) << "no cell made: every thumbnail pass draws";
}

} // namespace
