#include "app/canvas/Canvas.h"

#include "app/canvas/CanvasCompositor.h"
#include "app/canvas/CanvasRenderContext.h"
#include "app/canvas/CanvasSeams.h"
#include "app/canvas/CanvasThumbGenerator.h"
#include "app/canvas/EasterEggGammaWave.h"
#include "app/canvas/LayerThumbGenObj.h"
#include "app/canvas/LayerThumbGenResults.h"
#include "app/canvas/PLFrame.h"
#include "control/routing/PLTapSend.h"
#include "platform/basics/PLRunLoop.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLPaths.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gpu/PLBufferPool.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"
#include "platform/gpu/RenderThread.h"

#include <QImage>
#include <QImageReader>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <sys/time.h>

namespace {
const QString kLayersChanged = QStringLiteral("CanvasLayersChangedNotification");
const QString kSizeChanged = QStringLiteral("CanvasSizeChangedNotification");

std::atomic<Canvas*> gMainCanvas{nullptr};
// The layer list's thumbnail cells: made, and shown on screen.
std::atomic<int> gThumbCellsMade{0};
std::atomic<int> gThumbCellsShown{0};
// Owns the main canvas for the rest of the process (see initialize()).
std::atomic<std::shared_ptr<Canvas>*> gMainCanvasOwner{nullptr};
constexpr int kDisabledImageMaxDimension = 640;
} // namespace

// ---- Class level

const QString& Canvas::canvasName()
{
    static const QString name = QStringLiteral("Canvas/Main Output");
    return name;
}

Canvas* Canvas::mainCanvas()
{
    return gMainCanvas.load();
}

void Canvas::initialize()
{
    static std::mutex initLock;
    std::lock_guard g(initLock);
    static bool loaded = false;
    if (!loaded) {
        loaded = true;
        PLLog("%s", "+[Canvas load]");
        timeval tv{};
        gettimeofday(&tv, nullptr);
        std::srand(unsigned(tv.tv_usec));
    }
    if (mainCanvas())
        return;
    PLLog("%s", "+[Canvas initialize]");
    readSettings(UserDefaults::standardUserDefaults());
    // The main canvas lives until the process ends; it is never destroyed during exit, when the
    // objects its teardown would reach may already be gone.
    auto canvas = std::make_shared<Canvas>(Key{}, true);
    gMainCanvasOwner.store(new std::shared_ptr<Canvas>(canvas));
    canvas->generalInit();
}

std::shared_ptr<Canvas> Canvas::create()
{
    auto canvas = std::make_shared<Canvas>(Key{}, false);
    canvas->generalInit();
    return canvas;
}

QSizeF Canvas::mainCanvasSize()
{
    Canvas* c = mainCanvas();
    return c ? c->canvasSize() : QSizeF(80, 60);
}

void Canvas::noteLayerThumbCell(int madeDelta, int shownDelta)
{
    gThumbCellsMade.fetch_add(madeDelta, std::memory_order_relaxed);
    gThumbCellsShown.fetch_add(shownDelta, std::memory_order_relaxed);
}

bool Canvas::layerThumbsWanted()
{
    return gThumbCellsShown.load(std::memory_order_relaxed) > 0 || gThumbCellsMade.load(std::memory_order_relaxed) <= 0;
}

// ---- Shared render context

QOpenGLContext* Canvas::sharedContext()
{
    return mainCanvas() ? CanvasRenderContext::sharedContext() : nullptr;
}

std::shared_ptr<PLMTLDevice> Canvas::sharedDevice()
{
    return mainCanvas() ? CanvasRenderContext::sharedDevice() : nullptr;
}

std::shared_ptr<PLBufferPool> Canvas::glBufferPool()
{
    return mainCanvas() ? CanvasRenderContext::glBufferPool() : nullptr;
}

std::shared_ptr<PLMTLPool> Canvas::mtlBufferPool()
{
    return mainCanvas() ? CanvasRenderContext::mtlBufferPool() : nullptr;
}

// ---- Life

