/*
 * Drives a presets tab through its buttons, outline model, drag data and inspector, then checks
 * the preset list, the undo action names and the snapshots handed back to a fake workspace. A
 * fixture builds a fresh workspace, list and tab for each test, in that order, since each is
 * handed to the next. The list's scheduled work is posted to the Qt event queue, so a test bangs a
 * button, calls settle() and only then looks at the result. The inspector and the installed seams
 * are shared by the whole process, which is why the teardown clears them.
 */
#include "project/presets/panels/ProjPresetsTab.h"

#include "control/routing/BoolNodeReceiver.h"
#include "platform/foundation/PLFoundationSeams.h"
#include "platform/foundation/PLKeyedArchive.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/PLLogCapture.h"
#include "project/presets/panels/PLMasterPresetInsp.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/additions/PLPasteboard.h"
#include "ui/controls/views/PLNSOutlineView.h"
#include "ui/controls/views/PLNSTextField.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QSlider>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

// Lets gtest print a QString as readable text in a failure. It sits outside the anonymous
// namespace because gtest finds it by argument lookup in QString's own namespace, the global one.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// A workspace of one layer-list and one plugin-list snapshot that counts its restores.
class FakeWorkspace : public ProjPresetsWorkspace {
public:
    // The current `look` goes into the snapshot, so a later restore shows at which moment the
    // snapshot was taken.
    QVariantMap layersSnapshot() override
    {
        return {{"name", "Canvas/Main Output"}, {"grp", 1}, {"RestLayers", 1}, {"look", look}};
    }
    QVariantMap pluginsSnapshot() override { return {{"RestPlugins", 1}, {"snapArray", QVariantList()}}; }
    void addWindowsFromLayersSnap(const QVariantMap&, QVariantList&) override {}
    void addWindowsOfPresentLayers(QVariantList&) override {}
    void addWindowsFromPluginsSnap(const QVariantMap&, QVariantList&) override {}
    void addWindowsOfPresentPlugins(QVariantList&) override {}
    void loadAllWindowSnapArray(const QVariantList&) override {}
    // Records which look came back, in order of restoring; a snapshot without a "look" key adds an
    // empty string.
    void loadLayersSnapshot(const QVariantMap& snap) override { restoredLooks << snap.value("look").toString(); }
    void loadPluginsSnapshot(const QVariantMap&) override {}
    void setFadeMarks(const QStringList&) override {}
    void pauseFileLoading() override {}
    void resumeFileLoading() override {}
    PLUndoManager* undoManager() override { return &undo; }
    QImage imageOfCurrentOutput() override { return output; }

    QString look = "first";
    // Null until a test fills it, which stands for a workspace with no output picture.
    QImage output;
    QStringList restoredLooks;
    PLUndoManager undo;
};

// Turns presets into names, so that a failed comparison prints readable lists. A null preset
// becomes "<null>" instead of crashing the test.
QStringList names(const QList<PLMasterPreset::Ptr>& presets)
{
    QStringList out;
    for (const auto& p : presets)
        out << (p ? p->presetName() : QStringLiteral("<null>"));
    return out;
}

