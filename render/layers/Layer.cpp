/*
 * Joins the parts of one canvas layer: controllers for source, effects, composition and grouping,
 * published nodes and taps, an audio mix device and a render thread. A layer works either as a
 * source layer, with a source controller that holds the file player, or as a group, with a
 * sublayer array, a compositor and a group controller; setGroupFlag() swaps one set for the other.
 * create() constructs the object and then runs generalInit(), which needs a shared owner to exist.
 * State that changes at run time is swapped under a lock or through published pointers, and old
 * objects are shut down outside the lock. prepareToBeDeleted() takes the layer apart and finally
 * sets deleted_, which many calls test before they act.
 */
#include "render/layers/Layer.h"

#include "app/canvas/Canvas.h"
#include "app/canvas/CanvasSeams.h"
#include "audio/PLLayerMixAudioDevice.h"
#include "control/routing/PLTapSend.h"
#include "media/players/FilePlayer.h"
#include "platform/basics/PLInternedString.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLKeyedArchive.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderThread.h"
#include "render/layers/Compositee.h"
#include "render/layers/Compositor.h"
#include "render/layers/LayerFXController.h"
#include "render/layers/LayerGroupController.h"
#include "render/layers/LayerSeams.h"
#include "render/layers/LayerSnapshot.h"

#include <algorithm>
#include <cmath>

namespace {

// Posted at the end of setLayerName(); the info map holds the old and new names on a rename and is
// empty when the layer gets its first name.
const QString kLayersChanged = QStringLiteral("CanvasLayersChangedNotification");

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

// The caller's buffer must have room for three floats. Null is ignored.
void writeZeros(float* levels)
{
    if (levels)
        std::fill(levels, levels + 3, 0.0f);
}

} // namespace

// ---------------------------------------------------------------- class level

QList<std::shared_ptr<Layer>> Layer::liveLayers()
{
    // The result is a separate list of owning pointers, so a caller can walk it while layers come
    // and go, and each listed layer stays alive as long as the list does.
    return registry().lockCreateArrayCopyFromObjects();
}

float Layer::layerFrameRate()
{
    // Read once, on the first call, and kept for the rest of the process: a later change of the
    // default has no effect until the next launch. Zero means that no rate is set.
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
    // Has to follow make_shared: selfLayer() gives null until a shared_ptr owns the object, so the
    // constructor could not hand the layer to its controllers.
    layer->generalInit();
    return layer;
}

Layer::Layer(Key)
{
    const float rate = layerFrameRate();
    // A rate of 50 gives an interval of 1 / 50 = 0.02; a rate of 0 gives 0.0 and avoids the
    // division by zero.
    const double interval = rate > 0 ? 1.0 / rate : 0.0;
    // The callback holds a plain this pointer, which does not keep the layer alive. The destructor
    // therefore waits for the thread to stop before the members go.
    renderThread_ = std::make_unique<RenderThread>(interval, [this] { renderCallback(); });
    layerSize_.store(QRectF(QPointF(), Canvas::canvasDefaultSize()));
}

void Layer::generalInit()
{
    // The controllers are built as locals first and put in place together under controllerLock_,
    // so none of the create() calls runs while that lock is held.
    const auto self = selfLayer();
    auto src = LayerSrcController::create(self);
    if (src) {
        src->setLayerMode(true);
        // Passed as a weak pointer, so the delegate link does not keep the layer alive.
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
        srcController_.publish(src);
        fxController_ = std::move(fx);
        // Copied, not moved as fxController_ is, because comp is used again below to receive the
        // layer's size.
        compController_ = comp;
    }
    // The source tab gave the layer its player's size before the composition tab existed.
    if (comp)
        comp->setLayerSize(layerSize());
    // Registered only after the controllers are in place, so whoever finds the layer through
    // liveLayers() can already use them.
    registry().lockAddObject(self);
    std::weak_ptr<Layer> weak = self;
    // The observer captures a weak pointer: a notification that arrives after the last owner has
    // gone fails to lock it and does nothing.
    attributesObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        PLFileAttributesDidChange, nullptr, [weak](const PLNotification& note) {
            if (auto layer = weak.lock())
                layer->fileAttributesDidChangeNotification(note.userInfo);
        }));
}

