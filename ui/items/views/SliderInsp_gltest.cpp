// The slider, button and preset inspectors: the marks and nudges tabs with their learning, the
// header's typed values and echo, the context-menu actions, and the preset check boxes.
#include "ui/items/views/ButtonInsp.h"
#include "ui/items/views/ItemPresetInsps.h"
#include "ui/items/views/SliderInsp.h"
#include "ui/items/views/SliderInspMarksController.h"
#include "ui/items/views/SliderInspNudgesController.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/panels/CellInspSupport.h"
#include "control/routing/panels/CellInspTableModel.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/items/slider/SliderUIObjectMark.h"
#include "ui/items/slider/SliderUIObjectNudge.h"
#include "ui/items/slider/SliderUIObjectPreset.h"
#include "ui/items/tests/ItemTestSupport.h"
#include "ui/items/views/UIItemViewsSetUp.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <QApplication>
#include <QMimeData>
#include <gtest/gtest.h>

namespace {

using Marks = SliderInspectorMarksController;

// Each test gets a new inspector, slider and undo manager. Tests set a control's value and then
// call the matching action themselves, as the control would do for a user.
class SliderInspTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIItemsSetUp::classSetUp();
        UIItemViewsSetUp::setUp();
        // The manager is registered through a static call but belongs to this fixture, so TearDown
        // has to replace it with null before the member is destroyed.
        CellInsp::setUndoManager(&undo);
        insp = std::make_shared<SliderInspector>();
        ASSERT_TRUE(insp->inspectorView());
        slider = SliderUIObject::create();
    }
    void TearDown() override
    {
        insp->uninspectAll();
        insp->prepareToBeDeleted();
        CellInsp::setUndoManager(nullptr);
        if (slider)
            slider->prepareToBeDeleted();
    }
    void show(int tab)
    {
        insp->inspectThisObject(slider);
        insp->selectTab(tab);
        // Choosing a tab can itself refresh the panel and use up the flag, so it is raised again
        // to make the refresh below run the tab switch in every case.
        insp->setTablesNeedRefresh(true);
        insp->refresh();
    }
    // A press of a control as its input announces it, on this thread.
    static void press(const QString& address)
    {
        const auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, true);
        NotificationCenter::defaultCenter().post(PLNodeReceiver::kMIDIDetectNotification, nullptr,
                                                 {{PLNodeReceiver::kDetectNodeKey, QVariant::fromValue(node)}});
    }
    // i has to be the index of an existing mark, as the mark is dereferenced without a check.
    QString markSource(int i) const { return slider->markArray().value(i)->nodeReceiver()->srcString(); }
    // Style and kind are chosen before detectButtonUsed, the step that starts learning. The button
    // is back at 0 after it if there was no mark to learn for.
    void startLearn(Marks& m, int style)
    {
        m.detectStyleButton()->selectItemAtIndex(style, false);
        m.detectKindButton()->selectItemAtIndex(DetectKindMIDI, false);
        m.detectButton()->setIntValue(1, false);
        m.detectButtonUsed();
    }

    PLUndoManager undo;
    std::shared_ptr<SliderInspector> insp;
    std::shared_ptr<SliderUIObject> slider;
};

} // namespace