Canvas::Canvas(Key, bool registerAsMain)
    : LayerTreeItem(true), registeredAsMain_(registerAsMain), layerArray_(std::make_shared<CanvasLayerArray>()),
      canvasSize_(QRectF(QPointF(), canvasDefaultSize())), displayDriven_(displayDrivenRendererFlag()),
      gammaWave_(std::make_unique<EasterEggGammaWave>())
{
    // Registered first, so that everything made while the canvas sets up already finds it.
    if (registerAsMain)
        gMainCanvas.store(this);
    // Made stopped: the display set-up starts it in render-thread mode. Its callback reaches
    // the canvas by pointer; teardown stops the thread and waits for it first.
    canvasRenderThread_ = std::make_unique<RenderThread>(1.0 / double(canvasDefaultFPS()), [this] { renderCallback(); });
}

void Canvas::generalInit()
{
    // The shared GPU context comes first: everything below may render or upload.
    CanvasRenderContext::setUp(canvasSize());
    if (CanvasRenderContext::isSetUp())
        setMax2DTextureSize(RenderProperties::global().max2DTextureSize());

    sTap_ = PLTapSend::createWithLayerPtr(QStringLiteral("Main Output"), selfCanvas(), false);
    if (!sTap_)
        PLLog("\t\terr: %s - the tap \"Main Output\" exists already, this canvas publishes nothing",
              "-[Canvas init]");

    layerThumbGenerator_ = CanvasSeams::makeLayerThumbGenerator().value_or(nullptr);

    loadCanvasDisabledImage();
    if (skipCanvasRenderFlag() && sTap_)
        sTap_->setBuffer(canvasDisabledImage_);

    glslRecipeHousekeepingThrottle_.store(0);
    compositor_ = CanvasSeams::makeCompositor().value_or(nullptr);
    CanvasSeams::makeCanvasControllers(*this);
}

void Canvas::loadCanvasDisabledImage()
{
    const QString path = canvasDisabledImagePath();
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && std::max(size.width(), size.height()) > kDisabledImageMaxDimension)
        reader.setScaledSize(size.scaled(kDisabledImageMaxDimension, kDisabledImageMaxDimension, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull())
        return;   // no picture: a skipped pass leaves the main output empty
    if (const auto pool = PLMTLPool::global())
        canvasDisabledImage_ = pool->createFromNSBitmapImageRep(image);
}

Canvas::~Canvas()
{
    if (!deleted_.load()) {
        PLLog("\t\tERR: %s- released without prepareToBeDeleted; tearing down from here", "-[Canvas dealloc]");
        tearDown();
    }
    Canvas* self = this;
    gMainCanvas.compare_exchange_strong(self, nullptr);
}

void Canvas::prepareToBeDeleted()
{
    if (deleted_.load())
        return;
    tearDown();
}

void Canvas::tearDown()
{
    // The render thread's callback reaches this object: it ends before anything goes.
    if (canvasRenderThread_)
        canvasRenderThread_->stopAndWaitUntilDone();
    DroppedPassLayers dropped;   // released after the edit lock
    std::lock_guard edit(editLock_);
    if (deleted_.exchange(true))
        return;
    if (sTap_)
        sTap_->prepareToBeDeleted();
    // The display gets its own gamma tables back.
    gammaWave_->disable();
    if (compositor_)
        compositor_->prepareToBeDeleted();
    QList<std::shared_ptr<CanvasLayerNode>> layers;
    {
        auto g = layerArray_->writeGuard();
        layers = std::move(layerArray_->array());
        layerArray_->array().clear();
    }
    publishPassLayers(dropped);
    for (const auto& layer : layers)
        if (layer)
            layer->prepareToBeDeleted();
    std::shared_ptr<CanvasController> gc, fx;
    {
        std::lock_guard g(controllerLock_);
        gc = groupController_.load();
        fx = fxController_.load();
        groupController_.publish(nullptr);
        fxController_.publish(nullptr);
    }
    if (gc)
        gc->prepareToBeDeleted();
    if (fx)
        fx->prepareToBeDeleted();
    // No pass reads them any more: they go now, not at a later look.
    gc.reset();
    fx.reset();
    groupController_.sweep();
    fxController_.sweep();
}

void Canvas::toggleShrugFlag()
{
    if (!deleted_.load())
        gammaWave_->toggle();
}

void Canvas::classToggleShrugFlag()
{
    if (Canvas* canvas = mainCanvas())
        canvas->toggleShrugFlag();
}

