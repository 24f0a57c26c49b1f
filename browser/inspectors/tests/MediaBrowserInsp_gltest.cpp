/*
 * Drives the media browser inspector and its tab controllers against trigger bins built on test
 * plugins and fake layers, then checks what reached the bins. The fixture's inspect() hands over a
 * bin, refreshes and runs the event loop, so a test sees the state a user would see after a
 * refresh. Learning tests turn the detect switch on, feed addresses through learn() into the
 * controller's current detect receiver and compare rowAddresses(), which reads the member bin.
 * Alerts go to a responder that notes the title and returns alertAnswer, so no dialog waits for a
 * click.
 */
#include "browser/inspectors/MediaBrowserInsp.h"

#include "app/services/TheApplication.h"
#include "browser/models/MBTriggerRows.h"
#include "browser/models/tests/MBGridFixtures.h"
#include "control/routing/DMXSender.h"
#include "control/routing/DataSender.h"
#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/StringNodeReceiver.h"
#include "platform/foundation/PLFoundationSeams.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "plugins/core/statesender/MBStateSender.h"
#include "ui/items/UIItemsSetUp.h"

#include <QApplication>
#include <QMimeData>

#include <gtest/gtest.h>

// GoogleTest finds this by argument-dependent lookup, and QString is a global type, so the
// function has to stay outside the unnamed namespace. It makes a failed comparison print the text
// in quotes.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// note(1, 60) gives "/MIDI/ch. 1/note [60]". The address holds two numbers, and range learning can
// vary both of them.
QString note(int channel, int number) { return QStringLiteral("/MIDI/ch. %1/note [%2]").arg(channel).arg(number); }

// Holds one inspector and a default bin, with makeBin() for more. Bins made there are also kept in
// a list, so teardown reaches them even when a test drops its own pointer.
class MBInspFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIItemsSetUp::classSetUp();
        inspector = std::make_shared<MediaBrowserInspector>();
        inspector->awakeFromNib();
        // A fatal failure here keeps the test body from running, so the tests use the tab view and
        // its controllers without checking again.
        ASSERT_TRUE(inspector->tabView());
        bin = makeBin(QStringLiteral("Bin A"));
        // The lambda captures this and reads alertAnswer when an alert comes up, so a test can
        // change the answer between cases. The capture is also why TearDown has to reset the
        // responder before the fixture goes.
        PLFoundationSeams::alertResponder.set([this](const PLAlertRequest& request) {
            alerts << request.title;
            return PLAlertAnswer{alertAnswer};
        });
    }
    void TearDown() override
    {
        PLFoundationSeams::alertResponder.reset();
        // Learning ends first, while the inspector still has its bin. The inspector then lets go
        // of its objects before the bins themselves are prepared for deletion.
        inspector->itemController().stopContinuousDetect();
        inspector->uninspectAll();
        inspector->prepareToBeDeleted();
        for (const auto& b : bins)
            b->prepareToBeDeleted();
        // Delivers events posted during the steps above while the inspector and bins still exist;
        // the members are destroyed after this function.
        QApplication::processEvents();
    }
    std::shared_ptr<MediaBrowserTriggerViewModel> makeBin(const QString& name)
    {
        auto b = MediaBrowserTriggerViewModel::create();
        auto plugin = std::make_shared<MBTestPlugin>();
        plugin->name = name;
        // Holds a strong reference to the plugin for as long as the fixture lives.
        plugins << plugin;
        b->setPlugin(plugin);
        b->setDelegate(delegate);
        // Three layers give the bin three layer items once updateLayerItems() has run. The Menus
        // tab test counts on this number and order, and the layer column test on "Layer 2".
        b->setLayerTargets(std::make_shared<MBFakeLayers>(QStringList{"Layer 1", "Layer 2", "Layer 3"}));
        b->updateLayerItems();
        bins << b;
        return b;
    }
    void inspect(const std::shared_ptr<MediaBrowserTriggerViewModel>& b)
    {
        // Inspecting alone is not enough: a change of bin takes full effect at the refresh, and
        // the event loop then delivers what was posted. The hardware learn test makes these calls
        // by itself to look in between.
        inspector->inspectThisObject(b);
        inspector->refresh();
        QApplication::processEvents();
    }
    // What the learning receiver does when it learns an address.
    void learn(const QString& address)
    {
        // Fetched anew for each address, because the controller drops its receiver when learning
        // ends. The assertion leaves only this helper, so the calling test goes on after a failure
        // here.
        const auto rxr = inspector->itemController().detectRxr();
        ASSERT_TRUE(rxr);
        // The receiver is off while its address changes and on again afterwards; the controller's
        // reaction is checked only after events have run.
        rxr->setEnabled(false);
        rxr->setSrcString(address);
        rxr->setEnabled(true);
        QApplication::processEvents();
    }
    QStringList rowAddresses() const
    {
        // Lists the addresses in row order, so comparisons cover order as well as content. It
        // reads the member bin, so a test that inspects another bin has to assign it to bin first.
        QStringList out;
        for (const auto& r : bin->rows()->triggerRowReceivers())
            out << r->srcString();
        return out;
    }

    std::shared_ptr<MediaBrowserInspector> inspector;
    std::shared_ptr<MediaBrowserTriggerViewModel> bin;
    QStringList alerts;
    // 1000 agrees to the question and 1001 declines it, as the large range cases show.
    int alertAnswer = 1000;
    std::shared_ptr<MBCountingDelegate> delegate = std::make_shared<MBCountingDelegate>();
    QList<std::shared_ptr<MBTestPlugin>> plugins;
    QList<std::shared_ptr<MediaBrowserTriggerViewModel>> bins;
};

