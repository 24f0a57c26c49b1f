#pragma once
// Applies one colour table to a picture with the kernel "PLLUTMTLComputeSceneFunc": texture slots
// 0 table, 1 input, 2 render target; buffer slot 3 the input's geometry record.
// Made and owned by one effect; applied on its render thread. lut() may be replaced from any
// thread while a frame is encoded (the next application takes it).
#include "render/fx/lut/LUTComputeScene.h"

class PLLUTMTLComputeScene : public LUTComputeScene {
public:
    // nullptr (logged) when the kernel is missing or its pipeline cannot be made.
    static std::unique_ptr<PLLUTMTLComputeScene> create(std::shared_ptr<PLMTLDevice> device);

    std::shared_ptr<PLMTLTextureLUT> lut() const { return table(0); }
    void setLut(std::shared_ptr<PLMTLTextureLUT> lut) { setTable(0, std::move(lut)); }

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
    friend class LUTComputeScene;
    explicit PLLUTMTLComputeScene(std::shared_ptr<PLMTLDevice> device) : LUTComputeScene(std::move(device)) {}
};
