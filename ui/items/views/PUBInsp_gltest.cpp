// The pop-up inspector: its items tab (naming new items, moving, editing receivers, undo) and
// learning (continuous down the outline, range between two corners across a run of notes), the
// echo check box over the items, and its navigation tab.
#include "ui/items/views/PUBInsp.h"

#include "control/routing/PLHardwareLearn.h"
#include "control/routing/panels/CellInspSupport.h"
#include "platform/foundation/NotificationCenter.h"
#include "ui/items/popup/PUBMenuItem.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/views/PUBInspItemController.h"
#include "ui/items/views/tests/ItemInspFixture.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QMimeData>

#include <gtest/gtest.h>

namespace {

// Ties the shared inspector fixture to a pop-up button, with the items tab's controller at hand in
// items. The tests call the controller's handlers directly, as the buttons and the outline would,
// then read the menu, the receivers or the undo stack.
class PUBInspTest : public ItemInspFixture<PUBInspector, PopUpButtonUIObject> {
protected:
    void SetUp() override
    {
        // Adding, renaming and moving items need editable contents, so the flag is on for each
        // test. popUp is used before the base SetUp runs, so the fixture must have made its item
        // by then.
        popUp->setUserEditableContents(true);
        ItemInspFixture::SetUp();
        items = inspector->itemController();
    }
    QStringList topTitles() const
    {
        QStringList out;
        for (const auto& i : popUp->buttonMenuRep()->itemArray().lockCreateArrayCopy())
            out << i->title();
        return out;
    }
    // Null when the item found is not a PUBMenuItem. Titles inside submenus have to be found too,
    // since the continuous learning test looks up C and D this way.
    std::shared_ptr<PUBMenuItem> leaf(const QString& title) const
    {
        return std::dynamic_pointer_cast<PUBMenuItem>(popUp->itemWithTitle(title));
    }
    // An item that is missing or has no receiver gives an empty string, so a failed lookup shows
    // up as a failed comparison and not as a null dereference.
    QString srcOf(const QString& title) const
    {
        const auto r = leaf(title) ? leaf(title)->receiver() : nullptr;
        return r ? r->srcString() : QString();
    }
    // A press on a control, as the MIDI input announces it to learning receivers.
    static void press(const QString& address)
    {
        // The tests read the result right after a press without running an event loop, so they
        // count on the whole learning step being done inside post.
        const auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, true);
        NotificationCenter::defaultCenter().post(PLNodeReceiver::kMIDIDetectNotification, nullptr,
                                                 {{PLNodeReceiver::kDetectNodeKey, QVariant::fromValue(node)}});
    }

    std::shared_ptr<PopUpButtonUIObject>& popUp = item;
    std::shared_ptr<PUBInspectorItemController> items;
};

TEST_F(PUBInspTest, NamesKindAndTabOrder)
{
    EXPECT_EQ(inspector->className(), QStringLiteral("PUBInspector"));
    EXPECT_EQ(inspector->name(), QStringLiteral("Pop-Up Button Inspector"));
    ASSERT_EQ(inspector->tabCount(), 5);
    EXPECT_EQ(inspector->tabAt(PUBInspector::ItemsTab), items);
    EXPECT_EQ(inspector->tabAt(PUBInspector::NavTab), inspector->navController());
    EXPECT_EQ(inspector->tabAt(PUBInspector::SendersTab)->tabKind(), CellInspectorTab::Kind::Senders);
    EXPECT_EQ(inspector->tabAt(PUBInspector::PresetsTab)->tabKind(), CellInspectorTab::Kind::Presets);
    EXPECT_EQ(inspector->tabAt(PUBInspector::EchoTab)->tabKind(), CellInspectorTab::Kind::Echo);
    // Inspecting a second pop-up "too" replaces the first.
    inspector->inspectThisObjectToo(other);
    ASSERT_EQ(inspector->inspectedObjects().size(), 1);
    EXPECT_EQ(inspector->firstPopUp(), other);
}