TEST_F(MBInspFixture, holdsOneBinAndTitlesItWithThePluginName)
{
    inspect(bin);
    const auto other = makeBin(QStringLiteral("Bin B"));
    // Adding a second bin replaces the first instead of growing the selection: one object is left,
    // and the title follows it.
    inspector->inspectThisObjectToo(other);
    inspector->refresh();
    EXPECT_EQ(inspector->inspectedObjects().size(), 1);
    EXPECT_EQ(inspector->inspectedBin(), other);
    EXPECT_EQ(inspector->title(), "(Bin B)");
}

// Range learning: the corners, what the items' addresses become, in order.
TEST_F(MBInspFixture, rangeLearningFillsTheRectangleBetweenTheCorners)
{
    struct Case {
        const char* name;
        QStringList corners;
        QStringList expected;
    };
    // Both lists hold the 13 notes from 60 to 72. A range runs from the first corner to the
    // second, so pressing 72 first gives the descending list.
    QStringList up, down;
    for (int n = 60; n <= 72; ++n)
        up << note(1, n);
    for (int n = 72; n >= 60; --n)
        down << note(1, n);
    // The repeated corner shows that a second press of the same address does not close the range.
    // With two varying numbers the first one changes fastest: channels 1 and 2 at note 60, then
    // both at note 61. The step from 9 to 10 checks that numbers are compared as values and not
    // digit by digit. Corners of different shape make no rows.
    const QList<Case> cases = {
        {"ascending, first corner repeated", {note(1, 60), note(1, 60), note(1, 72)}, up},
        {"descending", {note(1, 72), note(1, 60)}, down},
        {"two numbers", {note(1, 60), note(2, 61)}, {note(1, 60), note(2, 60), note(1, 61), note(2, 61)}},
        {"whole numbers across digits", {QStringLiteral("/MIDI/ch. 9/ctrl [1]"), QStringLiteral("/MIDI/ch. 10/ctrl [1]")},
         {QStringLiteral("/MIDI/ch. 9/ctrl [1]"), QStringLiteral("/MIDI/ch. 10/ctrl [1]")}},
        {"corners that do not pair up", {QStringLiteral("/a/1"), QStringLiteral("/b/c/2")}, {}},
    };
    // Only the corners are looked up here. The addresses between them, such as notes 61 to 71,
    // have to come from the range itself.
    for (const Case& c : cases)
        for (const QString& corner : c.corners)
            OSCAddressSpace::mainAddressSpace()->findNodeForAddress(corner, true);
    inspect(bin);
    auto& items = inspector->itemController();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one bin, so rows left from the last case would show up in the
        // comparison.
        bin->rows()->removeAllRowReceivers();
        items.setDetectStyle(MBInspectorTriggerItemController::DetectRange);
        items.setDetectSwitch(true);
        ASSERT_TRUE(items.detectingRange());
        // The bin has no rows at this point; row 0 of the table is the prompt for the first
        // corner.
        EXPECT_EQ(items.objectValue(MBInspectorTriggerItemController::NameColumn, 0).toString(), "Press Top-Left");
        for (const QString& corner : c.corners)
            learn(corner);
        EXPECT_EQ(rowAddresses(), c.expected);
        // The last corner ends learning without a call from the test: the mode, the switch and the
        // receiver are all cleared, also when the corners made no rows.
        EXPECT_FALSE(items.detectingRange());
        EXPECT_FALSE(items.detectSwitchOn());
        EXPECT_FALSE(items.detectRxr());
        for (const auto& r : bin->rows()->triggerRowReceivers())
            EXPECT_TRUE(r->enabled());
    }
}

