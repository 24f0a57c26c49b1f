#include "render/layers/Layer.h"

#include "app/canvas/Canvas.h"
#include "app/canvas/CanvasSeams.h"
#include "audio/LayerAudioLevelDS.h"
#include "audio/PLLayerMixAudioDevice.h"
#include "control/routing/PLTapSend.h"
#include "media/players/FilePlayer.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLKeyedArchive.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderThread.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"
#include "render/layers/Compositee.h"
#include "render/layers/Compositor.h"
#include "render/layers/LayerFXController.h"
#include "render/layers/LayerGroupController.h"
#include "render/layers/LayerSeams.h"
#include "render/layers/LayerSnapshot.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString kLayersChanged = QStringLiteral("CanvasLayersChangedNotification");

QString layerNodeAddress(const QString& name)
{
    return QStringLiteral("/Layers/%1").arg(name);
}

MutNRLockArray<Layer>& registry()
{
    // Lives until the process ends: layers may leave it from static destructors.
    static auto* layers = [] {
        auto* a = new MutNRLockArray<Layer>();
        a->setZwrFlag(true);
        return a;
    }();
    return *layers;
}

void writeZeros(float* levels)
{
    if (levels)
        std::fill(levels, levels + 3, 0.0f);
}

using LevelSources = std::pair<std::shared_ptr<LayerAudioLevelDS>, std::shared_ptr<LayerAudioLevelDS>>;

// The post- and pre-fader level sources, copied under their lock.
LevelSources copyLevelSources(std::mutex& lock, const std::shared_ptr<LayerAudioLevelDS>& post,
                              const std::shared_ptr<LayerAudioLevelDS>& pre)
{
    std::lock_guard g(lock);
    return {post, pre};
}

void sendFloat(const std::shared_ptr<OSCNode>& node, double value)
{
    if (!node || !std::isfinite(value))
        return;
    const QString address = node->fullName();
    if (address.isNull())
        return;
    if (auto msg = OSCMessage::createWithAddress(address)) {
        msg->addFloat(float(value));
        node->dispatchMessage(msg);
    }
}

} // namespace

// ---------------------------------------------------------------- class level

QList<std::shared_ptr<Layer>> Layer::liveLayers()
{
    return registry().lockCreateArrayCopyFromObjects();
}

float Layer::layerFrameRate()
{
    static const float rate = [] {
        const auto fps = PLSnapshotValue::number(UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("defaultCanvasFPS")));
        // A rate beyond what a float holds, or below zero, counts as no setting.
        if (!fps || *fps < 0 || *fps > 100000.0)
            return 0.0f;
        return float(*fps);
    }();
    return rate;
}

std::shared_ptr<Layer> Layer::create()
{
    auto layer = std::make_shared<Layer>(Key{});
    layer->generalInit();
    return layer;
}

Layer::Layer(Key) : lastSentVolume_(std::numeric_limits<double>::quiet_NaN())
{
    const float rate = layerFrameRate();
    const double interval = rate > 0 ? 1.0 / rate : 0.0;
    renderThread_ = std::make_unique<RenderThread>(interval, [this] { renderCallback(); });
    layerSize_ = Canvas::canvasDefaultSize();
}

void Layer::generalInit()
{
    const auto self = selfLayer();
    auto src = LayerSrcController::create(self);
    if (src) {
        src->setLayerMode(true);
        src->setDelegate(std::weak_ptr<LayerSrcControllerDelegate>(self));
    }
    auto fx = LayerFXController::create(self);
    auto comp = CompositeeController::createWithLayer(self);
    if (comp) {
        comp->setBehaveAsLayer(true);
        comp->setDelegate(std::weak_ptr<CompositeeControllerDelegate>(self));
    }
    {
        std::lock_guard g(controllerLock_);
        srcController_ = src;
        fxController_ = std::move(fx);
        compController_ = comp;
    }
    // The source tab gave the layer its player's size before the composition tab existed.
    if (comp)
        comp->setLayerSize(layerSize());
    registry().lockAddObject(self);
    std::weak_ptr<Layer> weak = self;
    attributesObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        PLFileAttributesDidChange, nullptr, [weak](const PLNotification& note) {
            if (auto layer = weak.lock())
                layer->fileAttributesDidChangeNotification(note.userInfo);
        }));
}

std::shared_ptr<Layer> Layer::selfLayer()
{
    return std::static_pointer_cast<Layer>(weak_from_this().lock());
}

