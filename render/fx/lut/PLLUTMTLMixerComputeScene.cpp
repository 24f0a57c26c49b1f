/*
 * Blends two table results by a single number for the whole picture. renderCallback takes
 * references to the images and tables first, so a table replaced meanwhile affects a later
 * dispatch and not this one.
 */
#include "render/fx/lut/PLLUTMTLMixerComputeScene.h"

#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/PLMTLTextureLUT.h"
#include "render/fx/lut/LUTKernels.h"

std::unique_ptr<PLLUTMTLMixerComputeScene> PLLUTMTLMixerComputeScene::create(std::shared_ptr<PLMTLDevice> device)
{
    return createWithKernel<PLLUTMTLMixerComputeScene>(std::move(device), "PLLUTMTLMixerComputeSceneFunc",
                                                       "PLLUTMTLMixerComputeScene::create");
}

void PLLUTMTLMixerComputeScene::renderCallback()
{
    auto* enc = computeEncoder();
    auto input = inputImage();
    auto a = lutA(), b = lutB();
    auto target = renderTarget();
    if (!enc || !input || !a || !b || !target)
        return;
    enc->setTexture(a->texture(), 0);
    enc->setTexture(b->texture(), 1);
    enc->setTexture(input->texture(), 2);
    enc->setTexture(target->texture(), 3);
    const float mix32 = finite32(lutMix());
    // Buffer slots are numbered apart from texture slots, so slot 0 here does not disturb table A.
    enc->setBytes(&mix32, sizeof mix32, 0);
    LUTKernels::setGeometry(enc, input, 4);
    // The captures keep both tables and both images alive until the GPU is done.
    commandBuffer()->addCompletedHandler([input, a, b, target] {});
    dispatch(enc);
}