// Large ranges are made only when the performer agrees; ranges that make nothing say so.
TEST_F(MBInspFixture, largeOrUnpairedRangesAsk)
{
    struct Case {
        const char* name;
        QString first, second;
        int answer;
        qsizetype rows;
        QString alert;
    };
    // The item count is the product of both spans. /DMX/1/1 to /DMX/1/512 is 1 x 512 = 512 and
    // passes without a question, while /DMX/1/1 to /DMX/2/512 is 2 x 512 = 1024 and asks. /DMX/0/1
    // to /DMX/511/512 would be 512 x 512 = 262144, which is turned down even though the answer is
    // 1000.
    const QList<Case> cases = {
        {"512 items: no question", "/DMX/1/1", "/DMX/1/512", 1000, 512, QString()},
        {"1024 items, declined", "/DMX/1/1", "/DMX/2/512", 1001, 0, "Create 1024 trigger items?"},
        {"1024 items, agreed", "/DMX/1/1", "/DMX/2/512", 1000, 1024, "Create 1024 trigger items?"},
        {"past the limit", "/DMX/0/1", "/DMX/511/512", 1000, 0, "No trigger items made"},
        {"not a pair", "/a/1", "/b/c/2", 1000, 0, "No trigger items made"},
    };
    inspect(bin);
    auto& items = inspector->itemController();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& corner : {c.first, c.second})
            OSCAddressSpace::mainAddressSpace()->findNodeForAddress(corner, true);
        bin->rows()->removeAllRowReceivers();
        alerts.clear();
        alertAnswer = c.answer;
        items.setDetectStyle(MBInspectorTriggerItemController::DetectRange);
        items.setDetectSwitch(true);
        learn(c.first);
        learn(c.second);
        EXPECT_EQ(bin->rows()->rowReceiverCount(), c.rows);
        // A null title in the case stands for no alert at all. Comparing whole lists also catches
        // an alert shown twice.
        EXPECT_EQ(alerts, c.alert.isNull() ? QStringList() : QStringList{c.alert});
        EXPECT_FALSE(items.detectingRange());
    }
}

TEST_F(MBInspFixture, theSecondCornerPromptFollowsTheFirst)
{
    inspect(bin);
    auto& items = inspector->itemController();
    items.setDetectStyle(MBInspectorTriggerItemController::DetectRange);
    items.setDetectSwitch(true);
    learn(note(1, 60));
    // The single row is the prompt and not an item: after one corner nothing has been added to the
    // bin.
    EXPECT_EQ(items.numberOfRows(), 1);
    EXPECT_EQ(items.objectValue(MBInspectorTriggerItemController::NameColumn, 0).toString(), "Press Bottom-Right");
    EXPECT_EQ(items.objectValue(MBInspectorTriggerItemController::PathColumn, 0).toString(), "Detecting");
}

TEST_F(MBInspFixture, continuousLearningAddsEachNewAddressOnce)
{
    inspect(bin);
    auto& items = inspector->itemController();
    items.setDetectStyle(MBInspectorTriggerItemController::DetectContinuous);
    items.setDetectSwitch(true);
    ASSERT_TRUE(items.detectingCont());
    // Note 36 comes back both directly and after note 37, so a check against the last address
    // alone would not pass.
    for (const QString& a : {note(1, 36), note(1, 36), note(1, 37), note(1, 36)})
        learn(a);
    EXPECT_EQ(rowAddresses(), (QStringList{note(1, 36), note(1, 37)}));

    // Another bin at the next refresh ends learning.
    inspect(makeBin(QStringLiteral("Bin B")));
    EXPECT_FALSE(items.detectingCont());
    EXPECT_FALSE(items.detectRxr());
    EXPECT_FALSE(items.detectSwitchOn());
}