TEST_F(SliderInspTest, MarksTableRowsSeparatorAndNavigationNames)
{
    auto& m = *insp->marksController();
    EXPECT_EQ(m.numberOfRows(), 0);   // nothing inspected
    slider->createMarkWithRangedValue(0.25);
    slider->createMarkWithRangedValue(0.75);
    show(SliderInspector::MarksTab);
    // Six rows are there whatever the number of marks, and each mark adds one: two marks give 8,
    // with 0.25 in row 6 and 0.75 in row 7.
    ASSERT_EQ(m.numberOfRows(), 8);
    EXPECT_EQ(m.objectValue(Marks::ValColumn, 0), "Next Mark");
    EXPECT_EQ(m.objectValue(Marks::ValColumn, 4), "Mark by Float");
    EXPECT_FALSE(m.objectValue(Marks::PathColumn, Marks::kSeparatorRow).isValid());
    EXPECT_EQ(m.objectValue(Marks::ValColumn, 7).toDouble(), 0.75);
    // Row 2 and row 6 share the value column, but only the second belongs to a mark, so only that
    // one takes typed text.
    EXPECT_FALSE(m.shouldEditCell(Marks::ValColumn, 2));
    EXPECT_FALSE(m.shouldEditCell(Marks::PathColumn, Marks::kSeparatorRow));
    EXPECT_TRUE(m.shouldEditCell(Marks::ValColumn, 6));

    m.selectRow(Marks::kSeparatorRow);
    EXPECT_EQ(m.selectedRow(), -1);   // the separator selects nothing
    m.selectRow(2);
    EXPECT_EQ(m.selectedRow(), 2);

    // Typed values are arithmetic only; a value that moves past another mark stays selected.
    m.selectRow(6);
    // 0.5 + 0.4 gives 0.9, which is above the other mark's 0.75, so the edited mark moves from
    // index 0 to index 1 and from row 6 to row 7.
    m.setObjectValue(QStringLiteral("0.5 + 0.4"), Marks::ValColumn, 6);
    ASSERT_TRUE(PLWaitFor([&] { return m.selectedRow() == 7; }));
    EXPECT_DOUBLE_EQ(slider->markArray().value(1)->markValue(), 0.9);
    for (const char* bad : {"nan", "1/0", "x + 1", "abc"}) {
        m.setObjectValue(QString::fromLatin1(bad), Marks::ValColumn, 7);
        EXPECT_DOUBLE_EQ(slider->markArray().value(1)->markValue(), 0.9) << bad;
    }
    // A single undo leads from 0.9 straight back to 0.25, which also shows that the four refused
    // texts left no undo step behind.
    ASSERT_TRUE(undo.undo());   // the value edit
    EXPECT_EQ(slider->markRangedValues(), (QList<double>{0.25, 0.75}));
}

TEST_F(SliderInspTest, ContinuousLearningBindsMarksInOrderOnceEachThenStops)
{
    for (double v : {0.1, 0.2, 0.3})
        slider->createMarkWithRangedValue(v);
    show(SliderInspector::MarksTab);
    auto& m = *insp->marksController();
    startLearn(m, DetectStyleContinuous);
    EXPECT_EQ(m.selectedRow(), Marks::kFirstMarkRow);
    ASSERT_TRUE(m.detection()->detectRxr());
    press("/MIDI/ch. 1/ctrl [1]");
    press("/MIDI/ch. 1/ctrl [1]");   // the same control again binds nothing
    // Had the repeat used up a mark, this press would fill the third one and learning would be
    // over, so the button check below would fail.
    press("/MIDI/ch. 1/ctrl [2]");
    EXPECT_EQ(m.detectButton()->intValue(), 1);
    press("/MIDI/ch. 1/ctrl [3]");
    EXPECT_EQ(markSource(0), "/MIDI/ch. 1/ctrl [1]");
    EXPECT_EQ(markSource(1), "/MIDI/ch. 1/ctrl [2]");
    EXPECT_EQ(markSource(2), "/MIDI/ch. 1/ctrl [3]");
    EXPECT_TRUE(slider->markArray().value(2)->nodeReceiver()->enabled());
    EXPECT_EQ(m.selectedRow(), -1);
    EXPECT_EQ(m.detectButton()->intValue(), 0);
    EXPECT_FALSE(m.detection()->detectRxr());
}

