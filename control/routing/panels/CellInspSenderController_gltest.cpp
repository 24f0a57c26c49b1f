// The senders tabs over real items: rows and kind cells of the three tab kinds, the output menus
// and the output a new kind goes to, reordering, the remote-value drop's decisions, the cell gate
// of the first click, undo of the tab's edits, and the data provider's tab.
#include "control/routing/panels/CellInspSenderController.h"

#include "control/routing/DataProviderSenderProtocol.h"
#include "control/routing/DataSender.h"
#include "control/routing/MIDISender.h"
#include "control/routing/OSCSender.h"
#include "control/routing/panels/CellInspSupport.h"
#include "control/routing/panels/CellInspTableModel.h"
#include "control/routing/panels/DataProviderSenderController.h"
#include "control/routing/panels/SenderDropPayload.h"
#include "control/routing/panels/SenderPanelsSetUp.h"
#include "ui/items/PLUIObject.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/items/colour/ColorUI.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/workspace/InspObject.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QComboBox>
#include <QMimeData>
#include <gtest/gtest.h>

namespace {

// The least an owner needs: one inspector, a fixed description, and a counter in place of a real
// refresh, so that a test can check how often the tab asked for one.
struct Owner : CellInspectorOwner {
    std::shared_ptr<InspectorObject> inspector = std::make_shared<InspectorObject>(QStringLiteral("Slider"));
    int refreshRequests = 0;
    InspectorObject& ownerInspector() override { return *inspector; }
    QString uiItemDescription() const override { return QStringLiteral("Slider Inspector"); }
    void setTablesNeedRefresh(bool) override { ++refreshRequests; }
};

// OSC and MIDI get three outputs each and DMX two, with distinct titles, so a menu taken from the
// wrong list shows up in a comparison.
SenderTableController::OutputLists threeOutputs()
{
    return {[] { return QStringList{"osc A", "osc B", "osc C"}; }, [] { return QStringList{"midi A", "midi B", "midi C"}; },
            [] { return SenderTableController::dmxTitles({{0, 1}, {0, 2}}); }};
}

// Each test starts with one slider, without senders added here, as the sole inspected item, and
// with its own undo manager.
class SenderTabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIItemsSetUp::classSetUp();
        // A pointer to a fixture member is handed to shared code, so TearDown has to clear it
        // before the member is destroyed.
        CellInsp::setUndoManager(&undo);
        slider = SliderUIObject::create();
        ASSERT_TRUE(slider);
        owner.inspector->inspectThisObject(slider);
    }
    void TearDown() override
    {
        owner.inspector->uninspectAll();
        CellInsp::setUndoManager(nullptr);
        // The resolver is shared between tests, and one test's lambda captures its locals by
        // reference; left in place, it would outlive them.
        UIItemsSeams::resolveOSCSendDrop.reset();
    }
    // Handles none, OSC and DMX. None needs no branch because a new holder starts with that kind;
    // any other value would also return the holder unchanged.
    std::shared_ptr<DataSender> addHolder(int kind)
    {
        auto h = slider->createNewSender();
        if (kind == DataSender::KindOSC)
            h->useOSC();
        else if (kind == DataSender::KindDMX)
            h->useDMX();
        return h;
    }

    PLUndoManager undo;
    Owner owner;
    std::shared_ptr<SliderUIObject> slider;
};