Layer::~Layer()
{
    if (!deleted_.load())
        prepareToBeDeleted();
    if (renderThread_)
        renderThread_->stopAndWaitUntilDone();
    // The tabs hold widgets: when the last owner was a render thread, they go on the main thread.
    if (!isMainThread()) {
        auto src = std::move(srcController_);
        auto group = std::move(groupController_);
        auto fx = std::move(fxController_);
        auto comp = std::move(compController_);
        runOnMain([src, group, fx, comp] {});
    }
}

void Layer::prepareToBeDeleted()
{
    if (deleted_.load())
        return;
    attributesObserver_.reset();
    {
        const auto held = registry().writeGuard();
        registry().removeIdenticalPtr(this);
        registry().purgeEmptyHolders();
    }
    NotificationCenter::defaultCenter().post(LayerPrepareToBeDeletedNotification, this);

    const QString name = layerName();
    if (!name.isEmpty())
        OSCAddressSpace::mainAddressSpace()->setNode(nullptr, layerNodeAddress(name));
    std::shared_ptr<OSCMessage> droppedMsg;
    {
        std::lock_guard g(opacityNodeLock_);
        opacityNode_ = ObjectHolder<OSCNode>();
        droppedMsg = std::move(opacityNodeMsg_);
        opacityNodeMsg_.reset();
    }
    std::shared_ptr<LayerAudioLevelDS> post, pre;
    {
        std::lock_guard g(timeNodeLock_);
        timeNode_ = timeRemNode_ = normTimeNode_ = volumeNode_ = ObjectHolder<OSCNode>();
        post = std::move(postFaderLevelDS_);
        pre = std::move(preFaderLevelDS_);
        postFaderLevelDS_.reset();
        preFaderLevelDS_.reset();
    }
    if (post)
        post->prepareToBeDeleted();
    if (pre)
        pre->prepareToBeDeleted();
    if (renderThread_)
        renderThread_->pause();

    if (auto src = srcController())
        src->prepareToBeDeleted();
    _retireMixAudioDevice();
    if (auto group = groupController())
        group->prepareToBeDeleted();
    if (auto fx = fxController())
        fx->prepareToBeDeleted();
    if (auto comp = compController())
        comp->prepareToBeDeleted();
    if (auto c = compositor())
        c->prepareToBeDeleted();
    for (const auto& sub : sublayersCopy())
        if (sub)
            sub->prepareToBeDeleted();
    std::shared_ptr<PLTapSend> preTap, outTap;
    {
        std::lock_guard g(tapLock_);
        preTap = preFXTap_;
        outTap = sTap_;
    }
    if (preTap)
        preTap->prepareToBeDeleted();
    if (outTap)
        outTap->prepareToBeDeleted();
    deleted_.store(true);
}

// ---------------------------------------------------------------- tree

std::shared_ptr<CanvasLayerArray> Layer::layerArray() const
{
    std::lock_guard g(controllerLock_);
    return layerArray_;
}

void Layer::setGroupFlag(bool on)
{
    if (groupFlag_.load() == on)
        return;
    const auto self = selfLayer();
    if (on) {
        std::shared_ptr<LayerSrcController> oldSrc;
        const bool needsGroupController = !groupController();
        {
            std::lock_guard g(controllerLock_);
            if (!layerArray_)
                layerArray_ = std::make_shared<CanvasLayerArray>();
            if (!compositor_)
                compositor_ = std::make_shared<Compositor>();
            oldSrc = std::move(srcController_);
            srcController_.reset();
        }
        groupFlag_.store(true);
        if (oldSrc)
            oldSrc->prepareToBeDeleted();
        if (needsGroupController) {
            auto group = LayerGroupController::create(self);
            std::lock_guard g(controllerLock_);
            groupController_ = std::move(group);
        }
        if (!layerName().isEmpty())
            _publishMixAudioDevice();
    } else {
        _retireMixAudioDevice();
        std::shared_ptr<Compositor> oldCompositor;
        std::shared_ptr<LayerGroupController> oldGroup;
        {
            std::lock_guard g(controllerLock_);
            layerArray_.reset();
            oldCompositor = std::move(compositor_);
            compositor_.reset();
            oldGroup = std::move(groupController_);
            groupController_.reset();
        }
        groupFlag_.store(false);
        if (oldCompositor)
            oldCompositor->prepareToBeDeleted();
        if (oldGroup)
            oldGroup->prepareToBeDeleted();
        auto src = LayerSrcController::create(self);
        if (src) {
            src->setLayerMode(true);
            src->setDelegate(std::weak_ptr<LayerSrcControllerDelegate>(self));
        }
        std::lock_guard g(controllerLock_);
        srcController_ = std::move(src);
    }
}