TEST_F(SliderInspTest, RangeLearningFillsTheMarksFromTwoCorners)
{
    for (double v : {0.1, 0.2, 0.3})
        slider->createMarkWithRangedValue(v);
    show(SliderInspector::MarksTab);
    auto& m = *insp->marksController();
    startLearn(m, DetectStyleRange);
    // While a range is being learned, one prompt row takes the place of all the table's rows.
    ASSERT_EQ(m.numberOfRows(), 1);
    EXPECT_EQ(m.objectValue(Marks::PathColumn, 0), "Detect: Press Top-Left");
    press("/MIDI/ch. 1/note [36]");
    EXPECT_EQ(m.objectValue(Marks::PathColumn, 0), "Detect: Press Top-Right");
    press("/MIDI/ch. 1/note [36]");   // the same corner only re-arms
    EXPECT_EQ(m.objectValue(Marks::PathColumn, 0), "Detect: Press Top-Right");
    // The corners 36 and 39 span notes 36, 37, 38 and 39. They are handed out in order, so the
    // three marks take 36 to 38 and 39 stays unused.
    press("/MIDI/ch. 1/note [39]");   // four addresses, three marks
    EXPECT_EQ(markSource(0), "/MIDI/ch. 1/note [36]");
    EXPECT_EQ(markSource(1), "/MIDI/ch. 1/note [37]");
    EXPECT_EQ(markSource(2), "/MIDI/ch. 1/note [38]");
    EXPECT_EQ(m.detectButton()->intValue(), 0);
    EXPECT_EQ(m.numberOfRows(), 9);
}

TEST_F(SliderInspTest, LearningNeedsMarksAndStopsWhenAnotherSliderIsInspected)
{
    show(SliderInspector::MarksTab);
    auto& m = *insp->marksController();
    // With no mark to fill, detectButtonUsed puts the button back to 0 and starts no detection.
    startLearn(m, DetectStyleContinuous);
    EXPECT_EQ(m.detectButton()->intValue(), 0);
    EXPECT_FALSE(m.detection()->detectRxr());

    slider->createMarkWithRangedValue(0.5);
    insp->refresh();
    startLearn(m, DetectStyleContinuous);
    ASSERT_TRUE(m.detection()->running());
    const auto other = SliderUIObject::create();
    // Detection runs for the marks of the slider it was started on, so once another one is
    // inspected the refresh ends it and puts the button back to 0.
    insp->inspectThisObject(other);
    insp->refresh();
    EXPECT_FALSE(m.detection()->running());
    EXPECT_EQ(m.detectButton()->intValue(), 0);
    insp->uninspectAll();
    other->prepareToBeDeleted();
}

