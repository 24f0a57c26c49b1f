#pragma once
// Turns a frame's bytes in a buffer into an RGB texture on the GPU: the image info says how the
// bytes lie (pixel format, size, up to three planes), a compute kernel unpacks 4:2:2 packed
// (UYVY, YUYV), 4:2:0 bi-planar (NV12) and tri-planar (I420) YUV with BT.601 video-range matrices,
// and BGRA/RGBA. Any thread with a share-group context; one conversion at a time per scene.
#include "platform/gpu/PLMTLComputeScene.h"

#include <cstdint>

class PLMTLBuffer;
class PLMTLTextureImage;

struct SwizzleShaderImageInfo {
    uint32_t pixelFormat = 0;   // four characters, first in the top byte; 0: the RGB texture
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t planeCount = 0;
    uint32_t planeOffset[3] = {0, 0, 0};
    uint32_t planeBytesPerRow[3] = {0, 0, 0};
};

struct SwizzleShaderOpInfo {
    SwizzleShaderImageInfo src;
    SwizzleShaderImageInfo dst;
};

SwizzleShaderImageInfo MakeSwizzleShaderImageInfo(uint32_t pixelFormat, uint32_t width, uint32_t height);
SwizzleShaderImageInfo MakeSwizzleShaderImageInfoWithBytesPerRow(uint32_t pixelFormat, uint32_t width, uint32_t height,
                                                                 uint32_t bytesPerRow);
SwizzleShaderOpInfo MakeSwizzleShaderOpInfo(const SwizzleShaderImageInfo& src, const SwizzleShaderImageInfo& dst);
// Whether the kernel unpacks this source format.
bool SwizzleSupportsPixelFormat(uint32_t pixelFormat);
// The bytes the info's planes need (the last row of each plane counts only its pixels' bytes);
// 0 for a format the kernel does not read.
uint64_t SwizzleRequiredLength(const SwizzleShaderImageInfo& info);

class SwizzleMTLScene : public PLMTLComputeScene {
public:
    explicit SwizzleMTLScene(std::shared_ptr<PLMTLDevice> device);

    // Encodes the conversion of `src` (laid out as op.src) into `dstRGBTexture`; `dstBuffer` is
    // for packing back and may be null. False (logged) for an unknown format, a source buffer
    // shorter than its layout, a width above 16384 or no texture.
    bool convertSrcBuffer(const std::shared_ptr<PLMTLBuffer>& src, const std::shared_ptr<PLMTLBuffer>& dstBuffer,
                          const std::shared_ptr<PLMTLTextureImage>& dstRGBTexture, const SwizzleShaderOpInfo& op,
                          PLMTLCommandBuffer* commandBuffer);

protected:
    void renderCallback() override;

private:
    std::shared_ptr<PLMTLBuffer> src_;
    SwizzleShaderOpInfo op_{};
};