// Runs the event queue several times, because a handler may queue further work that a single pass
// could leave behind.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Keeps the parts a test needs and tears down what outlives them. Tests reach presets through
// add() and select(), which leave the list and the outline in step.
class PresetsTab : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        UIItemsSetUp::classSetUp();
        PLMasterPresetInspector::registerInstance();
    }
    void SetUp() override
    {
        workspace = std::make_shared<FakeWorkspace>();
        list = ProjPresets::create(workspace, &defaults);
        // The delay is dropped and the function is posted to the application object, so scheduled
        // work runs at the next settle() without waiting for a timer, yet not inside the call that
        // scheduled it.
        list->setSchedulerForTests([](double, std::function<void()> fn) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
        });
        ProjPresets::installSeams(list);   // the presets find their top-level neighbours
        tab = ProjPresetsTab::create(list);
        // The tab's view has no window here. Without this answer a selection would reach the list
        // but inspect nothing, as SelectionInspectsOnlyOnceTheTabIsInAWindow shows.
        tab->setInWindowProbe([] { return true; });
    }
    void TearDown() override
    {
        // Inspection, seams and the alert responder are static state: left in place, they would
        // carry this test's presets and answers into the next one. The project is emptied while
        // the seams still point to this list.
        PLMasterPreset::uninspectAll();
        list->newProject();
        ProjPresets::installSeams(nullptr);
        tab.reset();
        PLFoundationSeams::alertResponder.reset();
    }
    // Appends a preset straight to the arrays, around the list's own create command, so the
    // outline has to be reloaded by hand. For a sub-preset both directions of the link are set:
    // the child's parent and the parent's array.
    PLMasterPreset::Ptr add(const QString& name, const PLMasterPreset::Ptr& parent = nullptr)
    {
        auto p = PLMasterPreset::create();
        p->setPresetName(name);
        if (parent) {
            p->setParentPreset(parent);
            parent->subPresets().lockAddObject(p);
        } else {
            list->presetArray().lockAddObject(p);
        }
        tab->reloadOutline();
        return p;
    }
    // Makes exactly these presets the selection. The ranges are added with the plain Select flag,
    // which keeps what was selected before, so the old selection has to be cleared first. An empty
    // list leaves nothing selected.
    void select(const QList<PLMasterPreset::Ptr>& presets)
    {
        tab->deselectAll();
        QItemSelection s;
        for (const auto& p : presets) {
            const QModelIndex i = tab->indexForPreset(p);
            // The range reaches to the shortcut column so that the row is selected across its
            // columns, not in one cell.
            s.select(i, i.siblingAtColumn(ProjPresetsTab::ShortcutColumn));
        }
        tab->outlineView()->selectionModel()->select(s, QItemSelectionModel::Select);
    }

    // The order of these members counts: `defaults` takes its path from `dir`, and the list holds
    // a pointer to `defaults`. Members are destroyed in reverse, so the list's reference goes
    // before the defaults, and they go before the directory.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("defaults.plist")};
    std::shared_ptr<FakeWorkspace> workspace;
    std::shared_ptr<ProjPresets> list;
    std::shared_ptr<ProjPresetsTab> tab;
};

