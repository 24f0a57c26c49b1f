#include "render/layers/LayerFXController.h"

#include "app/canvas/Canvas.h"
#include "app/canvas/PLFrame.h"
#include "control/routing/BoolNodeReceiver.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerFXChain.h"
#include "render/layers/LayerFXSeams.h"
#include "render/layers/VidFXScrollView.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/models/PLMenuItemRep.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {


const QString kFXChainKey = QStringLiteral("FXChain");
const QString kFXChainSnap = QStringLiteral("fxChainSnap");
const QString kPresetTargetKey = QStringLiteral("fxChain");
const QString kCanvasFXTitle = QStringLiteral("Canvas/Main Output FX");
const QString kVidFXListChanged = QStringLiteral("VidFXListChangedNotification");

template <class Fn> void onButton(PLButton* button, const std::shared_ptr<MirxObject>& target, Fn fn)
{
    button->setTarget(target);
    button->setAction([fn](const std::shared_ptr<MirxObject>& t, const PLUISender& sender) {
        if (const auto c = std::dynamic_pointer_cast<LayerFXController>(t))
            fn(*c, sender.controlAs<QWidget>());
    });
}

} // namespace

// ---- Class level

void LayerFXController::initialize()
{
    if (const auto inspector = makeInspectorOnce())
        InspectorChainManager::registerInspectorObject(inspector);
}

// ---- Life

std::shared_ptr<LayerFXController> LayerFXController::create(const std::shared_ptr<Layer>& layer)
{
    auto c = std::make_shared<LayerFXController>(Key{}, layer);
    c->generalInit(c);
    return c;
}

LayerFXController::LayerFXController(Key, const std::shared_ptr<Layer>& layer)
    : LayerWinUIController(layer), chain_(LayerFXChain::createChain()),
      chainAttribute_(FileAttributeDescriptor::attributeWithKey(kFXChainKey, QStringLiteral("chain"),
                                                                QStringLiteral("FX-Chain"),
                                                                FileAttributeDescriptor::control, {}))
{
    if (layer)
        chain_->setAudioSource(std::weak_ptr<MirxObject>(std::static_pointer_cast<MirxObject>(
            std::static_pointer_cast<CanvasLayerNode>(layer))));
}

void LayerFXController::generalInit(const std::shared_ptr<LayerFXController>& self)
{
    self_ = self;
    buildInterface();
    _showChainView(false);
    if (assetPopUpButton_)
        if (auto filler = LayerFXSeams::attachAssetPopUp(assetPopUpButton_.data()))
            assetPopUpFiller_ = std::move(*filler);
    reloadAssetPopUp();
    assetListObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        kVidFXListChanged, nullptr, [weak = self_](const PLNotification&) {
            if (const auto c = weak.lock())
                c->reloadAssetPopUp();
        }));
}