void Layer::setParentLayer(const std::shared_ptr<CanvasLayerNode>& parent)
{
    CanvasLayerNode::setParentLayer(parent);
    if (auto comp = compController())
        comp->parentLayerChanged();
    if (auto parentLayer = std::dynamic_pointer_cast<Layer>(parent))
        setLastCanvasSize(parentLayer->layerSize());
    else
        setLastCanvasSize(Canvas::mainCanvasSize());
}

void Layer::addTimingDescriptorToDict(LayerTimingDescriptorDict& dict) const
{
    const QString name = layerName();
    if (name.isEmpty() || deleted_.load())
        return;
    dict.insert(name, pass_.timingDescriptorCopy());
    for (const auto& sub : sublayersCopy())
        if (sub)
            sub->addTimingDescriptorToDict(dict);
}

void Layer::_notifyParentLayerOfSizePosChange()
{
    if (auto parent = std::dynamic_pointer_cast<Layer>(parentLayer()))
        parent->_sublayerSizePosChanged();
    else if (Canvas* canvas = Canvas::mainCanvas())
        canvas->_sublayerSizePosChanged();
}

void Layer::_sublayerSizePosChanged()
{
    const auto group = groupController();
    if (group && layerArray())
        group->_sublayerSizePosChanged();
}

// ---------------------------------------------------------------- name, size, nodes, taps

QString Layer::layerName() const
{
    std::lock_guard g(nameLock_);
    return layerName_;
}

std::shared_ptr<OSCNode> Layer::_moveOrMakeNode(const std::shared_ptr<OSCNode>& held, const QString& address,
                                                bool markLayerNodeAsDirectory)
{
    const auto& space = OSCAddressSpace::mainAddressSpace();
    if (held) {
        const QString from = held->fullName();
        if (from == address)
            return held;
        if (!from.isNull() && space->renameAddress(from, address))
            return space->findNodeForAddress(address);
    }
    auto node = space->findNodeForAddress(address, true);
    if (node && node->nodeType() == OSCNodeTypeUnknown)
        node->setNodeType(OSCNodeTypeFloat);
    if (markLayerNodeAsDirectory)
        if (auto parent = node ? node->parentNode() : nullptr)
            parent->setNodeType(OSCNodeDirectory);
    return node;
}