// The first title has no number and the second starts at 2. With Untitled 2 deleted, Untitled and
// Untitled 3 are left, so 2 is the smallest free number and the next item takes it, at the end of
// the menu.
TEST_F(PUBInspTest, NewItemsTakeTheSmallestFreeUntitledNumber)
{
    items->newButtonUsed();
    items->newButtonUsed();
    items->newButtonUsed();
    EXPECT_EQ(topTitles(), (QStringList{"Untitled", "Untitled 2", "Untitled 3"}));
    items->selectItem(popUp->itemWithTitle(QStringLiteral("Untitled 2")));
    items->deleteButtonUsed();
    items->newButtonUsed();
    EXPECT_EQ(topTitles(), (QStringList{"Untitled", "Untitled 3", "Untitled 2"}));
    // Undo takes the last item out again, and the deletion back.
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(topTitles(), (QStringList{"Untitled", "Untitled 3"}));
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(topTitles(), (QStringList{"Untitled", "Untitled 2", "Untitled 3"}));
    // Without editable contents nothing is added.
    popUp->setUserEditableContents(false);
    items->newButtonUsed();
    EXPECT_EQ(topTitles().size(), 3);
}

// The drop index counts rows before the move. A and B (rows 0 and 1) dropped at 3 go in front of
// D; once they are taken out that place is index 3 - 2 = 1, which gives C, A, B, D.
TEST_F(PUBInspTest, DraggedRowsLandAtTheDropIndexInTheirOrder)
{
    for (const char* t : {"A", "B", "C", "D"})
        popUp->addItemWithTitle(QString::fromLatin1(t));
    // C is chosen at index 2 and ends at index 0, so the checks below can tell a choice that
    // follows its item from one that keeps its index.
    popUp->selectItemWithTitle(QStringLiteral("C"), false);
    // No QDrag takes the payload over here, so the test owns and deletes it.
    std::unique_ptr<QMimeData> mime(PUBInspectorItemController::dragData({0, 1}));
    const QList<int> rows = PUBInspectorItemController::draggedIndices(mime.get());
    ASSERT_TRUE(items->moveTopLevelItems(rows, 3));
    EXPECT_EQ(topTitles(), (QStringList{"C", "A", "B", "D"}));
    EXPECT_EQ(popUp->titleOfSelectedItem(), QStringLiteral("C"));   // the choice follows its item
    EXPECT_EQ(popUp->indexOfSelectedItem(), 0);
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(topTitles(), (QStringList{"A", "B", "C", "D"}));
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(topTitles(), (QStringList{"C", "A", "B", "D"}));

    // Payloads that are not lists of row numbers are refused whole.
    for (const QByteArray& bad : {QByteArray("{\"a\":1}"), QByteArray("[1,-2]"), QByteArray("[1.5]"), QByteArray("[\"1\"]")}) {
        // The payloads are an object, a list with a negative row, a fraction and a number written
        // as text. In [1,-2] the valid 1 is dropped along with the bad entry.
        QMimeData m;
        m.setData(QString::fromLatin1(PUBInspectorItemController::kDragType), bad);
        EXPECT_TRUE(PUBInspectorItemController::draggedIndices(&m).isEmpty()) << bad.constData();
    }
}

TEST_F(PUBInspTest, EditingAPathCreatesAndEnablesTheReceiver)
{
    popUp->addItemWithTitle(QStringLiteral("A"));
    const auto a = leaf(QStringLiteral("A"));
    ASSERT_FALSE(a->receiver());
    EXPECT_EQ(items->objectValue(a, PUBInspectorItemController::PathColumn).toString(), PLNodeReceiver::kNoSrcChosen);
    items->setObjectValue(QStringLiteral("/OSC/pad"), a, PUBInspectorItemController::PathColumn);
    ASSERT_TRUE(a->receiver());
    EXPECT_EQ(a->receiver()->srcString(), QStringLiteral("/OSC/pad"));
    EXPECT_TRUE(a->receiver()->enabled());
    ASSERT_TRUE(undo.undo());
    // Undo switches the receiver off but leaves it on the item: the pointer is used here without a
    // null check.
    EXPECT_FALSE(a->receiver()->enabled());
    // Renames need editable contents and a title.
    items->setObjectValue(QString(), a, PUBInspectorItemController::NameColumn);
    EXPECT_EQ(a->title(), QStringLiteral("A"));
    items->setObjectValue(QStringLiteral("Z"), a, PUBInspectorItemController::NameColumn);
    EXPECT_EQ(a->title(), QStringLiteral("Z"));
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(a->title(), QStringLiteral("A"));
}