QString Canvas::description() const
{
    return QStringLiteral("<Canvas %1>").arg(canvasName());
}

std::shared_ptr<Canvas> Canvas::selfCanvas() const
{
    const std::weak_ptr<const LayerTreeItem> weak = weak_from_this();
    return std::const_pointer_cast<Canvas>(std::static_pointer_cast<const Canvas>(weak.lock()));
}

// ---- Properties

QSizeF Canvas::canvasSize() const
{
    return canvasSize_.load().size();
}

void Canvas::setCanvasSize(const QSizeF& requested)
{
    if (deleted_.load())
        return;
    const QSizeF current = canvasSize();
    const double max = max2DTextureSize();
    auto side = [max](double v, double keep) { return std::isnan(v) ? keep : std::clamp(v, 1.0, max); };
    const QSizeF size(side(requested.width(), current.width()), side(requested.height(), current.height()));
    if (size != requested)
        PLLog("\t\terr: canvas size %g x %g is out of range, using %g x %g - %s", requested.width(),
              requested.height(), size.width(), size.height(), "-[Canvas setCanvasSize:]");
    {
        std::lock_guard g(sizeLock_);
        if (canvasSize() == size)
            return;
        canvasSize_.store(QRectF(QPointF(), size));
    }
    if (auto gc = groupController())
        gc->setRenderSize(size);
    for (const auto& layer : layerArray_->lockCreateArrayCopy())
        if (layer)
            layer->setLastCanvasSize(size);
    NotificationCenter::defaultCenter().post(kSizeChanged, this);
}

double Canvas::masterOpacity() const
{
    const double v = masterOpacity_.load();
    if (!fadeSnapshot())
        return v;
    return v * CanvasSeams::presetFadingOpacityModifier().value_or(1.0);
}

void Canvas::setMasterOpacity(double opacity)
{
    if (!std::isfinite(opacity)) {
        PLLog("\t\terr: %s refused a non-finite opacity", "-[Canvas setMasterOpacity:]");
        return;
    }
    masterOpacity_.store(opacity);
}

std::shared_ptr<CanvasController> Canvas::groupController() const
{
    return groupController_.load();
}

void Canvas::setGroupController(std::shared_ptr<CanvasController> controller)
{
    std::lock_guard g(controllerLock_);
    if (!deleted_.load())
        groupController_.publish(std::move(controller));
}

std::shared_ptr<CanvasController> Canvas::fxController() const
{
    return fxController_.load();
}

void Canvas::setFXController(std::shared_ptr<CanvasController> controller)
{
    std::lock_guard g(controllerLock_);
    if (!deleted_.load())
        fxController_.publish(std::move(controller));
}

// ---- Layer tree

void Canvas::postLayersChanged(int times)
{
    for (int i = 0; i < times; ++i)
        NotificationCenter::defaultCenter().post(kLayersChanged, this);
}

void Canvas::insertLayers(const QList<std::shared_ptr<CanvasLayerNode>>& layers, qsizetype atIndex,
                          const std::shared_ptr<CanvasLayerNode>& inLayer, bool fromSnapshot)
{
    int posts = 0;
    DroppedPassLayers dropped;
    {
        std::lock_guard edit(editLock_);
        posts = _insertLayers(layers, atIndex, inLayer, fromSnapshot, dropped);
    }
    dropped.clear();
    postLayersChanged(posts);
}

