#include "app/canvas/Canvas.h"

#include "app/canvas/CanvasCompositor.h"
#include "app/canvas/CanvasRenderContext.h"
#include "app/canvas/CanvasSeams.h"
#include "app/canvas/CanvasThumbGenerator.h"
#include "app/canvas/EasterEggGammaWave.h"
#include "app/canvas/LayerThumbGenObj.h"
#include "control/routing/PLTapSend.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLPaths.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"
#include "platform/gpu/RenderThread.h"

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
    passThumbRequests_.reserve(std::size_t(kMaxLayerThumbObjects));
    thumbRequestPool_.reserve(std::size_t(kMaxLayerThumbObjects));
    atlasRequests_.reserve(kMaxLayerThumbObjects);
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
