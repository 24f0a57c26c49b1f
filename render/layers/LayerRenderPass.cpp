#include "render/layers/LayerRenderPass.h"

#include "app/canvas/Canvas.h"
#include "app/canvas/PLFrame.h"
#include "control/routing/PLTapSend.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"
#include "platform/gpu/RenderThread.h"
#include "render/layers/Compositor.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerFXController.h"
#include "render/layers/LayerGroupController.h"

namespace {

std::shared_ptr<PLMTLCommandBuffer> newCommandBuffer()
{
    const auto queue = RenderProperties::global().renderQueue();
    return queue ? queue->commandBuffer() : nullptr;
}

// What a tap gets when the picture repeats: to a reader of every frame (a recorder, a tracker)
// the same picture under a new stamp, one a pass; to the others the one they hold, nothing new.
std::shared_ptr<PLMTLTextureImage> repeatedFor(const PLTapSend& tap, const std::shared_ptr<PLMTLTextureImage>& picture)
{
    if (!picture || !tap.hasEveryFrameReaders())
        return picture;
    std::shared_ptr<PLMTLTextureImage> again = picture->copy();
    if (const auto pool = PLMTLPool::global())
        pool->timestampThis(again);
    return again;
}

} // namespace

void LayerRenderPass::render()
{
    if (layer_.deleted())
        return;
    const auto outTap = layer_.sTap();
    const auto preTap = layer_.preFXTap();
    if (!outTap || !preTap)
        return;

    RenderThread* thread = layer_.renderThread();
    timing_.setTargetTime(thread ? thread->interval() : 0.0);
    stopwatch_.start();

    // A group's members as its last tree edit left them: no lock, no copy.
    const auto groupPass = layer_.borrowGroupPass();
    if (groupPass) {
        const auto& subs = groupPass->members;
        for (qsizetype i = subs.size() - 1; i >= 0; --i)
            if (subs[i])
                subs[i]->renderCallback();
    }

    std::shared_ptr<PLFrame> frame;
    const auto src = layer_.srcController();
    if (layer_.groupFlag()) {
        if (groupPass && groupPass->compositor) {
            const auto& group = groupPass->group;
            const auto spriteManager = group && group->showHandles() ? group->canvasSpriteManager() : nullptr;
            const auto commandBuffer = newCommandBuffer();
            frame = groupPass->compositor->allocAndRenderFrameForCompositeeProtocolArray(
                groupPass->members, layer_.layerSize(), spriteManager, commandBuffer);
            if (commandBuffer)
                commandBuffer->commit();
        }
    } else if (src) {
        const auto commandBuffer = newCommandBuffer();
        frame = src->allocAndRenderFrameInCommandBuffer(commandBuffer);
        if (commandBuffer)
            commandBuffer->commit();
    }
    timing_.setSourceTime(stopwatch_.timeSinceStart());

    layer_._renderPublishTimes(src);

    Canvas* canvas = Canvas::mainCanvas();
    const QString name = layer_.layerName();
    const auto texture = frame ? frame->texture() : nullptr;
    if (frame && texture) {
        const bool duplicate = texture->matchesTimestamp(lastSource_);
        lastSource_ = texture;
        if (!duplicate)
            preTap->setBuffer(texture);
        else if (preTap->hasEveryFrameReaders())
            preTap->setBuffer(repeatedFor(*preTap, texture));
        const double fxStart = stopwatch_.timeSinceStart();
        const bool applyToDuplicates = Canvas::applyFXToDuplicateFramesFlag();
        const bool thumbs = canvas && canvas->renderLayerThumbsNextPass() && Canvas::layerThumbsWanted();
        const auto fx = layer_.fxController();
        // A picture already shown goes through the effects again only when they would change
        // it (a value moved, a shader reads the clock): a still show draws nothing anew.
        const bool fresh = applyToDuplicates || !duplicate || (fx && fx->wouldRedrawSameInput());
        // What the output tap holds is what the effects would give again.
        const auto shown = fresh ? nullptr : outTap->allocAndSafelyGetBuffer();
        if (fx && (fresh || (thumbs && !shown))) {
            // One buffer for the whole chain, committed before the output leaves this pass
            // (taps and outputs read it in other contexts, behind its fence).
            const auto fxBuffer = newCommandBuffer();
            fx->processFrame(frame, fxBuffer);
            if (fxBuffer && fxBuffer->hasWork())
                fxBuffer->commit();
        }
        const auto processed = frame->texture();
        if (fresh) {
            // An effect's picture is a new one: stamped, so that the canvas can tell it from
            // the next.
            if (processed && processed != texture && !processed->hasTimestamp())
                if (const auto pool = PLMTLPool::global())
                    pool->timestampThis(processed);
            outTap->setBuffer(processed);
            Compositor::noteNewLayerFrame();
        } else if (shown && outTap->hasEveryFrameReaders()) {
            outTap->setBuffer(repeatedFor(*outTap, shown));
        }
        if (canvas)
            canvas->addLayerThumbRequest(name, shown ? shown : processed);
        timing_.setFxTime(stopwatch_.timeSinceStart() - fxStart);
        if (layer_.takeRenderingNewFileFirstFrame())
            layer_._applyRestoreDict();
    } else {
        lastSource_.reset();
        preTap->setBuffer(nullptr);
        if (outTap->allocAndSafelyGetBuffer()) {
            outTap->setBuffer(nullptr);
            Compositor::noteNewLayerFrame();
        }
        if (canvas)
            canvas->addLayerThumbRequest(name, nullptr);
    }
    if (layer_.takeRenderingNewEjectFirstFrame())
        layer_._applyRestoreDict();

    layer_._dispatchPendingOpacity();

    timing_.setTotalTime(stopwatch_.timeSinceStart());
}

void LayerRenderPass::upkeep()
{
    if (layer_.deleted())
        return;
    if (const auto src = layer_.srcController())
        src->renderUpkeep();
    if (const auto groupPass = layer_.borrowGroupPass())
        for (const auto& sub : groupPass->members)
            if (sub)
                sub->renderUpkeep();
}
