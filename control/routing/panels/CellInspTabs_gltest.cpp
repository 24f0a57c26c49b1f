/*
 * Drives the receivers, echo and presets tab controllers against real slider and button items,
 * with FakeOwner in the place of the inspector that holds them. The fixture tests share one path:
 * an item is inspected through the owner, tabPage builds the page, refresh loads it, and then the
 * controller's methods are called as its controls would call them. Results are read back from the
 * item itself, not just from the table. Hardware presses are simulated by posting detect
 * notifications, and edits go to the fixture's own undo manager, which is installed only while a
 * test runs.
 */
#include "control/routing/panels/ItemEchoTabController.h"
#include "control/routing/panels/CellInspPresetsController.h"
#include "control/routing/panels/CellInspReceiverController.h"
#include "control/routing/panels/CellInspSupport.h"
#include "control/routing/panels/CellInspTableModel.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/SliderFloatNodeReceiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/osc/OSCAddressSpace.h"
#include "ui/items/PLUIObjectPreset.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/workspace/InspObject.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QWidget>
#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>

// It has to stand in the global namespace, where QString lives, because gtest finds PrintTo by
// argument-dependent lookup. Without it a failed comparison would print the string as a container
// of characters.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// The owning inspector as the tabs see it.
struct FakeOwner : CellInspectorOwner {
    std::shared_ptr<InspectorObject> inspector = std::make_shared<InspectorObject>(QStringLiteral("Fake"));
    // Counts the calls that pass true; a call with false leaves it as it is.
    int refreshRequests = 0;
    InspectorObject& ownerInspector() override { return *inspector; }
    QString uiItemDescription() const override { return QStringLiteral("Slider 1"); }
    void setTablesNeedRefresh(bool needs) override { refreshRequests += needs ? 1 : 0; }
};

// The sources in receiver order, so that one list comparison checks both content and order.
QStringList sources(const PLUIObject& item)
{
    QStringList out;
    for (const auto& r : item.receivers())
        out << r->srcString();
    return out;
}

// Each preset must have a node receiver, since it is dereferenced without a check.
QStringList presetSources(const PLUIObject& item)
{
    QStringList out;
    for (const auto& p : item.presets())
        out << p->nodeReceiver()->srcString();
    return out;
}

// A press of a control as the input managers announce it to learning receivers.
void press(const QString& address, const QString& notification = PLNodeReceiver::kMIDIDetectNotification)
{
    const auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, true);
    // Learning receivers take the node itself from the map under kDetectNodeKey, not the address
    // text. An OSC press has to name kOSCDetectNotification, because the default announces MIDI.
    NotificationCenter::defaultCenter().post(notification, nullptr, {{PLNodeReceiver::kDetectNodeKey, QVariant::fromValue(node)}});
}

// Tabs are locals of the test bodies, so they are destroyed before TearDown runs and before the
// owner they refer to goes away.
class CellInspTabsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIItemsSetUp::classSetUp();   // the controls' own items
        // The undo manager is reached through a global pointer to a member of this fixture, so
        // TearDown has to clear it before the member dies.
        CellInsp::setUndoManager(&undo);
    }
    void TearDown() override
    {
        CellInsp::setUndoManager(nullptr);
        // The items are told while this list still holds them; the shared pointers are released
        // only when the fixture is destroyed.
        for (const auto& item : items)
            item->prepareToBeDeleted();
    }
    // With too false the item takes the place of what was inspected; with true it is inspected
    // beside it. Either way it stays in items, so one that is no longer inspected still gets its
    // prepareToBeDeleted.
    template <class Item>
    std::shared_ptr<Item> inspect(std::shared_ptr<Item> item, bool too = false)
    {
        items.push_back(item);
        too ? owner.inspector->inspectThisObjectToo(item) : owner.inspector->inspectThisObject(item);
        return item;
    }
    // Makes one receiver per source, in the given order. The receivers are loaded before the item
    // is inspected, so the first refresh of a tab already finds them.
    std::shared_ptr<SliderUIObject> sliderWithReceivers(const QStringList& srcs)
    {
        auto item = SliderUIObject::create();
        QVariantList snaps;
        for (const QString& s : srcs)
            snaps << QVariantMap{{"src", s}};
        item->loadReceiverSnapArray(snaps);
        return inspect(item);
    }
    // The fixture owns the result through mimes, so callers must not delete it. What writeRow
    // returns belongs to the caller instead, which is why the tests put that in a unique_ptr.
    QMimeData* payload(const QString& type, const QByteArray& bytes)
    {
        auto* data = new QMimeData;
        data->setData(type, bytes);
        mimes.emplace_back(data);
        return data;
    }

    // Declared first, so it is destroyed last, after the owner and the items.
    PLUndoManager undo;
    FakeOwner owner;
    std::vector<std::shared_ptr<PLUIObject>> items;
    std::vector<std::unique_ptr<QMimeData>> mimes;
};

} // namespace

