#pragma once
// Applies two colour tables to a picture and blends the results by lutMix (0 gives table A, 1
// table B, clamped) with the kernel "PLLUTMTLMixerComputeSceneFunc": texture slots 0 table A,
// 1 table B, 2 input, 3 render target; buffer slots 0 lutMix (32-bit float), 4 the input's
// geometry record.
// Made and owned by one effect; applied on its render thread. Tables may be replaced from any
// thread; lutMix is written by the controls on main and read once per dispatch.
#include "platform/gpu/PLMTLComputeScene.h"

#include <atomic>
#include <memory>
#include <mutex>

class PLMTLTextureLUT;

class PLLUTMTLMixerComputeScene : public PLMTLComputeScene {
public:
    // nullptr (logged) when the kernel is missing or its pipeline cannot be made.
    static std::unique_ptr<PLLUTMTLMixerComputeScene> create(std::shared_ptr<PLMTLDevice> device);
    ~PLLUTMTLMixerComputeScene() override;

    std::shared_ptr<PLMTLTextureLUT> lutA() const;
    void setLutA(std::shared_ptr<PLMTLTextureLUT> lut);
    std::shared_ptr<PLMTLTextureLUT> lutB() const;
    void setLutB(std::shared_ptr<PLMTLTextureLUT> lut);
    double lutMix() const { return lutMix_.load(); }
    void setLutMix(double mix) { lutMix_.store(mix); }
    std::shared_ptr<PLMTLTextureImage> inputImage() const;
    void setInputImage(std::shared_ptr<PLMTLTextureImage> image);

    // Encodes source → destination (the caller commits). Without either table nothing is encoded
    // and nothing logged; other refusals as the LUT scene's.
    bool applyLUTToImg(const std::shared_ptr<PLMTLTextureImage>& source,
                       const std::shared_ptr<PLMTLTextureImage>& renderToImg, PLMTLCommandBuffer* commandBuffer);

protected:
    void renderCallback() override;

private:
    explicit PLLUTMTLMixerComputeScene(std::shared_ptr<PLMTLDevice> device);

    mutable std::mutex lock_;
    std::shared_ptr<PLMTLTextureLUT> lutA_;
    std::shared_ptr<PLMTLTextureLUT> lutB_;
    std::shared_ptr<PLMTLTextureImage> inputImage_;
    std::atomic<double> lutMix_{0.0};
};
