#pragma once
// Base of the scenes that draw into a texture: a render-pass descriptor (load action and clear
// colour of the colour attachment), a pipeline descriptor whose program is linked on first
// render, and a projection buffer. renderToTexture() opens the pass, lets _setMVPBuffer() set
// the projection and calls renderCallback() with the pipeline set; a subclass binds its
// resources and draws through renderEncoder() there.
// Configure on one thread; a scene renders on one thread at a time (renders are serialised).
#include "platform/gpu/PLMTLPipelineState.h"
#include "platform/gpu/PLMTLRenderCommandEncoder.h"

#include <QRectF>
#include <QSize>

#include <memory>
#include <mutex>

class PLMTLBuffer;
class PLMTLCommandBuffer;
class PLMTLDevice;
class PLMTLTextureImage;

class PLMTLRenderScene {
public:
    explicit PLMTLRenderScene(std::shared_ptr<PLMTLDevice> device);
    virtual ~PLMTLRenderScene();
    PLMTLRenderScene(const PLMTLRenderScene&) = delete;
    PLMTLRenderScene& operator=(const PLMTLRenderScene&) = delete;

    std::shared_ptr<PLMTLDevice> device() const { return device_; }
    // Whether the pipeline has both functions (a scene without them renders nothing).
    bool valid() const;

    PLMTLRenderPassDescriptor& renderPassDescriptor() { return passDescriptor_; }
    void setPipelineDescriptor(const PLMTLRenderPipelineDescriptor& descriptor);
    const PLMTLRenderPipelineDescriptor& pipelineDescriptor() const { return pipelineDescriptor_; }
    std::shared_ptr<PLMTLRenderPipelineState> pipelineState();

    // Renders into the whole texture of `target`. False (logged) without target, command
    // buffer, device or pipeline; the caller commits the command buffer.
    bool renderToTexture(const std::shared_ptr<PLMTLTextureImage>& target, PLMTLCommandBuffer* commandBuffer);
    // Takes a BGRA 8-bit texture of that size from the global pool and renders into it.
    std::shared_ptr<PLMTLTextureImage> createAndRenderToTextureSized(const QSize& size,
                                                                     PLMTLCommandBuffer* commandBuffer);

    // The 64-byte projection matrix buffer (column-major float4x4); none until set or made.
    std::shared_ptr<PLMTLBuffer> mvpBuffer() const;
    void setMvpBuffer(std::shared_ptr<PLMTLBuffer> buffer);
    QSize renderSize() const { return renderSize_; }

protected:
    // Called before drawing, with the pass open: the base makes an upright projection over
    // (0, 0, render width, render height) when none is set or the size changed.
    virtual void _setMVPBuffer();
    // Called with the pipeline set: the base binds the projection as vertex buffer 1.
    virtual void renderCallback();

    PLMTLRenderCommandEncoder* renderEncoder() const { return encoder_; }
    PLMTLCommandBuffer* commandBuffer() const { return commandBuffer_; }
    std::shared_ptr<PLMTLTextureImage> renderTarget() const { return target_; }

private:
    const std::shared_ptr<PLMTLDevice> device_;
    PLMTLRenderPassDescriptor passDescriptor_;
    PLMTLRenderPipelineDescriptor pipelineDescriptor_;
    std::shared_ptr<PLMTLRenderPipelineState> pipeline_;
    bool pipelineFailed_ = false;
    std::recursive_mutex renderLock_;
    mutable std::mutex mvpLock_;
    std::shared_ptr<PLMTLBuffer> mvp_;
    QSize mvpMadeFor_;
    QSize renderSize_;
    // Set only during one render.
    PLMTLRenderCommandEncoder* encoder_ = nullptr;
    PLMTLCommandBuffer* commandBuffer_ = nullptr;
    std::shared_ptr<PLMTLTextureImage> target_;
};