std::shared_ptr<Layer> Layer::selfLayer()
{
    // Gives null before a shared_ptr owns the layer and again while the destructor runs, so code
    // reached from either must not count on a result.
    return std::static_pointer_cast<Layer>(weak_from_this().lock());
}

Layer::~Layer()
{
    // Covers a layer whose last owner let go without calling prepareToBeDeleted() first; otherwise
    // the teardown has already run and is skipped.
    if (!deleted_.load())
        prepareToBeDeleted();
    // Teardown only pauses the thread. Waiting here makes sure that no renderCallback() is still
    // using this object when its members are destroyed.
    if (renderThread_)
        renderThread_->stopAndWaitUntilDone();
    // The tabs hold widgets: when the last owner was a render thread, they go on the main thread.
    if (!isMainThread()) {
        std::vector<std::shared_ptr<LayerSrcController>> src;
        srcController_.publish(nullptr, &src);
        auto group = std::move(groupController_);
        auto fx = std::move(fxController_);
        auto comp = std::move(compController_);
        runOnMain([src, group, fx, comp] {});
    }
}

// Later calls return at once because of deleted_. Outside users are cut off first (observer,
// registry, notification), then nodes and rendering stop, then the controllers, compositor and
// sublayers are taken down.
void Layer::prepareToBeDeleted()
{
    if (deleted_.load())
        return;
    // Dropped first, so that changed file attributes are no longer delivered to a layer that is
    // half taken apart.
    attributesObserver_.reset();
    {
        // One guard spans both the removal and the purge, so no other user of this lock gets in
        // between them.
        const auto held = registry().writeGuard();
        registry().removeIdenticalPtr(this);
        registry().purgeEmptyHolders();
    }
    // Sent while the controllers are still in place, so observers can still query the layer they
    // are told about.
    NotificationCenter::defaultCenter().post(LayerPrepareToBeDeletedNotification, this);

    nodes_.retire(layerName());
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
    // Walks a copy, so a sublayer that leaves the array during its own teardown does not disturb
    // the loop. The call repeats down the whole tree below this layer.
    for (const auto& sub : sublayersCopy())
        if (sub)
            sub->prepareToBeDeleted();
    taps_.retire();
    // Set last: until this point, calls that test deleted_, such as opacityChanged(), still act as
    // they do on a live layer.
    deleted_.store(true);
}

// ---------------------------------------------------------------- tree

std::shared_ptr<CanvasLayerArray> Layer::layerArray() const
{
    return layerArray_.load();
}

// Switches between the two kinds of layer. Setting the current value again returns early, so
// existing sublayers, compositor and source are left alone.
void Layer::setGroupFlag(bool on)
{
    if (groupFlag_.load() == on)
        return;
    const auto self = selfLayer();
    if (on) {
        std::shared_ptr<LayerSrcController> oldSrc;
        // Declared outside the locked block, so source controllers handed back by publish() are
        // released after controllerLock_ is free.
        std::vector<std::shared_ptr<LayerSrcController>> droppedSrc;
        const bool needsGroupController = !groupController();
        {
            std::lock_guard g(controllerLock_);
            if (!layerArray_.load())
                layerArray_.publish(std::make_shared<CanvasLayerArray>());
            if (!compositor_)
                compositor_ = std::make_shared<Compositor>();
            oldSrc = srcController_.load();
            srcController_.publish(nullptr, &droppedSrc);
        }
        // Raised after the array and compositor exist, so a thread that sees the flag set can also
        // find them.
        groupFlag_.store(true);
        if (oldSrc)
            oldSrc->prepareToBeDeleted();
        if (needsGroupController) {
            // Created before the lock is taken. groupController() takes the same lock, so code run
            // by create() must not find it held.
            auto group = LayerGroupController::create(self);
            std::lock_guard g(controllerLock_);
            groupController_ = std::move(group);
        }
        _publishGroupPass();
        // A group without a name gets no mix device yet; setLayerName() publishes it once there is
        // a name.
        if (!layerName().isEmpty())
            _publishMixAudioDevice();
    } else {
        _retireMixAudioDevice();
        std::shared_ptr<Compositor> oldCompositor;
        std::shared_ptr<LayerGroupController> oldGroup;
        std::vector<std::shared_ptr<CanvasLayerArray>> oldArrays;
        {
            std::lock_guard g(controllerLock_);
            // The group's parts are only detached under the lock. Their prepareToBeDeleted() calls
            // come after it, when the flag is down and the render pass has been given an empty
            // group state.
            layerArray_.publish(nullptr, &oldArrays);
            oldCompositor = std::move(compositor_);
            compositor_.reset();
            oldGroup = std::move(groupController_);
            groupController_.reset();
        }
        groupFlag_.store(false);
        _publishGroupPass();
        if (oldCompositor)
            oldCompositor->prepareToBeDeleted();
        if (oldGroup)
            oldGroup->prepareToBeDeleted();
        auto src = LayerSrcController::create(self);
        if (src) {
            src->setLayerMode(true);
            src->setDelegate(std::weak_ptr<LayerSrcControllerDelegate>(self));
        }
        // Declared before the guard and so destroyed after it: what publish() hands back is
        // released with the lock already free.
        std::vector<std::shared_ptr<LayerSrcController>> droppedSrc;
        std::lock_guard g(controllerLock_);
        srcController_.publish(std::move(src), &droppedSrc);
    }
}