void LayerFXController::buildInterface()
{
    localPresetItem_ = LocalPresetUIObject::create();
    if (localPresetItem_) {
        localPresetItem_->setTriggerOnMain(true);
        localPresetItem_->addPresetTarget(std::static_pointer_cast<LocalPresetTargetProtocol>(self_.lock()), kPresetTargetKey);
        localPresetItem_->setDelegate(std::static_pointer_cast<LocalPresetDelegateProtocol>(self_.lock()));
        localPresetItem_->setPresetTypeString(QStringLiteral("LFX"));
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;   // no widgets without a widget application; the chain works without them

    const std::shared_ptr<MirxObject> target = std::static_pointer_cast<DragTabViewController>(self_.lock());
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    assetPopUpButton_ = new PLPopUpButton(content);
    assetPopUpButton_->setPreventClickInspect(true);
    assetPopUpButton_->setTarget(target);
    assetPopUpButton_->setAction([](const std::shared_ptr<MirxObject>& t, const PLUISender& sender) {
        if (const auto c = std::dynamic_pointer_cast<LayerFXController>(t))
            c->assetPopUpButtonUsed(sender.controlAs<QWidget>());
    });
    row->addWidget(assetPopUpButton_, 1);
    saveAssetButton_ = new PLButton(content);
    saveAssetButton_->setTitle(QStringLiteral("Save"));
    saveAssetButton_->setPreventClickInspect(true);
    onButton(saveAssetButton_, target, [](LayerFXController& c, QWidget* s) { c.saveAssetButtonUsed(s); });
    row->addWidget(saveAssetButton_);
    showAssetsButton_ = new PLButton(content);
    showAssetsButton_->setTitle(QStringLiteral("Assets"));
    showAssetsButton_->setPreventClickInspect(true);
    onButton(showAssetsButton_, target, [](LayerFXController& c, QWidget* s) { c.showAssetsClicked(s); });
    row->addWidget(showAssetsButton_);
    column->addLayout(row);
    scrollView_ = new VidFXScrollView(content);
    column->addWidget(scrollView_, 1);

    const QSize minSize(240, 120);
    content->setMinimumSize(minSize);
    content->resize(QSize(320, 240));
    setContentView(content);
    setMinViewSize(QSizeF(minSize));
    setDefaultViewSize(QSizeF(320, 240));
}

LayerFXController::~LayerFXController()
{
    if (!deleted())
        prepareToBeDeleted();
    std::lock_guard g(lastFXChainNameLock_);
    lastFXChainName_.clear();
}

void LayerFXController::prepareToBeDeleted()
{
    if (deleted())
        return;
    if (inspected())
        uninspectThisObject(self_.lock());
    assetListObserver_.reset();
    assetPopUpFiller_.reset();
    if (assetPopUpButton_)
        assetPopUpButton_->prepareToBeDeleted();
    if (showAssetsButton_)
        showAssetsButton_->prepareToBeDeleted();
    if (saveAssetButton_)
        saveAssetButton_->prepareToBeDeleted();
    if (localPresetItem_) {
        localPresetItem_->removePresetTargetForKey(kPresetTargetKey);
        localPresetItem_->prepareToBeDeleted();
    }
    chain_->prepareToBeDeleted();
    // Queued view work checks `deleted` (and holds the scroll view weakly), so none of it runs now.
    LayerWinUIController::prepareToBeDeleted();
    if (scrollView_)
        scrollView_->setDocumentView(nullptr);
}

// ---- Chain

void LayerFXController::processFrame(const std::shared_ptr<PLFrame>& frame,
                                     const std::shared_ptr<PLMTLCommandBuffer>& inCommandBuffer)
{
    if (deleted() || !frame)
        return;
    // On the stack: nothing is allocated per frame.
    VidFXChainMsgPtr message(frame, inCommandBuffer);
    chain_->passPtrThruChain(&message);
}

void LayerFXController::setLayerFilePath(const QString& path)
{
    if (deleted() || path.isNull())
        return;
    chain_->setLayerFilePath(path);
}

void LayerFXController::resetToDefault()
{
    chain_->prepAndRemoveAllObjects();
}

void LayerFXController::_showChainView(bool wait)
{
    auto show = [weak = self_] {
        const auto c = weak.lock();
        if (!c || c->deleted() || !c->scrollView_)
            return;
        QWidget* view = c->chain_->chainView();
        VidFXScrollView* scroll = c->scrollView_.data();
        scroll->setDocumentView(view);
        if (!view)
            return;
        const QSizeF visible = scroll->documentVisibleRect().size();
        view->setMinimumSize(visible.toSize());
        view->resize(int(visible.width()), std::max(view->height(), int(visible.height())));
    };
    if (isMainThread())
        show();
    else if (wait)
        runOnMainSync(show);
    else
        runOnMain(show);
}

void LayerFXController::_scrollChainViewToTop()
{
    runOnMain([weak = self_] {
        const auto c = weak.lock();
        if (!c || c->deleted() || !c->scrollView_)
            return;
        const QWidget* view = c->scrollView_->documentView();
        if (!view)
            return;
        const double visibleHeight = c->scrollView_->documentVisibleRect().height();
        // y up: the top of the chain view at the top of the visible area.
        c->scrollView_->scrollToPoint(QPointF(0, view->height() - visibleHeight));
    }, true);
}

void LayerFXController::_scrollToLastObject()
{
    runOnMain([weak = self_] {
        const auto c = weak.lock();
        if (!c || c->deleted() || !c->scrollView_)
            return;
        const QWidget* chainView = c->scrollView_->documentView();
        if (!chainView)
            return;
        const QRectF v = c->scrollView_->documentVisibleRect();
        const QRectF cf(0, 0, chainView->width(), chainView->height());
        if (cf.height() <= v.height()) {
            c->scrollView_->scrollToPoint(QPointF(cf.x(), v.height() - (cf.height() + cf.y())));
            return;
        }
        const QWidget* last = c->chain_->lastObjectView();
        if (!last)
            return;
        // The effect views stack downwards from the top; in y-up terms the last one sits at
        // the bottom of the chain view.
        const QRectF lf(last->x(), chainView->height() - (last->y() + last->height()), last->width(), last->height());
        const double y = lf.height() < v.height() ? lf.y() : lf.y() + lf.height() - v.height();
        c->scrollView_->scrollToPoint(QPointF(cf.x(), y));
    }, true);
}

// ---- Actions

void LayerFXController::assetPopUpButtonUsed(QWidget* sender)
{
    (void)sender;
    if (deleted() || !assetPopUpButton_)
        return;
    const std::shared_ptr<PLMenuItemRep> item = assetPopUpButton_->selectedItem();
    const QVariant asset = item ? item->representedObject() : QVariant();
    if (!item || !asset.isValid())
        return;
    _setLastFXChainName(LayerFXSeams::assetName(asset).value_or(item->title()));
    const QList<ObjectChainObject::Ptr> effects = LayerFXSeams::createObjectArrayFromAssetRef(asset).value_or(
        QList<ObjectChainObject::Ptr>());
    if (effects.isEmpty())
        return;
    for (const auto& effect : effects)
        chain_->addObject(effect);
    _scrollToLastObject();
    assetPopUpButton_->selectItemAtIndex(-1, false);
    updateControllerTabTitle();
}

void LayerFXController::saveAssetButtonUsed(QWidget* sender)
{
    (void)sender;
    if (deleted() || !LayerFXSeams::saveVidFXChainAsset.isSet())
        return;
    const QString project = QFileInfo(LayerFXSeams::pathToOpenProject().value_or(QString())).fileName();
    const QString description = QStringLiteral("Created on %1\ron layer: %2 in project: %3")
                                    .arg(QDateTime::currentDateTime().toString(), _layerNameOrCanvas(), project);
    if (LayerFXSeams::saveVidFXChainAsset(description, chain_->createSnapshot()).value_or(false))
        NotificationCenter::defaultCenter().post(kVidFXListChanged);
}

void LayerFXController::showAssetsClicked(QWidget* sender)
{
    (void)sender;
    if (deleted())
        return;
    QString source;
    if (const auto l = layer())
        source = l->layerName();
    else if (controllerTabTitle() == kCanvasFXTitle)
        source = QStringLiteral("Main Output");
    if (source.isEmpty())
        return;
    LayerFXSeams::showVidFXAssets(source);
}

void LayerFXController::reloadAssetPopUp()
{
    if (deleted() || !assetPopUpButton_ || assetPopUpFiller_)
        return;
    const auto assets = LayerFXSeams::vidFXChainAssets();
    if (!assets)
        return;
    assetPopUpButton_->removeAllItems();
    for (const auto& [name, ref] : *assets)
        assetPopUpButton_->addItemWithTitle(name, ref);
    assetPopUpButton_->selectItemAtIndex(-1, false);
}

// ---- Local presets

QVariant LayerFXController::createLocalPresetSnapshot()
{
    if (deleted())
        return {};
    QVariantMap snap;
    const QVariantMap chainSnap = chain_->createSnapshot();
    if (!chainSnap.isEmpty())
        snap.insert(kFXChainSnap, chainSnap);
    return snap;
}

void LayerFXController::loadLocalPresetSnapshot(const QVariant& snapshot)
{
    if (deleted() || snapshot.metaType().id() != QMetaType::QVariantMap)
        return;
    const QVariant chainSnap = snapshot.toMap().value(kFXChainSnap);
    if (chainSnap.metaType().id() != QMetaType::QVariantMap)
        return;
    chain_->loadSnapshot(chainSnap.toMap());
    _showChainView(true);
    _scrollChainViewToTop();
}

void LayerFXController::localPresetTriggered(LocalPresetUIObject* item)
{
    if (deleted())
        return;
    _setLastFXChainName(item ? item->lastTriggeredPresetName() : QString());
    updateControllerTabTitle();
}

QString LayerFXController::lastFXChainName() const
{
    std::lock_guard g(lastFXChainNameLock_);
    return lastFXChainName_;
}

void LayerFXController::_setLastFXChainName(const QString& name)
{
    std::lock_guard g(lastFXChainNameLock_);
    lastFXChainName_ = name;
}

// ---- Titles and descriptions

QString LayerFXController::_layerNameOrCanvas() const
{
    if (const auto l = layer())
        return l->layerName();
    return Canvas::canvasName();
}

void LayerFXController::updateControllerTabTitle()
{
    const QString name = _layerNameOrCanvas();
    setControllerTabTitle(name.isEmpty() ? QStringLiteral("??? FX") : QStringLiteral("%1 FX").arg(name));
}

QString LayerFXController::controllerWindowTitle() const
{
    return controllerTabTitle();
}

void LayerFXController::setControllerTabTitle(const QString& title)
{
    LayerWinUIController::setControllerTabTitle(title);
    if (inspected())
        if (const auto i = inspectorInstance())
            i->setNeedsRefresh(true);
}

void LayerFXController::updateUIItemDescriptionsWithLayerName(const QString& name)
{
    const QString d = QStringLiteral("Layer '%1' FX Controls").arg(name);
    if (localPresetItem_)
        localPresetItem_->setUIItemDescription(d);
    if (showAssetsButton_)
        showAssetsButton_->setUIItemDescription(d);
    if (saveAssetButton_)
        saveAssetButton_->setUIItemDescription(d);
    chain_->setUIItemDescription(d);
    if (assetPopUpButton_)
        assetPopUpButton_->setUIItemDescription(QStringLiteral("%1, Load Asset").arg(d));
    if (const auto r = tabSpriteReceiver())
        r->setReceiverDescription(QStringLiteral("%1 -> Window Tab").arg(d));
}

// ---- File attributes

FileAttributeDescriptorList LayerFXController::fileAttributes() const
{
    return {chainAttribute_};
}

QVariant LayerFXController::valueForAttributeKey(const QString& key) const
{
    for (std::shared_ptr<FileAttributeDescriptor> d : fileAttributes()) {
        if (d && d->attributeType() == FileAttributeDescriptor::element)
            d = d->attributeForKey(key);
        if (!d || d->attributeKey() != key)
            continue;
        // The one key path, "chain": a control stored as its snapshot.
        if (d->attributeType() == FileAttributeDescriptor::control && d->attributeKeyPath() == QLatin1String("chain"))
            return chain_->createSnapshot();
    }
    return {};
}

void LayerFXController::setValue(const QVariant& value, const QString& forAttributeKey)
{
    if (!value.isValid() || deleted())
        return;
    for (std::shared_ptr<FileAttributeDescriptor> d : fileAttributes()) {
        if (d && d->attributeType() == FileAttributeDescriptor::element)
            d = d->attributeForKey(forAttributeKey);
        if (!d || d->attributeKey() != forAttributeKey)
            continue;
        if (d->attributeType() == FileAttributeDescriptor::control && d->attributeKeyPath() == QLatin1String("chain")
            && value.metaType().id() == QMetaType::QVariantMap) {
            chain_->loadSnapshot(value.toMap());
            _showChainView(false);
        }
    }
}

void LayerFXController::loadAttributesFromDictionary(const QVariantMap& dict)
{
    for (auto it = dict.constBegin(); it != dict.constEnd(); ++it)
        setValue(it.value(), it.key());
}

// ---- Snapshot

QVariantMap LayerFXController::createSnapshot()
{
    if (deleted())
        return {};
    QVariantMap snap = LayerWinUIController::createSnapshot();
    if (snap.isEmpty())
        return {};
    const QVariantMap chainSnap = chain_->createSnapshot();
    if (!chainSnap.isEmpty())
        snap.insert(kFXChainSnap, chainSnap);
    if (assetPopUpButton_ && !assetPopUpButton_->defaultState())
        snap.insert(QStringLiteral("fxPopUp"), assetPopUpButton_->createSnapshot());
    if (localPresetItem_) {
        const QVariantMap presets = localPresetItem_->createSnapshot();
        if (!presets.isEmpty())
            snap.insert(QStringLiteral("lclPrsts"), presets);
    }
    if (saveAssetButton_ && !saveAssetButton_->defaultState())
        snap.insert(QStringLiteral("saveAsset"), saveAssetButton_->createSnapshot());
    return snap;
}

void LayerFXController::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    if (inspected())
        uninspectThisObject(self_.lock());
    LayerWinUIController::loadSnapshot(snapshot);
    if (!restoreContent())
        return;
    auto map = [&snapshot](const char* key) -> std::optional<QVariantMap> {
        const QVariant v = snapshot.value(QLatin1String(key));
        if (v.metaType().id() != QMetaType::QVariantMap)
            return std::nullopt;
        return v.toMap();
    };
    if (const auto chainSnap = map("fxChainSnap")) {
        chain_->loadSnapshot(*chainSnap);
        _showChainView(true);
    }
    if (assetPopUpButton_) {
        if (const auto popUp = map("fxPopUp"))
            assetPopUpButton_->loadSnapshot(*popUp, false);
        else
            assetPopUpButton_->resetToDefault(false);
    }
    if (localPresetItem_)
        if (const auto presets = map("lclPrsts"))
            localPresetItem_->loadSnapshot(*presets, false);
    _scrollChainViewToTop();
    if (saveAssetButton_) {
        if (const auto save = map("saveAsset"))
            saveAssetButton_->loadSnapshot(*save, false);
        else
            saveAssetButton_->resetToDefault(false);
    }
}

// ---- Inspection

// ---- Widgets

VidFXScrollView* LayerFXController::scrollView() const
{
    return scrollView_.data();
}

PLPopUpButton* LayerFXController::assetPopUpButton() const
{
    return assetPopUpButton_.data();
}

PLButton* LayerFXController::showAssetsButton() const
{
    return showAssetsButton_.data();
}

PLButton* LayerFXController::saveAssetButton() const
{
    return saveAssetButton_.data();
}