int Canvas::_insertLayers(const QList<std::shared_ptr<CanvasLayerNode>>& given, qsizetype atIndex,
                          const std::shared_ptr<CanvasLayerNode>& target, bool fromSnapshot,
                          DroppedPassLayers& dropped)
{
    if (deleted_.load())
        return 0;
    // A layer listed twice would end up twice in its container.
    QList<std::shared_ptr<CanvasLayerNode>> layers;
    for (const auto& l : given)
        if (l && !layers.contains(l))
            layers.append(l);
    if (layers.isEmpty())
        return 0;

    std::shared_ptr<CanvasLayerArray> dest = layerArray_;
    if (target) {
        if (!target->groupFlag())
            return 0;
        for (const auto& l : layers)
            if (l->containsLayer(target.get())) {
                PLLog("\t\terr, cancelling insert: attempted to insert into a sub-layer of one of the dragged layers");
                return 0;
            }
        dest = target->layerArray();
        if (!dest)
            return 0;
    }

    // Layers that already sit in the destination and come before the drop point shift it up by
    // one each once they are taken out. A layer dropped at its own position stays there.
    qsizetype j = atIndex;
    {
        const auto current = dest->lockCreateArrayCopy();
        for (const auto& l : layers) {
            if (l->parentLayer() != target)
                continue;
            const qsizetype f = current.indexOf(l);
            if (f >= 0 && f < atIndex)
                --j;
        }
    }
    if (j < 0)
        j = 0;

    // Out of their old containers; those already in the destination move in one locked step below.
    for (const auto& l : layers) {
        const auto parent = l->parentLayer();
        const auto source = parent ? parent->layerArray() : layerArray_;
        if (source && source != dest)
            source->lockRemoveIdenticalPtr(l.get());
        l->setParentLayer(nullptr);
    }
    if (!fromSnapshot)
        for (const auto& l : layers)
            l->updateCompModeButton();

    {
        auto g = dest->writeGuard();
        for (const auto& l : layers)
            dest->removeIdenticalPtr(l.get());
        const qsizetype at = std::min(j, dest->count());
        for (qsizetype k = layers.size() - 1; k >= 0; --k)
            dest->insertObject(layers[k], at);
    }

    _recalculateTree(dropped);
    return 1;
}

void Canvas::deleteLayer(const std::shared_ptr<CanvasLayerNode>& layer)
{
    if (!layer)
        return;
    int posts = 0;
    DroppedPassLayers dropped;
    {
        std::lock_guard edit(editLock_);
        if (deleted_.load())
            return;
        const auto parent = layer->parentLayer();
        const auto container = parent ? parent->layerArray() : layerArray_;
        if (layer->groupFlag()) {
            const auto array = layer->layerArray();
            const auto members = array ? array->lockCreateArrayCopy() : QList<std::shared_ptr<CanvasLayerNode>>{};
            if (!members.isEmpty()) {
                const qsizetype at = container ? container->lockIndexOfIdenticalPtr(layer.get()) : 0;
                posts += _insertLayers(members, at, parent, false, dropped);
            }
        }
        layer->prepareToBeDeleted();
        if (container)
            container->lockRemoveIdenticalPtr(layer.get());
        _recalculateTree(dropped);
        ++posts;
    }
    dropped.clear();
    postLayersChanged(posts);
}

void Canvas::deleteAllLayers()
{
    DroppedPassLayers dropped;
    {
        std::lock_guard edit(editLock_);
        if (deleted_.load())
            return;
        // Emptied first and torn down outside the array's lock, so that a layer's teardown may
        // look the tree up without locking the array it is being removed from.
        QList<std::shared_ptr<CanvasLayerNode>> layers;
        {
            auto g = layerArray_->writeGuard();
            layers = std::move(layerArray_->array());
            layerArray_->array().clear();
        }
        for (const auto& layer : layers)
            if (layer)
                layer->prepareToBeDeleted();
        _recalculateTree(dropped);
    }
    dropped.clear();
    postLayersChanged(1);
}

void Canvas::publishPassLayers(DroppedPassLayers& dropped)
{
    // What the swap lets go of is released by the editing thread, never by a pass.
    passLayers_.publish(std::make_shared<PassLayers>(layerArray_->lockCreateArrayCopy()), &dropped);
    treeEdits_.fetch_add(1, std::memory_order_relaxed);
}

void Canvas::_recalculateTree(DroppedPassLayers& dropped)
{
    publishPassLayers(dropped);
    calculateLayerDepths();
    calculateParentLayers();
    calculateLayerIndices();
}

void Canvas::calculateLayerDepths()
{
    for (const auto& layer : layerArray_->lockCreateArrayCopy())
        if (layer)
            layer->setLayerDepth(0);
}

void Canvas::calculateParentLayers()
{
    for (const auto& layer : layerArray_->lockCreateArrayCopy())
        if (layer)
            layer->setParentLayer(nullptr);
}

