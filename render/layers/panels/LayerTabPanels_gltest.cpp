// A layer's tabs shown as the launched program shows them: panels made by LayerTabPanels::panelFor
// and opened in one window, which holds them weakly, after their maker let go of them.
#include "render/layers/panels/LayerTabPanels.h"

#include "app/canvas/Canvas.h"
#include "render/layers/CompositeeController.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerFXController.h"
#include "render/layers/LayerSrcController.h"
#include "render/layers/panels/LayerPanelsSetUp.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/workspace/DragTabDestView.h"
#include "ui/workspace/DragTabViewController.h"
#include "ui/workspace/DragTabWindow.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Fixture for panels that live without a strong pointer in the test. The layer is made anew for
// each test, and the window is held through a QPointer that turns null by itself if the window is
// destroyed. What openTabs returns is weak, so a lock that succeeds later proves that something
// other than the test keeps the panel.
class ShownLayerTabs : public ::testing::Test {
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
        layer = Layer::create();
        ASSERT_TRUE(layer);
        layer->setLayerName(QStringLiteral("Layer 1"));
    }

    // The layer goes first, then the window if one is still there, and the events those two steps
    // queued run before the next test starts. A test may have torn the layer down itself, in which
    // case prepareToBeDeleted is called on it a second time here.
    void TearDown() override
    {
        if (layer)
            layer->prepareToBeDeleted();
        if (window)
            window->removeAllControllersAndClose();
        QCoreApplication::processEvents();
    }

    // The source, effect and composition tabs in one window, as the program opens them; the
    // panels are held by nobody here once this returns.
    std::vector<std::weak_ptr<DragTabViewController>> openTabs()
    {
        std::vector<std::weak_ptr<DragTabViewController>> shown;
        const std::shared_ptr<LayerTabController> models[] = {layer->srcController(), layer->fxController(),
                                                              layer->compController()};
        for (const auto& model : models) {
            // The strong pointer lives for one pass of the loop only; from the next pass on, the
            // panel depends on its other owners.
            const auto panel = LayerTabPanels::panelFor(model);
            EXPECT_TRUE(panel) << "no panel for a tab";
            // EXPECT_TRUE does not end the function, so a missing panel is skipped here and the
            // callers' check for a size of 3 stops the test.
            if (!panel)
                continue;
            // The first panel brings its own window, which is read back from it; the later ones
            // join that window, so all three share one.
            if (!window) {
                panel->openInNewWindow();
                window = panel->dragTabWindow();
            } else {
                window->addController(panel);
            }
            shown.push_back(panel);
        }
        QCoreApplication::processEvents();
        return shown;
    }

    std::shared_ptr<Layer> layer;
    QPointer<DragTabWindow> window;
};

TEST_F(ShownLayerTabs, EachTabShowsItsContentAndItsTab)
{
    const auto shown = openTabs();
    ASSERT_EQ(shown.size(), 3u);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->controllers().size(), 3);
    ASSERT_TRUE(window->tabView());
    EXPECT_EQ(window->tabView()->placeholders().size(), 3);
    for (const auto& weak : shown) {
        const auto panel = weak.lock();
        ASSERT_TRUE(panel) << "a panel in a window went away with its maker's pointer";
        window->selectController(panel.get());
        // Queued layout and show events must run before the visibility and size of the content are
        // checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(window->selectedController(), panel);
        QWidget* content = panel->contentView();
        ASSERT_TRUE(content);
        EXPECT_EQ(content->parentWidget(), window.data());
        EXPECT_TRUE(content->isVisible());
        EXPECT_FALSE(content->size().isEmpty());
        EXPECT_EQ(window->windowTitle(), panel->controllerWindowTitle());
    }
}

TEST_F(ShownLayerTabs, TearingTheLayerDownLetsGoOfItsPanels)
{
    const auto shown = openTabs();
    ASSERT_EQ(shown.size(), 3u);
    layer->prepareToBeDeleted();
    QCoreApplication::processEvents();
    // Expired means that no strong owner is left at all, which an empty window alone would not
    // show.
    for (const auto& weak : shown)
        EXPECT_TRUE(weak.expired());
    // The window may have gone with its last tab, which leaves the QPointer null; only a surviving
    // window is checked for leftovers.
    if (window) {
        EXPECT_TRUE(window->controllers().isEmpty());
    }
}

} // namespace
