#pragma once
// Applies one colour table to a picture with the kernel "PLLUTMTLComputeSceneFunc": texture slots
// 0 table, 1 input, 2 render target; buffer slot 3 the input's geometry record.
// Made and owned by one effect; applied on its render thread. lut() may be replaced from any
// thread while a frame is encoded (the next application takes it).
#include "platform/gpu/PLMTLComputeScene.h"

#include <memory>
#include <mutex>

class PLMTLTextureLUT;

class PLLUTMTLComputeScene : public PLMTLComputeScene {
public:
    // nullptr (logged) when the kernel is missing or its pipeline cannot be made.
    static std::unique_ptr<PLLUTMTLComputeScene> create(std::shared_ptr<PLMTLDevice> device);
    ~PLLUTMTLComputeScene() override;

    std::shared_ptr<PLMTLTextureLUT> lut() const;
    void setLut(std::shared_ptr<PLMTLTextureLUT> lut);
    std::shared_ptr<PLMTLTextureImage> inputImage() const;
    void setInputImage(std::shared_ptr<PLMTLTextureImage> image);

    // Encodes source → destination on the command buffer (the caller commits). False, with a
    // log line, when anything is missing or the destination's size is not the source rectangle's.
    bool applyLUTToImg(const std::shared_ptr<PLMTLTextureImage>& source,
                       const std::shared_ptr<PLMTLTextureImage>& renderToImg, PLMTLCommandBuffer* commandBuffer);
    // The same into a new BGRA 8-bit image of the source rectangle's size; nullptr without a table.
    std::shared_ptr<PLMTLTextureImage> applyLUTToImg(const std::shared_ptr<PLMTLTextureImage>& source,
                                                     PLMTLCommandBuffer* commandBuffer);

protected:
    void renderCallback() override;

private:
    explicit PLLUTMTLComputeScene(std::shared_ptr<PLMTLDevice> device);

    mutable std::mutex lock_;
    std::shared_ptr<PLMTLTextureLUT> lut_;
    std::shared_ptr<PLMTLTextureImage> inputImage_;
};