void Layer::setLayerName(const QString& name)
{
    // A "/" would nest the layer's nodes under another layer's node "/Layers/<part>".
    if (name.isEmpty() || name.contains(QLatin1Char('/'))) {
        PLLog("\t\tERR %s bailing, passed name is %s", "-[Layer setLayerName:]",
              name.isNull() ? "(null)" : PLLogBounded(name).constData());
        return;
    }
    QString old;
    {
        std::lock_guard g(nameLock_);
        old = layerName_;
        layerName_ = name;
    }
    QVariantMap info;
    if (!old.isEmpty()) {
        info.insert(QStringLiteral("oldLayerName"), old);
        info.insert(QStringLiteral("newLayerName"), name);
    }
    const QString base = layerNodeAddress(name);
    const bool isGroup = groupFlag();
    const auto src = srcController();
    const auto group = groupController();
    const auto fx = fxController();
    const auto comp = compController();

    if (!deleted_.load()) {
        setOpacityNode(_moveOrMakeNode(opacityNode(), base + QStringLiteral("/Opacity"), true));
        setTimeNode(_moveOrMakeNode(timeNode(), base + QStringLiteral("/Time"), true));
        setTimeRemNode(_moveOrMakeNode(timeRemNode(), base + QStringLiteral("/Time Remaining"), true));
        setNormTimeNode(_moveOrMakeNode(normTimeNode(), base + QStringLiteral("/Normalized Time"), true));
        if (!isGroup) {
            setVolumeNode(_moveOrMakeNode(volumeNode(), base + QStringLiteral("/Volume"), false));
            auto [post, pre] = copyLevelSources(timeNodeLock_, postFaderLevelDS_, preFaderLevelDS_);
            if (post)
                post->setLayerName(name);
            else
                post = LayerAudioLevelDS::createWithLayerName(name, false);
            if (pre)
                pre->setLayerName(name);
            else
                pre = LayerAudioLevelDS::createWithLayerName(name, true);
            std::lock_guard g(timeNodeLock_);
            postFaderLevelDS_ = post;
            preFaderLevelDS_ = pre;
        }
        if (!old.isEmpty() && old != name)
            OSCAddressSpace::mainAddressSpace()->setNode(nullptr, layerNodeAddress(old));
        if (src)
            src->updateUIItemDescriptionsWithLayerName(name);
        if (group)
            group->updateUIItemDescriptionsWithLayerName(name);
        if (fx)
            fx->updateUIItemDescriptionsWithLayerName(name);
        if (comp)
            comp->updateUIItemDescriptionsWithLayerName(name);
    }

    if (src)
        src->updateControllerTabTitle();
    if (group)
        group->setControllerTabTitle(QStringLiteral("%1 Group Controls").arg(name));
    if (fx)
        fx->updateControllerTabTitle();
    if (comp)
        comp->setControllerTabTitle(QStringLiteral("%1 Composition").arg(name));
    // The tab windows show the new titles.
    if (isMainThread()) {
        for (LayerTabController* tab : {static_cast<LayerTabController*>(src.get()), static_cast<LayerTabController*>(fx.get()),
                                        static_cast<LayerTabController*>(comp.get())})
            if (tab)
                tab->redrawTabWindow();
    }

    // Taps: a name another tap already has leaves the layer without that tap.
    const QString preName = QStringLiteral("%1 (Pre-FX)").arg(name);
    std::shared_ptr<PLTapSend> outTap, preTap;
    {
        std::lock_guard g(tapLock_);
        outTap = sTap_;
        preTap = preFXTap_;
    }
    // A torn-down layer renames what it has but publishes nothing new.
    const auto self = deleted_.load() ? nullptr : selfLayer();
    if (outTap)
        outTap->setName(name);
    else if (self)
        outTap = PLTapSend::createWithLayerPtr(name, self, false);
    if (preTap)
        preTap->setName(preName);
    else if (self)
        preTap = PLTapSend::createWithLayerPtr(preName, self, true);
    {
        std::lock_guard g(tapLock_);
        sTap_ = outTap;
        preFXTap_ = preTap;
    }

    if (!deleted_.load()) {
        if (!isGroup) {
            if (auto player = src ? src->filePlayer() : nullptr)
                if (auto audio = player->audioController())
                    audio->setPublishedLayerName(name);
        } else {
            _publishMixAudioDevice();
        }
    }
    NotificationCenter::defaultCenter().post(kLayersChanged, nullptr, info);
}

QSizeF Layer::layerSize() const
{
    std::lock_guard g(nameLock_);
    return layerSize_;
}

void Layer::setLayerSize(const QSizeF& size)
{
    const double maxSide = Canvas::max2DTextureSize();
    const auto side = [maxSide](double v) { return std::isnan(v) ? maxSide : std::clamp(v, 1.0, maxSide); };
    const QSizeF clamped(side(size.width()), side(size.height()));
    {
        std::lock_guard g(nameLock_);
        layerSize_ = clamped;
    }
    if (auto group = groupController())
        group->_setRenderSize(clamped);
    for (const auto& sub : sublayersCopy())
        if (sub)
            sub->setLastCanvasSize(clamped);
    if (auto comp = compController())
        comp->setLayerSize(clamped);
}

void Layer::setNodeHolder(ObjectHolder<OSCNode>& holder, std::mutex& lock, const std::shared_ptr<OSCNode>& node,
                          bool removeFromSpace)
{
    std::shared_ptr<OSCNode> dropped;
    {
        std::lock_guard g(lock);
        const auto current = holder.object();
        if (node) {
            if (current == node)
                return;
            holder.setZWRObject(node);
            return;
        }
        dropped = current;
        holder = ObjectHolder<OSCNode>();
    }
    if (removeFromSpace && dropped) {
        const QString address = dropped->fullName();
        if (!address.isNull())
            OSCAddressSpace::mainAddressSpace()->setNode(nullptr, address);
    }
}

std::shared_ptr<OSCNode> Layer::opacityNode() const
{
    std::lock_guard g(opacityNodeLock_);
    return opacityNode_.object();
}

