/*
 * Links the effect chain's seams to the view classes: chain code calls through a seam, and the
 * lambda set here passes the call on to the views, the layout or a button controller. The
 * content-view makers go into a list that VidFXObjectView keeps, so they are added once, while the
 * seams are set on each call.
 */
#include "render/fx/panels/VidFXPanelsSetUp.h"

#include "hosts/panels/HolderPanels.h"
#include "render/fx/CIFXObject.h"
#include "render/fx/ISFFXObject.h"
#include "render/fx/VidFXChain.h"
#include "render/fx/VidFXObjectCrop.h"
#include "render/fx/VidFXSeams.h"
#include "render/fx/panels/ObjectChainLayout.h"
#include "render/fx/panels/ObjectChainObjectView.h"
#include "render/fx/panels/ObjectChainView.h"
#include "render/fx/panels/VidFXButtonController.h"
#include "render/fx/panels/VidFXChainInsp.h"
#include "render/fx/panels/VidFXChainViews.h"
#include "render/fx/panels/VidFXObjectView.h"
#include "render/layers/LayerFXSeams.h"
#include "ui/builder/RectangleElementView.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/items/popup/PopUpButtonUIObject.h"

#include <atomic>

namespace {

std::atomic<bool> makersAdded{false};

void addContentViewMakers()
{
    // The cast to a pointer gives null for an effect of another kind, which lets the next maker
    // answer. A deleted effect also gets null, before its holder is touched.
    VidFXObjectView::addContentViewMaker([](VidFXObject& effect, QWidget* parent) -> QWidget* {
        auto* fx = dynamic_cast<CIFXObject*>(&effect);
        return fx && !fx->deleted() ? HolderPanels::makeCIFilterHolderPanel(fx->filterHolder(), parent) : nullptr;
    });
    VidFXObjectView::addContentViewMaker([](VidFXObject& effect, QWidget* parent) -> QWidget* {
        auto* fx = dynamic_cast<ISFFXObject*>(&effect);
        return fx && !fx->deleted() ? HolderPanels::makeISFHolderPanel(fx->holder(), parent) : nullptr;
    });
    // The element's panel (its four sliders).
    VidFXObjectView::addContentViewMaker([](VidFXObject& effect, QWidget* parent) -> QWidget* {
        auto* fx = dynamic_cast<VidFXObjectCrop*>(&effect);
        return fx ? RectangleElementView::create(fx->rect(), parent) : nullptr;
    });
}

} // namespace

void VidFXPanelsSetUp::initialize()
{
    // exchange sets the flag and returns its old value in one step, so a second call skips the
    // makers instead of listing the same three twice.
    if (!makersAdded.exchange(true))
        addContentViewMakers();
    VidFXSeams::chainDestroyed.set([] { VidFXChainViews::chainDestroyed(); });
    VidFXSeams::scheduleRefit.set([](const std::shared_ptr<ObjectChain>& chain) { ObjectChainLayout::scheduleRefit(chain); });
    VidFXSeams::inspectedChanged.set([](const std::shared_ptr<VidFXChain>& chain) {
        // A null chain is allowed: force is then false and no panel is touched. Effects for which
        // viewForObject answers null are skipped.
        const bool force = chain && chain->inspected();
        if (chain)
            for (const auto& object : chain->objects())
                if (ObjectChainObjectView* view = ObjectChainObjectView::viewForObject(object.get()))
                    view->setForceCopyOnDrag(force);
    });
    VidFXChainInspector::makeInspectorInstance();
    // The effect tab's asset pop-up is an item its panel shows.
    LayerFXSeams::attachAssetPopUp.set([](const std::shared_ptr<PopUpButtonUIObjectProtocol>& popUp) -> std::shared_ptr<void> {
        const auto item = std::dynamic_pointer_cast<PopUpButtonUIObject>(popUp);
        auto controller = VidFXButtonController::create();
        if (!item || !controller->setPopUpButton(item))
            return nullptr;
        // The caller gets the controller as an owner without a type; shared_ptr<void> still
        // destroys it as the type it was made with.
        return controller;
    });
}