TEST_F(PUBInspTest, RangeLearningHandsEveryNoteBetweenTheCornersInOrder)
{
    for (const char* t : {"A", "B", "C", "D", "E"})
        popUp->addItemWithTitle(QString::fromLatin1(t));
    // The items went straight into the menu, so the tab is refreshed before learning starts on its
    // rows.
    inspector->refresh();
    items->setDetectStyle(DetectStyleRange);
    items->detectButtonUsed(true);
    EXPECT_TRUE(items->showsRangePrompt());
    EXPECT_EQ(items->rangePrompt(), PUBInspectorItemController::kPromptTopLeft);
    press(QStringLiteral("/MIDI/ch. 1/note [36]"));
    EXPECT_EQ(items->rangePrompt(), PUBInspectorItemController::kPromptTopRight);
    press(QStringLiteral("/MIDI/ch. 1/note [39]"));
    // Both corners count: 36 to 39 is 39 - 36 + 1 = 4 notes, one each for A to D, with E left over
    // to show where the range stops.
    EXPECT_EQ(srcOf("A"), QStringLiteral("/MIDI/ch. 1/note [36]"));
    EXPECT_EQ(srcOf("B"), QStringLiteral("/MIDI/ch. 1/note [37]"));
    EXPECT_EQ(srcOf("C"), QStringLiteral("/MIDI/ch. 1/note [38]"));
    EXPECT_EQ(srcOf("D"), QStringLiteral("/MIDI/ch. 1/note [39]"));
    EXPECT_FALSE(leaf("E")->receiver());   // the range ended before it
    EXPECT_FALSE(items->showsRangePrompt());
    EXPECT_FALSE(items->detectSwitchOn());
    // One step undoes the whole range.
    ASSERT_TRUE(undo.undo());
    EXPECT_FALSE(leaf("A")->receiver()->enabled());
    EXPECT_FALSE(leaf("D")->receiver()->enabled());
}

// The rows run A, separator, B, C, D, E. The separator and B, which holds a submenu, are passed
// over, so the four controls go to A, C, D and E.
TEST_F(PUBInspTest, ContinuousLearningWalksDownTheOutlineAndSkipsRepeats)
{
    popUp->addItemWithTitle(QStringLiteral("A"));
    popUp->addSeparatorItem();
    auto b = PLMenuItemRep::createWithTitle(QStringLiteral("B"));
    auto sub = PLMenuRep::create(QStringLiteral("B"));
    sub->addItemWithTitle(QStringLiteral("C"));
    sub->addItemWithTitle(QStringLiteral("D"));
    b->setSubmenu(sub);
    popUp->addItem(b);
    popUp->addItemWithTitle(QStringLiteral("E"));
    inspector->refresh();
    items->setDetectStyle(DetectStyleContinuous);
    items->detectButtonUsed(true);
    ASSERT_TRUE(items->detectSwitchOn());
    press(QStringLiteral("/MIDI/ch. 1/ctrl [1]"));
    press(QStringLiteral("/MIDI/ch. 1/ctrl [1]"));   // the same control again: no step
    // Had the repeat taken a step, C would hold ctrl [1] and this press would land on D.
    press(QStringLiteral("/MIDI/ch. 1/ctrl [2]"));
    press(QStringLiteral("/MIDI/ch. 1/ctrl [3]"));
    press(QStringLiteral("/MIDI/ch. 1/ctrl [4]"));
    EXPECT_EQ(srcOf("A"), QStringLiteral("/MIDI/ch. 1/ctrl [1]"));
    EXPECT_EQ(srcOf("C"), QStringLiteral("/MIDI/ch. 1/ctrl [2]"));
    EXPECT_EQ(srcOf("D"), QStringLiteral("/MIDI/ch. 1/ctrl [3]"));
    EXPECT_EQ(srcOf("E"), QStringLiteral("/MIDI/ch. 1/ctrl [4]"));
    // Filling the last row does not end learning by itself; it takes one more press that finds no
    // item.
    EXPECT_TRUE(items->detectSwitchOn());
    press(QStringLiteral("/MIDI/ch. 1/ctrl [5]"));   // past the last row: learning ends
    EXPECT_FALSE(items->detectSwitchOn());
    EXPECT_FALSE(items->detectionRun()->running());
}