void Layer::setOpacityNode(const std::shared_ptr<OSCNode>& node)
{
    setNodeHolder(opacityNode_, opacityNodeLock_, node, true);
}

std::shared_ptr<OSCNode> Layer::timeNode() const
{
    std::lock_guard g(timeNodeLock_);
    return timeNode_.object();
}

void Layer::setTimeNode(const std::shared_ptr<OSCNode>& node)
{
    setNodeHolder(timeNode_, timeNodeLock_, node, true);
}

std::shared_ptr<OSCNode> Layer::timeRemNode() const
{
    std::lock_guard g(timeNodeLock_);
    return timeRemNode_.object();
}

void Layer::setTimeRemNode(const std::shared_ptr<OSCNode>& node)
{
    setNodeHolder(timeRemNode_, timeNodeLock_, node, true);
}

std::shared_ptr<OSCNode> Layer::normTimeNode() const
{
    std::lock_guard g(timeNodeLock_);
    return normTimeNode_.object();
}

void Layer::setNormTimeNode(const std::shared_ptr<OSCNode>& node)
{
    setNodeHolder(normTimeNode_, timeNodeLock_, node, true);
}

std::shared_ptr<OSCNode> Layer::volumeNode() const
{
    std::lock_guard g(timeNodeLock_);
    return volumeNode_.object();
}

void Layer::setVolumeNode(const std::shared_ptr<OSCNode>& node)
{
    std::lock_guard g(timeNodeLock_);
    if (node && volumeNode_.object() == node)
        return;
    if (node)
        volumeNode_.setZWRObject(node);
    else
        volumeNode_ = ObjectHolder<OSCNode>();
    // A new node hears the volume at the next pass.
    lastSentVolume_ = std::numeric_limits<double>::quiet_NaN();
}

std::shared_ptr<PLTapSend> Layer::sTap() const
{
    std::lock_guard g(tapLock_);
    return sTap_;
}

std::shared_ptr<PLTapSend> Layer::preFXTap() const
{
    std::lock_guard g(tapLock_);
    return preFXTap_;
}

std::shared_ptr<PLMTLTextureImage> Layer::allocAndSafelyGetBuffer() const
{
    if (deleted_.load())
        return nullptr;
    const auto tap = sTap();
    return tap ? tap->allocAndSafelyGetBufferCopy() : nullptr;
}

// ---------------------------------------------------------------- tabs and forwards

std::shared_ptr<LayerSrcController> Layer::srcController() const
{
    std::lock_guard g(controllerLock_);
    return srcController_;
}

std::shared_ptr<LayerGroupController> Layer::groupController() const
{
    std::lock_guard g(controllerLock_);
    return groupController_;
}

std::shared_ptr<LayerFXController> Layer::fxController() const
{
    std::lock_guard g(controllerLock_);
    return fxController_;
}

std::shared_ptr<CompositeeController> Layer::compController() const
{
    std::lock_guard g(controllerLock_);
    return compController_;
}

std::shared_ptr<Compositor> Layer::compositor() const
{
    std::lock_guard g(controllerLock_);
    return compositor_;
}

void Layer::loadFile(const std::shared_ptr<PLFile>& file, bool retrigger)
{
    if (deleted_.load())
        return;
    if (auto src = srcController())
        src->loadFile(file, retrigger);
}

void Layer::eject()
{
    if (deleted_.load())
        return;
    if (auto src = srcController())
        src->eject();
}

void Layer::selectMyWindowTabs()
{
    // The windows are the panels': in each window holding tabs of this layer, its first tab.
    if (!deleted_.load())
        LayerSeams::selectLayerWindowTabs(selfLayer());
}

void Layer::setNeedsFlashRedraw()
{
    if (deleted_.load())
        return;
    const auto src = srcController();
    const auto fx = fxController();
    const auto comp = compController();
    const auto group = groupController();
    // The layer's references keep the tabs alive for the length of the call.
    const QList<LayerTabController*> tabs = {src.get(), fx.get(), comp.get(), group.get()};
    for (LayerTabController* tab : tabs)
        if (tab)
            tab->selectMyWindowTab();
    for (LayerTabController* tab : tabs)
        if (tab)
            tab->redrawTabWindow();
}

void Layer::setLastCanvasSize(const QSizeF& size)
{
    if (deleted_.load())
        return;
    if (auto comp = compController())
        comp->setLastCanvasSize(size);
}

