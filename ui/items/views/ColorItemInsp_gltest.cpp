// The colour item inspectors: names, one item at a time, the tab switch taking the hidden tab's
// receivers or senders out of their inspectors, hardware learn giving an item a receiver, and the
// items' refresh requests reaching the tables, and the default receivers tab on a colour item.
#include "ui/items/views/ColorItemInsp.h"

#include "control/routing/PLHardwareLearn.h"
#include "control/routing/PLNodeReceiver.h"
#include "control/routing/RoutingSeams.h"
#include "control/routing/tests/ReceiverTestSupport.h"
#include "control/routing/panels/CellInspReceiverController.h"
#include "control/routing/panels/SenderTableController.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/items/colour/ColorUI.h"
#include "ui/items/colour/ColorWheel.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/models/InspSeams.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Stands in for a tab controller and logs each call by name, so a test can check both which calls
// the inspector makes and their order.
class RecordingTab : public CellInspectorTab {
public:
    explicit RecordingTab(Kind kind) : kind_(kind) {}
    Kind tabKind() const override { return kind_; }
    QWidget* tabPage() override
    {
        if (!page_)
            page_ = new QWidget;
        return page_;
    }
    void refresh() override { calls << "refresh"; }
    void popLatentTableSelectionIndex() override { calls << "pop"; }
    void pushTableSelectionToInspector() override { calls << "push"; }
    void hideFromInspectors() override { calls << "hide"; }
    void hardwareLearnSelectFirstRow() override { calls << "learnFirstRow"; }
    // Hands over the log and empties it, so each expectation covers only the calls made since the
    // previous take().
    QStringList take()
    {
        const QStringList c = calls;
        calls.clear();
        return c;
    }
    QStringList calls;

private:
    Kind kind_;
    QWidget* page_ = nullptr;
};

// Wires one ColorUIInspector to recording tabs and a fake receiver pane, with two items to switch
// between. The seams and factories set here are process-wide and their lambdas capture the
// fixture, so TearDown() has to replace them before it goes.
class ColorItemInspTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before the next call overwrites them; TearDown() puts them back.
        defaults = ColorItemInspector::tabFactories();
        // Must come before inspectorView() below, as the factories are read once, when the tabs
        // are made. Each one also stores its tab in the fixture, which is how the tests reach it.
        ColorItemInspector::setTabFactories(
            [this](CellInspectorOwner&) { return receivers = std::make_shared<RecordingTab>(CellInspectorTab::Kind::Receivers); },
            [this](CellInspectorOwner&) { return senders = std::make_shared<RecordingTab>(CellInspectorTab::Kind::Senders); });
        // Lets the items find this inspector by the ColorUI inspector name; other names get null.
        InspectionSeams::inspectorNamed.set([this](const QString& name) -> std::shared_ptr<InspectorPaneProtocol> {
            return name == QLatin1String(ColorUI::kInspectorName) ? inspector : nullptr;
        });
        RoutingSeams::receiverInspectorInstance.set(
            [this](const QString&) -> std::shared_ptr<NodeReceiverPaneProtocol> { return receiverPane; });
        inspector->inspectorView();   // makes the tabs
    }
    void TearDown() override
    {
        PLHardwareLearn::setHardwareLearnFlag(false);
        a->prepareToBeDeleted();
        b->prepareToBeDeleted();
        inspector->prepareToBeDeleted();
        // The inspector is still held by the fixture here, so its view can be asked for and
        // deleted.
        delete inspector->inspectorView();
        ColorItemInspector::setTabFactories(defaults.first, defaults.second);
        // The manager's own seams again, for the tests that follow in this process.
        InspectionSeams::inspectorNamed.set(nullptr);
        InspectorChainManager::installInspectionSeams();
        RoutingSeams::receiverInspectorInstance.set(nullptr);
    }

    std::pair<ColorItemInspector::TabFactory, ColorItemInspector::TabFactory> defaults;
    // Both stay null until SetUp() makes the tabs.
    std::shared_ptr<RecordingTab> receivers;
    std::shared_ptr<RecordingTab> senders;
    std::shared_ptr<ColorUIInspector> inspector = std::make_shared<ColorUIInspector>();
    std::shared_ptr<FakeInspector> receiverPane = std::make_shared<FakeInspector>();
    std::shared_ptr<ColorUI> a = ColorUI::create();
    std::shared_ptr<ColorUI> b = ColorUI::create();
};

} // namespace

TEST_F(ColorItemInspTest, NamesTabsAndDescription)
{
    EXPECT_EQ(inspector->className(), "ColorUIInspector");
    EXPECT_EQ(inspector->name(), "Color Inspector");
    const auto wheel = std::make_shared<ColorWheelInspector>();
    EXPECT_EQ(wheel->className(), "ColorWheelInspector");
    EXPECT_EQ(wheel->name(), "Color Wheel Inspector");

    PLNSTabView* tabs = inspector->tabView();
    ASSERT_TRUE(tabs);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(ColorItemInspector::kReceiveTab), "Receiving");
    EXPECT_EQ(tabs->tabText(ColorItemInspector::kSendTab), "Sending");
    // The same objects the factories returned, in the order of kReceiveTab and kSendTab.
    EXPECT_EQ(inspector->tabAt(0), receivers);
    EXPECT_EQ(inspector->tabAt(1), senders);
}

TEST_F(ColorItemInspTest, OneItemAtATime)
{
    PLStandAloneItem::inspectThisObject(a);
    EXPECT_TRUE(a->inspected());
    // Despite its name the call replaces: a leaves as b comes in, so the count stays at 1.
    inspector->inspectThisObjectToo(b);
    EXPECT_EQ(inspector->inspectedObjects().size(), 1);
    EXPECT_EQ(inspector->inspectedItem(), b);
    EXPECT_FALSE(a->inspected());
}

