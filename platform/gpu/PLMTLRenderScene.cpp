/*
 * Runs one render at a time into a texture: renderToTexture links the pipeline if needed, opens an
 * encoder on the caller's command buffer, runs the projection hook and then the drawing hook, and
 * ends the pass. renderLock_ is held throughout and is recursive, so pipelineState() can lock it
 * again from inside a render. The projection has its own mvpLock_, taken while renderLock_ is
 * held, so code holding mvpLock_ must not go on to take renderLock_.
 */
#include "platform/gpu/PLMTLRenderScene.h"

#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLMTLBuffer.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLLibrary.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"

PLMTLRenderScene::PLMTLRenderScene(std::shared_ptr<PLMTLDevice> device) : device_(std::move(device)) {}

PLMTLRenderScene::~PLMTLRenderScene() = default;

bool PLMTLRenderScene::valid() const
{
    return device_ && pipelineDescriptor_.vertexFunction && pipelineDescriptor_.fragmentFunction;
}

void PLMTLRenderScene::setPipelineDescriptor(const PLMTLRenderPipelineDescriptor& descriptor)
{
    std::lock_guard<std::recursive_mutex> g(renderLock_);
    pipelineDescriptor_ = descriptor;
    // Dropping both the pipeline and the failure flag makes the next pipelineState() link the new
    // descriptor, even after the former one failed.
    pipeline_.reset();
    pipelineFailed_ = false;
}

std::shared_ptr<PLMTLRenderPipelineState> PLMTLRenderScene::pipelineState()
{
    std::lock_guard<std::recursive_mutex> g(renderLock_);
    if (!pipeline_ && !pipelineFailed_ && valid()) {
        QString error;
        pipeline_ = PLMTLRenderPipelineState::create(pipelineDescriptor_, &error);
        if (!pipeline_) {
            pipelineFailed_ = true;   // sources do not change, so neither would the outcome
            PLLog("ERR: unable to make PSO, %s", qPrintable(error));
        }
    }
    return pipeline_;
}

std::shared_ptr<PLMTLBuffer> PLMTLRenderScene::mvpBuffer() const
{
    std::lock_guard<std::mutex> g(mvpLock_);
    return mvp_;
}

void PLMTLRenderScene::setMvpBuffer(std::shared_ptr<PLMTLBuffer> buffer)
{
    std::lock_guard<std::mutex> g(mvpLock_);
    mvp_ = std::move(buffer);
    // An empty size marks the buffer as supplied from outside, so _setMVPBuffer keeps it whatever
    // the render size; a null buffer makes the next render build one.
    mvpMadeFor_ = QSize();
}

bool PLMTLRenderScene::renderToTexture(const std::shared_ptr<PLMTLTextureImage>& target,
                                       PLMTLCommandBuffer* commandBuffer)
{
    if (!target || !target->texture() || !commandBuffer || !device_) {
        PLLog("ERR: prereqs not met, %s", "PLMTLRenderScene::renderToTexture");
        return false;
    }
    std::lock_guard<std::recursive_mutex> g(renderLock_);
    auto pipeline = pipelineState();
    if (!pipeline)
        return false;
    // Works on a copy, so the scene's descriptor does not keep the target texture alive.
    PLMTLRenderPassDescriptor pass = passDescriptor_;
    pass.colorAttachment.texture = target->texture();
    std::unique_ptr<PLMTLRenderCommandEncoder> encoder = commandBuffer->renderCommandEncoder(pass);
    if (!encoder)
        return false;
    encoder_ = encoder.get();
    commandBuffer_ = commandBuffer;
    target_ = target;
    renderSize_ = target->texture()->size();
    _setMVPBuffer();
    encoder->setRenderPipelineState(pipeline);
    renderCallback();
    encoder->endEncoding();
    encoder_ = nullptr;
    commandBuffer_ = nullptr;
    target_.reset();
    return true;
}

std::shared_ptr<PLMTLTextureImage> PLMTLRenderScene::createAndRenderToTextureSized(const QSize& size,
                                                                                  PLMTLCommandBuffer* commandBuffer)
{
    auto pool = PLMTLPool::global();
    auto img = pool ? pool->bgra8TexSized(QSizeF(size)) : nullptr;
    if (!img || !renderToTexture(img, commandBuffer))
        return nullptr;
    return img;
}

void PLMTLRenderScene::_setMVPBuffer()
{
    std::lock_guard<std::mutex> g(mvpLock_);
    // A buffer made here for 256 x 256 serves later renders of that size and is replaced at 512 x
    // 256. mvp_ is read directly because mvpBuffer() would lock the non-recursive mvpLock_ a
    // second time.
    if (mvp_ && (mvpMadeFor_.isEmpty() || mvpMadeFor_ == renderSize_))
        return;
    mvp_ = CreateOrthogonalMVPBufferForCanvas(QRectF(0, 0, renderSize_.width(), renderSize_.height()), false, false,
                                              device_);
    mvpMadeFor_ = renderSize_;
}

void PLMTLRenderScene::renderCallback()
{
    if (auto mvp = mvpBuffer())
        encoder_->setVertexBuffer(mvp, 0, 1);
}