void Layer::updateCompModeButton()
{
    if (deleted_.load())
        return;
    if (auto comp = compController())
        comp->updateCompModeButton();
}

void Layer::setCleanApertureSettings(const QRectF& rect)
{
    if (deleted_.load())
        return;
    if (auto comp = compController())
        comp->setCleanApertureSettings(rect);
}

qint64 Layer::_inspectStateOfQuadSpriteAtIndex(qint64 index) const
{
    if (index <= 0 || deleted_.load())
        return 0;
    const auto comp = compController();
    return comp && comp->_inspectStateOfQuadSpriteAtIndex(index) ? 1 : 0;
}

// ---------------------------------------------------------------- CompositeeProtocol

namespace {

// The compositee to read, and whether the defaults of a layer without a composition tab apply.
struct CompositeeRead {
    std::shared_ptr<Compositee> compositee;
    bool noController = true;
};

} // namespace

#define LAYER_COMPOSITEE_READ(read)                                   \
    CompositeeRead read;                                              \
    if (!deleted_.load())                                             \
        if (auto comp = compController()) {                           \
            read.noController = false;                                \
            read.compositee = comp->compositee();                     \
        }

bool Layer::glQuadFlag() const
{
    LAYER_COMPOSITEE_READ(r);
    return r.compositee ? r.compositee->glQuadFlag() : r.noController;
}

bool Layer::visible() const
{
    LAYER_COMPOSITEE_READ(r);
    return r.compositee && r.compositee->visible();
}

double Layer::opacity() const
{
    LAYER_COMPOSITEE_READ(r);
    if (!r.compositee)
        return 0.0;
    double value = r.compositee->opacity();
    if (fadeSnapshot())
        value *= CanvasSeams::presetFadingOpacityModifier().value_or(1.0);
    return value;
}

QRectF Layer::cleanApertureSettings() const
{
    LAYER_COMPOSITEE_READ(r);
    return r.compositee ? r.compositee->cleanApertureSettings() : QRectF(0, 0, 1, 1);
}

QRectF Layer::layerRect() const
{
    LAYER_COMPOSITEE_READ(r);
    return r.compositee ? r.compositee->layerRect() : QRectF(0, 0, 1, 1);
}

QRectF Layer::cropRect() const
{
    LAYER_COMPOSITEE_READ(r);
    return r.compositee ? r.compositee->cropRect() : QRectF();
}

QRectF Layer::calculateBoundingRect() const
{
    LAYER_COMPOSITEE_READ(r);
    return r.compositee ? r.compositee->calculateBoundingRect() : QRectF(0, 0, 1, 1);
}

void Layer::setQuadVerticesFromArray(const float* vertices)
{
    LAYER_COMPOSITEE_READ(r);
    if (r.compositee)
        r.compositee->setQuadVerticesFromArray(vertices);
}

void Layer::copyQuadVerticesToArray(float* vertices) const
{
    LAYER_COMPOSITEE_READ(r);
    if (r.compositee)
        r.compositee->copyQuadVerticesToArray(vertices);
    else if (vertices)
        std::fill(vertices, vertices + 8, 0.0f);
}

void Layer::copyRectVerticesToArray(float* vertices) const
{
    LAYER_COMPOSITEE_READ(r);
    if (r.compositee)
        r.compositee->copyRectVerticesToArray(vertices);
    else if (vertices)
        std::fill(vertices, vertices + 8, 0.0f);
}

qint64 Layer::sizeMode() const
{
    LAYER_COMPOSITEE_READ(r);
    return r.compositee ? r.compositee->sizeMode() : 0;
}

qint64 Layer::compMode() const
{
    LAYER_COMPOSITEE_READ(r);
    if (r.compositee)
        return r.compositee->compMode();
    return r.noController ? CompModeKind::blendRecipe : 0;
}

QString Layer::glslCompName() const
{
    LAYER_COMPOSITEE_READ(r);
    return r.compositee ? r.compositee->glslCompName() : QString();
}

std::shared_ptr<QCCompHolder> Layer::qcCompHolder() const
{
    LAYER_COMPOSITEE_READ(r);
    return r.compositee ? r.compositee->qcCompHolder() : nullptr;
}

std::shared_ptr<CIFilterHolder> Layer::ciCompHolder() const
{
    LAYER_COMPOSITEE_READ(r);
    return r.compositee ? r.compositee->ciCompHolder() : nullptr;
}

