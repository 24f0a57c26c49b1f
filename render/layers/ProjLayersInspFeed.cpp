/*
 * Brings the inspectors in line with the layer list's selection. With exactly one item selected,
 * each of its tab controllers goes through the same rule, which inspects it or makes its class let
 * go, and the outcomes gather in one InspectResults. That result then decides a single layout step
 * for the chain views, after the last inspector has been refreshed. An empty or multiple selection
 * inspects nothing.
 */
#include "render/layers/ProjLayersInspFeed.h"

#include "app/canvas/Canvas.h"
#include "app/services/TheApplication.h"
#include "render/layers/CompositeeController.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerFXController.h"
#include "render/layers/LayerGroupController.h"
#include "render/layers/LayerSrcController.h"
#include "render/layers/ProjLayersDisplay.h"
#include "render/layers/ProjLayersSupport.h"
#include "render/layers/ProjLayersTabWindows.h"
#include "ui/workspace/models/InspSeams.h"

using namespace ProjLayersSupport;

namespace {

struct InspectResults {
    bool refreshed = false;
};

// A tab already in a window of its own, or a missing one, is not inspected: its class's
// inspector lets go of everything. Otherwise the class inspects it and the inspector refreshes.
template <class C>
void inspectByRule(ProjLayersDisplay* display, const std::shared_ptr<C>& controller, InspectResults& results)
{
    if (!controller) {
        C::uninspectAll();
        return;
    }
    if (display && display->tabIsInWindow(*controller)) {
        C::uninspectAll();
        return;
    }
    C::inspectThisObject(controller);
    // The refresh call stands to the left of || on purpose: the other way round, one earlier true
    // would short-circuit and the remaining inspectors would not re-read their contents.
    if (const auto inspector = C::inspectorInstance(); inspector && display)
        results.refreshed = display->refreshInspector(inspector) || results.refreshed;
}

void uninspectOtherLists()
{
    TheApplication::uninspectAssets();
    TheApplication::uninspectFiles();
    TheApplication::uninspectVideoInputs();
    TheApplication::uninspectPlugins();
    TheApplication::uninspectPresets();
}

void chainViewStep(const InspectResults& results)
{
    // One inspector that changed size is enough to call for a resize; if none did, recalculating
    // will do.
    if (results.refreshed)
        InspectionSeams::resizeChainViews();
    else
        InspectionSeams::recalculateChainViews();
}

void selectWindowTabs(const std::shared_ptr<LayerTreeItem>& item, Canvas* canvas)
{
    if (const auto layer = asLayer(item)) {
        layer->selectMyWindowTabs();
        return;
    }
    for (int key : {3, 1})
        if (const auto c = ProjLayersTabWindows::controllerForKey(nullptr, canvas, key))
            c->selectMyWindowTab();
}

} // namespace

void ProjLayersInspFeed::inspectSelection(const QList<std::shared_ptr<LayerTreeItem>>& items, ProjLayersDisplay* display,
                                            Canvas* c)
{
    if (items.size() != 1) {
        uninspectOtherLists();
        LayerGroupController::uninspectAll();
        return;
    }
    const auto item = items.first();
    InspectResults results;
    if (item->isCanvas()) {
        uninspectOtherLists();
        // A missing canvas or a failed cast arrives as a null controller, which makes that class
        // let go.
        inspectByRule(display, c ? std::dynamic_pointer_cast<LayerGroupController>(c->groupController()) : nullptr, results);
        inspectByRule(display, c ? std::dynamic_pointer_cast<LayerFXController>(c->fxController()) : nullptr, results);
        CompositeeController::uninspectAll();
        chainViewStep(results);
        selectWindowTabs(item, c);
        return;
    }
    const auto layer = asLayer(item);
    // An item that is neither the canvas nor a Layer leaves the inspectors as they were.
    if (!layer)
        return;
    layer->selectMyWindowTabs();
    uninspectOtherLists();
    // The four calls share `results`, so the chain views are laid out once rather than after each
    // tab.
    inspectByRule(display, layer->srcController(), results);
    inspectByRule(display, layer->groupController(), results);
    inspectByRule(display, layer->fxController(), results);
    inspectByRule(display, layer->compController(), results);
    chainViewStep(results);
}
