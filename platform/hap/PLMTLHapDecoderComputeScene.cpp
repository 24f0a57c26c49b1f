/*
 * Turns a frame's scaled YCoCg planes into RGB with alpha through a compute kernel. create() hands
 * out a scene only once the kernel is in the default library and its pipeline builds.
 * renderFrame() checks its input, parks the frame in the scene and calls renderToTexture();
 * renderCallback() picks the frame up again to bind the textures and dispatch. The mutex covers
 * single reads and writes of the shared pointers, not a whole render, so overlapping renders would
 * replace each other's input frame.
 */
#include "platform/hap/PLMTLHapDecoderComputeScene.h"

#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLLibrary.h"
#include "platform/gpu/PLMTLPipelineState.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/hap/HapDecoderFrame.h"
#include "platform/hap/PLMTLHapDecoderFrame.h"

#include <cmath>

namespace {

// Scaled YCoCg as Hap Q stores it: Co in red, Cg in green (both offset by 128/255 and
// multiplied by the block's scale), the scale index in blue, luma in alpha.
const char* kSource = R"(#version 450 core
layout(local_size_x = 16, local_size_y = 16) in;
layout(binding = 0) uniform sampler2D cocgsy;
layout(binding = 1) uniform sampler2D alphaPlane;
layout(binding = 2, rgba8) uniform writeonly image2D target;
layout(std430, binding = 3) readonly buffer Flags { uint alphaFromPlane1; };
void main()
{
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(target))))
        return;
    vec4 c = texelFetch(cocgsy, min(p, textureSize(cocgsy, 0) - 1), 0);
    float scale = c.b * (255.0 / 8.0) + 1.0;
    float co = (c.r - 0.50196078431373) / scale;
    float cg = (c.g - 0.50196078431373) / scale;
    float y = c.a;
    float a = 1.0;
    if ((alphaFromPlane1 & 0xFFu) != 0u)
        a = texelFetch(alphaPlane, min(p, textureSize(alphaPlane, 0) - 1), 0).r;
    imageStore(target, p, clamp(vec4(y + co - cg, y + cg, y - co - cg, a), 0.0, 1.0));
}
)";

}

const char* PLMTLHapDecoderComputeScene::kernelName()
{
    return "PLMTLHapDecoderComputeSceneFunc";
}

// In the kernel a blue byte of 24 gives scale 24 / 8 + 1 = 4, so a red byte of 192 gives Co = (192
// - 128) / 255 / 4, about 0.063. Invocations outside the target return before writing, so a
// dispatch that covers more than the picture does no harm at its edges.
const char* PLMTLHapDecoderComputeScene::kernelSource()
{
    return kSource;
}

PLMTLHapDecoderComputeScene::PLMTLHapDecoderComputeScene(std::shared_ptr<PLMTLDevice> device)
    : PLMTLComputeScene(std::move(device))
{
}

std::unique_ptr<PLMTLHapDecoderComputeScene> PLMTLHapDecoderComputeScene::create(std::shared_ptr<PLMTLDevice> device)
{
    if (!device)
        return nullptr;
    std::unique_ptr<PLMTLHapDecoderComputeScene> scene(new PLMTLHapDecoderComputeScene(device));
    // Without a pool the slug stays null, and renderCallback() then binds texture 1 only for
    // frames that have a second plane.
    if (auto pool = PLMTLPool::global())
        scene->setSlugTexture(pool->rgbaFloatTexSized(QSizeF(16, 16)));
    // The application's library holds this layer's kernel; it is put there on first use.
    static std::once_flag registered;
    // Parallel create() calls wait here until the kernel is registered, so the lookup below cannot
    // run ahead of it. A function already held under that name is kept.
    std::call_once(registered, [] {
        auto lib = PLMTLLibrary::defaultLibrary();
        if (!lib->newFunctionWithName(kernelName()))
            lib->addFunction(kernelName(), PLMTLFunctionType::Kernel, kSource);
    });
    auto lib = PLMTLLibrary::defaultLibrary();
    auto func = lib->newFunctionWithName(kernelName());
    if (!func) {
        PLLog("ERR: %s, func nil- lib is %s, bundle is %s/%s", "PLMTLHapDecoderComputeScene::create", "default",
              "application", "-");
        return nullptr;
    }
    QString error;
    auto pso = PLMTLComputePipelineState::create(func, &error);
    if (!pso || !error.isEmpty()) {
        PLLog("ERR: unable to make PSO, %s", qPrintable(error));
        return nullptr;
    }
    scene->setComputePSO(pso);
    return scene;
}