// Continuous learning goes on until a press finds no row left, and no press is made here, so the
// change of pop-up must be what ends it. The checks follow refresh, so they hold for both calls
// together and not for inspectThisObject alone.
TEST_F(PUBInspTest, InspectingAnotherPopUpStopsLearning)
{
    popUp->addItemWithTitle(QStringLiteral("A"));
    inspector->refresh();
    items->setDetectStyle(DetectStyleContinuous);
    items->detectButtonUsed(true);
    ASSERT_TRUE(items->detectionRun()->running());
    inspector->inspectThisObject(other);
    inspector->refresh();
    EXPECT_FALSE(items->detectionRun()->running());
    EXPECT_FALSE(items->detectSwitchOn());
}

TEST_F(PUBInspTest, SelectedItemsShowTheirReceiversUntilTheTabIsLeft)
{
    popUp->addItemWithTitle(QStringLiteral("A"));
    popUp->addItemWithTitle(QStringLiteral("B"));
    inspector->refresh();
    items->selectItem(popUp->itemWithTitle(QStringLiteral("B")));
    ASSERT_EQ(receiverPane->shown.size(), 1);
    // The test never gives B a receiver itself, so by the time B is selected the tab must have
    // made one.
    EXPECT_EQ(receiverPane->shown.first(), leaf("B")->receiver());
    EXPECT_TRUE(leaf("B")->receiver()->inspected());
    inspector->selectTab(PUBInspector::NavTab);
    EXPECT_FALSE(leaf("B")->receiver()->inspected());
    EXPECT_EQ(receiverPane->shown.value(0), std::static_pointer_cast<PLNodeReceiver>(popUp->moveUpReceiver()));
}

TEST_F(PUBInspTest, EchoCheckBoxShowsTheItemsCommonStateAndSwitchesThemAll)
{
    popUp->addItemWithTitle(QStringLiteral("A"));
    popUp->addItemWithTitle(QStringLiteral("B"));
    for (const char* t : {"A", "B"}) {
        const auto r = leaf(QString::fromLatin1(t))->createReceiver();
        r->setSrcString(QStringLiteral("/MIDI/ch. 1/note [%1]").arg(int(t[0])));
        r->setEchoAllowed(true);
    }
    leaf("A")->receiver()->setEchoEnabled(true);
    // A on and B off is a mixed state, reported as -1; 1 means on for both.
    EXPECT_EQ(PUBInspector::echoItemsState(*popUp), -1);
    inspector->echoItemsButtonUsed(1);
    EXPECT_EQ(PUBInspector::echoItemsState(*popUp), 1);
    EXPECT_TRUE(leaf("B")->receiver()->echoEnabled());
    ASSERT_TRUE(undo.undo());
    // Undo gives each receiver its own earlier state back: B goes off while A, on before the
    // click, stays on.
    EXPECT_FALSE(leaf("B")->receiver()->echoEnabled());
    EXPECT_TRUE(leaf("A")->receiver()->echoEnabled());
    // Only separators: mixed.
    other->addSeparatorItem();
    EXPECT_EQ(PUBInspector::echoItemsState(*other), -1);
}

TEST_F(PUBInspTest, NavigationTabLearnsIntoMoveUpAndEditsByName)
{
    const auto nav = inspector->navController();
    inspector->selectTab(PUBInspector::NavTab);
    PLHardwareLearn::setHardwareLearnFlag(true);
    // The selection is cleared with learning on, so the row found after the refresh was picked by
    // the tab: row 0, Move Up.
    nav->selectRow(-1);
    inspector->setTablesNeedRefresh(true);
    inspector->refresh();
    EXPECT_EQ(nav->selectedRow(), 0);
    EXPECT_EQ(nav->objectValue(ItemNavReceiversTab::NameColumn, 0).toString(), QStringLiteral("Move Up"));
    nav->setObjectValue(QStringLiteral("/OSC/name"), ItemNavReceiversTab::PathColumn, 5);
    EXPECT_EQ(popUp->itemNameReceiver()->srcString(), QStringLiteral("/OSC/name"));
    EXPECT_TRUE(popUp->itemNameReceiver()->enabled());
    // oscNodeChosen takes no row and acts on the selected one, so row 5 is selected first.
    // Clearing both disables the receiver and puts its source back to the no-source text.
    nav->selectRow(5);
    nav->oscNodeChosen(QString());   // "Clear Receiver"
    EXPECT_FALSE(popUp->itemNameReceiver()->enabled());
    EXPECT_EQ(popUp->itemNameReceiver()->srcString(), PLNodeReceiver::kNoSrcChosen);
}

} // namespace