TEST_F(ColorItemInspTest, TheShownTabDecidesWhatStaysInspected)
{
    PLStandAloneItem::inspectThisObject(a);
    const auto r = a->createNewReceiver();
    inspector->refresh();
    // The shown tab reloads before it restores its selection and only then pushes it, since a
    // selection needs the rows to be there. The other tab gets a single hide.
    EXPECT_EQ(receivers->take(), QStringList({"refresh", "pop", "push"}));
    EXPECT_EQ(senders->take(), QStringList({"hide"}));
    // Cleared by the refresh; left up, the next plain refresh would do the tables' work again.
    EXPECT_FALSE(inspector->tablesNeedRefresh());

    // Puts the receiver in its inspector, so that the switch below has something to take out.
    a->inspectReceiverAtIndex(0);
    EXPECT_TRUE(r->inspected());
    // No refresh() is called by hand here: selecting the tab runs the tab action, which raises the
    // flag and refreshes by itself.
    inspector->tabView()->selectTabViewItemAtIndex(ColorItemInspector::kSendTab);
    EXPECT_FALSE(r->inspected());
    EXPECT_EQ(senders->take(), QStringList({"refresh", "pop", "push"}));
    EXPECT_EQ(receivers->take(), QStringList({"hide"}));

    // The item's own requests (a receiver made or deleted) bring the tables up to date.
    a->deleteReceiverAtIndex(0);
    // Deleting only raises the flag; the tables are brought up to date by the refresh that
    // follows.
    EXPECT_TRUE(inspector->tablesNeedRefresh());
    inspector->refresh();
    EXPECT_EQ(senders->take(), QStringList({"refresh", "pop", "push"}));

    // With nothing inspected the tab action only refreshes the controllers.
    PLStandAloneItem::uninspectThisObject(a);
    // Without an inspected object refresh() skips the item's side, yet the base class still clears
    // the flag.
    inspector->tabViewElementChanged();
    EXPECT_FALSE(inspector->tablesNeedRefresh());
    EXPECT_TRUE(senders->take().contains("refresh"));
}

TEST_F(ColorItemInspTest, HardwareLearnGivesTheItemAReceiverToLearnInto)
{
    // Set before the refresh, which reads it while the item still has no receivers.
    PLHardwareLearn::setHardwareLearnFlag(true);
    PLStandAloneItem::inspectThisObject(a);
    ASSERT_TRUE(a->receivers().isEmpty());
    inspector->refresh();
    ASSERT_EQ(a->receivers().size(), 1);
    // The new receiver has no source yet, so it is free to take the control that is learned.
    EXPECT_EQ(a->receivers()[0]->srcString(), PLNodeReceiver::kNoSrcChosen);
    EXPECT_TRUE(receivers->take().contains("learnFirstRow"));
    // Once it has one, no second is made.
    inspector->setTablesNeedRefresh(true);
    // The flag was raised again by hand so that this refresh reaches the hardware learn test a
    // second time; the list is no longer empty, so the count stays at 1.
    inspector->refresh();
    EXPECT_EQ(a->receivers().size(), 1);

    // The send tab makes none.
    PLStandAloneItem::inspectThisObject(b);
    // b was inspected without a refresh on the receive tab, so the first one it sees runs with the
    // send tab selected and takes the branch that makes no receiver.
    inspector->tabView()->selectTabViewItemAtIndex(ColorItemInspector::kSendTab);
    EXPECT_TRUE(b->receivers().isEmpty());
}

// Uses no fixture, so the factories are the default ones and the tab is the real senders table.
TEST(ColorItemInsp, TheDefaultSendersTabListsTheItemsSenders)
{
    const auto inspector = std::make_shared<ColorWheelInspector>();
    inspector->inspectorView();
    const auto wheel = ColorWheel::create();
    inspector->inspectThisObject(wheel);
    // The cast checks the kind of controller the default factory made; a null here would mean
    // another one was installed.
    const auto tab = std::dynamic_pointer_cast<SenderTableController>(inspector->tabAt(ColorItemInspector::kSendTab));
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->numberOfRows(), 0);
    wheel->createNewSender();
    // Reloaded by hand, so the row count does not depend on the item's refresh request reaching
    // this inspector.
    tab->reloadTable();
    EXPECT_EQ(tab->numberOfRows(), 1);
    inspector->uninspectAll();
    wheel->prepareToBeDeleted();
    inspector->prepareToBeDeleted();
    delete inspector->inspectorView();
}

TEST(ColorItemInsp, TheDefaultReceiversTabListsAndMakesTheItemsReceivers)
{
    const auto inspector = std::make_shared<ColorUIInspector>();
    inspector->inspectorView();
    const auto item = ColorUI::create();
    inspector->inspectThisObject(item);
    const auto tab = std::dynamic_pointer_cast<CellInspectorReceiverController>(inspector->tabAt(ColorItemInspector::kReceiveTab));
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->numberOfRows(), 0);
    // Goes through the tab's own button handler, so the receiver has to arrive at the inspected
    // item and show up as a row.
    tab->newButtonUsed();
    ASSERT_EQ(item->receivers().size(), 1);
    EXPECT_EQ(tab->numberOfRows(), 1);
    // The inspector's next refresh selects the new row, which the delete button takes.
    inspector->refresh();
    tab->deleteButtonUsed();
    // Runs the events posted so far before the item's receivers are checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(item->receivers().isEmpty());
    inspector->uninspectAll();
    item->prepareToBeDeleted();
    inspector->prepareToBeDeleted();
    delete inspector->inspectorView();
}