// The first learned MIDI item gives a state sender without a kind its MIDI output; one that
// already has a kind keeps it.
TEST_F(MBInspFixture, learningAMIDIItemGivesTheStateSenderItsOutput)
{
    struct Case {
        int before, after;
    };
    for (const Case& c : {Case{DataSender::KindNone, DataSender::KindMIDI}, Case{DataSender::KindOSC, DataSender::KindOSC}}) {
        const auto b = makeBin(QStringLiteral("Bin %1").arg(c.before));
        // rowAddresses() reads the member, so it has to point at the bin of this case.
        bin = b;
        const auto data = b->rows()->stateSender()->dataSender();
        if (c.before == DataSender::KindOSC)
            data->useOSC();
        inspect(b);
        auto& items = inspector->itemController();
        items.setDetectStyle(MBInspectorTriggerItemController::DetectContinuous);
        items.setDetectSwitch(true);
        // The number depends on the kind, so the two cases use different addresses and the second
        // does not meet a node the first has already sent through.
        const QString address = note(1, 40 + c.before);
        const auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, true);
        auto msg = OSCMessage::createWithAddress(address);
        // The message is dispatched before the address is learned, so its info is already at the
        // node when the item is made.
        msg->setMsgInfo(QStringLiteral("e2e-pads:out"));
        node->dispatchMessage(msg);
        learn(address);
        EXPECT_EQ(rowAddresses(), QStringList{address});
        EXPECT_EQ(data->dataSenderType(), c.after) << c.before;
        // Ends continuous learning, which goes on after an address is learned, so that the next
        // case starts with the switch off.
        items.setDetectSwitch(false);
    }
}

TEST_F(MBInspFixture, oneItemLearningMakesTheFirstItemAndArmsIt)
{
    inspect(bin);
    auto& items = inspector->itemController();
    // On an empty bin this style creates a row, selects it and sets the row's own detect flag. The
    // row does the learning from there, which is why the controller's switch is already off again.
    items.setDetectStyle(MBInspectorTriggerItemController::DetectOne);
    items.setDetectSwitch(true);
    ASSERT_EQ(bin->rows()->rowReceiverCount(), 1);
    EXPECT_EQ(items.selectedRow(), 0);
    EXPECT_TRUE(bin->rows()->rowReceiverAtIndex(0)->detectFlag());
    EXPECT_FALSE(items.detectSwitchOn());
    EXPECT_FALSE(items.detectingCont());
    EXPECT_EQ(items.objectValue(MBInspectorTriggerItemController::NameColumn, 0).toString(), "1");
}

TEST_F(MBInspFixture, hardwareLearnShowsTheTriggersAndLearnsContinuously)
{
    // Starting on another tab makes the jump to the Triggers tab visible. The tab changes on
    // inspection, and learning is checked after the refresh.
    inspector->selectTab(MediaBrowserInspector::OptionsTab);
    TheApplication::setHardwareLearnFlag(true);
    inspector->inspectThisObject(bin);
    QApplication::processEvents();
    EXPECT_EQ(inspector->selectedTab(), MediaBrowserInspector::TriggersTab);
    inspector->refresh();
    auto& items = inspector->itemController();
    EXPECT_TRUE(items.detectingCont());
    EXPECT_TRUE(items.detectRxr());

    // Clearing the flag stops learning once events have run. It is set through a static call and
    // not held by the fixture, so leaving it on would reach into later tests.
    TheApplication::setHardwareLearnFlag(false);
    QApplication::processEvents();
    EXPECT_FALSE(items.detectRxr());
    EXPECT_TRUE(inspector->tablesNeedRefresh());
}

TEST_F(MBInspFixture, leavingTheTriggersTabStopsLearning)
{
    inspect(bin);
    auto& items = inspector->itemController();
    // No style is chosen, so this runs with the controller's initial one.
    items.setDetectSwitch(true);
    ASSERT_TRUE(items.detectRxr());
    inspector->selectTab(MediaBrowserInspector::OptionsTab);
    EXPECT_FALSE(items.detectRxr());
    EXPECT_FALSE(items.detectSwitchOn());
}

