/*
 * Finds or makes the panel of a layer tab's model and keeps made panels alive. The model holds its
 * panel only weakly, so the list here is what owns a panel between uses. A panel leaves the list
 * through releasePanel during its own teardown, or together with the rest at quit. The list has no
 * lock and relies on main-thread use.
 */
#include "render/layers/panels/LayerTabPanels.h"

#include "render/layers/CompositeeController.h"
#include "render/layers/LayerFXController.h"
#include "render/layers/LayerGroupController.h"
#include "render/layers/LayerSrcController.h"
#include "render/layers/panels/CompositeeControllerPanel.h"
#include "render/layers/panels/LayerFXControllerPanel.h"
#include "render/layers/panels/LayerGroupControllerPanel.h"
#include "render/layers/panels/LayerSrcControllerPanel.h"
#include "ui/workspace/DragTabViewController.h"

#include <QApplication>

#include <algorithm>
#include <vector>

namespace {
// The panels made by panelFor. Main thread. Emptied at quit while the application is still
// whole (releaseAllForQuit), so their widgets never outlive it; never destroyed.
std::vector<std::shared_ptr<DragTabViewController>>& keptPanels()
{
    static auto* kept = new std::vector<std::shared_ptr<DragTabViewController>>;
    return *kept;
}

// Passes the panel through to the caller and keeps a second reference; a null from a failed create
// is not stored.
std::shared_ptr<DragTabViewController> kept(std::shared_ptr<DragTabViewController> panel)
{
    if (panel)
        keptPanels().push_back(panel);
    return panel;
}
} // namespace

namespace LayerTabPanels {

std::shared_ptr<DragTabViewController> existingPanelFor(const LayerTabController* model)
{
    return model ? std::dynamic_pointer_cast<DragTabViewController>(model->panel()) : nullptr;
}

std::shared_ptr<DragTabViewController> panelFor(const std::shared_ptr<LayerTabController>& model)
{
    if (!model)
        return nullptr;
    // Looking for an existing panel first keeps a model from getting a second one. This lookup
    // comes before the checks below, which limit only the making of panels.
    if (auto existing = existingPanelFor(model.get()))
        return existing;
    // Widgets need a QApplication; a plain QCoreApplication, as in a tool without windows, gives
    // null here.
    if (model->deleted() || !isMainThread() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    if (const auto src = std::dynamic_pointer_cast<LayerSrcController>(model))
        return kept(LayerSrcControllerPanel::create(src));
    if (const auto fx = std::dynamic_pointer_cast<LayerFXController>(model))
        return kept(LayerFXControllerPanel::create(fx));
    if (const auto comp = std::dynamic_pointer_cast<CompositeeController>(model))
        return kept(CompositeeControllerPanel::create(comp));
    if (const auto group = std::dynamic_pointer_cast<LayerGroupController>(model))
        return kept(LayerGroupControllerPanel::create(group));
    return nullptr;
}

void releaseAllForQuit()
{
    // Moved out first: a panel's teardown may release itself here.
    const auto gone = std::move(keptPanels());
    // The local list is destroyed after this line, at the end of the function. A panel destroyed
    // then calls releasePanel, which searches an empty list and returns null.
    keptPanels().clear();
}

// Hands the list's reference to the caller, who decides when the panel may die: prepareToBeDeleted
// holds it until it returns. The result is null for a panel that was made directly or has been
// released already.
std::shared_ptr<DragTabViewController> releasePanel(const DragTabViewController* panel)
{
    auto& list = keptPanels();
    const auto it = std::find_if(list.begin(), list.end(), [panel](const auto& p) { return p.get() == panel; });
    if (it == list.end())
        return nullptr;
    // Moved out before the erase, so the erase removes an empty pointer and no panel is destroyed
    // while the vector is changing.
    auto released = std::move(*it);
    list.erase(it);
    return released;
}

} // namespace LayerTabPanels