// ---------------------------------------------------------------- typed numbers

TEST(CellInspSupport, TypedNumbersArePureArithmeticAndFinite)
{
    // The expected numbers are exact in binary, so plain equality will do. "1/4" must give 0.25,
    // not the 0 of an integer division, and "1e400" is refused because it is too large for a
    // double, just as "1/0" has no finite result.
    const struct {
        const char* text;
        std::optional<double> number;
    } cases[] = {
        {"1/4", 0.25}, {" 2 ", 2.0}, {"-0.5", -0.5}, {"(3+1)*2", 8.0}, {"1/0", std::nullopt}, {"nan", std::nullopt},
        {"inf", std::nullopt}, {"-inf", std::nullopt}, {"x+1", std::nullopt}, {"fast", std::nullopt}, {"", std::nullopt},
        {"1e400", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CellInsp::numberForTypedText(QString::fromLatin1(c.text)), c.number) << c.text;
}

TEST(CellInspSupport, RowPayloadsAreReadStrictlyAndDropsLandAboveTheirRow)
{
    const QString type = QString::fromLatin1(CellInspectorReceiverController::kDragType);
    std::unique_ptr<QMimeData> good(CellInsp::rowDragData(type, 3));
    EXPECT_EQ(CellInsp::draggedRow(good.get(), type), 3);
    // The row bytes are good here; the type alone makes it fail.
    EXPECT_EQ(CellInsp::draggedRow(good.get(), QStringLiteral("other")), -1);
    // Only plain digits within int range count as a row: no exponent, no trailing space, no sign.
    // The last text is too large for a 32-bit int. "-1" needs refusing too, since -1 is what
    // draggedRow returns on failure.
    for (const char* bytes : {"", "-1", "abc", "1e3", "2 ", "99999999999"}) {
        QMimeData bad;
        bad.setData(type, bytes);
        EXPECT_EQ(CellInsp::draggedRow(&bad, type), -1) << bytes;
    }
    // (from, above row, rows) -> destination
    const int cases[][4] = {{0, 3, 4, 2}, {3, 0, 4, 0}, {1, 1, 4, -1}, {1, 2, 4, -1}, {0, 4, 4, 3}, {4, 0, 4, -1}, {0, 5, 4, -1}};
    // Taking the row out first moves later rows up by one: 0 dropped above 3 lands at 2, while 3
    // dropped above 0 lands at 0. Row 1 dropped above 1 or 2 would stay where it is, so the answer
    // is -1. With four rows, above row 4 means the end and gives 3; a source of 4 or a target of 5
    // is out of range.
    for (const auto& c : cases)
        EXPECT_EQ(CellInsp::dropDestination(c[0], c[1], c[2]), c[3]) << c[0] << "->" << c[1];
}

// ---------------------------------------------------------------- receivers tab

TEST_F(CellInspTabsTest, ANewReceiverComesFirstDisabledAndIsSelectedAtTheNextRefresh)
{
    auto item = sliderWithReceivers({"/OSC/a", "/OSC/b", "/OSC/c"});
    CellInspectorReceiverController tab(owner);
    // tabPage comes before refresh because it makes the table and the model that refresh fills.
    tab.tabPage();
    tab.refresh();
    ASSERT_EQ(tab.numberOfRows(), 3);

    tab.newButtonUsed();
    ASSERT_EQ(tab.numberOfRows(), 4);
    const auto made = item->receivers().at(0);
    EXPECT_EQ(made->srcString(), PLNodeReceiver::kNoSrcChosen);
    EXPECT_FALSE(made->enabled());
    // The new row is only noted as latent here. The selection is made by
    // popLatentTableSelectionIndex after a refresh, so the tab must also ask its owner for one,
    // which the next check covers.
    EXPECT_EQ(tab.latentTableSelectionIndex(), 0);
    EXPECT_GT(owner.refreshRequests, 0);
    tab.refresh();
    tab.popLatentTableSelectionIndex();
    EXPECT_EQ(tab.selectedRows(), QList<int>{0});
}

TEST_F(CellInspTabsTest, ARefreshAfterThePageWasTornDownReadsNoFreedModel)
{
    // The page takes the table model with it when it is deleted, while the controller lives on.
    // The controller must then report a null model, and both refresh and reloadTable must cope
    // with that.
    sliderWithReceivers({"/OSC/a"});
    CellInspectorReceiverController tab(owner);
    QWidget* page = tab.tabPage();
    tab.refresh();
    ASSERT_TRUE(tab.tableModel());
    ASSERT_EQ(tab.numberOfRows(), 1);
    // As the windows' teardown at quit takes the inspector's pages while the inspector's
    // refresh timer still runs.
    delete page;
    EXPECT_EQ(tab.tableModel(), nullptr);
    tab.refresh();
    tab.reloadTable();
}

TEST_F(CellInspTabsTest, TwoItemsShowNoRowsButTheButtonsActOnTheFirst)
{
    // With two items inspected the table stays empty, but the button still adds to the first item:
    // its one receiver becomes two.
    auto first = sliderWithReceivers({"/OSC/a"});
    inspect(SliderUIObject::create(), true);
    CellInspectorReceiverController tab(owner);
    tab.tabPage();
    tab.refresh();
    EXPECT_EQ(tab.numberOfRows(), 0);
    tab.newButtonUsed();
    EXPECT_EQ(first->receivers().size(), 2);
}

TEST_F(CellInspTabsTest, ReceiverRowsReorderByDragAndRefuseBadDrops)
{
    auto item = sliderWithReceivers({"/OSC/a", "/OSC/b", "/OSC/c", "/OSC/d"});
    CellInspectorReceiverController tab(owner);
    tab.tabPage();
    tab.refresh();
    const QString type = QString::fromLatin1(CellInspectorReceiverController::kDragType);

    std::unique_ptr<QMimeData> row0(tab.writeRow(0));
    // Row 0 dropped above row 3 lands at index 2, so a, b, c, d becomes b, c, a, d. The selection
    // follows the moved row.
    EXPECT_TRUE(tab.acceptDrop(row0.get(), 3));
    EXPECT_EQ(sources(*item), (QStringList{"/OSC/b", "/OSC/c", "/OSC/a", "/OSC/d"}));
    EXPECT_EQ(tab.selectedRows(), QList<int>{2});

    std::unique_ptr<QMimeData> row1(tab.writeRow(1));
    EXPECT_FALSE(tab.acceptDrop(row1.get(), 1));   // onto itself
    EXPECT_FALSE(tab.acceptDrop(payload(type, "x"), 0));
    EXPECT_FALSE(tab.acceptDrop(payload(QStringLiteral("com.Palund.CellPresetDragType"), "1"), 0));
    // "9" reads as a valid row number, so it is the count of four rows that refuses it.
    EXPECT_FALSE(tab.acceptDrop(payload(type, "9"), 0));   // no such row
    EXPECT_EQ(sources(*item), (QStringList{"/OSC/b", "/OSC/c", "/OSC/a", "/OSC/d"}));
}

TEST_F(CellInspTabsTest, SourcesTypedOrChosenEnableAndUndo)
{
    auto item = sliderWithReceivers({"/OSC/a"});
    CellInspectorReceiverController tab(owner);
    tab.tabPage();
    tab.refresh();
    const auto r = item->receivers().at(0);
    // Disabled beforehand, so the undo below has two things to bring back: the old source and the
    // disabled state.
    r->setEnabled(false);

    tab.setObjectValue(QStringLiteral("/OSC/typed"), CellInspectorReceiverController::PathColumn, 0);
    EXPECT_EQ(r->srcString(), "/OSC/typed");
    EXPECT_TRUE(r->enabled());
    ASSERT_TRUE(undo.canUndo());
    EXPECT_TRUE(undo.undo());
    EXPECT_EQ(r->srcString(), "/OSC/a");
    EXPECT_FALSE(r->enabled());
    EXPECT_TRUE(undo.redo());
    EXPECT_EQ(r->srcString(), "/OSC/typed");

    tab.oscNodeChosen(QStringLiteral("/OSC/chosen"));   // no row selected: nothing
    EXPECT_EQ(r->srcString(), "/OSC/typed");
    tab.selectRows({0});
    // A null address clears the source, and that disables the receiver; choosing a real address
    // afterwards enables it again.
    tab.oscNodeChosen(QString());
    EXPECT_EQ(r->srcString(), PLNodeReceiver::kNoSrcChosen);
    EXPECT_FALSE(r->enabled());
    tab.oscNodeChosen(QStringLiteral("/OSC/chosen"));
    EXPECT_EQ(r->srcString(), "/OSC/chosen");
    EXPECT_TRUE(r->enabled());
}

TEST_F(CellInspTabsTest, LearningWithoutReceiversMakesOneAndListensOnRowZero)
{
    auto item = inspect(SliderUIObject::create());
    CellInspectorReceiverController tab(owner);
    tab.tabPage();
    tab.refresh();
    // With no receiver to teach, the button makes one, selects it and sets its detect flag. The
    // press that follows both binds the receiver and enables it.
    tab.detectButtonUsed();
    ASSERT_EQ(item->receivers().size(), 1);
    EXPECT_EQ(tab.selectedRows(), QList<int>{0});
    EXPECT_TRUE(item->receivers().at(0)->detectFlag());

    press(QStringLiteral("/MIDI/ch. 1/ctrl [7]"));
    EXPECT_EQ(item->receivers().at(0)->srcString(), "/MIDI/ch. 1/ctrl [7]");
    EXPECT_TRUE(item->receivers().at(0)->enabled());
}

TEST_F(CellInspTabsTest, TheSliderTabSetsWhichValueAReceiverDrives)
{
    auto item = sliderWithReceivers({"/OSC/a"});
    SliderCellInspectorReceiverController tab(owner);
    tab.tabPage();
    tab.refresh();
    // The target belongs to SliderFloatNodeReceiver, so the slider must have made its receivers of
    // that type.
    auto r = std::dynamic_pointer_cast<SliderFloatNodeReceiver>(item->receivers().at(0));
    ASSERT_TRUE(r);
    tab.setObjectValue(2, CellInspectorReceiverController::TargetColumn, 0);
    EXPECT_EQ(r->delegateTarget(), 2);
    EXPECT_EQ(tab.objectValue(CellInspectorReceiverController::TargetColumn, 0).toInt(), 2);
    // An invalid QVariant converts to 0, so it has to be refused as such or it would look like a
    // choice of target 0. After both calls the target must still be 2.
    tab.setObjectValue(7, CellInspectorReceiverController::TargetColumn, 0);   // no such target
    tab.setObjectValue(QVariant(), CellInspectorReceiverController::TargetColumn, 0);
    EXPECT_EQ(r->delegateTarget(), 2);
}

// ---------------------------------------------------------------- echo tab

TEST_F(CellInspTabsTest, EchoVelocitiesAreClampedAndAMomentaryButtonHasNone)
{
    auto button = inspect(ButtonUIObject::create());
    CellInspectorEchoController tab(owner);
    tab.tabPage();
    button->setButtonType(0);
    tab.refresh();
    // Page 1 is what a button of type 0 gets, the one without velocities; type 1 gets page 0,
    // which holds the fields and steppers.
    EXPECT_EQ(tab.echoTabView()->indexOfSelectedTabViewItem(), 1);

    button->setButtonType(1);
    tab.refresh();
    EXPECT_EQ(tab.echoTabView()->indexOfSelectedTabViewItem(), 0);
    // Shown, a click on each field or stepper reaches it: no page button lies over them.
    QWidget* page = tab.tabPage();
    page->resize(300, 200);
    page->show();
    // Lets the show and the layout take effect; childAt needs the final geometry.
    QCoreApplication::processEvents();
    for (QWidget* control : std::initializer_list<QWidget*>{tab.echoMIDINoteOnVelField(), tab.echoMIDINoteOnVelStepper(),
                                                             tab.echoMIDINoteOffVelField(), tab.echoMIDINoteOffVelStepper()}) {
        // childAt returns the deepest widget at the point, which can be a part inside the field or
        // stepper, so a descendant of the control counts as a hit too.
        QWidget* hit = page->childAt(control->mapTo(page, control->rect().center()));
        EXPECT_TRUE(hit == control || control->isAncestorOf(hit)) << control->objectName().toStdString() << " under "
                                                                 << (hit ? hit->metaObject()->className() : "nothing");
    }
    page->hide();
    // The cases run in order on the same button. "nan" and "inf" expect 64 because they are
    // refused and the 64 from the case before stays. 200 and -5 are clamped to 127 and 0, and
    // "100/2" is worked out to 50.
    const struct {
        const char* typed;
        qint32 stored;
    } cases[] = {{"200", 127}, {"-5", 0}, {"64", 64}, {"nan", 64}, {"inf", 64}, {"100/2", 50}};
    for (const auto& c : cases) {
        tab.echoMIDINoteOnVelField()->setStringValue(QString::fromLatin1(c.typed));
        tab.echoItemUsed(tab.echoMIDINoteOnVelField());
        EXPECT_EQ(button->echoNoteOnVel(), c.stored) << c.typed;
    }
    // Setting the stepper's value is enough to store it; no call to echoItemUsed is needed.
    tab.echoMIDINoteOffVelStepper()->setValue(12);
    EXPECT_EQ(button->echoNoteOffVel(), 12);
    // A null control must change nothing and leave no undo step, so the undo that follows takes
    // back the stepper's 12 and restores 0.
    tab.echoItemUsed(nullptr);
    EXPECT_TRUE(undo.undo());
    EXPECT_EQ(button->echoNoteOffVel(), 0);
}

// ---------------------------------------------------------------- presets tab

class PresetsTabTest : public CellInspTabsTest {
protected:
    // createNewPreset names the presets "1", "2" and so on up to count, and several tests rely on
    // these names.
    std::shared_ptr<SliderUIObject> sliderWithPresets(int count)
    {
        auto item = inspect(SliderUIObject::create());
        for (int i = 0; i < count; ++i)
            item->createNewPreset();
        return item;
    }
};

TEST_F(PresetsTabTest, ANewPresetTakesTheSmallestFreeNameAndTheItemsState)
{
    auto item = sliderWithPresets(3);
    item->deletePresetAtIndex(1);   // "1" and "3" stay
    CellInspectorPresetsController tab(owner);
    tab.tabPage();
    tab.refresh();
    // Set before the preset is made, so its snapshot can be compared with the item's current
    // state.
    item->setDoubleValue(0.25);
    tab.newButtonUsed();
    ASSERT_EQ(item->presets().size(), 3);
    const auto made = item->presets().at(2);
    EXPECT_EQ(made->presetName(), "2");
    ASSERT_TRUE(made->snap());
    EXPECT_EQ(*made->snap(), item->createLocalSnapshot());
    // A new preset goes to the end, here index 2, whereas a new receiver goes to row 0.
    EXPECT_EQ(tab.latentTableSelectionIndex(), 2);
    tab.popLatentTableSelectionIndex();
    EXPECT_EQ(tab.selectedRow(), 2);

    // Names: empty and taken ones are refused; a rename undoes.
    tab.setObjectValue(QStringLiteral("1"), CellInspectorPresetsController::NameColumn, 2);
    tab.setObjectValue(QString(""), CellInspectorPresetsController::NameColumn, 2);
    EXPECT_EQ(made->presetName(), "2");
    tab.setObjectValue(QStringLiteral("Chorus"), CellInspectorPresetsController::NameColumn, 2);
    EXPECT_EQ(made->presetName(), "Chorus");
    EXPECT_TRUE(undo.undo());
    EXPECT_EQ(made->presetName(), "2");
}

TEST_F(PresetsTabTest, ContinuousLearnFillsThePresetsFromTheFirstAndSkipsRepeats)
{
    auto item = sliderWithPresets(4);
    CellInspectorPresetsController tab(owner);
    tab.tabPage();
    tab.refresh();
    tab.selectRow(2);
    tab.setDetectStyle(DetectStyleContinuous);
    tab.detectButtonUsed();
    EXPECT_TRUE(tab.detectSwitchOn());
    // The run starts at the first preset although row 2 was selected.
    EXPECT_EQ(tab.selectedRow(), 0);
    // Five presses fill four presets: the second note [1] is already bound in this run and is
    // passed over, so note [3] goes to the third preset.
    for (const char* pad : {"/MIDI/ch. 1/note [1]", "/MIDI/ch. 1/note [2]", "/MIDI/ch. 1/note [1]", "/MIDI/ch. 1/note [3]", "/MIDI/ch. 1/note [4]"})
        press(QString::fromLatin1(pad));
    EXPECT_EQ(presetSources(*item),
              (QStringList{"/MIDI/ch. 1/note [1]", "/MIDI/ch. 1/note [2]", "/MIDI/ch. 1/note [3]", "/MIDI/ch. 1/note [4]"}));
    for (const auto& p : item->presets())
        EXPECT_TRUE(p->nodeReceiver()->enabled());
    // The run ends by itself once the last preset is bound: the switch goes off, the selection is
    // cleared and no detect receiver is left.
    EXPECT_FALSE(tab.detectSwitchOn());
    EXPECT_EQ(tab.selectedRow(), -1);
    EXPECT_FALSE(tab.detectionRun()->running());
    EXPECT_FALSE(tab.detectionRun()->detectRxr());
}

TEST_F(PresetsTabTest, RangeLearnBindsTheAddressesBetweenTheCornersInOrder)
{
    auto item = sliderWithPresets(10);
    // Kept to show that presets beyond the learned range are left alone.
    const QStringList before = presetSources(*item);
    CellInspectorPresetsController tab(owner);
    tab.tabPage();
    tab.refresh();
    tab.setDetectStyle(DetectStyleRange);
    tab.detectButtonUsed();
    // While a range is being learned the table shows one prompt row instead of the ten presets.
    // Its text moves on from the first corner to the second after a press.
    ASSERT_EQ(tab.numberOfRows(), 1);
    EXPECT_EQ(tab.objectValue(CellInspectorPresetsController::PathColumn, 0).toString(), CellInspectorPresetsController::kPromptTopLeft);
    press(QStringLiteral("/MIDI/ch. 1/note [36]"));
    EXPECT_EQ(tab.objectValue(CellInspectorPresetsController::PathColumn, 0).toString(), CellInspectorPresetsController::kPromptTopRight);
    press(QStringLiteral("/MIDI/ch. 1/note [36]"));   // the same control again: still waiting
    EXPECT_TRUE(tab.detectionRun()->detectingRange());
    press(QStringLiteral("/MIDI/ch. 1/note [43]"));

    const QStringList after = presetSources(*item);
    // From 36 to 43 there are eight addresses, so presets 0 to 7 are bound and the last two keep
    // their sources.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(after.at(i), QStringLiteral("/MIDI/ch. 1/note [%1]").arg(36 + i));
    EXPECT_EQ(after.mid(8), before.mid(8));
    EXPECT_FALSE(tab.detectSwitchOn());
    EXPECT_EQ(tab.numberOfRows(), 10);
}

TEST_F(PresetsTabTest, RangeLearnAcrossADecadeAndOverOSC)
{
    auto item = sliderWithPresets(4);
    CellInspectorPresetsController tab(owner);
    tab.tabPage();
    tab.refresh();
    tab.setDetectStyle(DetectStyleRange);
    // The run must listen for OSC, since the presses below are posted under the OSC notification.
    tab.setDetectKind(DetectKindOSC);
    tab.detectButtonUsed();
    press(QStringLiteral("/OSC/fader9"), PLNodeReceiver::kOSCDetectNotification);
    press(QStringLiteral("/OSC/fader12"), PLNodeReceiver::kOSCDetectNotification);
    // From 9 to 12 the number grows from one digit to two, so it has to be counted as a number,
    // not compared character by character. That gives four addresses for the four presets.
    EXPECT_EQ(presetSources(*item), (QStringList{"/OSC/fader9", "/OSC/fader10", "/OSC/fader11", "/OSC/fader12"}));
}

TEST_F(PresetsTabTest, SingleLearnBindsOnlyTheSelectedPreset)
{
    auto item = sliderWithPresets(3);
    CellInspectorPresetsController tab(owner);
    tab.tabPage();
    tab.refresh();
    tab.selectRow(1);
    tab.setDetectStyle(DetectStyleSingle);
    tab.detectButtonUsed();
    // In the single style the switch is off straight after the click, yet the selected preset is
    // still listening and takes the next press.
    EXPECT_FALSE(tab.detectSwitchOn());
    press(QStringLiteral("/MIDI/ch. 2/note [60]"));
    const QStringList after = presetSources(*item);
    EXPECT_EQ(after.at(1), "/MIDI/ch. 2/note [60]");
    EXPECT_NE(after.at(0), "/MIDI/ch. 2/note [60]");
    EXPECT_NE(after.at(2), "/MIDI/ch. 2/note [60]");
}

TEST_F(PresetsTabTest, ShowingAnotherItemEndsARun)
{
    sliderWithPresets(3);
    CellInspectorPresetsController tab(owner);
    tab.tabPage();
    tab.refresh();
    tab.setDetectStyle(DetectStyleContinuous);
    tab.detectButtonUsed();
    ASSERT_TRUE(tab.detectionRun()->running());
    inspect(SliderUIObject::create());
    // The run is checked after refresh, the step in which the tab takes up the newly inspected
    // item. A run left going would bind presets of an item no longer shown.
    tab.refresh();
    EXPECT_FALSE(tab.detectionRun()->running());
    EXPECT_FALSE(tab.detectSwitchOn());
}

TEST_F(PresetsTabTest, DraggingTheLastPresetToTheTopReordersThem)
{
    auto item = sliderWithPresets(3);
    CellInspectorPresetsController tab(owner);
    tab.tabPage();
    tab.refresh();
    std::unique_ptr<QMimeData> last(tab.writeRow(2));
    // Row 2 dropped above row 0 lands at 0, so 1, 2, 3 becomes 3, 1, 2. presetNames must give the
    // same order as the presets themselves.
    EXPECT_TRUE(tab.acceptDrop(last.get(), 0));
    QStringList names;
    for (const auto& p : item->presets())
        names << p->presetName();
    EXPECT_EQ(names, (QStringList{"3", "1", "2"}));
    EXPECT_EQ(item->presetNames(), names);
    EXPECT_EQ(tab.selectedRow(), 0);
}

TEST_F(PresetsTabTest, AnItemWithoutPresetsCannotLearn)
{
    inspect(SliderUIObject::create());
    CellInspectorPresetsController tab(owner);
    tab.tabPage();
    tab.refresh();
    // Unlike the receivers tab, this one makes nothing to learn into, so the switch must go back
    // off and no detect receiver may remain.
    tab.detectButtonUsed();
    EXPECT_FALSE(tab.detectionRun()->detectRxr());
    EXPECT_FALSE(tab.detectSwitchOn());
}