void Canvas::calculateLayerIndices()
{
    qint32 counter = 1;
    for (const auto& layer : layerArray_->lockCreateArrayCopy())
        if (layer)
            layer->setLayerIndex(counter);
    PLTapSend::sortTaps();
}

std::shared_ptr<LayerTreeItem> Canvas::findLayerNamed(const QString& name) const
{
    if (name.isNull())
        return nullptr;
    if (name == canvasName())
        return selfCanvas();
    return findSublayerNamed(name);
}

std::shared_ptr<LayerTreeItem> Canvas::findGroupNamed(const QString& name) const
{
    auto hit = findLayerNamed(name);
    return hit && hit->groupFlag() ? hit : nullptr;
}

std::shared_ptr<CanvasLayerNode> Canvas::findNonGroupNamed(const QString& name) const
{
    auto hit = findLayerNamed(name);
    if (!hit || hit->groupFlag() || hit->isCanvas())
        return nullptr;
    return std::static_pointer_cast<CanvasLayerNode>(hit);
}

QString Canvas::uniqueName(const QString& pattern) const
{
    QStringList names;
    appendSublayerNames(names);
    const QSet<QString> taken(names.cbegin(), names.cend());
    for (qint64 n = 1;; ++n) {
        const QString candidate = pattern.arg(n);
        if (!taken.contains(candidate))
            return candidate;
    }
}

QString Canvas::generateUniqueLayerName() const
{
    return uniqueName(QStringLiteral("Layer %1"));
}

QString Canvas::generateUniqueGroupName() const
{
    return uniqueName(QStringLiteral("Group %1"));
}

QList<std::shared_ptr<LayerTreeItem>> Canvas::flatLayerArray() const
{
    QList<std::shared_ptr<LayerTreeItem>> flat;
    flat.append(selfCanvas());
    std::function<void(const QList<std::shared_ptr<CanvasLayerNode>>&)> walk =
        [&](const QList<std::shared_ptr<CanvasLayerNode>>& layers) {
            for (const auto& layer : layers) {
                if (!layer)
                    continue;
                flat.append(layer);
                if (layer->groupFlag())
                    if (const auto sub = layer->layerArray())
                        walk(sub->lockCreateArrayCopy());
            }
        };
    walk(layerArray_->lockCreateArrayCopy());
    return flat;
}

QStringList Canvas::assembleLayerNameArray() const
{
    QStringList names{QStringLiteral("Canvas")};
    appendSublayerNames(names);
    return names;
}

void Canvas::_sublayerSizePosChanged()
{
    if (auto gc = groupController())
        gc->_sublayerSizePosChanged();
}

// ---- Snapshots

QVariantMap Canvas::createSnapshot()
{
    QVariantMap snap;
    if (deleted_.load())
        return snap;
    snap.insert(QStringLiteral("name"), canvasName());
    snap.insert(QStringLiteral("grp"), qint64(1));
    snap.insert(QStringLiteral("fdSnp"), fadeSnapshot());
    if (auto gc = groupController()) {
        const QVariantMap s = gc->createSnapshot();
        if (!s.isEmpty())
            snap.insert(QStringLiteral("GrpCtrlr"), s);
    }
    QVariantList lyrs;
    for (const auto& layer : layerArray_->lockCreateArrayCopy())
        if (layer) {
            const QVariantMap s = layer->createSnapshot();
            if (!s.isEmpty())
                lyrs.append(s);
        }
    if (!lyrs.isEmpty())
        snap.insert(QStringLiteral("lyrs"), lyrs);
    if (auto fx = fxController()) {
        const QVariantMap s = fx->createSnapshot();
        if (!s.isEmpty())
            snap.insert(QStringLiteral("FXCtrlr"), s);
    }
    return snap;
}

QVariantMap Canvas::createStructureSnapshot()
{
    QVariantMap snap;
    snap.insert(QStringLiteral("name"), canvasName());
    const QVariantList lyrs = sublayerStructureSnapshots();
    if (!lyrs.isEmpty())
        snap.insert(QStringLiteral("lyrs"), lyrs);
    return snap;
}

void Canvas::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted_.load())
        return;
    _threadedLoadSnapshot(snapshot);
}

