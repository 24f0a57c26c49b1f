#include "render/layers/Compositor.h"

#include "app/canvas/Canvas.h"
#include "app/canvas/CanvasSeams.h"
#include "app/canvas/PLFrame.h"
#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLRenderCommandEncoder.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"

Compositor::Compositor() = default;

Compositor::~Compositor()
{
    prepareToBeDeleted();
}

void Compositor::installAsCanvasCompositor()
{
    CanvasSeams::makeCompositor.set([] { return std::make_shared<Compositor>(); });
}

void Compositor::prepareToBeDeleted()
{
    deleted_.store(true);
}

QSizeF Compositor::frameSize() const
{
    std::lock_guard g(geometryLock_);
    return frameSize_;
}

QRectF Compositor::canvasRect() const
{
    std::lock_guard g(geometryLock_);
    return canvasRect_;
}

bool Compositor::renderCompositeeProtocolArray(const std::shared_ptr<CanvasLayerArray>& array, const QRectF& inCanvasRect,
                                               const std::shared_ptr<PLMTLTextureImage>& toTexture,
                                               const std::shared_ptr<LayerGroupSpriteManager>& layerGroupSpriteManager,
                                               const std::shared_ptr<PLMTLCommandBuffer>& inCommandBuffer)
{
    (void)layerGroupSpriteManager;
    const char* where = "-[Compositor renderCompositeeProtocolArray:inCanvasRect:toTexture:layerGroupSpriteManager:inCommandBuffer:]";
    const auto queue = RenderProperties::global().renderQueue();
    if (deleted() || !array || !toTexture || !toTexture->texture() || (!inCommandBuffer && !queue)) {
        PLLog("ERR: prereqs not met, %s", where);
        return false;
    }
    std::unique_lock pass(renderLock_, std::try_to_lock);
    if (!pass.owns_lock())
        return false;
    {
        std::lock_guard g(geometryLock_);
        frameSize_ = toTexture->size();
        canvasRect_ = inCanvasRect;
    }

    const std::shared_ptr<PLMTLCommandBuffer> commandBuffer = inCommandBuffer ? inCommandBuffer : queue->commandBuffer();
    // Nothing is composited yet: the destination receives a black frame.
    PLMTLRenderPassDescriptor d;
    d.colorAttachment.texture = toTexture->texture();
    d.colorAttachment.loadAction = PLMTLLoadAction::Clear;
    d.colorAttachment.clearColor = {0.0f, 0.0f, 0.0f, 1.0f};
    if (auto encoder = commandBuffer->renderCommandEncoder(d))
        encoder->endEncoding();
    else
        PLLog("ERR: comp render failure, %s", where);

    if (!inCommandBuffer) {
        commandBuffer->commit();
        commandBuffer->waitUntilCompleted();
    }
    return true;
}

std::shared_ptr<PLFrame> Compositor::allocAndRenderFrameForCompositeeProtocolArray(
    const std::shared_ptr<CanvasLayerArray>& array, const QSizeF& frameSize,
    const std::shared_ptr<LayerGroupSpriteManager>& layerGroupSpriteManager,
    const std::shared_ptr<PLMTLCommandBuffer>& inCommandBuffer)
{
    const auto pool = PLMTLPool::global();
    auto frame = std::make_shared<PLFrame>(pool ? pool->bgra8TexSized(frameSize) : nullptr);
    const QRectF canvas(0, 0, frameSize.width(), frameSize.height());
    if (!renderCompositeeProtocolArray(array, canvas, frame->texture(), layerGroupSpriteManager, inCommandBuffer)) {
        PLLog("ERR: unable to composite, %s",
              "-[Compositor allocAndRenderFrameForCompositeeProtocolArray:frameSize:layerGroupSpriteManager:inCommandBuffer:]");
        return nullptr;
    }
    // Each composite is a new source frame: taps and duplicate tests tell frames apart by time.
    pool->timestampThis(frame->texture());
    return frame;
}