void Layer::_publishGroupPass()
{
    std::vector<std::shared_ptr<const GroupPass>> dropped;   // released after the turn
    // Makes taking the state and publishing it one step. Without it, thread A could copy members
    // [1], thread B copy and publish [1, 2], and A then publish its older [1] over it.
    std::lock_guard turn(groupPassTurn_);
    std::shared_ptr<const GroupPass> next;
    // For a layer that is not a group, next stays null, which withdraws the last published group
    // state.
    if (groupFlag_.load()) {
        auto taken = std::make_shared<GroupPass>();
        if (const auto array = layerArray_.load())
            taken->members = array->lockCreateArrayCopy();
        {
            std::lock_guard g(controllerLock_);
            taken->compositor = compositor_;
            taken->group = groupController_;
        }
        next = std::move(taken);
    }
    groupPass_.publish(std::move(next), &dropped);
}

void Layer::setParentLayer(const std::shared_ptr<CanvasLayerNode>& parent)
{
    CanvasLayerNode::setParentLayer(parent);
    if (groupFlag_.load())
        _publishGroupPass();
    if (auto comp = compController())
        comp->parentLayerChanged();
    // The canvas size for this layer is its parent layer's size. With no parent, or one that is
    // not a Layer, the main canvas size is used.
    if (auto parentLayer = std::dynamic_pointer_cast<Layer>(parent))
        setLastCanvasSize(parentLayer->layerSize());
    else
        setLastCanvasSize(Canvas::mainCanvasSize());
}

void Layer::addTimingDescriptorToDict(LayerTimingDescriptorDict& dict) const
{
    const QString name = layerName();
    // The early return also leaves out everything below: sublayers of an unnamed or torn-down
    // layer are not listed, even if they have names.
    if (name.isEmpty() || deleted_.load())
        return;
    dict.insert(name, pass_.timingDescriptorCopy());
    for (const auto& sub : sublayersCopy())
        if (sub)
            sub->addTimingDescriptorToDict(dict);
}

