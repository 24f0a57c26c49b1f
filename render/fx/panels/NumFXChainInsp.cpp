/*
 * Runs the inspector for number effect chains: one shared instance that finds or makes the view of
 * the inspected chain and adds the modifiers picked from the asset pop-up.
 * NumFXPanelsSetUp::initialize registers the modifier classes, makes the instance and installs the
 * hook through which another panel opens a chain here. A view made here is remembered in madeView_
 * and taken down by _dropMadeView, while a view already attached to the chain is used as it is.
 */
#include "render/fx/panels/NumFXChainInsp.h"

#include "app/services/ApplicationSeams.h"
#include "app/services/TheApplication.h"
#include "assets/AssetMgrNumFX.h"
#include "control/routing/NumFXChain.h"
#include "control/routing/NumFXChainManager.h"
#include "control/routing/panels/RoutingPanelsSeams.h"
#include "ui/workspace/models/InspSeams.h"
#include "control/routing/NumFXClasses.h"
#include "render/fx/panels/NumFXButtonController.h"
#include "render/fx/panels/ObjectChainObjectView.h"
#include "render/fx/panels/ObjectChainView.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/models/PLMenuItemRep.h"


#include <mutex>

namespace {
std::mutex instanceLock;   // a leaf
std::shared_ptr<NumFXChainInspector> instance;

// Each view of the chain's modifiers.
template <class Fn>
void forEachObjectView(const NumFXChain& chain, Fn fn)
{
    // Held for the whole loop, so fn runs under the read guard and must not add or remove items of
    // the chain. Objects without a view are skipped.
    const auto g = chain.itemArray().readGuard();
    for (const auto& object : chain.itemArray().array())
        if (ObjectChainObjectView* view = ObjectChainObjectView::viewForObject(object.get()))
            fn(*view);
}
} // namespace

std::shared_ptr<NumFXChainInspector> NumFXChainInspector::inspectorInstance()
{
    std::lock_guard g(instanceLock);
    return instance;
}

std::shared_ptr<NumFXChainInspector> NumFXChainInspector::makeInspectorInstance()
{
    std::shared_ptr<NumFXChainInspector> made;
    {
        // The lock covers only the check and the assignment. Set-up runs after its release, so
        // code called from there may use inspectorInstance, which takes the same non-recursive
        // mutex. A later call returns early and registers nothing twice.
        std::lock_guard g(instanceLock);
        if (instance)
            return instance;
        instance = made = std::make_shared<NumFXChainInspector>();
    }
    made->awakeFromNib();
    made->setUIItemDescription(QString());
    InspectorChainManager::registerInspectorObject(made);
    ApplicationSeams::uninspectAll.set(QStringLiteral("NumFXChain"), [] { NumFXChain::uninspectAll(); });
    return made;
}

NumFXChainInspector::NumFXChainInspector() : ObjectChainInspector(QStringLiteral("Number FX Chain Inspector"), QStringLiteral("Built In")) {}

NumFXChainInspector::~NumFXChainInspector()
{
    // Called here and not left to a base destructor, where virtual calls would no longer reach
    // this class's overrides.
    prepareToBeDeleted();
}

void NumFXChainInspector::_attachAssetPopUp(PLPopUpButton* popUp)
{
    // A new controller replaces the old one along with its observer; attaching the pop-up fills
    // the menu at once.
    buttonController_ = std::make_unique<NumFXButtonController>();
    buttonController_->setPopUpButton(popUp);
}

void NumFXChainInspector::setUIItemDescription(const QString& description)
{
    // The base class goes first because the pop-up's text is built from the stored description, as
    // in "X -> Add Asset".
    InspectorObject::setUIItemDescription(description);
    if (assetFXPopUpButton())
        assetFXPopUpButton()->setUIItemDescription(QStringLiteral("%1 -> Add Asset").arg(uiItemDescription()));
}

std::shared_ptr<NumFXChain> NumFXChainInspector::inspectedChain() const
{
    // Null when nothing is inspected and also when the first inspected object is not a NumFXChain.
    return std::dynamic_pointer_cast<NumFXChain>(firstInspectedObject());
}