void Canvas::_threadedLoadSnapshot(const QVariantMap& snapshot)
{
    setFadeSnapshot(PLSnapshotValue::boolean(snapshot.value(QStringLiteral("fdSnp"))).value_or(true));
    const QVariant grp = snapshot.value(QStringLiteral("GrpCtrlr"));
    if (grp.metaType().id() == QMetaType::QVariantMap)
        if (auto gc = groupController())
            gc->loadSnapshot(grp.toMap());
    const QVariant fx = snapshot.value(QStringLiteral("FXCtrlr"));
    if (fx.metaType().id() == QMetaType::QVariantMap)
        if (auto c = fxController())
            c->loadSnapshot(fx.toMap());
}

void Canvas::newProject()
{
    if (deleted_.load())
        return;
    const QSizeF size = canvasDefaultSize();
    const double interval = 1.0 / double(canvasDefaultFPS());
    if (auto gc = groupController())
        gc->setRenderSize(size);
    canvasRenderThread_->setInterval(interval);
    if (auto gc = groupController())
        gc->_setRenderInterval(interval);
    setCanvasSize(size);
}

// ---- The pass, the render upkeep and the thumbnail round trip

namespace {
std::shared_ptr<PLMTLCommandBuffer> newCommandBuffer()
{
    const auto queue = RenderProperties::global().renderQueue();
    return queue ? queue->commandBuffer() : nullptr;
}

bool offMainThread(const char* where)
{
    if (!isMainThread())
        return true;
    // The GUI thread never renders: a pass here would stall every window of the interface.
    PLLog("\t\tERR: %s called on the main thread, skipped", where);
    return false;
}

QString rectString(const QRectF& r)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}
} // namespace

void Canvas::renderCallback()
{
    if (deleted_.load() || !offMainThread("-[Canvas renderCallback]"))
        return;
    // Passes never overlap and never queue: a caller that finds one running skips its own.
    bool idle = false;
    if (!passRunning_.compare_exchange_strong(idle, true, std::memory_order_acquire))
        return;
    struct PassEnd {
        Canvas& canvas;
        ~PassEnd()
        {
            canvas.passThread_.store(std::thread::id(), std::memory_order_relaxed);
            canvas.passRunning_.store(false, std::memory_order_release);
        }
    } passEnd{*this};
    passThread_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    const std::shared_ptr<CanvasCompositor> compositor = compositor_;
    if (!compositor || !layerArray_)
        return;

    renderLayerThumbsThisPass_.store(renderLayerThumbsNextPass_.load());
    thumbRequests_.startPass();

    if (skipCanvasRenderFlag()) {
        lastComposite_.reset();
        lastOutput_.reset();
        timingDescriptor_.clear();
        if (sTap_)
            sTap_->setBuffer(canvasDisabledImage_);
        // Layer taps and outputs keep flowing while the canvas itself is not composited.
        renderTopLevelLayers();
        addLayerThumbRequest(canvasName(), canvasDisabledImage_);
    } else {
        timingDescriptor_.setTargetTime(canvasRenderThread_->interval());
        stopwatch_.start();
        renderTopLevelLayers();

        const std::shared_ptr<PLMTLCommandBuffer> commandBuffer = newCommandBuffer();
        const std::shared_ptr<CanvasController> group = groupController();
        const std::shared_ptr<LayerGroupSpriteManager> spriteManager =
            group && group->showHandles() ? group->canvasSpriteManager() : nullptr;
        // Movies run below the display's rate: a pass that would blend the very same picture
        // again shows the last composite (the effects still run on it).
        const QSizeF size = canvasSize();
        std::shared_ptr<PLFrame> frame;
        bool blended = true;
        {
            // The published list the walk reads too, not the live array: a writer holding the
            // array's lock never holds up the blend.
            const auto top = passLayers_.borrow();
            const CanvasPassLayers& layers = *top;
            if (lastComposite_ && compositor->lastFrameStillCurrent(layers, size, spriteManager)) {
                frame = PLFrame::createWithTexture(lastComposite_);
                blended = false;
            } else {
                frame = compositor->allocAndRenderFrameForCompositeeProtocolArray(layers, size, spriteManager,
                                                                                  commandBuffer);
                lastComposite_ = frame ? frame->texture() : nullptr;
            }
        }
        const double sourceTime = stopwatch_.timeSinceStart();
        timingDescriptor_.setSourceTime(sourceTime);
        // The effects go into the compositing buffer: nothing reads the composite before they
        // ran, and one commit then covers both before the frame leaves the pass.
        if (frame) {
            const auto fx = fxController();
            // The same blend through effects that would give the same picture: the last output
            // again, so that the windows have nothing new to draw.
            if (!blended && lastOutput_ && fx.get() == lastOutputFx_ && !(fx && fx->wouldRedrawSameInput())) {
                // A reader of every frame (a recorder, a tracker) still gets one a pass: the same
                // picture under a new stamp. The windows then draw it again; without such a
                // reader they draw nothing.
                if (sTap_ && sTap_->hasEveryFrameReaders()) {
                    std::shared_ptr<PLMTLTextureImage> again = lastOutput_->copy();
                    if (const auto pool = PLMTLPool::global())
                        pool->timestampThis(again);
                    frame->setTexture(again);
                } else {
                    frame->setTexture(lastOutput_);
                }
            } else if (fx)
                fx->processFrame(frame, commandBuffer);
            lastOutput_ = frame->texture();
            lastOutputFx_ = fx.get();
        } else {
            lastOutput_.reset();
        }
        if (commandBuffer)
            commandBuffer->commit();
        if (frame)
            timingDescriptor_.setFxTime(stopwatch_.timeSinceStart() - sourceTime);
        const std::shared_ptr<PLMTLTextureImage> texture = frame ? frame->texture() : nullptr;
        if (sTap_)
            sTap_->setBuffer(texture);
        addLayerThumbRequest(canvasName(), texture);
        timingDescriptor_.setTotalTime(stopwatch_.timeSinceStart());
    }

    if (!displayDriven_)
        renderUpkeep();

    if (renderLayerThumbsThisPass_.load()) {
        renderLayerThumbsThisPass_.store(false);
        renderLayerThumbsNextPass_.store(false);
        // An atlas no cell shows would be drawn, read back and cut up twenty times a second.
        if (layerThumbsWanted())
            renderThumbnailAtlas();
        else
            thumbRequests_.clearAtlasList();
    }

    if (const auto glPool = PLBufferPool::globalPLBufferPool())
        glPool->housekeeping();
    if (const auto pool = PLMTLPool::global())
        pool->housekeeping();
    CanvasSeams::tdResPoolHousekeeping();

    // The recipes are tidied on every 301st pass.
    if (glslRecipeHousekeepingThrottle_.fetch_add(1) >= 300) {
        CanvasSeams::glslRecipeHousekeeping();
        glslRecipeHousekeepingThrottle_.store(0);
    }
}

