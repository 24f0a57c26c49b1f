#include "render/fx/panels/VidFXChainInsp.h"

#include "control/chains/ObjectChain.h"
#include "platform/foundation/PLLog.h"
#include "render/fx/panels/ObjectChainObjectView.h"
#include "render/fx/panels/VidFXButtonController.h"
#include "render/fx/VidFXChain.h"
#include "render/fx/VidFXChainManager.h"
#include "render/fx/panels/VidFXScrollView.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObjectView.h"
#include "ui/workspace/models/PLMenuItemRep.h"

#include <QApplication>
#include <QTabWidget>
#include <QVBoxLayout>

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
        if (instance)
            return instance;
        instance = made = std::make_shared<VidFXChainInspector>();
    }
    made->awakeFromNib();
    InspectorChainManager::registerInspectorObject(made);
    return made;
}

VidFXChainInspector::VidFXChainInspector() : InspectorObject(QStringLiteral("Vid FX Chain Inspector")) {}

VidFXChainInspector::~VidFXChainInspector()
{
    // The class-wide one dies at process exit, after the application: its panel is left alone.
    if (!QCoreApplication::instance())
        setObjectView(nullptr);
    prepareToBeDeleted();
    delete objectView();   // owned here until a window adopts it
}

void VidFXChainInspector::awakeFromNib()
{
    if (objectView() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* view = new InspObjectView;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    scrollView_ = new VidFXScrollView(view);
    column->addWidget(scrollView_, 1);
    // First tab: the built-in chain (view only); last tab: adding to a chain of one's own.
    tabView_ = new QTabWidget(view);
    tabView_->addTab(new QWidget, QStringLiteral("Save As"));
    auto* addTab = new QWidget;
    auto* addRow = new QVBoxLayout(addTab);
    addRow->setContentsMargins(0, 0, 0, 0);
    assetFXPopUpButton_ = new PLPopUpButton(addTab);
    addRow->addWidget(assetFXPopUpButton_);
    tabView_->addTab(addTab, QStringLiteral("Add"));
    tabView_->setCurrentIndex(tabView_->count() - 1);
    column->addWidget(tabView_);
    auto* close = new PLButton(view);
    close->setTitle(QStringLiteral("Close"));
    close->setPreventClickInspect(true);
    close->setTarget(shared_from_this());
    close->setAction([](const std::shared_ptr<MirxObject>& t, const PLUISender&) {
        if (const auto i = std::dynamic_pointer_cast<VidFXChainInspector>(t))
            i->closeButtonUsed();
    });
    column->addWidget(close);
    view->adjustSize();
    setObjectView(view);

    // A click on the add pop-up must not inspect it.
    assetFXPopUpButton_->setPreventClickInspect(true);
    assetFXPopUpButton_->setTarget(shared_from_this());
    assetFXPopUpButton_->setAction([](const std::shared_ptr<MirxObject>& t, const PLUISender&) {
        if (const auto i = std::dynamic_pointer_cast<VidFXChainInspector>(t))
            i->assetFXPopUpButtonUsed();
    });
    buttonController_ = VidFXButtonController::create();
    buttonController_->setPopUpButton(assetFXPopUpButton_.data());
}

void VidFXChainInspector::setUIItemDescription(const QString& description)
{
    uiItemDescription_ = description;
    if (assetFXPopUpButton_)
        assetFXPopUpButton_->setUIItemDescription(QStringLiteral("%1 -> Add Asset").arg(uiItemDescription_));
}

std::shared_ptr<VidFXChain> VidFXChainInspector::inspectedChain() const
{
    return std::dynamic_pointer_cast<VidFXChain>(firstInspectedObject());
}

bool VidFXChainInspector::refresh()
{
    if (deleted())
        return false;
    const bool changed = InspectorObject::refresh();
    if (!scrollView_)
        return changed;
    scrollView_->setDocumentView(nullptr);
    const auto objects = inspectedObjects();
    const auto chain = objects.size() == 1 ? std::dynamic_pointer_cast<VidFXChain>(objects.first()) : nullptr;
    QWidget* chainView = chain ? chain->chainView() : nullptr;
    if (!chainView)
        return changed;
    scrollView_->setDocumentView(chainView);
    const QSizeF visible = scrollView_->documentVisibleRect().size();
    chainView->setMinimumSize(visible.toSize());
    chainView->resize(int(visible.width()), chainView->height());
    return changed;
}

void VidFXChainInspector::inspectThisObjectToo(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    InspectorObject::inspectThisObject(object);
}

void VidFXChainInspector::closeButtonUsed()
{
    uninspectAll();
}

void VidFXChainInspector::assetFXPopUpButtonUsed()
{
    const auto chain = inspectedChain();
    if (!chain || !assetFXPopUpButton_)
        return;
    const auto item = assetFXPopUpButton_->selectedItem();
    const QVariant asset = item ? item->representedObject() : QVariant();
    if (!asset.isValid())
        return;
    for (const auto& effect : VidFXChainManager::mainManager()->createObjectArrayFromAssetRef(asset))
        chain->addObject(effect);
    assetFXPopUpButton_->selectItemAtIndex(-1, false);
}

void VidFXChainInspector::setChainEditable(bool editable)
{
    chainEditable_ = editable;
    if (const auto chain = inspectedChain()) {
        // The effects' panels are the chain view's object views.
        if (QWidget* chainView = chain->chainView()) {
            const auto g = chain->itemArray().readGuard();
            for (auto* panel : chainView->findChildren<ObjectChainObjectView*>())
                panel->setAllowDrop(editable);
        }
    }
    if (scrollView_)
        scrollView_->setAllowDrop(editable);
    if (tabView_)
        tabView_->setCurrentIndex(editable ? tabView_->count() - 1 : 0);
}

void VidFXChainInspector::prepareToBeDeleted()
{
    if (deleted())
        return;
    uninspectAll();
    if (assetFXPopUpButton_)
        assetFXPopUpButton_->prepareToBeDeleted();
    buttonController_.reset();
    if (scrollView_)
        scrollView_->setDocumentView(nullptr);
    InspectorObject::prepareToBeDeleted();
}

void VidFXChainInspector::_objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected)
{
    if (const auto chain = std::dynamic_pointer_cast<VidFXChain>(object))
        chain->setInspected(inspected);
    setNeedsRefresh(true);
}
