/*
 * Runs compute passes that send a picture through colour tables. applyLUTToImg checks its
 * arguments, the two tables and the kind's own images; encode then checks sizes and sets the
 * source as input image just for the renderToTexture call. Tables and input sit behind lock_,
 * which each accessor takes briefly and encode does not hold during the pass.
 */
#include "render/fx/lut/LUTComputeScene.h"

#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLMTLComputeCommandEncoder.h"
#include "platform/gpu/PLMTLPipelineState.h"
#include "platform/gpu/PLMTLTextureLUT.h"
#include "render/fx/lut/LUTKernels.h"

#include <algorithm>
#include <cmath>

LUTComputeScene::LUTComputeScene(std::shared_ptr<PLMTLDevice> device) : PLMTLComputeScene(std::move(device)) {}

LUTComputeScene::~LUTComputeScene()
{
    std::lock_guard g(lock_);
    inputImage_.reset();
    for (auto& t : tables_)
        t.reset();
}

std::shared_ptr<PLMTLComputePipelineState> LUTComputeScene::pipelineFor(const std::shared_ptr<PLMTLDevice>& device,
                                                                        const char* kernel, const char* caller)
{
    // A missing device ends here without a log line. Otherwise the device is not used further: the
    // kernel comes from the default library.
    if (!device)
        return nullptr;
    return LUTKernels::pipelineFor(QLatin1String(kernel), caller);
}

std::shared_ptr<PLMTLTextureImage> LUTComputeScene::inputImage() const
{
    std::lock_guard g(lock_);
    return inputImage_;
}

void LUTComputeScene::setInputImage(std::shared_ptr<PLMTLTextureImage> image)
{
    std::lock_guard g(lock_);
    inputImage_ = std::move(image);
}

std::shared_ptr<PLMTLTextureLUT> LUTComputeScene::table(int index) const
{
    std::lock_guard g(lock_);
    // at() throws std::out_of_range for an index other than 0 or 1.
    return tables_.at(index);
}

void LUTComputeScene::setTable(int index, std::shared_ptr<PLMTLTextureLUT> lut)
{
    std::lock_guard g(lock_);
    tables_.at(index) = std::move(lut);
}

bool LUTPairComputeScene::hasBothTables() const
{
    // table() takes lock_ itself and std::mutex is not recursive, so this must be called without
    // the lock. The local copies keep both tables alive while their textures are tested.
    const auto a = table(0), b = table(1);
    return a && b && a->texture() && b->texture();
}

bool LUTPairComputeScene::applyLUTToImg(const std::shared_ptr<PLMTLTextureImage>& source,
                                        const std::shared_ptr<PLMTLTextureImage>& renderToImg,
                                        PLMTLCommandBuffer* commandBuffer)
{
    return prereqsMet(source, renderToImg, commandBuffer, applyOperation_) && hasBothTables() && _ownImagesReady() &&
           encode(source, renderToImg, commandBuffer, applyOperation_);
}

bool LUTComputeScene::prereqsMet(const std::shared_ptr<PLMTLTextureImage>& source,
                                 const std::shared_ptr<PLMTLTextureImage>& renderToImg,
                                 PLMTLCommandBuffer* commandBuffer, const char* operation)
{
    if (source && renderToImg && commandBuffer)
        return true;
    PLLog("ERR: prereqs not met, %s", operation);
    return false;
}

bool LUTComputeScene::encode(const std::shared_ptr<PLMTLTextureImage>& source,
                             const std::shared_ptr<PLMTLTextureImage>& renderToImg, PLMTLCommandBuffer* commandBuffer,
                             const char* operation)
{
    if (!LUTKernels::mayApply(source, renderToImg, commandBuffer, operation))
        return false;
    setInputImage(source);
    const bool ok = renderToTexture(renderToImg, commandBuffer);
    // Cleared on failure as well as success, so the scene does not hold on to the frame's picture.
    setInputImage(nullptr);
    return ok;
}

void LUTComputeScene::dispatch(PLMTLComputeCommandEncoder* encoder)
{
    const int s = LUTKernels::threadgroupSide(computePSO()->maxTotalThreadsPerThreadgroup());
    encoder->dispatchThreadgroups(calculateNumThreadgroups(), {s, s, 1});
}

float LUTComputeScene::finite32(double v)
{
    // NaN and infinities give 0, not the limit; 2e7 gives 1e6. Clamping comes before the cast, as
    // a double beyond float's range has no defined conversion.
    return std::isfinite(v) ? float(std::clamp(v, -1e6, 1e6)) : 0.0f;
}