bool PLMTLHapDecoderComputeScene::renderFrame(const std::shared_ptr<PLMTLHapDecoderFrame>& frame,
                                              const std::shared_ptr<PLMTLTextureImage>& texture,
                                              PLMTLCommandBuffer* commandBuffer)
{
    if (!frame || !commandBuffer || !texture)
        return false;
    if (!frame->requiresFurtherProcessing()) {
        PLLog("ERR: frame doesn't require additional processing, %s", "PLMTLHapDecoderComputeScene::renderFrame");
        return false;
    }
    // A plane that failed to upload, or Hap Q Alpha without its alpha plane, gives no picture.
    if (!frame->textureA() || (frame->codecSubType() == HapCodecSubType::kHapQAlpha && !frame->textureB()))
        return false;
    // renderCallback() takes no arguments, so the frame reaches it through the scene. It is
    // cleared whether or not the pass succeeded, so the scene does not keep the frame's textures
    // alive between renders.
    setInputFrame(frame);
    const bool ok = renderToTexture(texture, commandBuffer);
    setInputFrame(nullptr);
    return ok;
}

void PLMTLHapDecoderComputeScene::renderCallback()
{
    auto frame = inputFrame();
    auto slug = slugTexture();
    PLMTLComputeCommandEncoder* enc = computeEncoder();
    if (!frame || !enc || !renderTarget())
        return;
    enc->setTexture(frame->textureA()->texture(), 0);
    // Hap Q has no alpha plane, yet the kernel declares a sampler at binding 1. The slug fills it
    // and is not sampled, since the flag is then 0.
    auto plane1 = frame->textureB() ? frame->textureB() : slug;
    if (plane1)
        enc->setTexture(plane1->texture(), 1);
    enc->setTexture(renderTarget()->texture(), 2);
    // GLSL has no byte type: the flag is the low byte of a 32-bit word.
    const uint32_t alphaFromPlane1 = frame->codecSubType() == HapCodecSubType::kHapQAlpha ? 1 : 0;
    enc->setBytes(&alphaFromPlane1, sizeof alphaFromPlane1, 3);
    // The handler does no work: its captures hold the frame and the slug for as long as the
    // command buffer keeps it, as renderFrame() drops the scene's own reference before the caller
    // commits.
    commandBuffer()->addCompletedHandler([frame, slug] {});
    // Side of a square threadgroup, rounded down: a limit of 256 gives 16, the kernel's local
    // size.
    const int n = int(std::sqrt(double(computePSO()->maxTotalThreadsPerThreadgroup())));
    enc->dispatchThreadgroups(calculateNumThreadgroups(), {n, n, 1});
}

std::shared_ptr<PLMTLHapDecoderFrame> PLMTLHapDecoderComputeScene::inputFrame() const
{
    std::lock_guard g(lock_);
    return _inputFrame;
}

void PLMTLHapDecoderComputeScene::setInputFrame(std::shared_ptr<PLMTLHapDecoderFrame> frame)
{
    std::lock_guard g(lock_);
    _inputFrame = std::move(frame);
}

std::shared_ptr<PLMTLTextureImage> PLMTLHapDecoderComputeScene::slugTexture() const
{
    std::lock_guard g(lock_);
    return _slugTexture;
}

void PLMTLHapDecoderComputeScene::setSlugTexture(std::shared_ptr<PLMTLTextureImage> texture)
{
    std::lock_guard g(lock_);
    _slugTexture = std::move(texture);
}
