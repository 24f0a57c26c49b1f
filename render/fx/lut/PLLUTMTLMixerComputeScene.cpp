#include "render/fx/lut/PLLUTMTLMixerComputeScene.h"

#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLPipelineState.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/PLMTLTextureLUT.h"
#include "render/fx/lut/LUTKernels.h"

#include <cmath>

PLLUTMTLMixerComputeScene::PLLUTMTLMixerComputeScene(std::shared_ptr<PLMTLDevice> device)
    : PLMTLComputeScene(std::move(device))
{
}

PLLUTMTLMixerComputeScene::~PLLUTMTLMixerComputeScene()
{
    std::lock_guard g(lock_);
    inputImage_.reset();
    lutA_.reset();
    lutB_.reset();
}

std::unique_ptr<PLLUTMTLMixerComputeScene> PLLUTMTLMixerComputeScene::create(std::shared_ptr<PLMTLDevice> device)
{
    if (!device)
        return nullptr;
    auto pso = LUTKernels::pipelineFor(QStringLiteral("PLLUTMTLMixerComputeSceneFunc"),
                                       "PLLUTMTLMixerComputeScene::create");
    if (!pso)
        return nullptr;
    std::unique_ptr<PLLUTMTLMixerComputeScene> scene(new PLLUTMTLMixerComputeScene(std::move(device)));
    scene->setComputePSO(std::move(pso));
    return scene;
}

std::shared_ptr<PLMTLTextureLUT> PLLUTMTLMixerComputeScene::lutA() const
{
    std::lock_guard g(lock_);
    return lutA_;
}

void PLLUTMTLMixerComputeScene::setLutA(std::shared_ptr<PLMTLTextureLUT> lut)
{
    std::lock_guard g(lock_);
    lutA_ = std::move(lut);
}

std::shared_ptr<PLMTLTextureLUT> PLLUTMTLMixerComputeScene::lutB() const
{
    std::lock_guard g(lock_);
    return lutB_;
}

void PLLUTMTLMixerComputeScene::setLutB(std::shared_ptr<PLMTLTextureLUT> lut)
{
    std::lock_guard g(lock_);
    lutB_ = std::move(lut);
}

std::shared_ptr<PLMTLTextureImage> PLLUTMTLMixerComputeScene::inputImage() const
{
    std::lock_guard g(lock_);
    return inputImage_;
}

void PLLUTMTLMixerComputeScene::setInputImage(std::shared_ptr<PLMTLTextureImage> image)
{
    std::lock_guard g(lock_);
    inputImage_ = std::move(image);
}

bool PLLUTMTLMixerComputeScene::applyLUTToImg(const std::shared_ptr<PLMTLTextureImage>& source,
                                              const std::shared_ptr<PLMTLTextureImage>& renderToImg,
                                              PLMTLCommandBuffer* commandBuffer)
{
    const char* op = "PLLUTMTLMixerComputeScene::applyLUTToImg";
    if (!source || !renderToImg || !commandBuffer) {
        PLLog("ERR: prereqs not met, %s", op);
        return false;
    }
    auto a = lutA(), b = lutB();
    if (!a || !b || !a->texture() || !b->texture())
        return false;
    if (!LUTKernels::mayApply(source, renderToImg, commandBuffer, op))
        return false;
    setInputImage(source);
    const bool ok = renderToTexture(renderToImg, commandBuffer);
    setInputImage(nullptr);
    return ok;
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
    const double mix = lutMix();
    const float mix32 = std::isfinite(mix) ? float(mix) : 0.0f;
    enc->setBytes(&mix32, sizeof mix32, 0);
    LUTKernels::setGeometry(enc, input, 4);
    commandBuffer()->addCompletedHandler([input, a, b, target] {});
    const int s = LUTKernels::threadgroupSide(computePSO()->maxTotalThreadsPerThreadgroup());
    enc->dispatchThreadgroups(calculateNumThreadgroups(), {s, s, 1});
}
