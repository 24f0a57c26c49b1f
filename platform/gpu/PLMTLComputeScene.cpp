/*
 * Runs a compute pass from start to end: renderToTexture() checks its inputs, opens an encoder on
 * the caller's command buffer, publishes encoder, buffer and target in members, calls the virtual
 * renderCallback() to bind and dispatch, and ends the pass. Those three members are set only
 * during the callback and are guarded by renderLock_. The pipeline and the render size have their
 * own lock_, so the callback can read them while a render is under way.
 */
#include "platform/gpu/PLMTLComputeScene.h"

#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLPipelineState.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"

#include <cmath>

PLMTLComputeScene::PLMTLComputeScene(std::shared_ptr<PLMTLDevice> device) : device_(std::move(device)) {}

PLMTLComputeScene::~PLMTLComputeScene() = default;

std::shared_ptr<PLMTLComputePipelineState> PLMTLComputeScene::computePSO() const
{
    std::lock_guard<std::mutex> g(lock_);
    return pso_;
}

void PLMTLComputeScene::setComputePSO(std::shared_ptr<PLMTLComputePipelineState> pso)
{
    std::lock_guard<std::mutex> g(lock_);
    pso_ = std::move(pso);
}

QSize PLMTLComputeScene::renderSize() const
{
    std::lock_guard<std::mutex> g(lock_);
    return renderSize_;
}

void PLMTLComputeScene::setRenderSize(const QSize& size)
{
    std::lock_guard<std::mutex> g(lock_);
    renderSize_ = size;
}

bool PLMTLComputeScene::renderToTexture(const std::shared_ptr<PLMTLTextureImage>& target,
                                        PLMTLCommandBuffer* commandBuffer)
{
    auto pso = computePSO();
    if (!commandBuffer || !pso || !device_ || (target && !target->texture())) {
        PLLog("ERR: prereqs not met, %s", "PLMTLComputeScene::renderToTexture");
        return false;
    }
    std::lock_guard<std::recursive_mutex> g(renderLock_);
    std::unique_ptr<PLMTLComputeCommandEncoder> encoder = commandBuffer->computeCommandEncoder();
    if (!encoder)
        return false;
    encoder_ = encoder.get();
    commandBuffer_ = commandBuffer;
    target_ = target;
    encoder->setComputePipelineState(pso);
    renderCallback();
    encoder->endEncoding();
    // Covers a target the callback reached without binding it through setTexture().
    if (target)
        commandBuffer->noteWritten(target->texture());
    encoder_ = nullptr;
    commandBuffer_ = nullptr;
    target_.reset();
    return true;
}

PLMTLSize PLMTLComputeScene::calculateNumThreadgroups() const
{
    auto pso = computePSO();
    // 256 threads give s = 16; a count that is no square rounds down, so 128 gives 11.
    const int s = pso ? std::max(1, int(std::sqrt(double(pso->maxTotalThreadsPerThreadgroup())))) : 1;
    QSize size = target_ && target_->texture() ? target_->texture()->size() : renderSize();
    const int w = std::max(1, size.width());
    const int h = std::max(1, size.height());
    // Rounds up so the last partial group still runs: 37 x 21 with s = 16 gives 3 x 2 groups.
    return {(w + s - 1) / s, (h + s - 1) / s, 1};
}

void PLMTLComputeScene::renderCallback() {}