TEST_F(SenderTabTest, KindCellsReadByTabKindAndRowsOnlyForOneItem)
{
    // The order of these calls fixes the rows the table of cases relies on: none in row 0, OSC in
    // row 1, DMX in row 2.
    addHolder(DataSender::KindNone);
    addHolder(DataSender::KindOSC);
    addHolder(DataSender::KindDMX);
    CellInspectorSenderController base(owner, threeOutputs());
    CellInspectorSenderControllerColorOnly colour(owner, threeOutputs());
    CellInspectorSenderControllerOSCOnly osc(owner, threeOutputs());
    // Kinds none, OSC, DMX in rows 0-2; an invalid QVariant is "no item".
    const struct {
        SenderTableController* tab;
        QList<QVariant> items;
    } cases[] = {{&base, {0, 1, 3}}, {&colour, {0, 1, 2}}, {&osc, {0, 0, 0}}};
    // The same three holders are read through each tab. DMX is item 3 in the base tab, where MIDI
    // takes 2, item 2 in the colour tab, which has no MIDI, and item 0 in the OSC-only tab, which
    // has a single title.
    for (const auto& c : cases) {
        ASSERT_EQ(c.tab->numberOfRows(), 3);
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(c.tab->objectValue(SenderTableController::TypeColumn, row), c.items.at(row)) << row;
        EXPECT_EQ(c.tab->objectValue(SenderTableController::EnabledColumn, 0), 1);
    }
    // A DMX holder without a port shows no output; kind none has no output menu.
    EXPECT_FALSE(base.objectValue(SenderTableController::OutputColumn, 2).isValid());
    // Row 0 is the holder of kind none. The DMX row after it still offers its menu even though no
    // output is chosen yet.
    EXPECT_TRUE(base.outputTitlesForRow(0).isEmpty());
    EXPECT_EQ(base.outputTitlesForRow(2), (QStringList{"ARTNET - 0 - 1", "ARTNET - 0 - 2"}));

    // Two inspected items: no rows, but actions still reach the first.
    const auto second = SliderUIObject::create();
    // Adds to the inspected objects instead of replacing them, so the slider stays first and the
    // count becomes two.
    owner.inspector->inspectThisObjectToo(second);
    EXPECT_EQ(base.numberOfRows(), 0);
    base.newButtonUsed();
    // Three holders from the start of the test and one from the button. The second slider gets
    // none.
    EXPECT_EQ(slider->senders().size(), 4);
}