std::shared_ptr<CIFilter> Layer::allocSafelyGetCIOpacityFilter() const
{
    LAYER_COMPOSITEE_READ(r);
    return r.compositee ? r.compositee->allocSafelyGetCIOpacityFilter() : nullptr;
}

std::shared_ptr<CIFilter> Layer::allocSafelyGetCIQuadFilter() const
{
    LAYER_COMPOSITEE_READ(r);
    return r.compositee ? r.compositee->allocSafelyGetCIQuadFilter() : nullptr;
}

std::shared_ptr<CIFilter> Layer::allocSafelyGetCICompositionFilterAndPopUIItems() const
{
    LAYER_COMPOSITEE_READ(r);
    return r.compositee ? r.compositee->allocSafelyGetCICompositionFilterAndPopUIItems() : nullptr;
}

#undef LAYER_COMPOSITEE_READ

void Layer::opacityChanged(double opacity)
{
    if (deleted_.load() || !std::isfinite(opacity))
        return;
    const auto node = opacityNode();
    if (!node)
        return;
    const QString address = node->fullName();
    auto msg = address.isNull() ? nullptr : OSCMessage::createWithAddress(address);
    if (!msg)
        return;
    msg->addFloat(float(std::clamp(opacity, 0.0, 1.0)));
    std::shared_ptr<OSCMessage> replaced;
    std::lock_guard g(opacityNodeLock_);
    replaced = std::move(opacityNodeMsg_);
    opacityNodeMsg_ = std::move(msg);
}

void Layer::_dispatchPendingOpacity()
{
    std::shared_ptr<OSCMessage> msg;
    std::shared_ptr<OSCNode> node;
    {
        std::lock_guard g(opacityNodeLock_);
        msg = std::move(opacityNodeMsg_);
        opacityNodeMsg_.reset();
        if (msg)
            node = opacityNode_.object();
    }
    if (msg && node)
        node->dispatchMessage(msg);
}

// ---------------------------------------------------------------- audio

void Layer::_storeAudioLevelsPostFader(const float* postFader, const float* preFader, quint64 channelCount)
{
    audioLevels_.store(postFader, preFader, channelCount);
}

void Layer::_renderPublishTimes(const std::shared_ptr<LayerSrcController>& src)
{
    const auto player = src ? src->filePlayer() : nullptr;

    std::shared_ptr<OSCNode> time, rem, norm;
    {
        std::lock_guard g(timeNodeLock_);
        time = timeNode_.object();
        rem = timeRemNode_.object();
        norm = normTimeNode_.object();
    }
    if ((time || rem || norm) && player && player->duration() > 0) {
        sendFloat(time, player->currentTime());
        sendFloat(rem, player->timeRemaining());
        sendFloat(norm, player->normalizedAdjustedCurrentTime());
    }

    const auto audio = player ? player->audioController() : nullptr;
    if (!audio) {
        _storeAudioLevelsPostFader(nullptr, nullptr, 0);
        return;
    }
    const double volume = audio->appliedVolume();
    std::shared_ptr<OSCNode> volumeToSend;
    {
        std::lock_guard g(timeNodeLock_);
        auto node = volumeNode_.object();
        if (node && (std::isnan(lastSentVolume_) || lastSentVolume_ != volume)) {
            lastSentVolume_ = volume;
            volumeToSend = std::move(node);
        }
    }
    sendFloat(volumeToSend, volume);

    float post[3] = {0, 0, 0}, pre[3] = {0, 0, 0};
    audio->readAudioLevelsPostFader(post, pre);
    _storeAudioLevelsPostFader(post, pre, audio->meteredChannelCount());
    const auto [postDS, preDS] = copyLevelSources(timeNodeLock_, postFaderLevelDS_, preFaderLevelDS_);
    if (postDS)
        postDS->publishLevels(post);
    if (preDS)
        preDS->publishLevels(pre);
}

quint64 Layer::getAudioLevels(float* levels, bool preFader) const
{
    if (!levels)
        return 0;
    if (deleted_.load()) {
        writeZeros(levels);
        return 0;
    }
    return audioLevels_.read(levels, preFader);
}

