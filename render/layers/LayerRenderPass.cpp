// The layer's pass and upkeep, on the rendering thread of the canvas pass.
#include "render/layers/Layer.h"

#include "app/canvas/Canvas.h"
#include "app/canvas/LayerThumbGenObj.h"
#include "app/canvas/PLFrame.h"
#include "audio/LayerAudioLevelDS.h"
#include "control/routing/PLTapSend.h"
#include "media/players/FilePlayer.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"
#include "platform/gpu/RenderThread.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"
#include "render/layers/Compositor.h"
#include "render/layers/LayerFXController.h"
#include "render/layers/LayerGroupController.h"

#include <cmath>

namespace {

std::shared_ptr<PLMTLCommandBuffer> newCommandBuffer()
{
    const auto queue = RenderProperties::global().renderQueue();
    return queue ? queue->commandBuffer() : nullptr;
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
    std::shared_ptr<LayerAudioLevelDS> postDS, preDS;
    {
        std::lock_guard g(timeNodeLock_);
        postDS = postFaderLevelDS_;
        preDS = preFaderLevelDS_;
    }
    if (postDS)
        postDS->publishLevels(post);
    if (preDS)
        preDS->publishLevels(pre);
}

void Layer::_applyRestoreDict()
{
    QVariantMap copy;
    {
        const auto held = sizePosRestoreDict_.writeGuard();
        if (sizePosRestoreDict_.count() > 0) {
            for (auto it = sizePosRestoreDict_.dict().cbegin(); it != sizePosRestoreDict_.dict().cend(); ++it)
                copy.insert(it.key(), it.value());
            sizePosRestoreDict_.removeAllObjects();
        }
    }
    if (!copy.isEmpty())
        _applyDeferredAttributes(copy);
}

void Layer::renderCallback()
{
    if (deleted_.load())
        return;
    const auto outTap = sTap();
    const auto preTap = preFXTap();
    if (!outTap || !preTap)
        return;

    timingDescriptor_.setTargetTime(renderThread_ ? renderThread_->interval() : 0.0);
    stopwatch_.start();

    const auto members = layerArray();
    if (members) {
        const auto subs = members->lockCreateArrayCopy();
        for (qsizetype i = subs.size() - 1; i >= 0; --i)
            if (subs[i])
                subs[i]->renderCallback();
    }

    std::shared_ptr<PLFrame> frame;
    const auto src = srcController();
    if (groupFlag()) {
        if (const auto c = compositor(); c && members) {
            const auto group = groupController();
            const auto spriteManager = group && group->showHandles() ? group->canvasSpriteManager() : nullptr;
            const auto commandBuffer = newCommandBuffer();
            frame = c->allocAndRenderFrameForCompositeeProtocolArray(members, layerSize(), spriteManager, commandBuffer);
            if (commandBuffer)
                commandBuffer->commit();
        }
    } else if (src) {
        const auto commandBuffer = newCommandBuffer();
        frame = src->allocAndRenderFrameInCommandBuffer(commandBuffer);
        if (commandBuffer)
            commandBuffer->commit();
    }
    timingDescriptor_.setSourceTime(stopwatch_.timeSinceStart());

    _renderPublishTimes(src);

    Canvas* canvas = Canvas::mainCanvas();
    const QString name = layerName();
    const auto texture = frame ? frame->texture() : nullptr;
    if (frame && texture) {
        const auto previous = preTap->allocAndSafelyGetBuffer();
        const bool duplicate = texture->matchesTimestamp(previous);
        preTap->setBuffer(texture);
        const double fxStart = stopwatch_.timeSinceStart();
        const bool applyToDuplicates = Canvas::applyFXToDuplicateFramesFlag();
        const bool thumbs = canvas && canvas->renderLayerThumbsNextPass();
        if (applyToDuplicates || !duplicate || thumbs)
            if (const auto fx = fxController()) {
                // One buffer for the whole chain, committed before the output leaves this pass
                // (taps and outputs read it in other contexts, behind its fence).
                const auto fxBuffer = newCommandBuffer();
                fx->processFrame(frame, fxBuffer);
                if (fxBuffer && fxBuffer->hasWork())
                    fxBuffer->commit();
            }
        const auto processed = frame->texture();
        if (applyToDuplicates || !duplicate) {
            outTap->setBuffer(processed);
            Compositor::noteNewLayerFrame();
        }
        if (canvas)
            canvas->addLayerThumbGenObj(LayerThumbGenObj::createWithName(name, processed));
        timingDescriptor_.setFxTime(stopwatch_.timeSinceStart() - fxStart);
        if (renderingNewFileFirstFrame_.exchange(false))
            _applyRestoreDict();
    } else {
        preTap->setBuffer(nullptr);
        if (outTap->allocAndSafelyGetBuffer()) {
            outTap->setBuffer(nullptr);
            Compositor::noteNewLayerFrame();
        }
        if (canvas)
            canvas->addLayerThumbGenObj(LayerThumbGenObj::createWithName(name, nullptr));
    }
    if (renderingNewEjectFirstFrame_.exchange(false))
        _applyRestoreDict();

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

    timingDescriptor_.setTotalTime(stopwatch_.timeSinceStart());
}

void Layer::renderUpkeep()
{
    if (deleted_.load())
        return;
    if (const auto src = srcController())
        src->renderUpkeep();
    if (const auto members = layerArray())
        for (const auto& sub : members->lockCreateArrayCopy())
            if (sub)
                sub->renderUpkeep();
}
