#pragma once
// A captured frame into a pooled buffer and the image info the swizzle scene reads: planes are
// copied once, each to its offset, rows keep their padding. Video- and full-range NV12 share one
// code ('420v' is read as '420f'), as do the two 4:2:2 YUYV orders.
#include "platform/capture/PLCaptureBackend.h"
#include "platform/gpu/SwizzleMTLScene.h"

#include <memory>
#include <vector>

class PLMTLCommandBuffer;
class PLMTLDevice;
class PLMTLPool;
class PLMTLTextureImage;

// Layout only: false, with the reason, for an unknown format, a width above 16384 or planes
// shorter than the frame's size needs.
bool SwizzleLayoutForCapturedFrame(const PLCapturedFrame& frame, SwizzleShaderImageInfo* info, size_t* length, QString* why);
// Copies the planes to `dst`, which holds the layout's length.
void SwizzleCopyCapturedFrame(const PLCapturedFrame& frame, const SwizzleShaderImageInfo& info, uint8_t* dst);
bool SwizzleCreateBufferFromCapturedFrame(PLMTLPool& pool, std::shared_ptr<PLMTLBuffer>* buffer, SwizzleShaderImageInfo* info,
                                          const PLCapturedFrame& frame, QString* why);

// A captured frame made the BGRA texture the canvas draws, by the road that suits the driver:
// the swizzle kernel where a GPU runs it; on a software driver, which would run the kernel on
// the CPU a pixel at a time, a SIMD unpack with the kernel's matrix and rounding, uploaded a
// strip at a time. One thread at a time (a stream's own).
class SwizzleCapturedFrameConverter {
public:
    enum class Road { ByDriver, Kernel, CPU };
    explicit SwizzleCapturedFrameConverter(std::shared_ptr<PLMTLDevice> device, Road road = Road::ByDriver);
    SwizzleCapturedFrameConverter(const SwizzleCapturedFrameConverter&) = delete;
    SwizzleCapturedFrameConverter& operator=(const SwizzleCapturedFrameConverter&) = delete;

    bool unpacksOnCPU() const { return cpu_; }
    // The frame into `texture` (a BGRA texture at least the frame's size): encoded into the
    // command buffer for the kernel, done at once on the CPU road, whose upload the buffer's
    // commit fences. *keep (the kernel's source; left empty on the CPU road) must live until the
    // command buffer has completed. False, with the reason, for a frame either road refuses.
    bool convert(PLMTLPool& pool, const PLCapturedFrame& frame, const std::shared_ptr<PLMTLTextureImage>& texture,
                 PLMTLCommandBuffer* commandBuffer, std::shared_ptr<PLMTLBuffer>* keep, QString* why);

private:
    bool unpackOnCPU(const PLCapturedFrame& frame, const std::shared_ptr<PLMTLTextureImage>& texture,
                     PLMTLCommandBuffer* commandBuffer, QString* why);

    std::shared_ptr<PLMTLDevice> device_;
    bool cpu_ = false;
    std::unique_ptr<SwizzleMTLScene> scene_;   // the kernel's road only
    std::vector<uint8_t> strip_;               // the CPU road's, reused frame to frame
};
