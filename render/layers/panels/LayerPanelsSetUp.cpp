/*
 * Connects the layer tabs' models to their panels: it registers the inspectors and fills the seams
 * through which layer code reaches a panel. An atomic flag lets the set-up run once per process.
 * Of the two panel seams, one brings a layer's tabs to the front and works only with panels that
 * exist already, while the other gets or makes a panel for a tab and then loads its window
 * placement. The uninspect steps are stored under a class name, and each calls that class's static
 * uninspectAll.
 */
#include "render/layers/panels/LayerPanelsSetUp.h"

#include "app/services/ApplicationSeams.h"
#include "render/layers/CompositeeController.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerFXController.h"
#include "render/layers/LayerGroupController.h"
#include "render/layers/LayerSeams.h"
#include "render/layers/LayerSrcController.h"
#include "render/layers/panels/CompositeeControllerPanel.h"
#include "render/layers/panels/CompositeeQuadVertexInsp.h"
#include "render/layers/panels/LayerFXControllerPanel.h"
#include "render/layers/panels/LayerGroupControllerPanel.h"
#include "render/layers/panels/LayerSrcControllerPanel.h"
#include "render/layers/panels/LayerTabPanels.h"
#include "ui/workspace/DragTabViewController.h"
#include "ui/workspace/DragTabWindow.h"
#include "ui/workspace/InspChainManager.h"

#include <algorithm>
#include <atomic>

namespace {
std::atomic<bool> gDone{false};

// The layer's tabs as they sit in windows: the panels they have now.
QList<std::shared_ptr<DragTabViewController>> shownTabsOf(const Layer& layer)
{
    // existingPanelFor makes no panel, so a controller whose tab was never shown adds nothing. The
    // order of appending (source, FX, compositee, group) matters later, as it breaks ties in the
    // sort.
    QList<std::shared_ptr<DragTabViewController>> tabs;
    auto add = [&tabs](std::shared_ptr<DragTabViewController> tab) {
        if (tab)
            tabs.append(std::move(tab));
    };
    if (const auto src = layer.srcController())
        add(LayerTabPanels::existingPanelFor(src.get()));
    if (const auto fx = layer.fxController())
        add(LayerTabPanels::existingPanelFor(fx.get()));
    if (const auto comp = layer.compController())
        add(LayerTabPanels::existingPanelFor(comp.get()));
    if (const auto group = layer.groupController())
        add(LayerTabPanels::existingPanelFor(group.get()));
    return tabs;
}

// Selects one tab in each window that holds tabs of this layer. With source and FX in one window
// and the group in another, two tabs are selected: the better placed of the first pair, and the
// group.
void selectLayerWindowTabs(const std::shared_ptr<Layer>& layer)
{
    if (!layer)
        return;
    const auto tabs = shownTabsOf(*layer);
    QList<DragTabWindow*> windows;
    for (const auto& tab : tabs)
        if (DragTabWindow* w = tab->dragTabWindow(); w && !windows.contains(w))
            windows.append(w);
    for (DragTabWindow* window : windows) {
        QList<DragTabViewController*> shown;
        for (const auto& tab : tabs)
            if (tab->dragTabWindow() == window)
                shown.append(tab.get());
        // A negative compare puts a tab first; tabs that compare equal keep the order in which
        // shownTabsOf listed them, so the choice is repeatable.
        std::stable_sort(shown.begin(), shown.end(), [](DragTabViewController* a, DragTabViewController* b) {
            return a->desiredIndexCompare(b) < 0;
        });
        // The windows were gathered from these same tabs, so there is an entry here for each
        // window.
        shown.first()->selectMyWindowTab();
    }
}
} // namespace

void setUpLayerPanels()
{
    // exchange sets the flag and returns its old value in one step, so even two overlapping calls
    // can't both go on to register.
    if (gDone.exchange(true))
        return;
    InspectorChainManager::registerInspectorObject(std::make_shared<LayerSrcControllerInspector>());
    InspectorChainManager::registerInspectorObject(std::make_shared<LayerFXControllerInspector>());
    InspectorChainManager::registerInspectorObject(std::make_shared<LayerGroupControllerInspector>());
    InspectorChainManager::registerInspectorObject(std::make_shared<CompositeeControllerInspector>());
    CompositeeQuadVertexInspector::registerInstance();
    // A save, an open and the tabs' selections clear these through the application's uninspect steps.
    ApplicationSeams::uninspectAll.set(QStringLiteral("LayerSrcController"), [] { LayerSrcController::uninspectAll(); });
    ApplicationSeams::uninspectAll.set(QStringLiteral("LayerFXController"), [] { LayerFXController::uninspectAll(); });
    ApplicationSeams::uninspectAll.set(QStringLiteral("LayerGroupController"), [] { LayerGroupController::uninspectAll(); });
    LayerSeams::selectLayerWindowTabs.set(selectLayerWindowTabs);
    // A tab loaded into a window gets its panel there.
    LayerSeams::showLayerTab.set([](const std::shared_ptr<LayerTabController>& tab, const QVariantMap& placement) {
        // panelFor gives null for a deleted model or off the main thread, and then the placement
        // is not loaded.
        if (const auto panel = LayerTabPanels::panelFor(tab))
            if (const auto delegate = std::dynamic_pointer_cast<LayerTabPanelDelegate>(panel))
                delegate->loadTabPlacementSnapshot(placement);
    });
}