TEST_F(PresetsTab, TheOutlineShowsThePresetTree)
{
    const auto intro = add("Intro");
    add("Verse", intro);
    add("Chorus", intro);
    const auto outro = add("Outro");
    QAbstractItemModel* m = tab->outlineView()->model();
    ASSERT_EQ(m->rowCount(QModelIndex()), 2);
    const QModelIndex i = m->index(0, ProjPresetsTab::NameColumn, QModelIndex());
    EXPECT_EQ(i.data().toString(), "Intro");
    EXPECT_TRUE(m->hasChildren(i));
    // Outro has no sub-presets, so it must not offer to expand.
    EXPECT_FALSE(m->hasChildren(m->index(1, 0, QModelIndex())));
    EXPECT_EQ(m->index(1, 0, i).data().toString(), "Chorus");
    EXPECT_EQ(m->index(0, ProjPresetsTab::ShortcutColumn, QModelIndex()).data().toString(),
              intro->nodeReceiver()->srcString());

    // Rows count what is shown: a group's sub-presets only while it is expanded.
    EXPECT_EQ(names({tab->presetAtRow(0), tab->presetAtRow(1)}), QStringList({"Intro", "Outro"}));
    // Selecting a nested preset opens its group. The rows are then Intro 0, Verse 1, Chorus 2 and
    // Outro 3, where Outro was row 1 before.
    tab->selectPreset(list->findPresetWithName("Chorus"));
    EXPECT_EQ(tab->rowForPreset(outro), 3);
    EXPECT_EQ(names(tab->selectedPresets()), QStringList{"Chorus"});
    tab->reloadOutline();   // expansion and selection survive a reload
    EXPECT_EQ(tab->rowForPreset(outro), 3);
    EXPECT_EQ(names(tab->selectedPresets()), QStringList{"Chorus"});

    // The preset restored last is drawn red.
    list->setLastPresetName("Outro");
    EXPECT_EQ(m->index(1, 0, QModelIndex()).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_NE(m->index(0, 0, QModelIndex()).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
}

// Follows two presets through create, trigger, trigger next and delete. Each bang is followed by
// settle(), as the effect arrives through the event queue.
TEST_F(PresetsTab, TheButtonsCreateDeleteAndTriggerThroughTheList)
{
    tab->newButton()->bang();
    settle();
    ASSERT_EQ(list->presets().size(), 1);
    const QString first = list->presets().constFirst()->presetName();
    EXPECT_EQ(names(tab->selectedPresets()), QStringList{first});   // the new preset is selected

    // The second preset captures a different look, so the restores below can be told apart.
    workspace->look = "second";
    tab->newButton()->bang();
    settle();
    ASSERT_EQ(list->presets().size(), 2);
    EXPECT_EQ(workspace->undo.undoActionName(), "Create Workspace Preset");

    // The workspace now looks like "second"; getting "first" back proves that the snapshot dates
    // from the creation of the preset and not from the trigger.
    select({list->presets().constFirst()});
    tab->triggerButton()->bang();
    settle();
    // value(0) gives an empty string if nothing was restored, so a failure is reported instead of
    // indexing past the end.
    EXPECT_EQ(workspace->restoredLooks.value(0), "first");
    EXPECT_EQ(list->lastPresetName(), first);
    // Next is counted from the preset triggered last: after the first one comes the second.
    tab->triggerNextButton()->bang();
    settle();
    EXPECT_EQ(workspace->restoredLooks.value(1), "second");

    // Selected anew, so that the delete acts on a known preset whatever the triggering did to the
    // selection.
    select({list->presets().constFirst()});
    tab->deleteButton()->bang();
    settle();
    EXPECT_EQ(list->presets().size(), 1);
    EXPECT_EQ(workspace->undo.undoActionName(), "Delete Workspace Preset");
    EXPECT_EQ(tab->outlineView()->model()->rowCount(QModelIndex()), 1);
}

// The copy travels through the pasteboard as an archived byte array. The name "Intro" is taken
// when it is pasted, so the copy becomes "Intro 1", and it goes after "Outro", not beside its
// original.
TEST_F(PresetsTab, CopyThenPasteMakesAUniquelyNamedCopyAtTheEnd)
{
    const auto intro = add("Intro");
    // A value besides the name, to show that the content is copied too.
    intro->setPresetDescription("look one");
    add("Outro");
    select({intro});
    tab->copyButton()->bang();
    settle();
    const QVariant stored = PLPasteboard::objectForKey("PLMasterPreset", PLPasteboardCopypasta);
    ASSERT_EQ(stored.typeId(), QMetaType::QByteArray);
    tab->pasteButton()->bang();
    settle();
    ASSERT_EQ(names(list->presets()), QStringList({"Intro", "Outro", "Intro 1"}));
    EXPECT_EQ(list->presets().last()->presetDescription(), "look one");
    EXPECT_EQ(tab->outlineView()->model()->rowCount(QModelIndex()), 3);

    // The inspector's restore copy under the same key pastes nothing here.
    PLPasteboard::storeObject(PLKeyedArchive::archivedDataWithRootObject(QVariantMap{{"layers", QVariantMap()}}),
                              "PLMasterPreset", PLPasteboardCopypasta);
    tab->pasteButtonUsed();
    EXPECT_EQ(list->presets().size(), 3);
    // Bytes that are no archive give an empty result rather than a crash.
    EXPECT_FALSE(ProjPresetsTab::unarchivePresetSnapshots(QByteArray("not an archive")));
}

TEST_F(PresetsTab, DraggedRowsRoundTripAsAnIndexSet)
{
    // No row, one row, a run, and gaps with a far row. Each list is ascending without repeats,
    // because an index set keeps neither order nor duplicates and could not return them.
    const QList<QList<int>> cases = {{}, {3}, {1, 2, 3}, {0, 2, 5, 6, 200}};
    for (const auto& rows : cases) {
        // The four cases differ in length (0, 1, 3 and 5), so the size names the one that failed.
        SCOPED_TRACE(rows.size());
        EXPECT_EQ(ProjPresetsTab::unarchiveRowIndexes(ProjPresetsTab::archiveRowIndexes(rows)), rows);
    }
    EXPECT_TRUE(ProjPresetsTab::unarchiveRowIndexes(QByteArray("junk")).isEmpty());
    // A readable archive whose root is a plain list, not an index set, must also give no rows.
    EXPECT_TRUE(ProjPresetsTab::unarchiveRowIndexes(PLKeyedArchive::archivedDataWithRootObject(QVariantList{1, 2})).isEmpty());
}

TEST_F(PresetsTab, DropsReorderAndRefuseDroppingAGroupIntoItself)
{
    const auto a = add("A");
    const auto b = add("B");
    const auto c = add("C");
    // writeItems() returns a raw pointer that the caller has to delete; wrapping it here frees
    // each drag when `data` is assigned again or goes out of scope.
    const auto drag = [&](const QList<PLMasterPreset::Ptr>& presets) {
        return std::unique_ptr<QMimeData>(tab->writeItems(presets));
    };

    // C to the top.
    auto data = drag({c});
    // validateDrop() takes these by pointer and may change them. A null target is the top level.
    PLMasterPreset::Ptr target;
    int index = 0;
    ASSERT_TRUE(tab->validateDrop(data.get(), &target, &index));
    ASSERT_TRUE(tab->acceptDrop(data.get(), nullptr, 0));
    EXPECT_EQ(names(list->presets()), QStringList({"C", "A", "B"}));
    EXPECT_TRUE(tab->selectedPresets().isEmpty());
    EXPECT_EQ(workspace->undo.undoActionName(), "Rearrange Workspace Preset");

    // Onto the gap right above itself: no change.
    data = drag({a});
    // The index counts the children with the dragged one still in place: in C, A, B gap 1 is where
    // A already stands. The drop is accepted all the same.
    ASSERT_TRUE(tab->acceptDrop(data.get(), nullptr, 1));
    EXPECT_EQ(names(list->presets()), QStringList({"C", "A", "B"}));

    // A onto B: B's first sub-preset.
    data = drag({a});
    target = b;
    // An index of -1 means on the item itself, not between two of its children.
    index = -1;
    ASSERT_TRUE(tab->validateDrop(data.get(), &target, &index));
    ASSERT_TRUE(tab->acceptDrop(data.get(), b, -1));
    EXPECT_EQ(names(list->presets()), QStringList({"C", "B"}));
    EXPECT_EQ(names(b->subPresets().lockCreateArrayCopy()), QStringList{"A"});
    EXPECT_EQ(a->parentPreset(), b);

    // B into its own sub-preset, or onto itself: refused and retargeted.
    tab->selectPreset(a);
    for (const auto& into : {a, b}) {
        data = drag({b});
        // Set again on each round, because a refusal overwrites both: null and -1 point to the
        // outline as a whole.
        target = into;
        index = 0;
        EXPECT_FALSE(tab->validateDrop(data.get(), &target, &index));
        EXPECT_EQ(target, nullptr);
        EXPECT_EQ(index, -1);
    }

    // Undo puts the order back.
    workspace->undo.undo();
    settle();
    // One undo takes back the latest move, A into B, and leaves the earlier one: C stays on top.
    EXPECT_EQ(names(list->presets()), QStringList({"C", "A", "B"}));

    // Not our drag, or rows that give no preset.
    QMimeData other;
    other.setData("text/plain", "C");
    target = nullptr;
    EXPECT_FALSE(tab->validateDrop(&other, &target, &index));
    QMimeData stale;
    // The right drag type, but row 40 does not exist, so no preset can be found for it.
    stale.setData(ProjPresetsTab::kPresetDragType, ProjPresetsTab::archiveRowIndexes({40}));
    // Has to exist before the drop to catch the message it logs.
    PLLogCapture log;
    EXPECT_FALSE(tab->acceptDrop(&stale, nullptr, 0));
    EXPECT_TRUE(log.has("nothing to drag after all?"));
}

// Checks both the order of several dragged presets and the index once they are taken out of the
// same group.
TEST_F(PresetsTab, TwoPresetsOfAGroupDroppedAtItsEndKeepTheirOrder)
{
    const auto g = add("G");
    const auto x = add("X", g);
    const auto y = add("Y", g);
    add("Z", g);
    tab->selectPreset(x);   // expands G, so its sub-presets have rows
    // Given as Y, X on purpose: the drag carries rows, so the outline order X, Y comes out
    // whatever the order of this list.
    const std::unique_ptr<QMimeData> data(tab->writeItems({y, x}));
    // Gap 3 is the end of X, Y, Z. Taking out X and Y, both above the gap, leaves Z and moves the
    // gap to 3 - 2 = 1, so they land behind Z.
    ASSERT_TRUE(tab->acceptDrop(data.get(), g, 3));
    EXPECT_EQ(names(g->subPresets().lockCreateArrayCopy()), QStringList({"Z", "X", "Y"}));
}

// The list remembers the last preset by name, so a rename has to update that name too, or the red
// row would be lost.
TEST_F(PresetsTab, RenamingTheLastTriggeredPresetInTheInspectorKeepsItLast)
{
    const auto a = add("A");
    list->setLastPresetName("A");
    select({a});
    // Returns the inspector already registered for the suite, the one that the selection has just
    // filled; the next line makes sure of it.
    const auto inspector = PLMasterPresetInspector::registerInstance();
    ASSERT_EQ(inspector->inspectedPreset(), a);
    inspector->selectedItemName()->setText("Intro");
    inspector->selectedItemNameChanged();
    EXPECT_EQ(a->presetName(), "Intro");
    EXPECT_EQ(list->lastPresetName(), "Intro");
    EXPECT_EQ(tab->outlineView()->model()->index(0, 0, QModelIndex()).data(Qt::ForegroundRole).value<QColor>(),
              QColor(Qt::red));
}

// Goes through three cases: no output, a locked preset with the question answered 1001, and the
// same with 1000. Only the last one changes the thumbnail.
TEST_F(PresetsTab, TheInspectorTakesANewThumbnailFromTheOutputAfterTheLockQuestion)
{
    const auto a = add("A");
    select({a});
    const auto inspector = PLMasterPresetInspector::registerInstance();
    inspector->updateThumbButtonUsed();   // no output: nothing
    EXPECT_TRUE(a->presetThumb().isNull());
    workspace->output = QImage(320, 180, QImage::Format_ARGB32);
    workspace->output.fill(Qt::green);
    a->setLockFlag(true);
    // With this answer the locked preset keeps its empty thumbnail.
    PLFoundationSeams::alertResponder.set([](const PLAlertRequest&) { return PLAlertAnswer{1001, false}; });
    inspector->updateThumbButtonUsed();
    EXPECT_TRUE(a->presetThumb().isNull());
    PLFoundationSeams::alertResponder.set([](const PLAlertRequest&) { return PLAlertAnswer{1000, false}; });
    inspector->updateThumbButton()->bang();
    settle();
    // The 320 x 180 output is scaled to a quarter on each side, 80 x 45, and keeps its
    // proportions. Going ahead has also lifted the lock.
    EXPECT_EQ(a->presetThumb().size(), QSize(80, 45));
    EXPECT_FALSE(a->lockFlag());
    EXPECT_EQ(tab->outlineView()->model()->index(0, 0, QModelIndex()).data(Qt::DecorationRole).value<QImage>().size(),
              QSize(80, 45));
}

TEST_F(PresetsTab, RenamesInTheOutlineKeepNamesUniqueAndUndo)
{
    const auto a = add("A");
    add("B");
    select({a});
    QAbstractItemModel* m = tab->outlineView()->model();
    // "B" belongs to another preset: the model refuses the edit and leaves the old name.
    EXPECT_FALSE(m->setData(m->index(0, 0, QModelIndex()), "B", Qt::EditRole));
    EXPECT_EQ(a->presetName(), "A");
    // Makes A the last triggered preset, so that the rename has a remembered name to carry along.
    list->setLastPresetName("A");
    EXPECT_TRUE(m->setData(m->index(0, 0, QModelIndex()), "Intro", Qt::EditRole));
    EXPECT_EQ(a->presetName(), "Intro");
    EXPECT_EQ(list->lastPresetName(), "Intro");
    EXPECT_EQ(workspace->undo.undoActionName(), "Rename Preset");
    workspace->undo.undo();
    settle();
    EXPECT_EQ(a->presetName(), "A");

    // Escape in the name editor leaves the name as it was.
    const QModelIndex row = m->index(0, 0, QModelIndex());
    // Called through the base class, whose edit(index) is public whatever the outline view itself
    // declares.
    static_cast<QAbstractItemView*>(tab->outlineView())->edit(row);
    auto* editor = qobject_cast<QLineEdit*>(tab->outlineView()->indexWidget(row));
    ASSERT_TRUE(editor);
    editor->setText("Changed");
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent straight to the editor, as if typed; settle() then lets the editor finish closing
    // before the name is checked.
    QCoreApplication::sendEvent(editor, &escape);
    settle();
    EXPECT_EQ(a->presetName(), "A");
    // True means that the command was handled here; a return key is left to the normal editing,
    // which commits the name.
    EXPECT_TRUE(ProjPresetsTab::doCommandBySelector("cancelOperation:"));
    EXPECT_FALSE(ProjPresetsTab::doCommandBySelector("insertNewline:"));
}

TEST_F(PresetsTab, SelectionInspectsOnePresetOrSeveral)
{
    const auto a = add("A");
    const auto b = add("B");
    select({a});
    EXPECT_EQ(PLMasterPreset::firstInspectedObject(), a);
    EXPECT_EQ(list->selectedPresets(), QList<PLMasterPreset::Ptr>{a});
    select({a, b});
    const auto inspector = PLMasterPresetInspector::registerInstance();
    EXPECT_EQ(inspector->countOfObjectsInInspector(), 2);
    tab->deselectAll();
    EXPECT_EQ(inspector->countOfObjectsInInspector(), 0);
}

// The list learns of the selection at once, while the inspector has to wait until the view is in a
// window and the tab is refreshed.
TEST_F(PresetsTab, SelectionInspectsOnlyOnceTheTabIsInAWindow)
{
    const auto a = add("A");
    // Takes away the fixture's constant answer, so that the real placement of the view counts.
    tab->setInWindowProbe({});
    select({a});
    EXPECT_EQ(PLMasterPreset::firstInspectedObject(), nullptr);
    EXPECT_EQ(list->selectedPresets(), QList<PLMasterPreset::Ptr>{a});   // the list knows it all the same
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(tab->listView());
    tab->refresh();
    EXPECT_EQ(PLMasterPreset::firstInspectedObject(), a);
    // The window would delete its child widgets at the end of the scope, and the tab still uses
    // this view. removeWidget() only takes it out of the layout, so the parent has to be cleared
    // as well.
    layout->removeWidget(tab->listView());
    tab->listView()->setParent(nullptr);
}

// Works in both directions: moving the slider sets the outline and the list, and a height set from
// elsewhere moves the slider. Both happen at once, so no settle() is needed.
TEST_F(PresetsTab, TheSliderSetsTheRowHeight)
{
    tab->rowHeightSlider()->setValue(24);
    EXPECT_EQ(tab->outlineView()->customRowHeight(), 24);
    EXPECT_EQ(list->rowHeight(), 24);
    tab->rowHeightChanged(30);
    EXPECT_EQ(tab->rowHeightSlider()->value(), 30);
    EXPECT_EQ(tab->outlineView()->customRowHeight(), 30);
}

} // namespace

// Tells the program's selection from the performer's: the first moves the selected row, but
// inspects a preset only if an inspection is already open.
TEST_F(PresetsTab, TheListsOwnSelectionOpensNoInspectionButMovesAnOpenOne)
{
    const auto a = add("A");
    // A preset made or triggered by the program: its row is selected, nothing is inspected.
    list->createNewPreset(false);
    settle();
    ASSERT_EQ(list->presets().size(), 2);
    const auto made = list->presets().constLast();
    EXPECT_EQ(names(tab->selectedPresets()), QStringList{made->presetName()});
    EXPECT_EQ(PLMasterPreset::firstInspectedObject(), nullptr);

    // Once the performer inspects a preset, the list's selection takes the inspection along.
    select({a});
    ASSERT_EQ(PLMasterPreset::firstInspectedObject(), a);
    // Stands in for a trigger by the program: the name is remembered first, then the row is
    // selected, and the inspection moves from A to the new preset.
    list->setLastPresetName(made->presetName());
    tab->expandAndSelectPreset(made);
    EXPECT_EQ(PLMasterPreset::firstInspectedObject(), made);
}
