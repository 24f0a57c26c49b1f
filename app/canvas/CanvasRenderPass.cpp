// The canvas pass, the render upkeep and the thumbnail round trip of Canvas.
#include "app/canvas/Canvas.h"

#include "app/canvas/CanvasCompositor.h"
#include "app/canvas/CanvasSeams.h"
#include "app/canvas/CanvasThumbGenerator.h"
#include "app/canvas/EasterEggGammaWave.h"
#include "app/canvas/LayerThumbGenObj.h"
#include "app/canvas/LayerThumbGenResults.h"
#include "app/canvas/PLFrame.h"
#include "control/routing/PLTapSend.h"
#include "platform/basics/PLRunLoop.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/gpu/PLBufferPool.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"
#include "platform/gpu/RenderThread.h"

#include <QImage>

#include <cmath>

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
    startPassThumbRequests();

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
        renderThumbnailAtlas();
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
    const std::shared_ptr<PLMTLCommandBuffer> commandBuffer = newCommandBuffer();
    if (!commandBuffer)
        return;
    atlasRequests_.clear();
    for (const auto& request : passThumbRequests_)
        atlasRequests_.append(request);
    const auto results = generator->processObjects(atlasRequests_, commandBuffer);
    atlasRequests_.clear();
    if (results) {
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

namespace {
// Whether the pass holds the request alone, and then also sees whatever another thread (the
// atlas's results, a caller's copy) did with it before letting it go: the count is read
// relaxed, and the acquire pairs with the release of that holder's decrement.
bool soleHolder(const std::shared_ptr<LayerThumbGenObj>& object)
{
    if (object.use_count() != 1)
        return false;
    std::atomic_thread_fence(std::memory_order_acquire);
    return true;
}
} // namespace

void Canvas::startPassThumbRequests()
{
    // The last pass's requests go, and with them the pictures they held, as they always did at
    // this point; the pass's own request objects stay for reuse.
    passGeneration_.fetch_add(1, std::memory_order_relaxed);
    passThumbRequests_.clear();
    for (std::size_t i = 0; i < thumbRequestPoolUsed_; ++i)
        if (auto& object = thumbRequestPool_[i]; object && soleHolder(object))
            object->reuse(QString(), nullptr);
    thumbRequestPoolUsed_ = 0;
}

void Canvas::addPassThumbRequest(const std::shared_ptr<LayerThumbGenObj>& object)
{
    // Within the room reserved up front: nothing here allocates.
    if (passThumbRequests_.size() >= std::size_t(kMaxLayerThumbObjects))
        passThumbRequests_.erase(passThumbRequests_.begin());
    passThumbRequests_.push_back(object);
}

void Canvas::addLayerThumbRequest(const QString& name, const std::shared_ptr<PLMTLTextureImage>& tex)
{
    if (name.isNull())
        return;
    if (!onPassThread() || thumbRequestPoolUsed_ >= std::size_t(kMaxLayerThumbObjects)) {
        addLayerThumbGenObj(LayerThumbGenObj::createWithName(name, tex));
        return;
    }
    if (thumbRequestPoolUsed_ == thumbRequestPool_.size())
        thumbRequestPool_.emplace_back();
    auto& object = thumbRequestPool_[thumbRequestPoolUsed_++];
    // One that something still holds (a caller's copy of the list) is left to it.
    if (object && soleHolder(object))
        object->reuse(name, tex);
    else
        object = LayerThumbGenObj::createWithName(name, tex);
    addPassThumbRequest(object);
}

void Canvas::addLayerThumbGenObj(const std::shared_ptr<LayerThumbGenObj>& object)
{
    if (!object)
        return;
    if (onPassThread()) {
        addPassThumbRequest(object);
        return;
    }
    std::lock_guard g(outsideThumbLock_);
    // A layer rendered outside a pass (a preview, a bench) must not pile up requests and the
    // pictures they hold, so the oldest go first; a pass started since drops them all.
    const quint64 generation = passGeneration_.load(std::memory_order_relaxed);
    if (outsideThumbGeneration_ != generation) {
        outsideThumbObjects_.clear();
        outsideThumbGeneration_ = generation;
    }
    if (outsideThumbObjects_.size() >= kMaxLayerThumbObjects)
        outsideThumbObjects_.removeFirst();
    outsideThumbObjects_.append(object);
}

QList<std::shared_ptr<LayerThumbGenObj>> Canvas::layerThumbObjects() const
{
    // Acquired: what the last pass wrote is seen whole. Copies, so that a caller never holds
    // the request objects the pass reuses.
    (void)passRunning_.load(std::memory_order_acquire);
    QList<std::shared_ptr<LayerThumbGenObj>> all;
    all.reserve(qsizetype(passThumbRequests_.size()));
    for (const auto& request : passThumbRequests_)
        all.append(request->copy());
    std::lock_guard g(outsideThumbLock_);
    if (outsideThumbGeneration_ == passGeneration_.load(std::memory_order_relaxed))
        all += outsideThumbObjects_;
    return all;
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