TEST_F(MBInspFixture, itemRowsMoveByDragAndTakeALayer)
{
    inspect(bin);
    auto& items = inspector->itemController();
    for (int i = 0; i < 5; ++i)
        bin->rows()->createRowReceiver()->setSrcString(QStringLiteral("/x/%1").arg(i));
    struct Case {
        int from, to;
        QStringList expected;
    };
    // The target is the row to drop above, counted before the dragged row is taken out. Each case
    // starts from the order the last one left: 3 -> 1 moves /x/1 back and restores the first
    // order.
    const QList<Case> cases = {
        {1, 4, {"/x/0", "/x/2", "/x/3", "/x/1", "/x/4"}},   // above row 4: index 3
        {3, 1, {"/x/0", "/x/1", "/x/2", "/x/3", "/x/4"}},
        {2, 2, {"/x/0", "/x/1", "/x/2", "/x/3", "/x/4"}},   // onto itself: nothing
        {0, 5, {"/x/1", "/x/2", "/x/3", "/x/4", "/x/0"}},   // past the end
    };
    for (const Case& c : cases) {
        // The caller owns the mime data; acceptDrop() does not delete it.
        QMimeData* data = items.writeRows({c.from});
        items.acceptDrop(data, c.to);
        delete data;
        EXPECT_EQ(rowAddresses(), c.expected) << c.from << " -> " << c.to;
    }

    // Through the table: a drop onto row 4 is a drop above it.
    auto* model = items.tableView()->model();
    items.reloadTable();
    QMimeData* data = model->mimeData({model->index(0, 0)});
    ASSERT_TRUE(data);
    // Row and column -1 with a valid parent is Qt's form for a drop directly on an item. Row 0
    // holds /x/1, which lands above /x/0 in row 4 and so ends at index 3.
    EXPECT_TRUE(model->dropMimeData(data, Qt::MoveAction, -1, -1, model->index(4, 0)));
    delete data;
    EXPECT_EQ(rowAddresses(), (QStringList{"/x/2", "/x/3", "/x/4", "/x/1", "/x/0"}));

    items.updateLayersMenu();
    const auto first = bin->rows()->rowReceiverAtIndex(0);
    first->setLayerName(QStringLiteral("Layer 2"));
    // Menu index 0 clears the layer name instead of storing the shown text, so the row falls back
    // to the default.
    items.setObjectValue(0, MBInspectorTriggerItemController::LayerColumn, 0);   // "<Default>"
    EXPECT_TRUE(first->layerName().isEmpty());
    EXPECT_EQ(items.objectValue(MBInspectorTriggerItemController::LayerColumn, 0).toInt(), 0);
}

TEST_F(MBInspFixture, controlTabShowsSevenRowsAndEditsTheNavigationReceivers)
{
    auto& nav = inspector->navController();
    // The rows are fixed and are there without a bin; just their values are invalid until one is
    // inspected.
    EXPECT_EQ(nav.numberOfRows(), 7);
    EXPECT_FALSE(nav.objectValue(MBInspectorNavController::NameColumn, 0).isValid());
    inspect(bin);
    OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QStringLiteral("/bin/float"), true);
    EXPECT_EQ(nav.objectValue(MBInspectorNavController::NameColumn, 4).toString(), "Trigger by Float");
    // Row 4 edits the trigger by float receiver. Setting a path leaves it enabled, and the enabled
    // column then turns it off separately.
    nav.setObjectValue(QStringLiteral("/bin/float"), MBInspectorNavController::PathColumn, 4);
    const auto rxr = bin->rows()->triggerByFloatReceiver();
    EXPECT_EQ(rxr->srcString(), "/bin/float");
    EXPECT_TRUE(rxr->enabled());
    nav.setObjectValue(0, MBInspectorNavController::EnabledColumn, 4);
    EXPECT_FALSE(rxr->enabled());
    nav.selectRow(6);
    // Choosing no node stores the constant for no source, not an empty address. It applies to the
    // selected row, here 6, the trigger by name receiver.
    nav.oscNodeChosen(QString());
    EXPECT_EQ(bin->rows()->triggerByNameReceiver()->srcString(), PLNodeReceiver::kNoSrcChosen);
}

TEST_F(MBInspFixture, menusTabListsAndOrdersLayersAndPages)
{
    inspect(bin);
    auto& menus = inspector->layerController();
    // List 0 holds the layers and list 1 the pages.
    menus.selectList(0);
    ASSERT_EQ(menus.numberOfRows(), 3);
    menus.setObjectValue(0, MBInspectorLayerController::ActiveButtonColumn, 1);
    EXPECT_FALSE(bin->layerItemForLayerName(QStringLiteral("Layer 2"))->active());

    // Dropped past the end: last.
    QMimeData* data = menus.writeRows({0});
    ASSERT_TRUE(data);
    EXPECT_TRUE(menus.acceptDrop(data, 7));
    QStringList names;
    for (const auto& item : bin->layersArray())
        names << item->itemName();
    EXPECT_EQ(names, (QStringList{"Layer 2", "Layer 3", "Layer 1"}));

    // The page list takes no layer names.
    menus.selectList(1);
    EXPECT_EQ(menus.acceptedDragType(), "pagedragtype");
    // The same drag data was accepted by the layer list above. Here it is refused because the two
    // lists use different drag types.
    EXPECT_FALSE(menus.acceptDrop(data, 0));
    delete data;

    menus.selectList(0);
    menus.disableAllLayers();
    for (const auto& item : bin->layersArray())
        EXPECT_FALSE(item->active());
}

