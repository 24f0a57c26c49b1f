#include "render/fx/lut/PLLUTMTLMaskMixerComputeScene.h"

#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLPipelineState.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/PLMTLTextureLUT.h"
#include "render/fx/lut/LUTKernels.h"

#include <algorithm>
#include <cmath>

namespace {
float finite32(double v)
{
    return std::isfinite(v) ? float(std::clamp(v, -1e6, 1e6)) : 0.0f;
}
}

PLLUTMTLMaskMixerComputeScene::PLLUTMTLMaskMixerComputeScene(std::shared_ptr<PLMTLDevice> device)
    : PLMTLComputeScene(std::move(device))
{
}

PLLUTMTLMaskMixerComputeScene::~PLLUTMTLMaskMixerComputeScene()
{
    std::lock_guard g(lock_);
    inputImage_.reset();
    lutA_.reset();
    lutB_.reset();
    maskImage_.reset();
}

std::unique_ptr<PLLUTMTLMaskMixerComputeScene> PLLUTMTLMaskMixerComputeScene::create(std::shared_ptr<PLMTLDevice> device)
{
    if (!device)
        return nullptr;
    auto pso = LUTKernels::pipelineFor(QStringLiteral("PLLUTMTLMaskMixerComputeSceneFunc"),
                                       "PLLUTMTLMaskMixerComputeScene::create");
    if (!pso)
        return nullptr;
    std::unique_ptr<PLLUTMTLMaskMixerComputeScene> scene(new PLLUTMTLMaskMixerComputeScene(std::move(device)));
    scene->setComputePSO(std::move(pso));
    return scene;
}

std::shared_ptr<PLMTLTextureLUT> PLLUTMTLMaskMixerComputeScene::lutA() const
{
    std::lock_guard g(lock_);
    return lutA_;
}

void PLLUTMTLMaskMixerComputeScene::setLutA(std::shared_ptr<PLMTLTextureLUT> lut)
{
    std::lock_guard g(lock_);
    lutA_ = std::move(lut);
}

std::shared_ptr<PLMTLTextureLUT> PLLUTMTLMaskMixerComputeScene::lutB() const
{
    std::lock_guard g(lock_);
    return lutB_;
}

void PLLUTMTLMaskMixerComputeScene::setLutB(std::shared_ptr<PLMTLTextureLUT> lut)
{
    std::lock_guard g(lock_);
    lutB_ = std::move(lut);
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

std::shared_ptr<PLMTLTextureImage> PLLUTMTLMaskMixerComputeScene::inputImage() const
{
    std::lock_guard g(lock_);
    return inputImage_;
}

void PLLUTMTLMaskMixerComputeScene::setInputImage(std::shared_ptr<PLMTLTextureImage> image)
{
    std::lock_guard g(lock_);
    inputImage_ = std::move(image);
}

bool PLLUTMTLMaskMixerComputeScene::applyLUTToImg(const std::shared_ptr<PLMTLTextureImage>& source,
                                                  const std::shared_ptr<PLMTLTextureImage>& renderToImg,
                                                  PLMTLCommandBuffer* commandBuffer)
{
    const char* op = "PLLUTMTLMaskMixerComputeScene::applyLUTToImg";
    if (!source || !renderToImg || !commandBuffer) {
        PLLog("ERR: prereqs not met, %s", op);
        return false;
    }
    auto a = lutA(), b = lutB();
    auto mask = maskImage();
    if (!a || !b || !mask || !a->texture() || !b->texture() || !mask->texture())
        return false;
    if (!LUTKernels::mayApply(source, renderToImg, commandBuffer, op))
        return false;
    setInputImage(source);
    const bool ok = renderToTexture(renderToImg, commandBuffer);
    setInputImage(nullptr);
    return ok;
}

void PLLUTMTLMaskMixerComputeScene::renderCallback()
{
    auto* enc = computeEncoder();
    auto input = inputImage();
    auto a = lutA(), b = lutB();
    auto mask = maskImage();
    auto target = renderTarget();
    if (!enc || !input || !a || !b || !mask || !target)
        return;
    enc->setTexture(a->texture(), 0);
    enc->setTexture(b->texture(), 1);
    enc->setTexture(mask->texture(), 2);
    enc->setTexture(input->texture(), 3);
    enc->setTexture(target->texture(), 4);
    const float bright32 = finite32(bright());
    const float contrast32 = finite32(contrast());
    const uint32_t show = showAlpha() ? 1u : 0u;   // the flag's byte comes first (little-endian)
    const int32_t mode = maskSizingMode();
    enc->setBytes(&bright32, sizeof bright32, 5);
    enc->setBytes(&contrast32, sizeof contrast32, 6);
    enc->setBytes(&show, sizeof show, 7);
    enc->setBytes(&mode, sizeof mode, 8);
    LUTKernels::setGeometry(enc, input, 9);
    LUTKernels::setGeometry(enc, mask, 10);
    commandBuffer()->addCompletedHandler([input, a, b, mask, target] {});
    const int s = LUTKernels::threadgroupSide(computePSO()->maxTotalThreadsPerThreadgroup());
    enc->dispatchThreadgroups(calculateNumThreadgroups(), {s, s, 1});
}
