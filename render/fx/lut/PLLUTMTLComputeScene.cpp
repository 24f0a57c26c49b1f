#include "render/fx/lut/PLLUTMTLComputeScene.h"

#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLPipelineState.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/PLMTLTextureLUT.h"
#include "render/fx/lut/LUTKernels.h"

PLLUTMTLComputeScene::PLLUTMTLComputeScene(std::shared_ptr<PLMTLDevice> device) : PLMTLComputeScene(std::move(device)) {}

PLLUTMTLComputeScene::~PLLUTMTLComputeScene()
{
    setInputImage(nullptr);
}

std::unique_ptr<PLLUTMTLComputeScene> PLLUTMTLComputeScene::create(std::shared_ptr<PLMTLDevice> device)
{
    if (!device)
        return nullptr;
    auto pso = LUTKernels::pipelineFor(QStringLiteral("PLLUTMTLComputeSceneFunc"), "PLLUTMTLComputeScene::create");
    if (!pso)
        return nullptr;
    std::unique_ptr<PLLUTMTLComputeScene> scene(new PLLUTMTLComputeScene(std::move(device)));
    scene->setComputePSO(std::move(pso));
    return scene;
}

std::shared_ptr<PLMTLTextureLUT> PLLUTMTLComputeScene::lut() const
{
    std::lock_guard g(lock_);
    return lut_;
}

void PLLUTMTLComputeScene::setLut(std::shared_ptr<PLMTLTextureLUT> lut)
{
    std::lock_guard g(lock_);
    lut_ = std::move(lut);
}

std::shared_ptr<PLMTLTextureImage> PLLUTMTLComputeScene::inputImage() const
{
    std::lock_guard g(lock_);
    return inputImage_;
}

void PLLUTMTLComputeScene::setInputImage(std::shared_ptr<PLMTLTextureImage> image)
{
    std::lock_guard g(lock_);
    inputImage_ = std::move(image);
}

bool PLLUTMTLComputeScene::applyLUTToImg(const std::shared_ptr<PLMTLTextureImage>& source,
                                         const std::shared_ptr<PLMTLTextureImage>& renderToImg,
                                         PLMTLCommandBuffer* commandBuffer)
{
    const char* op = "PLLUTMTLComputeScene::applyLUTToImg";
    if (!source || !renderToImg || !commandBuffer) {
        PLLog("ERR: prereqs not met, %s", op);
        return false;
    }
    if (!lut() || !lut()->texture()) {
        PLLog("ERR: lut nil, %s", op);
        return false;
    }
    if (!LUTKernels::mayApply(source, renderToImg, commandBuffer, op))
        return false;
    setInputImage(source);
    const bool ok = renderToTexture(renderToImg, commandBuffer);
    setInputImage(nullptr);
    return ok;
}

std::shared_ptr<PLMTLTextureImage> PLLUTMTLComputeScene::applyLUTToImg(const std::shared_ptr<PLMTLTextureImage>& source,
                                                                      PLMTLCommandBuffer* commandBuffer)
{
    auto pool = PLMTLPool::global();
    if (!lut() || !source || !pool)
        return nullptr;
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
    const int s = LUTKernels::threadgroupSide(computePSO()->maxTotalThreadsPerThreadgroup());
    enc->dispatchThreadgroups(calculateNumThreadgroups(), {s, s, 1});
}