void Layer::_notifyParentLayerOfSizePosChange()
{
    // A parent layer takes the message if there is one; a layer without one reports to the main
    // canvas, if that exists.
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
    // Nothing is published before the first setLayerName(), so null becomes an empty string, which
    // other methods here read as "not named yet".
    const auto name = layerName_.borrow();
    return name ? *name : QString();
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
        // Reading the old name and publishing the new one form one step. When a layer named A is
        // renamed to B and C at the same time, one call sees A to B and the other B to C, so
        // neither works from an outdated old name.
        std::lock_guard g(nameLock_);
        old = layerName();
        // Interned: a pass's copy of the old name is never the last.
        layerName_.publish(std::make_shared<const QString>(PLInternedString(name)));
    }
    QVariantMap info;
    if (!old.isEmpty()) {
        info.insert(QStringLiteral("oldLayerName"), old);
        info.insert(QStringLiteral("newLayerName"), name);
    }
    // Flag and controllers are fetched once, after nameLock_ is free. The shared pointers keep the
    // controllers alive to the end, even if setGroupFlag() swaps them meanwhile.
    const bool isGroup = groupFlag();
    const auto src = srcController();
    const auto group = groupController();
    const auto fx = fxController();
    const auto comp = compController();

    if (!deleted_.load()) {
        nodes_.publish(name, old, !isGroup);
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
        // Off the main thread the titles above still change, but no window is redrawn from here.
        // The group controller is not part of this list.
        for (LayerTabController* tab : {static_cast<LayerTabController*>(src.get()), static_cast<LayerTabController*>(fx.get()),
                                        static_cast<LayerTabController*>(comp.get())})
            if (tab)
                tab->redrawTabWindow();
    }

    // A torn-down layer renames what it has but publishes nothing new.
    taps_.publish(name, deleted_.load() ? nullptr : selfLayer());

    if (!deleted_.load()) {
        // The audio side follows the name too: a source layer passes it to its player's audio
        // controller, a group publishes its mix device under it.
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
    return layerSize_.load().size();
}

void Layer::setLayerSize(const QSizeF& size)
{
    const double maxSide = Canvas::max2DTextureSize();
    // NaN needs its own case because every comparison with it is false, so std::clamp would return
    // it unchanged. With a limit of 16384, a width of 0 becomes 1, 20000 becomes 16384 and NaN
    // becomes 16384.
    const auto side = [maxSide](double v) { return std::isnan(v) ? maxSide : std::clamp(v, 1.0, maxSide); };
    const QSizeF clamped(side(size.width()), side(size.height()));
    {
        std::lock_guard g(nameLock_);
        layerSize_.store(QRectF(QPointF(), clamped));
    }
    if (auto group = groupController())
        group->_setRenderSize(clamped);
    // The sublayers' canvas is this layer, so they get the clamped size, the same value that
    // setParentLayer() gives a layer when it joins.
    for (const auto& sub : sublayersCopy())
        if (sub)
            sub->setLastCanvasSize(clamped);
    if (auto comp = compController())
        comp->setLayerSize(clamped);
}

std::shared_ptr<PLMTLTextureImage> Layer::allocAndSafelyGetBuffer() const
{
    // Null comes back for a torn-down layer and also while there is no tap, so callers must test
    // the result.
    if (deleted_.load())
        return nullptr;
    const auto tap = sTap();
    return tap ? tap->allocAndSafelyGetBufferCopy() : nullptr;
}

// ---------------------------------------------------------------- tabs and forwards

std::shared_ptr<LayerSrcController> Layer::srcController() const
{
    return srcController_.load();
}

std::shared_ptr<LayerGroupController> Layer::groupController() const
{
    // Locked, unlike the two getters below, because setGroupFlag() can replace this pointer at any
    // time in the layer's life. The returned reference keeps the controller alive after such a
    // swap.
    std::lock_guard g(controllerLock_);
    return groupController_;
}

// Both are set by generalInit before create() hands the layer out and moved out only by the
// destructor, so the pass (which reads them for every compositee value) reads them unlocked.
std::shared_ptr<LayerFXController> Layer::fxController() const
{
    return fxController_;
}

std::shared_ptr<CompositeeController> Layer::compController() const
{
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
    // A group has no source controller, so loading a file into it does nothing. The same holds for
    // eject().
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
    // All tabs are selected before the first redraw, so no window is drawn while the selection is
    // still changing.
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
    // Zero is refused along with negative values, so usable indexes start at 1. The answer is 1 or
    // 0, and 0 also stands for a torn-down layer.
    if (index <= 0 || deleted_.load())
        return 0;
    const auto comp = compController();
    return comp && comp->_inspectStateOfQuadSpriteAtIndex(index) ? 1 : 0;
}

// ---------------------------------------------------------------- CompositeeProtocol

LayerCompositeeReads::Read Layer::readCompositee() const
{
    Read read;
    if (!deleted_.load())
        if (auto comp = compController()) {
            // Cleared as soon as a controller is found, even if its compositee() is null, so a
            // reader can tell a missing controller from a missing compositee.
            read.noController = false;
            read.compositee = comp->compositee();
        }
    return read;
}

