#pragma once
// The compute pass that turns a Hap Q or Hap Q Alpha frame (scaled YCoCg in BC3 blocks, alpha
// in BC4 blocks for Hap Q Alpha) into a BGRA8 texture. Binds plane 0 at texture 0, plane 1 or
// the 16 × 16 slug at texture 1, the target at texture 2 and the alpha flag at buffer 3.
// One scene per output; renderFrame() on that output's decoding thread, one render at a time.
#include "platform/gpu/PLMTLComputeScene.h"

#include <memory>
#include <mutex>

class PLMTLHapDecoderFrame;

class PLMTLHapDecoderComputeScene : public PLMTLComputeScene {
public:
    // nullptr (logged) when the kernel is missing or does not build.
    static std::unique_ptr<PLMTLHapDecoderComputeScene> create(std::shared_ptr<PLMTLDevice> device);

    // Runs the pass for `frame` into `texture` in `commandBuffer` (the caller commits). False
    // without a frame, texture or command buffer, for a frame that needs no pass (logged), or
    // a frame without its plane 0.
    bool renderFrame(const std::shared_ptr<PLMTLHapDecoderFrame>& frame,
                     const std::shared_ptr<PLMTLTextureImage>& texture, PLMTLCommandBuffer* commandBuffer);

    std::shared_ptr<PLMTLHapDecoderFrame> inputFrame() const;
    void setInputFrame(std::shared_ptr<PLMTLHapDecoderFrame> frame);
    std::shared_ptr<PLMTLTextureImage> slugTexture() const;
    void setSlugTexture(std::shared_ptr<PLMTLTextureImage> texture);

    // The kernel's name in the default library, and its GLSL source.
    static const char* kernelName();
    static const char* kernelSource();

protected:
    void renderCallback() override;

private:
    explicit PLMTLHapDecoderComputeScene(std::shared_ptr<PLMTLDevice> device);

    mutable std::mutex lock_;
    std::shared_ptr<PLMTLHapDecoderFrame> _inputFrame;
    std::shared_ptr<PLMTLTextureImage> _slugTexture;
};
