/*
 * Holds the single video-effect chain inspector and turns choices in its add pop-up into effects
 * on the chain on show. The base class calls back here for the chain's view, for filling the
 * pop-up and for inspection changes. The view itself comes from VidFXChainViews, the pop-up's menu
 * from the VidFXButtonController held in buttonController_.
 */
#include "render/fx/panels/VidFXChainInsp.h"

#include "control/chains/ObjectChain.h"
#include "render/fx/panels/VidFXButtonController.h"
#include "render/fx/panels/VidFXChainViews.h"
#include "render/fx/VidFXChain.h"
#include "render/fx/VidFXChainManager.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/models/PLMenuItemRep.h"

#include <mutex>

namespace {

std::mutex instanceLock;   // a leaf
std::shared_ptr<VidFXChainInspector> instance;

} // namespace

std::shared_ptr<VidFXChainInspector> VidFXChainInspector::inspectorInstance()
{
    std::lock_guard g(instanceLock);
    return instance;
}

std::shared_ptr<VidFXChainInspector> VidFXChainInspector::makeInspectorInstance()
{
    std::shared_ptr<VidFXChainInspector> made;
    {
        std::lock_guard g(instanceLock);
        // A second call answers the existing inspector without setting it up or registering it
        // again.
        if (instance)
            return instance;
        instance = made = std::make_shared<VidFXChainInspector>();
    }
    // Runs after the lock is released: instanceLock is not recursive, so a call from here back to
    // inspectorInstance would otherwise deadlock.
    made->awakeFromNib();
    InspectorChainManager::registerInspectorObject(made);
    return made;
}

VidFXChainInspector::VidFXChainInspector() : ObjectChainInspector(QStringLiteral("Vid FX Chain Inspector"), QStringLiteral("Save As")) {}

VidFXChainInspector::~VidFXChainInspector()
{
    // Called here, while this class's overrides can still be reached; in the base destructor they
    // no longer could.
    prepareToBeDeleted();
}

void VidFXChainInspector::_attachAssetPopUp(PLPopUpButton* popUp)
{
    buttonController_ = VidFXButtonController::create();
    buttonController_->setPopUpButton(popUp);
}

void VidFXChainInspector::setUIItemDescription(const QString& description)
{
    uiItemDescription_ = description;
    if (assetFXPopUpButton())
        assetFXPopUpButton()->setUIItemDescription(QStringLiteral("%1 -> Add Asset").arg(uiItemDescription_));
}

std::shared_ptr<VidFXChain> VidFXChainInspector::inspectedChain() const
{
    return std::dynamic_pointer_cast<VidFXChain>(firstInspectedObject());
}

QWidget* VidFXChainInspector::_chainViewOf(const std::shared_ptr<MirxObject>& object)
{
    // An object of another kind casts to null, and viewFor answers null for that.
    const auto chain = std::dynamic_pointer_cast<VidFXChain>(object);
    return VidFXChainViews::viewFor(chain);
}

void VidFXChainInspector::closeButtonUsed()
{
    uninspectAll();
}

void VidFXChainInspector::assetFXPopUpButtonUsed()
{
    const auto chain = inspectedChain();
    PLPopUpButton* popUp = assetFXPopUpButton();
    if (!chain || !popUp)
        return;
    const auto item = popUp->selectedItem();
    const QVariant asset = item ? item->representedObject() : QVariant();
    if (!asset.isValid())
        return;
    // One entry can yield several effects; they are appended in the order given.
    for (const auto& effect : VidFXChainManager::mainManager()->createObjectArrayFromAssetRef(asset))
        chain->addObject(effect);
    popUp->selectItemAtIndex(-1, false);
}

void VidFXChainInspector::_prepareKindToBeDeleted()
{
    buttonController_.reset();
}

void VidFXChainInspector::_objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected)
{
    if (const auto chain = std::dynamic_pointer_cast<VidFXChain>(object))
        chain->setInspected(inspected);
    setNeedsRefresh(true);
}