TEST_F(SliderInspTest, TypedValuesVelocitiesAndMenuActions)
{
    show(SliderInspector::ReceiversTab);
    slider->setMinRange(0);
    slider->setMaxRange(100);
    // The typed text is worked out as arithmetic in ranged units: 2 * 20 is 40 on the range 0 to
    // 100.
    insp->valueField()->setStringValue(QStringLiteral("2 * 20"));
    insp->sliderValFieldUsed(insp->valueField());
    EXPECT_NEAR(slider->rangedValue(), 40, 1e-9);
    for (const char* bad : {"nan", "inf", "1/0", "a*2"}) {
        insp->valueField()->setStringValue(QString::fromLatin1(bad));
        insp->sliderValFieldUsed(insp->valueField());
        EXPECT_NEAR(slider->rangedValue(), 40, 1e-9) << bad;
    }
    // The slider had not been moved before the edit, and 50 is the middle of its 0 to 100 range.
    // One undo is enough, so the refused texts registered no step.
    ASSERT_TRUE(undo.undo());
    EXPECT_NEAR(slider->rangedValue(), 50, 1e-9);

    // Timecode at a whole frame rate: 29.97 reads as 30.
    slider->setMaxRange(10000);
    slider->setSMPTEMode(true);
    slider->setSMPTEFPS(29.97);
    // One second and 15 frames at 30 frames a second is 1 + 15/30 = 1.5. Dividing by 29.97 would
    // give about 1.5005, far outside the tolerance of 1e-6.
    insp->valueField()->setStringValue(QStringLiteral("00:00:01:15"));
    insp->sliderValFieldUsed(insp->valueField());
    EXPECT_NEAR(slider->rangedValue(), 1.5, 1e-6);
    slider->setSMPTEMode(false);

    // The velocity is held to MIDI's range of 0 to 127: 200 becomes 127, -5 becomes 0, and 64
    // stays.
    for (auto [text, expected] : {std::pair{"200", 127}, std::pair{"-5", 0}, std::pair{"64", 64}}) {
        insp->echoMarkMIDINoteOnVelField()->setStringValue(QString::fromLatin1(text));
        insp->echoVelocityUIItemUsed(insp->echoMarkMIDINoteOnVelField());
        EXPECT_EQ(slider->marks().echoNoteOnVel(), expected) << text;
    }

    // A data source picked for a slider without receivers makes receiver 0; "Clear" unbinds it.
    ASSERT_TRUE(slider->receivers().isEmpty());
    insp->menuDataSourcePicked(QStringLiteral("/OSC/fader"));
    ASSERT_EQ(slider->receivers().size(), 1);
    EXPECT_EQ(slider->receivers().value(0)->srcString(), "/OSC/fader");
    // Clearing keeps receiver 0 in the list; it only loses its source and is disabled.
    insp->menuDataSourcePicked(QString());
    EXPECT_EQ(slider->receivers().value(0)->srcString(), PLNodeReceiver::kNoSrcChosen);
    EXPECT_FALSE(slider->receivers().value(0)->enabled());

    // A mark exactly at the value goes; one close to it does not.
    slider->setValueWithRangedValue(50);
    // The action works as a toggle on the current value: the first call adds a mark at 50, the
    // second finds that mark and removes it.
    insp->menuAddMark();
    ASSERT_EQ(slider->markArray().size(), 1);
    insp->menuAddMark();
    EXPECT_TRUE(slider->markArray().isEmpty());
    // The range is still 0 to 10000, so 50.5 is only 0.00005 of it away from 50. That is already a
    // different place, and the action adds a second mark.
    slider->createMarkWithRangedValue(50.5);
    insp->menuAddMark();
    EXPECT_EQ(slider->markArray().size(), 2);

    // Echo: mixed without receivers.
    insp->refresh();
    slider->deleteAllReceivers();
    insp->refresh();
    EXPECT_EQ(insp->echoReceiversButton()->intValue(), -1);
}

TEST_F(SliderInspTest, NudgesReorderByDragAndRefuseEmptyLearning)
{
    show(SliderInspector::NudgesTab);
    auto& n = *insp->nudgesController();
    n.detectButton()->setIntValue(1, false);
    n.detectButtonUsed();
    EXPECT_EQ(n.detectButton()->intValue(), 0);   // no nudge: switched off at once

    const auto a = slider->createNudgeWithRangedAmount(0.1);
    const auto b = slider->createNudgeWithRangedAmount(0.2);
    const auto c = slider->createNudgeWithRangedAmount(0.3);
    insp->setTablesNeedRefresh(true);
    insp->refresh();
    ASSERT_EQ(n.numberOfRows(), 3);
    ASSERT_TRUE(n.cellViewForRow(0));
    EXPECT_EQ(n.cellViewForRow(0)->nudge(), a);
    // Drags one row and drops it above another; the row count itself means below the last row. The
    // caller owns what writeRow returns, and a null from it counts as a refused drop.
    const auto drop = [&](int from, int above) {
        std::unique_ptr<QMimeData> data(n.writeRow(from));
        return data && n.acceptDrop(data.get(), above);
    };
    // Either drop would leave the order as it is, so it is refused and no move takes place.
    EXPECT_FALSE(drop(1, 1));   // above its own row
    EXPECT_FALSE(drop(1, 2));   // above the row after it
    // Taking a out of row 0 moves b and c up by one, so a drop above row 3 ends in row 2, and the
    // selection follows the moved nudge there.
    EXPECT_TRUE(drop(0, 3));    // below the last row
    EXPECT_EQ(slider->nudgeArray(), (QList<std::shared_ptr<SliderUIObjectNudge>>{b, c, a}));
    EXPECT_EQ(n.selectedRow(), 2);
    // Upwards nothing shifts: a leaves row 2 and lands exactly in row 1, giving b, a, c.
    EXPECT_TRUE(drop(2, 1));    // above row 1
    EXPECT_EQ(slider->nudgeArray(), (QList<std::shared_ptr<SliderUIObjectNudge>>{b, a, c}));
    QMimeData foreign;
    foreign.setData(SliderInspectorNudgesController::kDragType, "0");
    EXPECT_FALSE(n.acceptDrop(&foreign, 3));   // not from this table
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(slider->nudgeArray(), (QList<std::shared_ptr<SliderUIObjectNudge>>{b, c, a}));

    // An amount that is no number puts the old one back in the field.
    auto* cell = n.cellViewForRow(0);
    ASSERT_TRUE(cell);
    ASSERT_EQ(cell->nudge(), b);
    cell->amountField()->setStringValue(QStringLiteral("lots"));
    cell->amountFieldUsed();
    EXPECT_EQ(cell->amountField()->stringValue(), SliderNudgeCellView::_stringForAmount(0.2));
    cell->amountField()->setStringValue(QStringLiteral("1/4"));
    cell->amountFieldUsed();
    EXPECT_DOUBLE_EQ(b->nudgeAmount(), 0.25);
    // Six decimals are shown in the user's locale: 0.1234567 is rounded up to 0.123457 because its
    // seventh decimal is 7.
    EXPECT_EQ(SliderNudgeCellView::_stringForAmount(0.1234567), QLocale().toString(0.123457, 'f', 6));
}