double Layer::compositeeOpacityFactor() const
{
    // 1.0 is the neutral factor, used when no fade snapshot is set and also when the fade supplies
    // no modifier.
    return fadeSnapshot() ? CanvasSeams::presetFadingOpacityModifier().value_or(1.0) : 1.0;
}

void Layer::opacityChanged(double opacity)
{
    if (!deleted_.load())
        nodes_.setPendingOpacity(opacity);
}

// ---------------------------------------------------------------- audio

void Layer::_renderPublishTimes(const std::shared_ptr<LayerSrcController>& src)
{
    nodes_.publishTimes(src ? src->filePlayer() : nullptr, audioLevels_);
}

quint64 Layer::getAudioLevels(float* levels, bool preFader) const
{
    if (!levels)
        return 0;
    // The buffer is zeroed, not left as it was, so a meter reading a torn-down layer does not go
    // on showing its last levels.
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
    // A group answers with its mix device. A source layer goes from source controller to player to
    // audio controller, and a gap anywhere in that chain gives null.
    if (groupFlag())
        return mixAudioDevice();
    const auto src = srcController();
    const auto player = src ? src->filePlayer() : nullptr;
    const auto audio = player ? player->audioController() : nullptr;
    return audio ? audio->postFaderSourceDevice() : nullptr;
}

std::shared_ptr<PLAudioDevice> Layer::associatedPreFaderAudioDevice()
{
    // A group has no pre-fader device to offer, so callers get null for it as they do for a
    // torn-down layer.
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
        // The hop to the main thread holds only a weak pointer, so a waiting call does not prolong
        // the layer's life.
        std::weak_ptr<Layer> weak = selfLayer();
        runOnMain([weak] {
            if (auto layer = weak.lock())
                layer->_publishMixAudioDevice();
        });
        return;
    }
    // Name and state are read after the hop, so a layer renamed, ungrouped or torn down while the
    // call waited is judged by its present state.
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
        // The value travels by copy with the weak pointer, and deleted_ is tested on the main
        // thread, after any wait.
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

// Starts no thread at this point, whatever its name suggests: LayerSnapshot::load() is called on
// the caller's own thread.
void Layer::_threadedLoadSnapshot(const QVariantMap& snapshot) { LayerSnapshot::load(*this, snapshot); }

// ---------------------------------------------------------------- render thread control

void Layer::startRenderThread()
{
    if (!deleted_.load() && renderThread_)
        renderThread_->start();
}

void Layer::stopRenderThread()
{
    // Does nothing once the layer is torn down; from then on the destructor does the waiting.
    if (!deleted_.load() && renderThread_)
        renderThread_->stopAndWaitUntilDone();
}

LayerTimingDescriptor Layer::timingDescriptor() const
{
    return pass_.timingDescriptor();
}

// Entered from the render thread through the callback set in the constructor, so whatever it
// touches must cope with the main thread working at the same time.
void Layer::renderCallback() { pass_.render(); }
void Layer::renderUpkeep() { pass_.upkeep(); }

// ---------------------------------------------------------------- file attributes

void Layer::loadAttributesOnMain(const QVariantMap& dict)
{
    std::weak_ptr<Layer> weak = selfLayer();
    runOnMain(
        [weak, dict] {
            // dict was captured by value, so the caller's map may change or go away before this
            // runs.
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
    // With a null file no trigger is posted, but the attributes object is still told that the load
    // has ended.
    if (file)
        NotificationCenter::defaultCenter().post(LayerTriggerNotification, this);
    attributes_.loadedNewFile();
}

void Layer::layerSrcWillEjectFile(const std::shared_ptr<PLFile>& file) { attributes_.willEjectFile(file); }

void Layer::layerSrcDidEjectFile(const std::shared_ptr<PLFile>& file)
{
    // Observers get a plain pointer; the caller's reference keeps the file alive during the post.
    // deleted_ is not tested here, so an eject reported after teardown is still passed on.
    if (file)
        NotificationCenter::defaultCenter().post(PLFileEjectedNotification, file.get());
    attributes_.didEjectFile();
}

void Layer::fileAttributesDidChangeNotification(const QVariantMap& userInfo)
{
    attributes_.fileAttributesDidChange(userInfo);
}