TEST_F(MBInspFixture, optionsTabMirrorsTheBin)
{
    bin->setPreloadFiles(true);
    inspect(bin);
    inspector->selectTab(MediaBrowserInspector::OptionsTab);
    auto& display = inspector->displayController();
    EXPECT_TRUE(display.preloadFiles());
    // Nothing calls the controller afterwards, so the new mode has to reach the bin through the
    // pop-up's own notification.
    display.displayModePopUpButton()->selectItemAtIndex(1, true);
    QApplication::processEvents();
    EXPECT_EQ(bin->displayMode(), 1);
    display.setColumns(3);
    EXPECT_EQ(bin->columns(), 3);
    // Reads the bin back into the controls, which must not undo the choice just made.
    display.refresh();
    EXPECT_EQ(display.displayModePopUpButton()->indexOfSelectedItem(), 1);
    EXPECT_EQ(display.displayMode(), 1);
}

TEST_F(MBInspFixture, sendingTabEditsAndReordersTheSenders)
{
    // The type pop-up has its own indexes, which need not equal the sender kinds: 1 is OSC, 2 is
    // MIDI and 3 is DMX. Both directions of the mapping are checked.
    EXPECT_EQ(MBInspectorSenderController::tabTypeForSenderType(DataSender::KindMIDI), 2);
    EXPECT_EQ(MBInspectorSenderController::senderTypeForTabType(1), DataSender::KindOSC);
    inspect(bin);
    auto& sending = inspector->senderController();
    for (int i = 0; i < 4; ++i)
        sending.newButtonUsed();
    ASSERT_EQ(sending.numberOfRows(), 4);
    // Each new sender becomes the selected one, so the selection ends on the last of rows 0 to 3.
    EXPECT_EQ(sending.latentTableSelectionIndex(), 3);
    // A copy of the list in its first order. After the move below, the order has to be read from
    // the bin again.
    const auto senders = bin->rows()->senderArray();
    senders.at(0)->useOSC();
    sending.setObjectValue(2, MBInspectorSenderController::TypeColumn, 1);
    EXPECT_EQ(senders.at(1)->dataSenderType(), DataSender::KindMIDI);
    EXPECT_EQ(sending.objectValue(MBInspectorSenderController::TypeColumn, 1).toInt(), 2);
    // The table shows the type's title and takes a pop-up choice as the index.
    auto* model = sending.tableView()->model();
    // The first sender was changed directly and not through the table, so the table is told to
    // redraw before its model is read.
    sending.tableRedrawNotification();
    EXPECT_EQ(model->data(model->index(1, MBInspectorSenderController::TypeColumn), Qt::DisplayRole).toString(), "MIDI");
    EXPECT_TRUE(model->setData(model->index(3, MBInspectorSenderController::TypeColumn), 3, Qt::EditRole));
    EXPECT_EQ(senders.at(3)->dataSenderType(), DataSender::KindDMX);
    EXPECT_EQ(model->data(model->index(3, MBInspectorSenderController::OutputColumn), Qt::EditRole).toLongLong(),
              senders.at(3)->dmxSender()->portNumber());
    senders.at(3)->useNone();
    sending.setObjectValue(-1, MBInspectorSenderController::TypeColumn, 2);   // refused
    EXPECT_EQ(senders.at(2)->dataSenderType(), DataSender::KindNone);

    // The kinds are OSC, MIDI, none, none. Dropping row 0 above row 3 gives MIDI, none, OSC, none,
    // so OSC is found at index 2.
    EXPECT_TRUE(sending.moveRow(0, 3));
    EXPECT_EQ(bin->rows()->senderArray().at(2)->dataSenderType(), DataSender::KindOSC);
    EXPECT_FALSE(sending.moveRow(1, 1));

    // The state sender's output type: OSC is item 1, its templates rebuilt.
    sending.refresh();
    sending.syncDeviceTypeMenu()->selectItemAtIndex(1, true);
    QApplication::processEvents();
    EXPECT_EQ(bin->rows()->stateSender()->dataSender()->dataSenderType(), DataSender::KindOSC);
    sending.refresh();
    EXPECT_EQ(sending.syncDeviceTypeMenu()->indexOfSelectedItem(), 1);
    MBStateSender::uninspectAll();
}

} // namespace