std::shared_ptr<PLAudioDevice> Layer::associatedAudioDevice()
{
    if (deleted_.load())
        return nullptr;
    if (groupFlag())
        return mixAudioDevice();
    const auto src = srcController();
    const auto player = src ? src->filePlayer() : nullptr;
    const auto audio = player ? player->audioController() : nullptr;
    return audio ? audio->postFaderSourceDevice() : nullptr;
}

std::shared_ptr<PLAudioDevice> Layer::associatedPreFaderAudioDevice()
{
    if (deleted_.load() || groupFlag())
        return nullptr;
    const auto src = srcController();
    const auto player = src ? src->filePlayer() : nullptr;
    const auto audio = player ? player->audioController() : nullptr;
    return audio ? audio->preFaderSourceDevice() : nullptr;
}

void Layer::retirePublishedAudioSources()
{
    if (deleted_.load())
        return;
    const auto src = srcController();
    if (auto player = src ? src->filePlayer() : nullptr)
        if (auto audio = player->audioController())
            audio->retirePublishedSourceDevices();
    if (groupFlag())
        _retireMixAudioDevice();
}

std::shared_ptr<PLLayerMixAudioDevice> Layer::mixAudioDevice() const { return groupMix_.device(); }

void Layer::_publishMixAudioDevice()
{
    if (!isMainThread()) {
        std::weak_ptr<Layer> weak = selfLayer();
        runOnMain([weak] {
            if (auto layer = weak.lock())
                layer->_publishMixAudioDevice();
        });
        return;
    }
    const QString name = layerName();
    if (!groupFlag() || deleted_.load() || name.isEmpty())
        return;
    groupMix_.publish(selfLayer(), name);
}

void Layer::_retireMixAudioDevice() { groupMix_.retire(); }

void Layer::setGroupAudioMixIncludesInternalOnlyLayers(bool on)
{
    if (!isMainThread()) {
        std::weak_ptr<Layer> weak = selfLayer();
        runOnMain([weak, on] {
            if (auto layer = weak.lock())
                layer->setGroupAudioMixIncludesInternalOnlyLayers(on);
        });
        return;
    }
    if (deleted_.load())
        return;
    groupMix_.setIncludesInternalOnly(on);
}

// ---------------------------------------------------------------- snapshots

QVariantMap Layer::createSnapshot() { return LayerSnapshot::create(*this); }

void Layer::loadSnapshot(const QVariantMap& snapshot)
{
    if (snapshot.isEmpty() || deleted_.load())
        return;
    _threadedLoadSnapshot(snapshot);
}

void Layer::_threadedLoadSnapshot(const QVariantMap& snapshot) { LayerSnapshot::load(*this, snapshot); }

// ---------------------------------------------------------------- render thread control

void Layer::startRenderThread()
{
    if (!deleted_.load() && renderThread_)
        renderThread_->start();
}

void Layer::stopRenderThread()
{
    if (!deleted_.load() && renderThread_)
        renderThread_->stopAndWaitUntilDone();
}

LayerTimingDescriptor Layer::timingDescriptor() const
{
    return pass_.timingDescriptor();
}

void Layer::renderCallback() { pass_.render(); }
void Layer::renderUpkeep() { pass_.upkeep(); }

// ---------------------------------------------------------------- file attributes

void Layer::loadAttributesOnMain(const QVariantMap& dict)
{
    std::weak_ptr<Layer> weak = selfLayer();
    runOnMain(
        [weak, dict] {
            if (auto layer = weak.lock())
                layer->loadAttributesFromDictionary(dict);
        },
        true);
}

void Layer::layerSrcWillLoadNewFile(const std::shared_ptr<PLFile>& file) { attributes_.willLoadNewFile(file); }

void Layer::layerSrcLoadedNewFile(const std::shared_ptr<PLFile>& file)
{
    if (deleted_.load())
        return;
    if (file)
        NotificationCenter::defaultCenter().post(LayerTriggerNotification, this);
    attributes_.loadedNewFile();
}

void Layer::layerSrcWillEjectFile(const std::shared_ptr<PLFile>& file) { attributes_.willEjectFile(file); }

void Layer::layerSrcDidEjectFile(const std::shared_ptr<PLFile>& file)
{
    if (file)
        NotificationCenter::defaultCenter().post(PLFileEjectedNotification, file.get());
    attributes_.didEjectFile();
}

void Layer::fileAttributesDidChangeNotification(const QVariantMap& userInfo)
{
    attributes_.fileAttributesDidChange(userInfo);
}
