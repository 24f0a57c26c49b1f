// The composition tab's panel: its controls show the tab's items, its tab views follow the tab and
// keep their snapshots in it, and a panel torn down while the tab keeps changing.
#include "render/layers/panels/CompositeeControllerPanel.h"

#include "app/canvas/Canvas.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/testing/PLWaitFor.h"
#include "render/layers/Compositee.h"
#include "render/layers/panels/LayerPanelsSetUp.h"
#include "ui/controls/models/SliderUIObjectProtocol.h"
#include "ui/items/UIItemsSetUp.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class CompositeePanel : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        DragTabViewController::classSetUp();
        UIItemsSetUp::classSetUp();
        Canvas::initialize();
        setUpLayerPanels();
    }
    void SetUp() override
    {
        ASSERT_NE(Canvas::mainCanvas(), nullptr);
        c = CompositeeController::createWithLayer(nullptr);
        panel = std::dynamic_pointer_cast<CompositeeControllerPanel>(LayerTabPanels::panelFor(c));
        ASSERT_TRUE(panel);
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        c->prepareToBeDeleted();
        c.reset();
        panel.reset();
        QCoreApplication::processEvents();
    }

    std::shared_ptr<CompositeeController> c;
    std::shared_ptr<CompositeeControllerPanel> panel;
};

TEST_F(CompositeePanel, ControlsShowTheTabsItems)
{
    EXPECT_EQ(panel->alphaSlider()->myUIObject(), std::shared_ptr<PLUIObjectProtocol>(c->alphaItem()));
    EXPECT_EQ(panel->compModePopUpButton()->myUIObject(), std::shared_ptr<PLUIObjectProtocol>(c->compModeItem()));
    EXPECT_EQ(panel->hideButton()->myUIObject(), std::shared_ptr<PLUIObjectProtocol>(c->hideItem()));
    EXPECT_EQ(panel->compCropSizePosTabView()->indexOfSelectedTabViewItem(), 2);
    EXPECT_EQ(panel->scrollView()->documentView(), nullptr);   // the default recipe has no settings
    EXPECT_EQ(LayerTabPanels::panelFor(c), panel);
    // The tab views' snapshots are part of the default preset once a panel shows them.
    QStringList keys = c->createLocalPresetSnapshot().keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"compCropSizePosTab", "compQuadQuad", "compQuadRect", "crop", "sizeQuadTab"}));
}

TEST_F(CompositeePanel, TheSizeQuadTabFollowsTheTabBothWays)
{
    c->setSizeAndPosStyle(1);
    EXPECT_EQ(panel->sizeQuadTabView()->indexOfSelectedTabViewItem(), 1);
    EXPECT_TRUE(c->compositee()->glQuadFlag());
    panel->sizeQuadTabView()->selectTabViewItemAtIndex(0);
    EXPECT_EQ(c->sizeAndPosStyle(), 0);
    EXPECT_FALSE(c->compositee()->glQuadFlag());
}

TEST_F(CompositeePanel, ACoreImageModeShowsItsSettings)
{
    c->compModeItem()->selectItemWithTitle(CIFilter::localizedNameForFilterName(QStringLiteral("CIScreenBlendMode")), true);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->scrollView()->documentView() != nullptr, !c->settingsItems().isEmpty());
    c->compModeItem()->selectItemWithTitle(QStringLiteral("Multiply.metal"), true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(c->settingsItems().isEmpty());
    EXPECT_EQ(panel->scrollView()->documentView(), nullptr);
}

TEST_F(CompositeePanel, PanelTornDownWhileTheTabChangesOnAnotherThread)
{
    std::atomic<int> changes{0};
    std::thread changer([&] {
        for (int i = 0; i < 200; ++i) {
            c->setSizeAndPosStyle(i % 2);
            c->alphaItem()->setDoubleValue((i % 10) / 10.0, true);
            changes.fetch_add(1);
        }
    });
    EXPECT_TRUE(PLWaitFor([&] { return changes.load() > 0; }));
    const std::weak_ptr<CompositeeControllerPanel> gone = panel;
    panel->prepareToBeDeleted();
    panel.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(c->panel(), nullptr);
    changer.join();
    QCoreApplication::processEvents();   // the queued tab selections find no panel
    EXPECT_EQ(c->sizeAndPosStyle(), 1);
    EXPECT_TRUE(c->compositee()->glQuadFlag());
}

// A preset written from a control thread (OSC, MIDI) still records which tabs are shown, so
// recalling it does not throw a warped layer out of quad mode.
TEST_F(CompositeePanel, PresetWrittenOffMainKeepsTheTabs)
{
    c->setSizeAndPosStyle(1);
    QCoreApplication::processEvents();
    const QVariantMap onMain = c->createLocalPresetSnapshot();
    QVariantMap offMain;
    std::thread([&] { offMain = c->createLocalPresetSnapshot(); }).join();
    ASSERT_TRUE(offMain.contains("sizeQuadTab"));
    EXPECT_EQ(offMain.value("sizeQuadTab"), onMain.value("sizeQuadTab"));
    EXPECT_EQ(offMain.value("compCropSizePosTab"), onMain.value("compCropSizePosTab"));

    c->setSizeAndPosStyle(0);
    QCoreApplication::processEvents();
    c->loadLocalPresetSnapshot(offMain);
    QCoreApplication::processEvents();
    EXPECT_TRUE(c->compositee()->glQuadFlag());
}
} // namespace