void Canvas::renderTopLevelLayers()
{
    // Last first. The borrowed copy stays alive through the walk; an edit meanwhile publishes a
    // new one for the next pass.
    const auto top = passLayers_.borrow();
    if (!top)
        return;
    for (qsizetype i = top->size() - 1; i >= 0; --i)
        if (const auto& layer = top->at(i))
            layer->renderCallback();
}

void Canvas::renderThumbnailAtlas()
{
    const std::shared_ptr<CanvasThumbGenerator> generator = layerThumbGenerator_;
    if (!generator)
        return;
    // The same pictures of the same layers again: the items hold these thumbnails already.
    const quint64 tree = treeEdits_.load(std::memory_order_relaxed);
    if (thumbRequests_.atlasWouldRepeat(tree))
        return;
    const std::shared_ptr<PLMTLCommandBuffer> commandBuffer = newCommandBuffer();
    if (!commandBuffer)
        return;
    const auto results = generator->processObjects(thumbRequests_.atlasList(), commandBuffer);
    thumbRequests_.clearAtlasList();
    if (results) {
        thumbRequests_.noteAtlasDrawn(tree);
        // Once the GPU is done the atlas is cut up on the UI-item render thread; only the
        // canvas's weak reference and the result cross over.
        const std::weak_ptr<Canvas> weak = selfCanvas();
        commandBuffer->addCompletedHandler([weak, results] {
            const auto loop = CanvasSeams::uiItemRunLoop().value_or(nullptr);
            if (!loop)
                return;
            loop->performBlock([weak, results] {
                if (const auto canvas = weak.lock())
                    canvas->processLayerThumbResults(results);
            });
        });
    }
    commandBuffer->commit();
}

