/*
 * Runs the effects tab of a layer, or of the canvas when there is no layer. Frames pass through
 * chain_, and the asset pop-up, local presets, file attributes and tab snapshots all read or
 * change that same chain. Controllers come from create(), because the item actions, the observer
 * and the panel calls rely on the weak self_ that generalInit() stores. Panel work is sent to the
 * main thread and looks up the panel only when it runs there. Teardown stops the sources of new
 * work first, then the chain, then the base tab.
 */
#include "render/layers/LayerFXController.h"

#include "app/canvas/Canvas.h"
#include "app/canvas/PLFrame.h"
#include "control/routing/BoolNodeReceiver.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerFXChain.h"
#include "render/layers/LayerFXSeams.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/workspace/models/PLMenuItemRep.h"

#include <QDateTime>
#include <QFileInfo>

namespace {

const QString kFXChainKey = QStringLiteral("FXChain");
// Entry name of the chain in tab snapshots and local presets alike. loadSnapshot() spells it out
// as a literal, so the two must change together, and a new name would no longer find chains saved
// under this one.
const QString kFXChainSnap = QStringLiteral("fxChainSnap");
const QString kPresetTargetKey = QStringLiteral("fxChain");
// Matched exactly against the tab title in showAssetsClicked() to recognise the canvas's tab.
const QString kCanvasFXTitle = QStringLiteral("Canvas/Main Output FX");
const QString kVidFXListChanged = QStringLiteral("VidFXListChangedNotification");

// Binds an item to a controller method. The action captures only fn and takes the controller from
// the target passed to it, so the closure itself does not keep the controller alive. A target that
// is not a LayerFXController is ignored.
template <class Fn> void onItem(const std::shared_ptr<PLUIObjectProtocol>& item, const std::shared_ptr<MirxObject>& target, Fn fn)
{
    item->setTarget(target);
    item->setAction([fn](const std::shared_ptr<MirxObject>& t, const PLUISender&) {
        if (const auto c = std::dynamic_pointer_cast<LayerFXController>(t))
            fn(*c);
    });
}

} // namespace

// ---- Life

std::shared_ptr<LayerFXController> LayerFXController::create(const std::shared_ptr<Layer>& layer)
{
    // Construction takes two steps because a weak self can only be taken once a shared pointer
    // owns the object, so nothing that needs self_ may move into the constructor.
    auto c = std::make_shared<LayerFXController>(Key{}, layer);
    c->generalInit(c);
    return c;
}

// createChain() never answers null, which is why the methods below use chain_ without testing it.
LayerFXController::LayerFXController(Key, const std::shared_ptr<Layer>& layer)
    : LayerTabController(layer), chain_(LayerFXChain::createChain()),
      chainAttribute_(FileAttributeDescriptor::attributeWithKey(kFXChainKey, QStringLiteral("chain"),
                                                                QStringLiteral("FX-Chain"),
                                                                FileAttributeDescriptor::control, {}))
{
    // The canvas's tab has no layer, and its chain gets no audio source here.
    if (layer)
        chain_->setAudioSource(std::weak_ptr<MirxObject>(std::static_pointer_cast<MirxObject>(
            std::static_pointer_cast<CanvasLayerNode>(layer))));
}

void LayerFXController::generalInit(const std::shared_ptr<LayerFXController>& self)
{
    // Must come first: makeItems() locks self_ for the preset target, the delegate and the item
    // targets.
    self_ = self;
    makeItems();
    // Attached before the first reload, because a filler takes over the pop-up's contents and
    // reloadAssetPopUp() then returns without touching them.
    if (auto filler = LayerFXSeams::attachAssetPopUp(assetPopUpItem_))
        assetPopUpFiller_ = std::move(*filler);
    reloadAssetPopUp();
    // The callback holds a weak pointer, so the registration does not keep the controller alive; a
    // notification that arrives after release finds nothing to lock.
    assetListObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        kVidFXListChanged, nullptr, [weak = self_](const PLNotification&) {
            if (const auto c = weak.lock())
                c->reloadAssetPopUp();
        }));
}

