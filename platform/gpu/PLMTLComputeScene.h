#pragma once
// Base of the compute scenes: a compute pipeline (the subclass makes it from its kernel and
// stores it), an optional render size, and renderToTexture(), which opens a compute pass on
// the command buffer and calls renderCallback() with the pipeline set; the subclass binds its
// textures and bytes on computeEncoder() and dispatches there.
// Used from one thread at a time (renders are serialised).
#include "platform/gpu/PLMTLComputeCommandEncoder.h"

#include <QSize>

#include <memory>
#include <mutex>

class PLMTLCommandBuffer;
class PLMTLComputePipelineState;
class PLMTLDevice;
class PLMTLTextureImage;

class PLMTLComputeScene {
public:
    explicit PLMTLComputeScene(std::shared_ptr<PLMTLDevice> device);
    virtual ~PLMTLComputeScene();
    PLMTLComputeScene(const PLMTLComputeScene&) = delete;
    PLMTLComputeScene& operator=(const PLMTLComputeScene&) = delete;

    std::shared_ptr<PLMTLDevice> device() const { return device_; }
    std::shared_ptr<PLMTLComputePipelineState> computePSO() const;
    void setComputePSO(std::shared_ptr<PLMTLComputePipelineState> pso);
    // The grid to cover when rendering without a target texture.
    QSize renderSize() const;
    void setRenderSize(const QSize& size);

    // `target` may be nullptr (kernels that write buffers). False (logged) without a command
    // buffer or pipeline; the caller commits.
    bool renderToTexture(const std::shared_ptr<PLMTLTextureImage>& target, PLMTLCommandBuffer* commandBuffer);

    // Threadgroups of s × s threads, s = the integer square root of the pipeline's
    // maxTotalThreadsPerThreadgroup, that cover the render target (or the render size).
    PLMTLSize calculateNumThreadgroups() const;

protected:
    virtual void renderCallback();

    PLMTLComputeCommandEncoder* computeEncoder() const { return encoder_; }
    PLMTLCommandBuffer* commandBuffer() const { return commandBuffer_; }
    std::shared_ptr<PLMTLTextureImage> renderTarget() const { return target_; }

private:
    const std::shared_ptr<PLMTLDevice> device_;
    mutable std::mutex lock_;
    std::shared_ptr<PLMTLComputePipelineState> pso_;
    QSize renderSize_;
    std::recursive_mutex renderLock_;
    PLMTLComputeCommandEncoder* encoder_ = nullptr;
    PLMTLCommandBuffer* commandBuffer_ = nullptr;
    std::shared_ptr<PLMTLTextureImage> target_;
};
