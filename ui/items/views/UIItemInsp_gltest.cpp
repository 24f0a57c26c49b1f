/*
 * Tests an owning inspector with a receiver tab and a preset tab against a real slider item and
 * the registered receiver inspectors. The fixture sets the classes up, builds the inspector's view
 * and inspects the item; a test then changes the item, the tab or the learn flag and reads back
 * the selected rows and the object a receiver pane holds. Those panes are looked up by name rather
 * than made by the fixture, so what one test leaves in them would be there for the next.
 */
#include "ui/items/views/UIItemInsp.h"

#include "control/routing/PLHardwareLearn.h"
#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/PLNodeReceiver.h"
#include "control/routing/panels/ItemEchoTabController.h"
#include "control/routing/panels/CellInspPresetsController.h"
#include "control/routing/panels/CellInspReceiverController.h"
#include "control/routing/panels/RoutingPanelsSetUp.h"
#include "control/routing/panels/FloatNodeReceiverInsp.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/items/PLUIObjectPreset.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/items/slider/SliderUIObject.h"

#include <gtest/gtest.h>

namespace {

// An owning inspector with the three tab kinds this folder's inspectors use.
class TabbedInspector : public UIItemInspector {
public:
    TabbedInspector() : UIItemInspector(QStringLiteral("TabbedInspector")) {}
    // Both controllers keep to this inspector: they are made once its base is built, and before
    // makeTabs needs them.
    std::shared_ptr<CellInspectorReceiverController> receivers = std::make_shared<SliderCellInspectorReceiverController>(*this);
    std::shared_ptr<CellInspectorPresetsController> presets = std::make_shared<CellInspectorPresetsController>(*this);

protected:
    void makeTabs() override
    {
        // The order of these calls fixes the tab indexes the tests use: 0 for receivers, 1 for
        // presets.
        addTab(QStringLiteral("Receive"), receivers);
        addTab(QStringLiteral("Presets"), presets);
    }
};

class UIItemInspTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIItemsSetUp::classSetUp();
        RoutingPanelsSetUp::setUp();
        // Called for its effect, not its result: it makes the tabs, which must exist before an
        // object is inspected.
        inspector->inspectorView();
        inspector->inspectThisObject(item);
    }
    void TearDown() override
    {
        // The learn flag is static, so a test that turns it on would otherwise leave it on for the
        // tests that follow.
        PLHardwareLearn::setHardwareLearnFlag(false);
        inspector->uninspectAll();
        // The preset tab shows a preset's node receiver in this pane. It has to let go before the
        // item that owns the preset is prepared for deletion.
        RoutingPanelsSetUp::receiverInspector(QStringLiteral("BoolNodeReceiverInspector"))->uninspectAll();
        inspector->prepareToBeDeleted();
        item->prepareToBeDeleted();
    }
    std::shared_ptr<FloatNodeReceiverInspector> receiverPane() const
    {
        // The cast is unchecked: it relies on the inspector registered under kClassName being a
        // FloatNodeReceiverInspector.
        return std::static_pointer_cast<FloatNodeReceiverInspector>(
            RoutingPanelsSetUp::receiverInspector(QString::fromLatin1(FloatNodeReceiverInspector::kClassName)));
    }
    std::shared_ptr<TabbedInspector> inspector = std::make_shared<TabbedInspector>();
    std::shared_ptr<SliderUIObject> item = SliderUIObject::create();
};

} // namespace

TEST_F(UIItemInspTest, TheVisibleTabShowsItsSelectionAndTheHiddenOnesLetGo)
{
    // Two receivers make the expectation specific: row 0, the one for /OSC/a, must be both
    // selected and shown in the pane.
    item->loadReceiverSnapArray({QVariantMap{{"src", "/OSC/a"}}, QVariantMap{{"src", "/OSC/b"}}});
    item->createNewPreset();
    inspector->selectTab(0);
    inspector->refresh();
    EXPECT_EQ(inspector->receivers->selectedRows(), QList<int>{0});
    EXPECT_EQ(receiverPane()->firstInspectedObject(), std::static_pointer_cast<MirxObject>(item->receivers().at(0)));

    inspector->selectTab(1);   // the switch runs at once
    EXPECT_EQ(receiverPane()->countOfObjectsInInspector(), 0);
    EXPECT_EQ(inspector->presets->selectedRow(), 0);
    const auto boolPane = RoutingPanelsSetUp::receiverInspector(QStringLiteral("BoolNodeReceiverInspector"));
    EXPECT_EQ(boolPane->firstInspectedObject(), std::static_pointer_cast<MirxObject>(item->presets().at(0)->nodeReceiver()));

    // The item already has a preset on row 0, so the new one is expected on row 1.
    const auto made = item->createNewPreset();
    inspector->selectAndScrollToNewPreset(made);
    inspector->refresh();
    EXPECT_EQ(inspector->presets->selectedRow(), 1);
}

TEST_F(UIItemInspTest, HardwareLearnGivesAnItemWithoutReceiversOneOnRowZero)
{
    inspector->selectTab(0);
    PLHardwareLearn::setHardwareLearnFlag(true);
    // Setting the flag alone must mark the tables as stale, since nothing else has changed since
    // the tab was selected.
    EXPECT_TRUE(inspector->tablesNeedRefresh());
    inspector->refresh();
    ASSERT_EQ(item->receivers().size(), 1);
    EXPECT_EQ(inspector->receivers->selectedRows(), QList<int>{0});
}