TEST_F(SenderTabTest, OutputMenusAndTheOutputANewKindGoesTo)
{
    // With no outputs at all, each menu holds one line of explanation instead of being empty.
    CellInspectorSenderController empty(owner, {[] { return QStringList(); }, [] { return QStringList(); }, [] { return QStringList(); }});
    EXPECT_EQ(empty.oscMenu(), QStringList{"No OSC outputs- use the OSC prefs!"});
    EXPECT_EQ(empty.midiMenu(), QStringList{"No MIDI Outputs available!"});
    EXPECT_EQ(empty.dmxMenu(), QStringList{"No DMX Outputs available!"});

    // The remembered output is cut back to the last one available: 3 items with 5 remembered give
    // 2, while 1 is in range and stays. With no items there is nothing to cut to, so 4 comes back
    // as 4.
    const struct {
        int items, last, expected;
    } cases[] = {{3, 5, 2}, {3, 1, 1}, {1, 0, 0}, {0, 4, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(SenderTableController::clampedOutputIndex(c.items, c.last), c.expected) << c.items << " " << c.last;

    // The colour tab: item 2 makes a DMX holder; an OSC-only tab ignores kind edits.
    addHolder(DataSender::KindNone);
    CellInspectorSenderControllerColorOnly colour(owner, threeOutputs());
    // Position 2 is read by the colour tab's own numbering. The same number in the base tab would
    // choose MIDI.
    colour.setObjectValue(2, SenderTableController::TypeColumn, 0);
    EXPECT_EQ(slider->senders().at(0)->dataSenderType(), DataSender::KindDMX);
    CellInspectorSenderControllerOSCOnly osc(owner, threeOutputs());
    osc.setObjectValue(0, SenderTableController::TypeColumn, 0);
    // The holder is DMX from the step above, so a kind edit that got through the OSC-only tab
    // would show here.
    EXPECT_EQ(slider->senders().at(0)->dataSenderType(), DataSender::KindDMX);
    // Negative and missing values change nothing.
    colour.setObjectValue(-1, SenderTableController::TypeColumn, 0);
    colour.setObjectValue(QVariant(), SenderTableController::TypeColumn, 0);
    EXPECT_EQ(slider->senders().at(0)->dataSenderType(), DataSender::KindDMX);
}

// A kind picked from the selected row's pop-up holds (taken when chosen, not when the editor
// closes), and the pane shown is the new kind's, not the old one's.
TEST_F(SenderTabTest, AKindChosenFromTheRowsPopUpIsTakenAtOnceAndItsPaneShown)
{
    SenderPanels::SenderPanelsSetUp();
    const auto holder = addHolder(DataSender::KindNone);
    CellInspectorSenderController tab(owner, threeOutputs());
    // The page has to exist first, because the view used below is made with it.
    ASSERT_TRUE(tab.tabPage());
    tab.selectRow(0);
    QAbstractItemView* view = tab.tableView();
    // Works the pop-up as a user would: opens the cell's editor, sets the item and sends
    // `activated` by hand, since QComboBox emits that signal for user choices only and not for
    // setCurrentIndex.
    const auto choose = [&](int item) {
        view->edit(view->model()->index(0, SenderTableController::TypeColumn));
        auto* box = view->viewport()->findChild<QComboBox*>();
        ASSERT_TRUE(box);
        box->setCurrentIndex(item);
        emit box->activated(item);
        // A closed editor is removed by deferred deletion. Running it now keeps the next call's
        // findChild from picking up the old combo box.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    choose(1);
    EXPECT_EQ(holder->dataSenderType(), DataSender::KindOSC);
    // Held on to so that the old sender can still be asked, after the switch to MIDI, whether it
    // is inspected.
    const auto osc = holder->oscSender();
    ASSERT_TRUE(osc);
    EXPECT_TRUE(osc->inspected());
    // Item 2 is MIDI in the base tab. The old sender must be released and the new one inspected,
    // without the row being selected again.
    choose(2);
    EXPECT_EQ(holder->dataSenderType(), DataSender::KindMIDI);
    EXPECT_FALSE(osc->inspected());
    ASSERT_TRUE(holder->midiSender());
    EXPECT_TRUE(holder->midiSender()->inspected());
    tab.selectRow(-1);
}

TEST_F(SenderTabTest, EditsAreUndoneAndTheirSnapshotComesBack)
{
    auto h = addHolder(DataSender::KindOSC);
    // An address is content beyond the kind itself, so finding it after the undo shows that the
    // holder's earlier state came back and not just an OSC sender with default values.
    h->oscSender()->setMsgAddress(QStringLiteral("/kept"));
    CellInspectorSenderController tab(owner, threeOutputs());
    tab.setObjectValue(0, SenderTableController::EnabledColumn, 0);
    EXPECT_FALSE(h->enabled());
    tab.setObjectValue(0, SenderTableController::TypeColumn, 0);
    EXPECT_EQ(h->dataSenderType(), DataSender::KindNone);
    // Edits come back in reverse order: the first undo reverts the change of kind, the second the
    // enable flag that was switched off before it.
    ASSERT_TRUE(undo.undo());
    ASSERT_EQ(h->dataSenderType(), DataSender::KindOSC);
    EXPECT_EQ(h->oscSender()->msgAddress(), "/kept");
    ASSERT_TRUE(undo.undo());
    EXPECT_TRUE(h->enabled());
}

TEST_F(SenderTabTest, RowsReorderByDragAndTheFirstClickOnlySelects)
{
    QList<std::shared_ptr<DataSender>> hs;
    for (int i = 0; i < 4; ++i)
        hs << addHolder(DataSender::KindNone);
    CellInspectorSenderController tab(owner, threeOutputs());
    ASSERT_TRUE(tab.tabPage());
    std::unique_ptr<QMimeData> d0(tab.writeRow(0));
    // The drop row is an insertion point counted before the dragged row is taken out. Row 0
    // dropped at 3 therefore lands at index 2, and the selection follows it there.
    ASSERT_TRUE(tab.acceptDrop(d0.get(), 3));
    EXPECT_EQ(slider->senders().at(2), hs.at(0));
    EXPECT_EQ(tab.selectedRow(), 2);
    std::unique_ptr<QMimeData> d3(tab.writeRow(3));
    // Moving up needs no such correction: row 3 dropped at 0 becomes index 0.
    ASSERT_TRUE(tab.acceptDrop(d3.get(), 0));
    EXPECT_EQ(slider->senders().at(0), hs.at(3));
    std::unique_ptr<QMimeData> same(tab.writeRow(1));
    // Dropping a row at its own position moves nothing and is reported as refused.
    EXPECT_FALSE(tab.acceptDrop(same.get(), 1));
    QMimeData junk;
    // The drag type is right but the content is not something writeRow produces, so the type alone
    // must not be enough.
    junk.setData(QString::fromLatin1(SenderTableController::kDragType), "x");
    EXPECT_FALSE(tab.validateDrop(&junk));

    tab.selectRow(1);
    // Row 1 was selected before the press, and row 2 is the one pressed. Only a row that was
    // already selected lets its cell take the click; on row 2 the click just selects.
    tab.tableMouseDown(2);
    EXPECT_TRUE(tab.shouldTrackCell(1));
    EXPECT_FALSE(tab.shouldTrackCell(2));
}

TEST_F(SenderTabTest, ARemoteValueDropIsCheckedBeforeItBecomesASender)
{
    // The resolver below reads both by reference, so the loop can change what the remote server
    // appears to offer between drops.
    qint32 valType = 1, count = 1;
    UIItemsSeams::resolveOSCSendDrop.set([&](const QString&, const QVariantMap&) -> std::optional<PLUIObjectOSCSendTarget> {
        PLUIObjectOSCSendTarget t;
        t.address = QStringLiteral("/remote/x");
        t.valType = valType;
        t.valueCount = count;
        t.port = 9000;
        return t;
    });
    // Builds a fresh drag for one value index. The caller's temporary pointer owns the data until
    // the acceptDrop expression has been evaluated.
    const auto drop = [](std::int32_t index) {
        auto* m = new QMimeData;
        m->setData(QString::fromLatin1(SenderDropPayload::kOSCSendDragType),
                   SenderDropPayload::encode({{"serverName", "srv"}, {"snap", QVariantMap{{"a", "/remote/x"}, {"i", index}, {"c", 1}}}}));
        return std::unique_ptr<QMimeData>(m);
    };
    CellInspectorSenderController tab(owner, threeOutputs());
    // The slider sends bool, int and float (mask 7).
    const struct {
        // The first five cases vary the type alone: 1 and 2 are taken, 3, 8 and 7 are not. The
        // last two keep the accepted type 2 and fail for another reason, one through a count of
        // two values, the other through index 1 where the count is 1.
        qint32 type, count, index;
        bool accepted;
    } cases[] = {{1, 1, 0, true}, {2, 1, 0, true}, {3, 1, 0, false}, {8, 1, 0, false}, {7, 1, 0, false}, {2, 2, 0, false}, {2, 1, 1, false}};
    for (const auto& c : cases) {
        valType = c.type;
        count = c.count;
        EXPECT_EQ(tab.acceptDrop(drop(c.index).get(), 0), c.accepted) << c.type << " " << c.count << " " << c.index;
    }
    // Two drops were accepted but one holder exists: a second drop of the same address adds no
    // further row, and the refused drops left nothing behind.
    ASSERT_EQ(slider->senders().size(), 1);
    EXPECT_EQ(slider->senders().at(0)->oscSender()->msgAddress(), "/remote/x");

    // Not a dictionary of the right shape: refused before anything is looked up.
    const QByteArray bad[] = {"garbage", SenderDropPayload::encode({{"serverName", 3}, {"snap", QVariantMap{}}}),
                              SenderDropPayload::encode({{"serverName", "srv"}, {"snap", "x"}})};
    // The three payloads fail at different depths: bytes that are no encoded dictionary, a number
    // as the server name, and a string where the snapshot map belongs.
    for (const QByteArray& b : bad) {
        QMimeData m;
        m.setData(QString::fromLatin1(SenderDropPayload::kOSCSendDragType), b);
        EXPECT_FALSE(SenderDropPayload::decode(b));
        EXPECT_FALSE(tab.acceptDrop(&m, 0));
    }
}

TEST_F(SenderTabTest, AColourItemTakesNoIntegerValue)
{
    UIItemsSeams::resolveOSCSendDrop.set([](const QString&, const QVariantMap&) -> std::optional<PLUIObjectOSCSendTarget> {
        PLUIObjectOSCSendTarget t;
        t.address = QStringLiteral("/remote/c");
        // The slider accepts this type with its mask, so the refusal below comes from the colour
        // item's own mask.
        t.valType = 1;
        return t;
    });
    const auto colour = ColorUI::create();
    // Takes the slider's place as the inspected object; were both inspected, the tab would show no
    // rows and the count below would be 0.
    owner.inspector->inspectThisObject(colour);
    EXPECT_FALSE(SenderDropPayload::valueDropFits({{"serverName", "srv"}, {"snap", QVariantMap{{"a", "/remote/c"}, {"i", 0}}}}, colour->senderTypesMask()));
    CellInspectorSenderControllerColorOnly tab(owner, threeOutputs());
    tab.newButtonUsed();
    EXPECT_EQ(tab.numberOfRows(), 1);
    // Adding a row asks the owner for a refresh exactly once.
    EXPECT_EQ(owner.refreshRequests, 1);
    owner.inspector->uninspectAll();
}

// A provider of the cue kind: its own holder list.
struct Provider : MirxObject, DataProviderSenderProtocol, std::enable_shared_from_this<Provider> {
    struct Delegate : MIDIOSCDMXSenderDelegateProtocol {
        void senderDetailsChanged(MirxObject*) override {}
    };
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
    MutLockArray<std::shared_ptr<DataSender>> list;
    // Starts at -2, which is neither a row nor the -1 for no row, so a test can tell a real call
    // from none at all.
    int inspectedIndex = -2;
    MutLockArray<std::shared_ptr<DataSender>>& senderArray() override { return list; }
    std::shared_ptr<DataSender> createDataSender() override
    {
        auto h = DataSender::createWithDelegate(delegate);
        list.lockAddObject(h);
        return h;
    }
    // Reads from a copy of the list, and QList's value gives a null holder for an index outside
    // it, so no range check is needed here.
    std::shared_ptr<DataSender> dataSenderAtIndex(qsizetype i) override { return list.lockCreateArrayCopy().value(i); }
    void deleteDataSenderAtIndex(qsizetype i) override
    {
        // Removal has no such fallback, so the index is checked first and an invalid one is
        // ignored.
        if (i >= 0 && i < list.lockCreateArrayCopy().size())
            list.lockRemoveObjectAtIndex(i);
    }
    qsizetype dataSenderCount() override { return list.lockCreateArrayCopy().size(); }
    void inspectSenderAtIndex(qsizetype i) override { inspectedIndex = int(i); }
};

TEST_F(SenderTabTest, TheDataProvidersTabEditsItsList)
{
    auto provider = std::make_shared<Provider>();
    auto inspector = std::make_shared<InspectorObject>(QStringLiteral("Cue"));
    inspector->inspectThisObject(provider);
    // This tab takes the inspector itself, with no CellInspectorOwner in between.
    DataProviderSenderController tab(*inspector, threeOutputs());
    tab.page();
    for (int i = 0; i < 3; ++i)
        tab.newButtonUsed();
    EXPECT_EQ(tab.numberOfRows(), 3);
    // After three additions the remembered selection is the newest row, index 2.
    EXPECT_EQ(tab.latentTableSelectionIndex(), 2);
    const auto first = provider->list.lockCreateArrayCopy().at(0);
    std::unique_ptr<QMimeData> d(tab.writeRow(0));
    // The insertion point works as in the item tabs: row 0 dropped at 3 ends at index 2.
    ASSERT_TRUE(tab.acceptDrop(d.get(), 3));
    EXPECT_EQ(provider->list.lockCreateArrayCopy().at(2), first);
    // Clearing the selection has to reach the provider as -1, so that it stops showing the sender
    // inspected before.
    tab.selectRow(-1);
    EXPECT_EQ(provider->inspectedIndex, -1);
    tab.selectRow(1);
    EXPECT_EQ(provider->inspectedIndex, 1);
    // Deletes the selected row, which is row 1 after the call above, leaving two of the three.
    tab.deleteButtonUsed();
    EXPECT_EQ(tab.numberOfRows(), 2);
    // It takes no remote values.
    QMimeData m;
    m.setData(QString::fromLatin1(SenderDropPayload::kOSCSendDragType), SenderDropPayload::encode({{"serverName", "s"}, {"snap", QVariantMap{}}}));
    EXPECT_FALSE(tab.validateDrop(&m));
    // Two providers: no rows.
    const auto second = std::make_shared<Provider>();
    // Both providers now count as inspected, so the two remaining holders of the first are no
    // longer listed.
    inspector->inspectThisObjectToo(second);
    EXPECT_EQ(tab.numberOfRows(), 0);
    inspector->uninspectAll();
}

} // namespace
