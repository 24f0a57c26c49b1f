/*
 * Runs a picture through one colour table on the GPU. The form of applyLUTToImg that makes its own
 * output hands over to the other, which checks what it was given and passes the images to the
 * inherited encode. renderCallback reads them back as inputImage() and renderTarget(), binds them
 * beside the table and dispatches.
 */
#include "render/fx/lut/PLLUTMTLComputeScene.h"

#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/PLMTLTextureLUT.h"
#include "render/fx/lut/LUTKernels.h"

std::unique_ptr<PLLUTMTLComputeScene> PLLUTMTLComputeScene::create(std::shared_ptr<PLMTLDevice> device)
{
    return createWithKernel<PLLUTMTLComputeScene>(std::move(device), "PLLUTMTLComputeSceneFunc",
                                                  "PLLUTMTLComputeScene::create");
}

bool PLLUTMTLComputeScene::applyLUTToImg(const std::shared_ptr<PLMTLTextureImage>& source,
                                         const std::shared_ptr<PLMTLTextureImage>& renderToImg,
                                         PLMTLCommandBuffer* commandBuffer)
{
    const char* op = "PLLUTMTLComputeScene::applyLUTToImg";
    if (!prereqsMet(source, renderToImg, commandBuffer, op))
        return false;
    // One copy serves both tests, so a setLut from another thread cannot free the table between
    // them.
    const auto table = lut();
    if (!table || !table->texture()) {
        PLLog("ERR: lut nil, %s", op);
        return false;
    }
    return encode(source, renderToImg, commandBuffer, op);
}

std::shared_ptr<PLMTLTextureImage> PLLUTMTLComputeScene::applyLUTToImg(const std::shared_ptr<PLMTLTextureImage>& source,
                                                                      PLMTLCommandBuffer* commandBuffer)
{
    auto pool = PLMTLPool::global();
    // Tested before the pool is asked, so that no output image is made when there is no table to
    // apply. This return logs nothing.
    if (!lut() || !source || !pool)
        return nullptr;
    // The other form refuses a destination whose size differs from the source rectangle, so the
    // output takes exactly that size.
    auto out = pool->bgra8TexSized(source->srcRect().size());
    if (!applyLUTToImg(source, out, commandBuffer))
        return nullptr;
    return out;
}

void PLLUTMTLComputeScene::renderCallback()
{
    auto* enc = computeEncoder();
    auto input = inputImage();
    auto table = lut();
    auto target = renderTarget();
    if (!enc || !input || !table || !target)
        return;
    enc->setTexture(table->texture(), 0);
    enc->setTexture(input->texture(), 1);
    enc->setTexture(target->texture(), 2);
    LUTKernels::setGeometry(enc, input, 3);
    // The GPU keeps what it reads and writes until the work is done.
    commandBuffer()->addCompletedHandler([input, table, target] {});
    dispatch(enc);
}
