#include "render/fx/panels/NumFXChainInsp.h"

#include "app/services/TheApplication.h"
#include "assets/AssetMgrNumFX.h"
#include "control/routing/NumFXChain.h"
#include "control/routing/NumFXChainManager.h"
#include "control/routing/NumFXClasses.h"
#include "render/fx/panels/NumFXButtonController.h"
#include "render/fx/panels/ObjectChainObjectView.h"
#include "render/fx/panels/ObjectChainView.h"
#include "ui/controls/PLButton.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObjectView.h"
#include "ui/workspace/models/PLMenuItemRep.h"

#include <QApplication>
#include <QVBoxLayout>

#include <mutex>

namespace {
std::mutex instanceLock;   // a leaf
std::shared_ptr<NumFXChainInspector> instance;

// A library entry as the chain manager reads it.
class AssetAsNumFXRef : public NumFXAssetRefProtocol {
public:
    explicit AssetAsNumFXRef(AssetRef::Ptr a) : a_(std::move(a)) {}
    QVariantMap assetSnapDict() const override { return a_->assetSnapDict(); }
    qint64 type() const override { return a_->type(); }
    QString resourceName() const override { return a_->resourceName(); }

private:
    AssetRef::Ptr a_;
};

// Each view of the chain's modifiers.
template <class Fn>
void forEachObjectView(const NumFXChain& chain, Fn fn)
{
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
        std::lock_guard g(instanceLock);
        if (instance)
            return instance;
        instance = made = std::make_shared<NumFXChainInspector>();
    }
    made->awakeFromNib();
    made->setUIItemDescription(QString());
    InspectorChainManager::registerInspectorObject(made);
    return made;
}

NumFXChainInspector::NumFXChainInspector() : InspectorObject(QStringLiteral("Number FX Chain Inspector")) {}

NumFXChainInspector::~NumFXChainInspector()
{
    // The class-wide one dies at process exit, after the application: its panel is left alone.
    if (!QCoreApplication::instance())
        setObjectView(nullptr);
    prepareToBeDeleted();
    delete objectView();
}

void NumFXChainInspector::awakeFromNib()
{
    if (objectView() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* view = new InspObjectView;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    scrollView_ = new VidFXScrollView(view);
    column->addWidget(scrollView_, 1);
    // First page: a chain that may not be edited; last page: adding to the chain.
    tabView_ = new QTabWidget(view);
    tabView_->addTab(new QWidget, QStringLiteral("Built In"));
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
        if (const auto i = std::dynamic_pointer_cast<NumFXChainInspector>(t))
            i->closeButtonUsed();
    });
    column->addWidget(close);
    view->adjustSize();
    setObjectView(view);
    assetFXPopUpButton_->setPreventClickInspect(true);
    assetFXPopUpButton_->setTarget(shared_from_this());
    assetFXPopUpButton_->setAction([](const std::shared_ptr<MirxObject>& t, const PLUISender&) {
        if (const auto i = std::dynamic_pointer_cast<NumFXChainInspector>(t))
            i->assetFXPopUpButtonUsed();
    });
    buttonController_ = std::make_unique<NumFXButtonController>();
    buttonController_->setPopUpButton(assetFXPopUpButton_.data());
}

void NumFXChainInspector::setUIItemDescription(const QString& description)
{
    InspectorObject::setUIItemDescription(description);
    if (assetFXPopUpButton_)
        assetFXPopUpButton_->setUIItemDescription(QStringLiteral("%1 -> Add Asset").arg(uiItemDescription()));
}

std::shared_ptr<NumFXChain> NumFXChainInspector::inspectedChain() const
{
    return std::dynamic_pointer_cast<NumFXChain>(firstInspectedObject());
}

QWidget* NumFXChainInspector::_chainViewFor(const std::shared_ptr<NumFXChain>& chain)
{
    if (ObjectChainView* existing = ObjectChainView::viewForChain(chain.get()))
        return existing;
    _dropMadeView();
    auto* view = new ObjectChainView;
    ObjectChainView::setChainView(chain, view);
    madeView_ = view;
    return view;
}

void NumFXChainInspector::_dropMadeView()
{
    if (!madeView_)
        return;
    if (scrollView_ && scrollView_->documentView() == madeView_.data())
        scrollView_->setDocumentView(nullptr);
    if (const auto chain = madeView_->chain())
        ObjectChainView::setChainView(chain, nullptr);
    delete madeView_.data();
}

bool NumFXChainInspector::refresh()
{
    if (deleted())
        return false;
    const bool changed = InspectorObject::refresh();
    if (!scrollView_)
        return changed;
    scrollView_->setDocumentView(nullptr);
    const auto objects = inspectedObjects();
    const auto chain = objects.size() == 1 ? std::dynamic_pointer_cast<NumFXChain>(objects.first()) : nullptr;
    if (!chain) {
        _dropMadeView();
        return changed;
    }
    QWidget* chainView = _chainViewFor(chain);
    scrollView_->setDocumentView(chainView);
    const QSizeF visible = scrollView_->documentVisibleRect().size();
    chainView->setMinimumSize(visible.toSize());
    chainView->resize(int(visible.width()), chainView->height());
    return changed;
}

void NumFXChainInspector::inspectThisObjectToo(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    InspectorObject::inspectThisObject(object);
}

void NumFXChainInspector::closeButtonUsed()
{
    NumFXChain::uninspectAll();
}

void NumFXChainInspector::assetFXPopUpButtonUsed()
{
    const auto chain = inspectedChain();
    if (!chain || !assetFXPopUpButton_)
        return;
    const auto item = assetFXPopUpButton_->selectedItem();
    const auto asset = item ? item->representedObject().value<AssetRef::Ptr>() : nullptr;
    if (!asset)
        return;
    const AssetAsNumFXRef ref(asset);
    if (const auto objects = NumFXChainManager::mainManager()->createObjectArrayFromAssetRef(&ref))
        for (const auto& object : *objects)
            chain->addObject(object);
    // No selection stays: the next pick of the same asset is a choice again.
    assetFXPopUpButton_->selectItem(nullptr, false);
}

void NumFXChainInspector::setChainEditable(bool editable)
{
    chainEditable_ = editable;
    if (const auto chain = inspectedChain())
        forEachObjectView(*chain, [editable](ObjectChainObjectView& v) { v.setAllowDrop(editable); });
    if (scrollView_)
        scrollView_->setAllowDrop(editable);
    if (tabView_)
        tabView_->setCurrentIndex(editable ? tabView_->count() - 1 : 0);
}

void NumFXChainInspector::prepareToBeDeleted()
{
    if (deleted())
        return;
    uninspectAll();
    if (assetFXPopUpButton_)
        assetFXPopUpButton_->prepareToBeDeleted();
    buttonController_.reset();
    if (scrollView_)
        scrollView_->setDocumentView(nullptr);
    _dropMadeView();
    InspectorObject::prepareToBeDeleted();
}

void NumFXChainInspector::_objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected)
{
    if (const auto chain = std::dynamic_pointer_cast<NumFXChain>(object)) {
        chain->setInspected(inspected);
        // While shown here, a modifier dragged elsewhere is copied.
        forEachObjectView(*chain, [inspected](ObjectChainObjectView& v) { v.setForceCopyOnDrag(inspected); });
        if (!inspected)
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
}
