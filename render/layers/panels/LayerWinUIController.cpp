/*
 * Ties a tab controller to a layer it does not keep alive and answers for that layer to the
 * workspace inspector and the layer list. With no layer, or one that is gone, the canvas is shown
 * instead.
 */
#include "render/layers/panels/LayerWinUIController.h"

#include "render/layers/Layer.h"
#include "render/layers/ProjLayers.h"
#include "render/layers/panels/LayerTabControllerSupport.h"
#include "platform/foundation/MainThread.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/workspace/InspWorkspace.h"

LayerWinUIController::LayerWinUIController() : LayerWinUIController(nullptr) {}

LayerWinUIController::LayerWinUIController(const std::shared_ptr<Layer>& layer) : layer_(layer)
{
    // The subclasses make their controls next; those make their items through the seams this sets.
    UIItemsSetUp::classSetUp();
    setInspectButtonVisibility(true);
}

LayerWinUIController::~LayerWinUIController() = default;

// A layer's tab window that closed makes the list inspect its selection again.
void LayerWinUIController::postCloseWindowCallback()
{
    if (const auto list = ProjLayers::mainInstance())
        list->outlineViewSelectionDidChange();
}

void LayerWinUIController::showInWorkspaceInspector(WorkspaceInspector& inspector)
{
    if (const auto l = layer())
        inspector.makeVisibleAndInspectLayerNamed(l->layerName());
    else
        inspector.makeVisibleAndInspectCanvas();
}

void LayerWinUIController::updateUIItemDescriptionsWithLayerName(const QString& layerName)
{
    (void)layerName;
}

void LayerWinUIController::setInspected(bool inspected)
{
    // The exchange returns the old value, so only a change from true to false goes on; if two
    // threads clear it at once, one of them sees true and the removal is asked for once. The block
    // holds the controller weakly, so waiting for main does not prolong its life.
    if (inspected_.exchange(inspected) == inspected || inspected)
        return;
    runOnMain([weak = weak_from_this()] {
        if (const auto c = weak.lock())
            LayerTabRemoveContentViewFromInspector(*c);
    }, true);
}
