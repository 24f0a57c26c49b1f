// The effect tab's panel: its controls show the tab's items, its scroll view the chain's view,
// and a panel torn down while the tab keeps rebuilding its chain.
#include "render/layers/panels/LayerFXControllerPanel.h"

#include "platform/testing/PLWaitFor.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerFXChain.h"
#include "render/layers/panels/LayerPanelsSetUp.h"
#include "ui/items/UIItemsSetUp.h"
#include "render/fx/panels/VidFXChainViews.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Each test works on a layer of its own. The fixture holds strong references to the layer, its tab
// and the panel, so a test that wants the panel freed has to reset the panel member itself.
class EffectPanel : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The set-up runs once for the suite, ahead of the first SetUp(): setUpLayerPanels()
        // registers the inspector that a test below asks for.
        DragTabViewController::classSetUp();
        UIItemsSetUp::classSetUp();
        setUpLayerPanels();
    }

    void SetUp() override
    {
        layer = Layer::create();
        ASSERT_TRUE(layer);
        layer->setLayerName(QStringLiteral("FX Layer"));
        tab = layer->fxController();
        ASSERT_TRUE(tab);
        // The cast gives null for a panel of another type, so the assertion after it checks the
        // kind of panel as well as its presence.
        panel = std::dynamic_pointer_cast<LayerFXControllerPanel>(LayerTabPanels::panelFor(tab));
        ASSERT_TRUE(panel);
    }

    void TearDown() override { layer->prepareToBeDeleted(); }

    std::shared_ptr<Layer> layer;
    std::shared_ptr<LayerFXController> tab;
    std::shared_ptr<LayerFXControllerPanel> panel;
};

TEST_F(EffectPanel, ControlsShowTheTabsItems)
{
    ASSERT_TRUE(panel->assetPopUpButton() && panel->saveAssetButton() && panel->showAssetsButton());
    // Both sides are pointers to the same protocol type, so equality means that the control shows
    // the very item the tab holds, not one that looks alike.
    EXPECT_EQ(panel->assetPopUpButton()->myUIObject(), std::shared_ptr<PLUIObjectProtocol>(tab->assetPopUpItem()));
    EXPECT_EQ(panel->saveAssetButton()->myUIObject(), std::shared_ptr<PLUIObjectProtocol>(tab->saveAssetItem()));
    EXPECT_EQ(panel->showAssetsButton()->myUIObject(), std::shared_ptr<PLUIObjectProtocol>(tab->showAssetsItem()));
    EXPECT_EQ(panel->scrollView()->documentView(), VidFXChainViews::viewFor(tab->chain()));
    EXPECT_EQ(panel->controllerTabTitle(), QStringLiteral("FX Layer FX"));
    EXPECT_EQ(LayerTabPanels::panelFor(tab), panel);   // one panel per tab
}

TEST_F(EffectPanel, InspectingTheTabShowsItsPanel)
{
    const auto inspector = std::dynamic_pointer_cast<LayerFXControllerInspector>(LayerFXController::inspectorInstance());
    ASSERT_TRUE(inspector);
    LayerFXController::inspectThisObject(tab);
    EXPECT_TRUE(tab->inspected());
    EXPECT_EQ(LayerFXController::firstInspectedObject(), tab);
    inspector->refresh();
    EXPECT_EQ(inspector->name(), QStringLiteral("FX Layer FX"));
    // The inspected objects are kept for the whole class, not for one tab, so the test clears them
    // before the next one runs.
    LayerFXController::uninspectAll();
    EXPECT_FALSE(tab->inspected());
}

TEST_F(EffectPanel, PanelTornDownWhileTheTabRebuildsItsChainOnAnotherThread)
{
    const QVariantMap chainSnap{{QStringLiteral("chainName"), QStringLiteral("x")}};
    std::atomic<int> loads{0};
    std::thread loader([&] {
        for (int i = 0; i < 200; ++i) {
            tab->setValue(chainSnap, QStringLiteral("FXChain"));   // asks the panel to show the chain again
            loads.fetch_add(1);
        }
    });
    // Teardown waits for a first load, so it starts once the other thread has really begun to post
    // requests to the panel.
    EXPECT_TRUE(PLWaitFor([&] { return loads.load() > 0; }));
    const std::weak_ptr<LayerFXControllerPanel> gone = panel;
    panel->prepareToBeDeleted();
    // With the fixture's reference dropped, the weak pointer shows whether the tab or a queued
    // request still keeps the panel alive.
    panel.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(tab->panel(), nullptr);
    // The loader uses the tab and the counter by reference, so it is joined before they are read
    // or destroyed. Joining first also means that the requests of the 200 loads are queued when
    // events are processed.
    loader.join();
    QCoreApplication::processEvents();   // the queued requests find no panel
    EXPECT_EQ(tab->chain()->createSnapshot(), chainSnap);
}

} // namespace