TEST_F(SliderInspTest, NudgesContinuousLearningBindsThenStops)
{
    slider->createNudgeWithRangedAmount(0.1);
    slider->createNudgeWithRangedAmount(-0.1);
    show(SliderInspector::NudgesTab);
    auto& n = *insp->nudgesController();
    n.detectStyleButton()->selectItemAtIndex(DetectStyleContinuous, false);
    n.detectButton()->setIntValue(1, false);
    n.detectButtonUsed();
    press("/MIDI/ch. 1/note [60]");
    press("/MIDI/ch. 1/note [61]");
    // The records reach the table on a later turn of the main queue.
    ASSERT_TRUE(PLWaitFor([&] { return n.detectButton()->intValue() == 0; }));
    EXPECT_EQ(slider->nudgeArray().value(0)->nodeReceiver()->srcString(), "/MIDI/ch. 1/note [60]");
    EXPECT_EQ(slider->nudgeArray().value(1)->nodeReceiver()->srcString(), "/MIDI/ch. 1/note [61]");
    EXPECT_EQ(n.selectedRow(), -1);
}

TEST(ButtonInsp, TitleEchoAndPresetsTab)
{
    UIItemsSetUp::classSetUp();
    UIItemViewsSetUp::setUp();
    auto insp = std::make_shared<ButtonInspector>();
    ASSERT_TRUE(insp->inspectorView());
    const auto button = ButtonUIObject::create();
    button->setTitle(QStringLiteral("Off"));
    button->setTitle2(QStringLiteral("On"));
    button->setButtonType(1);
    EXPECT_EQ(ButtonInspector::titleForButton(*button), "Off/On");
    button->setButtonType(0);
    EXPECT_EQ(ButtonInspector::titleForButton(*button), "Off");

    insp->inspectThisObject(button);
    insp->refresh();
    EXPECT_TRUE(insp->echoItemsButton()->isHidden());   // momentary, no receivers
    button->setButtonType(1);
    insp->refresh();
    EXPECT_FALSE(insp->echoItemsButton()->isHidden());
    EXPECT_EQ(insp->echoItemsButton()->intValue(), 0);

    const auto r1 = button->createNewReceiver();
    const auto r2 = button->createNewReceiver();
    r1->setEchoEnabled(true);
    insp->refresh();
    // One receiver of two echoes, so the box is mixed (-1), and a click on a mixed box switches
    // both on.
    EXPECT_EQ(insp->echoItemsButton()->intValue(), -1);
    insp->echoItemsButton()->click();
    EXPECT_TRUE(r1->echoEnabled());
    EXPECT_TRUE(r2->echoEnabled());

    insp->selectTab(ButtonInspector::PresetsTab);
    // The presets tab is the selected one when presets are forbidden, so the refresh has to move
    // the selection to the receivers tab.
    button->setAllowPresets(false);
    insp->refresh();
    EXPECT_EQ(insp->selectedTab(), ButtonInspector::ReceiversTab);
    insp->uninspectAll();
    insp->prepareToBeDeleted();
    button->prepareToBeDeleted();
}