void LayerFXController::makeItems()
{
    localPresetItem_ = LocalPresetUIObject::create();
    if (localPresetItem_) {
        localPresetItem_->setTriggerOnMain(true);
        // prepareToBeDeleted() removes the target by this same key.
        localPresetItem_->addPresetTarget(std::static_pointer_cast<LocalPresetTargetProtocol>(self_.lock()), kPresetTargetKey);
        localPresetItem_->setDelegate(std::static_pointer_cast<LocalPresetDelegateProtocol>(self_.lock()));
        localPresetItem_->setPresetTypeString(QStringLiteral("LFX"));
    }
    const std::shared_ptr<MirxObject> target = std::static_pointer_cast<LayerTabController>(self_.lock());
    assetPopUpItem_ = PopUpButtonUIObject::create();
    onItem(assetPopUpItem_, target, [](LayerFXController& c) { c.assetPopUpButtonUsed(); });
    saveAssetItem_ = ButtonUIObject::create();
    saveAssetItem_->setTitle(QStringLiteral("Save"));
    onItem(saveAssetItem_, target, [](LayerFXController& c) { c.saveAssetButtonUsed(); });
    showAssetsItem_ = ButtonUIObject::create();
    showAssetsItem_->setTitle(QStringLiteral("Assets"));
    onItem(showAssetsItem_, target, [](LayerFXController& c) { c.showAssetsClicked(); });
}

LayerFXController::~LayerFXController()
{
    // Catches a controller released without an explicit teardown. By now self_ has expired, so
    // self_.lock() gives null inside that call; an explicit teardown still has a live pointer to
    // hand over.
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
    // The observer and the filler go before the pop-up they fill, so neither refills an item that
    // has been torn down.
    assetListObserver_.reset();
    assetPopUpFiller_.reset();
    // The casts give the three items one common type, which the braced list needs for its element
    // type to be deduced.
    for (const std::shared_ptr<PLUIObjectProtocol>& item :
         {std::static_pointer_cast<PLUIObjectProtocol>(assetPopUpItem_), std::static_pointer_cast<PLUIObjectProtocol>(showAssetsItem_),
          std::static_pointer_cast<PLUIObjectProtocol>(saveAssetItem_)})
        if (item)
            item->prepareToBeDeleted();
    if (localPresetItem_) {
        localPresetItem_->removePresetTargetForKey(kPresetTargetKey);
        localPresetItem_->prepareToBeDeleted();
    }
    chain_->prepareToBeDeleted();
    // The panel hears of it and gives the chain's view back.
    LayerTabController::prepareToBeDeleted();
}

// ---- Chain

void LayerFXController::processFrame(const std::shared_ptr<PLFrame>& frame,
                                     const std::shared_ptr<PLMTLCommandBuffer>& inCommandBuffer)
{
    if (deleted() || !frame)
        return;
    // On the stack: nothing is allocated per frame.
    VidFXChainMsgPtr message(frame, inCommandBuffer);
    // The chain gets a bare pointer to a local, good only until this call returns. An effect that
    // needs the frame for longer must hold the frame's shared pointer, not the message.
    chain_->passPtrThruChain(&message);
}

bool LayerFXController::wouldRedrawSameInput() const
{
    // False after teardown, since processFrame() then leaves frames alone and another pass could
    // not change the picture.
    return !deleted() && chain_->wouldRedrawSameInput();
}

void LayerFXController::setLayerFilePath(const QString& path)
{
    // Only a null path is ignored. An empty path that is not null still reaches the chain and can
    // clear the one set before.
    if (deleted() || path.isNull())
        return;
    chain_->setLayerFilePath(path);
}

void LayerFXController::resetToDefault()
{
    chain_->prepAndRemoveAllObjects();
}

// Runs f on the panel on the main thread: at once when already there, whatever wait says,
// otherwise queued or, with wait, blocking until it is done. A waiting caller must hold no lock
// the main thread may need. Controller and panel are looked up when the work runs, so a queued
// call does nothing if the controller has gone, was torn down or has no effects panel.
void LayerFXController::_onFXPanel(std::function<void(LayerFXPanelDelegate&)> f, bool wait)
{
    auto run = [weak = self_, f = std::move(f)] {
        const auto c = weak.lock();
        if (!c || c->deleted())
            return;
        if (const auto p = std::dynamic_pointer_cast<LayerFXPanelDelegate>(c->panel()))
            f(*p);
    };
    if (isMainThread())
        run();
    else if (wait)
        runOnMainSync(run);
    else
        runOnMain(run);
}

void LayerFXController::_showChainView(bool wait)
{
    _onFXPanel([](LayerFXPanelDelegate& p) { p.showChainView(); }, wait);
}

void LayerFXController::_scrollChainViewToTop()
{
    _onFXPanel([](LayerFXPanelDelegate& p) { p.scrollChainViewToTop(); });
}