QWidget* NumFXChainInspector::_chainViewOf(const std::shared_ptr<MirxObject>& object)
{
    const auto chain = std::dynamic_pointer_cast<NumFXChain>(object);
    if (!chain) {
        _dropMadeView();
        return nullptr;
    }
    // Looked up before anything is dropped: if the view made earlier belongs to this very chain,
    // it is found here and kept.
    if (ObjectChainView* existing = ObjectChainView::viewForChain(chain.get()))
        return existing;
    _dropMadeView();
    auto* view = new ObjectChainView;
    // Ties the view to the chain, so the next lookup finds it and no second one is made.
    ObjectChainView::setChainView(chain, view);
    madeView_ = view;
    return view;
}

void NumFXChainInspector::_dropMadeView()
{
    if (!madeView_)
        return;
    // The view leaves the scroll view and then the chain before it is deleted, so neither is left
    // pointing at a destroyed widget. A document view that is not this one stays in place.
    if (scrollView() && scrollView()->documentView() == madeView_.data())
        scrollView()->setDocumentView(nullptr);
    if (const auto chain = madeView_->chain())
        ObjectChainView::setChainView(chain, nullptr);
    delete madeView_.data();
}

void NumFXChainInspector::closeButtonUsed()
{
    NumFXChain::uninspectAll();
}

void NumFXChainInspector::assetFXPopUpButtonUsed()
{
    const auto chain = inspectedChain();
    PLPopUpButton* popUp = assetFXPopUpButton();
    if (!chain || !popUp)
        return;
    const auto item = popUp->selectedItem();
    // Entries that carry no asset give null and end the call with the selection untouched.
    const auto asset = item ? item->representedObject().value<AssetRef::Ptr>() : nullptr;
    if (!asset)
        return;
    const AssetNumFXRef ref(asset);
    // One asset may yield several modifiers, which are appended in their order. With a null result
    // nothing is added, but the selection is still cleared below.
    if (const auto objects = NumFXChainManager::mainManager()->createObjectArrayFromAssetRef(&ref))
        for (const auto& object : *objects)
            chain->addObject(object);
    // No selection stays: the next pick of the same asset is a choice again.
    popUp->selectItem(nullptr, false);
}

void NumFXChainInspector::_prepareKindToBeDeleted()
{
    buttonController_.reset();
    _dropMadeView();
}

void NumFXChainInspector::_objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected)
{
    // An object of another kind changes no chain state and only leads to the refresh at the end.
    if (const auto chain = std::dynamic_pointer_cast<NumFXChain>(object)) {
        chain->setInspected(inspected);
        // While shown here, a modifier dragged elsewhere is copied.
        forEachObjectView(*chain, [inspected](ObjectChainObjectView& v) { v.setForceCopyOnDrag(inspected); });
        if (inspected)
            // A receiver's chain is edited here; whoever shows a built-in one says so afterwards.
            setChainEditable(true);
        else
            TheApplication::uninspectLowLevelUIItems();
    }
    setNeedsRefresh(true);
}

// ---------------------------------------------------------------- set-up

void NumFXPanelsSetUp::initialize()
{
    const auto& library = AssetMgrNumFX::mainInstance();
    for (const NumFXClassInfo& info : NumFXClassTable())
        library->registerModifierClass(QString::fromLatin1(info.className), QString::fromLatin1(info.fxName),
                                       QString::fromLatin1(info.objectDescription));
    NumFXChainInspector::makeInspectorInstance();
    // A float receiver inspector's edit button: the receiver's chain, editable, out of the
    // workspace (no asset inspector holds one yet).
    RoutingPanelsSeams::editNumFXChain.set([](const std::shared_ptr<NumFXChainProtocol>& chain) {
        // The instance is asked for when the hook runs, so the stored function captures nothing
        // and keeps no inspector alive. Another kind of chain, or no inspector, ends the call
        // before anything changes.
        const auto numFX = std::dynamic_pointer_cast<NumFXChain>(chain);
        const auto insp = NumFXChainInspector::inspectorInstance();
        if (!numFX || !insp)
            return;
        // Done before the chain is inspected, so the inspector is already out of the workspace
        // when the chain arrives.
        insp->setWorkspaceInspector(false);
        NumFXChain::inspectThisObject(numFX);
        insp->setChainEditable(true);
        if (insp->refresh())
            InspectionSeams::resizeChainViews();
    });
}