bool Canvas::scheduleControlTick()
{
    constexpr double kControlTickDelay = 100e-6;   // 100 000 ns
    const std::shared_ptr<SerialQueue> queue = CanvasSeams::controlTickQueue().value_or(nullptr);
    if (!queue || !CanvasSeams::controlTick.isSet())
        return false;
    queue->asyncAfter(kControlTickDelay, [] { CanvasSeams::controlTick(); });
    return true;
}

void Canvas::renderUpkeep()
{
    if (deleted_.load() || !offMainThread("-[Canvas renderUpkeep]"))
        return;
    scheduleControlTick();
    CanvasSeams::windowCaptureUpkeep();
    CanvasSeams::spriteViewDraw();
    CanvasSeams::captureInputsPushToTap();
    CanvasSeams::blackmagicFetchFrames();
    // The published copy, so that a tree edit never waits for the upkeep; a layer deleted
    // meanwhile returns at once from its upkeep.
    if (const auto top = passLayers_.borrow())
        for (const auto& layer : *top)
            if (layer)
                layer->renderUpkeep();
    CanvasSeams::renderQCPlugins();
    CanvasSeams::renderScopesPlugins();
    CanvasSeams::renderVuoPlugins();
    CanvasSeams::renderTDPlugins();
    CanvasSeams::inspectorRenderCallback();
    gammaWave_->update();
}

void Canvas::addLayerThumbRequest(const QString& name, const std::shared_ptr<PLMTLTextureImage>& tex)
{
    if (name.isNull())
        return;
    thumbRequests_.addNamed(name, tex, onPassThread());
}

void Canvas::addLayerThumbGenObj(const std::shared_ptr<LayerThumbGenObj>& object)
{
    thumbRequests_.add(object, onPassThread());
}

QList<std::shared_ptr<LayerThumbGenObj>> Canvas::layerThumbObjects() const
{
    // Acquired: what the last pass wrote is seen whole.
    (void)passRunning_.load(std::memory_order_acquire);
    return thumbRequests_.copies();
}

void Canvas::processLayerThumbResults(const std::shared_ptr<LayerThumbGenResults>& results)
{
    const auto atlas = results ? results->atlasTexture() : nullptr;
    if (!atlas)
        return;
    const char* where = "-[Canvas processLayerThumbResults:]";
    QImage image = CreateCGImageRefFromPLMTLTextureImage(atlas);
    if (image.isNull()) {
        PLLog("ERR: unable to create CGImageRef from texture, %s", where);
        return;
    }
    const QRect bounds = image.rect();
    const int atlasHeight = image.height();
    for (const auto& entry : results->resultObjects()) {
        if (!entry)
            continue;
        const QRectF r = entry->atlasRect();
        // Atlas rectangles count y up from the atlas's bottom; image rows count down.
        const bool finite = std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width())
                            && std::isfinite(r.height());
        const QRect cut = finite ? QRect(int(std::lround(r.x())), int(std::lround(atlasHeight - (r.y() + r.height()))),
                                         int(std::lround(r.width())), int(std::lround(r.height())))
                                 : QRect();
        if (!finite || cut.isEmpty() || !bounds.contains(cut)) {
            PLLog("ERR: unable to create img (%s) from atlas (%d x %d) in %s", qPrintable(rectString(r)),
                  image.width(), image.height(), where);
            continue;
        }
        const QImage thumb = image.copy(cut);
        const auto owner = findLayerNamed(entry->name());
        if (!owner)
            continue;   // the layer went away while the atlas was drawn
        if (entry->alphaFlag())
            owner->setAlphaLayerThumb(thumb);
        else
            owner->setRgbLayerThumb(thumb);
    }
    image = QImage();
    CanvasSeams::updateLayerThumbs();
}

LayerTimingDescriptorDict Canvas::assembleTimingDescriptors() const
{
    LayerTimingDescriptorDict dict;
    dict.insert(QStringLiteral("Canvas"), timingDescriptor_.copy());
    for (const auto& layer : layerArray_->lockCreateArrayCopy())
        if (layer)
            layer->addTimingDescriptorToDict(dict);
    return dict;
}