void LayerFXController::_scrollToLastObject()
{
    _onFXPanel([](LayerFXPanelDelegate& p) { p.scrollToLastObject(); });
}

// ---- Actions

void LayerFXController::assetPopUpButtonUsed()
{
    if (deleted() || !assetPopUpItem_)
        return;
    const std::shared_ptr<PLMenuItemRep> item = assetPopUpItem_->selectedItem();
    const QVariant asset = item ? item->representedObject() : QVariant();
    // Items that carry no asset, and an empty selection, do nothing.
    if (!item || !asset.isValid())
        return;
    // Recorded before the effects are made, so the name changes even when the asset yields none.
    // The item's title stands in when the seam gives no name.
    _setLastFXChainName(LayerFXSeams::assetName(asset).value_or(item->title()));
    const QList<ObjectChainObject::Ptr> effects = LayerFXSeams::createObjectArrayFromAssetRef(asset).value_or(
        QList<ObjectChainObject::Ptr>());
    if (effects.isEmpty())
        return;
    // The asset's effects go after those already in the chain and replace nothing: two effects
    // plus an asset of three make five.
    for (const auto& effect : effects)
        chain_->addObject(effect);
    _scrollToLastObject();
    assetPopUpItem_->selectItemAtIndex(-1, false);
    updateControllerTabTitle();
}

void LayerFXController::saveAssetButtonUsed()
{
    if (deleted() || !LayerFXSeams::saveVidFXChainAsset.isSet())
        return;
    const QString project = QFileInfo(LayerFXSeams::pathToOpenProject().value_or(QString())).fileName();
    // One arg() call fills all three places together, so a layer name that itself contains "%3" is
    // kept as text and not taken for a placeholder.
    const QString description = QStringLiteral("Created on %1\ron layer: %2 in project: %3")
                                    .arg(QDateTime::currentDateTime().toString(), _layerNameOrCanvas(), project);
    // Only a successful save is announced. The post also comes back to this controller's own
    // observer, which reloads the pop-up with the new asset.
    if (LayerFXSeams::saveVidFXChainAsset(description, chain_->createSnapshot()).value_or(false))
        NotificationCenter::defaultCenter().post(kVidFXListChanged);
}

void LayerFXController::showAssetsClicked()
{
    if (deleted())
        return;
    QString source;
    if (const auto l = layer())
        source = l->layerName();
    else if (controllerTabTitle() == kCanvasFXTitle)
        source = QStringLiteral("Main Output");
    // Reached with an empty source when the layer has no name, or when there is no layer and the
    // title is not the canvas's.
    if (source.isEmpty())
        return;
    LayerFXSeams::showVidFXAssets(source);
}

void LayerFXController::reloadAssetPopUp()
{
    if (deleted() || !assetPopUpItem_ || assetPopUpFiller_)
        return;
    const auto assets = LayerFXSeams::vidFXChainAssets();
    // No answer from the seam keeps the present items, whereas an answer with an empty list goes
    // on and clears them.
    if (!assets)
        return;
    assetPopUpItem_->removeAllItems();
    for (const auto& [name, ref] : *assets)
        assetPopUpItem_->addItemWithTitle(name, ref);
    assetPopUpItem_->selectItemAtIndex(-1, false);
}

// ---- Local presets

QVariant LayerFXController::createLocalPresetSnapshot()
{
    if (deleted())
        return {};
    QVariantMap snap;
    const QVariantMap chainSnap = chain_->createSnapshot();
    // An empty chain leaves no entry, and loadLocalPresetSnapshot() returns on a missing entry
    // with the chain as it was.
    if (!chainSnap.isEmpty())
        snap.insert(kFXChainSnap, chainSnap);
    return snap;
}

void LayerFXController::loadLocalPresetSnapshot(const QVariant& snapshot)
{
    if (deleted() || snapshot.metaType().id() != QMetaType::QVariantMap)
        return;
    const QVariant chainSnap = snapshot.toMap().value(kFXChainSnap);
    // A missing key gives an invalid variant, which fails this test just as a value of the wrong
    // type does.
    if (chainSnap.metaType().id() != QMetaType::QVariantMap)
        return;
    chain_->loadSnapshot(chainSnap.toMap());
    // Waits, so that the panel shows the rebuilt chain before the scroll to its top is asked for.
    _showChainView(true);
    _scrollChainViewToTop();
}