TEST(ItemPresetInsps, CheckBoxesBuildTheUpdateFlag)
{
    UIItemsSetUp::classSetUp();
    const auto slider = SliderUIObject::create();
    const auto preset = std::dynamic_pointer_cast<SliderUIObjectPreset>(slider->createNewPreset());
    ASSERT_TRUE(preset);
    SliderPresetInspector sliderInsp;
    sliderInsp.inspectThisObject(preset);
    preset->setPresetUpdateFlag(0);
    sliderInsp.refresh();
    auto boxes = sliderInsp.presetRestoreMatrix();
    ASSERT_EQ(boxes.size(), 6);
    boxes[0]->setChecked(true);
    boxes[5]->setChecked(true);
    sliderInsp.matrixUsed();
    // 0x18 is 0x08 and 0x10, the bits of boxes 0 and 5 together; box 4 stands for 0x20 below. A
    // box's index in the list therefore does not give its bit.
    EXPECT_EQ(preset->presetUpdateFlag(), 0x18);
    preset->setPresetUpdateFlag(0x20 | 0x40);
    sliderInsp.refresh();
    EXPECT_TRUE(boxes[4]->isChecked());
    EXPECT_FALSE(boxes[0]->isChecked());
    // matrixUsed builds the flag anew from the boxes instead of changing single bits, so 0x40,
    // which has no box, is dropped and 0x20 from box 4 remains.
    sliderInsp.matrixUsed();
    EXPECT_EQ(preset->presetUpdateFlag(), 0x20);   // bits of no row end up 0

    const auto button = ButtonUIObject::create();
    const auto bp = std::dynamic_pointer_cast<ButtonUIObjectPreset>(button->createNewPreset());
    ASSERT_TRUE(bp);
    ButtonPresetInspector buttonInsp;
    buttonInsp.inspectThisObject(bp);
    bp->setPresetUpdateFlag(0);
    buttonInsp.refresh();
    for (PLNSButton* box : buttonInsp.presetRestoreMatrix())
        box->setChecked(true);
    buttonInsp.matrixUsed();
    EXPECT_EQ(bp->presetUpdateFlag(), 0x07);
    sliderInsp.uninspectAll();
    buttonInsp.uninspectAll();
    slider->prepareToBeDeleted();
    button->prepareToBeDeleted();
}

TEST(ItemPresetInsps, EachPresetKindFindsItsRegisteredInspector)
{
    UIItemViewsSetUp::setUp();
    const auto button = ButtonUIObject::create();
    const auto slider = SliderUIObject::create();
    const auto bp = button->createNewPreset();
    const auto sp = slider->createNewPreset();
    ASSERT_TRUE(bp && sp);
    const auto registered = [](const char* name) {
        // The cast moves the pointer to the InspectorPaneProtocol base, so that it can be compared
        // with the address presetInspector gives.
        return static_cast<InspectorPaneProtocol*>(UIItemViewsSetUp::kindInspector(name).get());
    };
    // Without this check a missing registration could compare null with null and pass.
    ASSERT_TRUE(registered(ButtonUIObjectPreset::kInspectorName));
    EXPECT_EQ(bp->presetInspector().get(), registered(ButtonUIObjectPreset::kInspectorName));
    EXPECT_EQ(sp->presetInspector().get(), registered(SliderUIObjectPreset::kInspectorName));
    slider->prepareToBeDeleted();
    button->prepareToBeDeleted();
}
