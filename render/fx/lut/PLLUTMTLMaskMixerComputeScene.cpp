/*
 * Blends two table results by a mask, adding the mask image and its controls to what the pair
 * scene holds. Setters may run on other threads while a frame is encoded, so renderCallback first
 * takes its own references to the images and tables, then reads each number once and binds
 * everything before it dispatches.
 */
#include "render/fx/lut/PLLUTMTLMaskMixerComputeScene.h"

#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/PLMTLTextureLUT.h"
#include "render/fx/lut/LUTKernels.h"

PLLUTMTLMaskMixerComputeScene::~PLLUTMTLMaskMixerComputeScene()
{
    std::lock_guard g(lock_);
    maskImage_.reset();
}

std::unique_ptr<PLLUTMTLMaskMixerComputeScene> PLLUTMTLMaskMixerComputeScene::create(std::shared_ptr<PLMTLDevice> device)
{
    return createWithKernel<PLLUTMTLMaskMixerComputeScene>(std::move(device), "PLLUTMTLMaskMixerComputeSceneFunc",
                                                           "PLLUTMTLMaskMixerComputeScene::create");
}

std::shared_ptr<PLMTLTextureImage> PLLUTMTLMaskMixerComputeScene::maskImage() const
{
    std::lock_guard g(lock_);
    return maskImage_;
}

void PLLUTMTLMaskMixerComputeScene::setMaskImage(std::shared_ptr<PLMTLTextureImage> image)
{
    std::lock_guard g(lock_);
    maskImage_ = std::move(image);
}

bool PLLUTMTLMaskMixerComputeScene::_ownImagesReady() const
{
    // The lock is held only while maskImage() copies the pointer; the copy keeps the image alive
    // for the texture test.
    const auto mask = maskImage();
    return mask && mask->texture();
}

void PLLUTMTLMaskMixerComputeScene::renderCallback()
{
    auto* enc = computeEncoder();
    auto input = inputImage();
    auto a = lutA(), b = lutB();
    auto mask = maskImage();
    auto target = renderTarget();
    // A setter can clear the mask after _ownImagesReady has looked, so it is tested again here.
    if (!enc || !input || !a || !b || !mask || !target)
        return;
    enc->setTexture(a->texture(), 0);
    enc->setTexture(b->texture(), 1);
    enc->setTexture(mask->texture(), 2);
    enc->setTexture(input->texture(), 3);
    enc->setTexture(target->texture(), 4);
    const float bright32 = finite32(bright());
    // With contrast and bright both at their initial 0, every weight the mask supplies becomes ½,
    // an even blend. Contrast 1 leaves weights as they are; contrast 2 takes 0.7 to 0.9.
    const float contrast32 = finite32(contrast());
    const uint32_t show = showAlpha() ? 1u : 0u;   // the flag's byte comes first (little-endian)
    const int32_t mode = maskSizingMode();
    enc->setBytes(&bright32, sizeof bright32, 5);
    enc->setBytes(&contrast32, sizeof contrast32, 6);
    enc->setBytes(&show, sizeof show, 7);
    enc->setBytes(&mode, sizeof mode, 8);
    LUTKernels::setGeometry(enc, input, 9);
    LUTKernels::setGeometry(enc, mask, 10);
    // The empty handler exists for its captures, which hold the images and tables until the GPU
    // has finished.
    commandBuffer()->addCompletedHandler([input, a, b, mask, target] {});
    dispatch(enc);
}