void LayerFXController::localPresetTriggered(LocalPresetUIObject* item)
{
    if (deleted())
        return;
    // A null item clears the remembered name.
    _setLastFXChainName(item ? item->lastTriggeredPresetName() : QString());
    updateControllerTabTitle();
}

QString LayerFXController::lastFXChainName() const
{
    // The name is copied out under the lock, so the caller's string stays as it is when a later
    // trigger sets another.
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
    LayerTabController::setControllerTabTitle(title);
    // The window title is the tab title, so an open inspector has to be told to redraw it.
    if (inspected())
        if (const auto i = inspectorInstance())
            i->setNeedsRefresh(true);
}

void LayerFXController::updateUIItemDescriptionsWithLayerName(const QString& name)
{
    // For "Cam 1" the items read "Layer 'Cam 1' FX Controls", and the pop-up adds ", Load Asset"
    // to that.
    const QString d = QStringLiteral("Layer '%1' FX Controls").arg(name);
    if (localPresetItem_)
        localPresetItem_->setUIItemDescription(d);
    if (showAssetsItem_)
        showAssetsItem_->setUIItemDescription(d);
    if (saveAssetItem_)
        saveAssetItem_->setUIItemDescription(d);
    chain_->setUIItemDescription(d);
    if (assetPopUpItem_)
        assetPopUpItem_->setUIItemDescription(QStringLiteral("%1, Load Asset").arg(d));
    setTabReceiverDescription(d);
}

// ---- File attributes

FileAttributeDescriptorList LayerFXController::fileAttributes() const
{
    return {chainAttribute_};
}

QVariant LayerFXController::valueForAttributeKey(const QString& key) const
{
    // The descriptor is copied on purpose: an element is swapped for its child with the wanted
    // key, and the list's own pointer must stay as it is. A key that matches nothing ends in an
    // invalid variant.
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
            // Does not wait for the panel, unlike the preset and snapshot loads.
            _showChainView(false);
        }
    }
}

void LayerFXController::loadAttributesFromDictionary(const QVariantMap& dict)
{
    // Entries go in the map's key order, and setValue() passes over keys that no descriptor has,
    // so a dictionary may hold other values too.
    for (auto it = dict.constBegin(); it != dict.constEnd(); ++it)
        setValue(it.value(), it.key());
}

// ---- Snapshot

QVariantMap LayerFXController::createSnapshot()
{
    if (deleted())
        return {};
    QVariantMap snap = LayerTabController::createSnapshot();
    // An empty base snapshot makes the whole answer empty, even when the chain holds effects.
    if (snap.isEmpty())
        return {};
    const QVariantMap chainSnap = chain_->createSnapshot();
    if (!chainSnap.isEmpty())
        snap.insert(kFXChainSnap, chainSnap);
    // Items in their default state are left out; loadSnapshot() resets the pop-up and the save
    // button when their entries are missing, so the two sides must stay paired.
    if (assetPopUpItem_ && !assetPopUpItem_->defaultState())
        snap.insert(QStringLiteral("fxPopUp"), assetPopUpItem_->createSnapshot());
    if (localPresetItem_) {
        const QVariantMap presets = localPresetItem_->createSnapshot();
        if (!presets.isEmpty())
            snap.insert(QStringLiteral("lclPrsts"), presets);
    }
    if (saveAssetItem_ && !saveAssetItem_->defaultState())
        snap.insert(QStringLiteral("saveAsset"), saveAssetItem_->createSnapshot());
    return snap;
}

void LayerFXController::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    if (inspected())
        uninspectThisObject(self_.lock());
    // The base loads first, and restoreContent() is asked only afterwards; when it says no, the
    // chain and the items stay untouched.
    LayerTabController::loadSnapshot(snapshot);
    if (!restoreContent())
        return;
    // Tells a missing or wrongly typed entry (nullopt) from a map that is present but empty, which
    // is still loaded.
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
    if (assetPopUpItem_) {
        if (const auto popUp = map("fxPopUp"))
            assetPopUpItem_->loadSnapshot(*popUp, false);
        else
            assetPopUpItem_->resetToDefault(false);
    }
    // Unlike the pop-up and the save button, local presets are not reset when the snapshot has
    // none; the current ones stay.
    if (localPresetItem_)
        if (const auto presets = map("lclPrsts"))
            localPresetItem_->loadSnapshot(*presets, false);
    _scrollChainViewToTop();
    if (saveAssetItem_) {
        if (const auto save = map("saveAsset"))
            saveAssetItem_->loadSnapshot(*save, false);
        else
            saveAssetItem_->resetToDefault(false);
    }
}
