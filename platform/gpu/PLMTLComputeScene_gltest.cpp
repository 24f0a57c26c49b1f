/*
 * Runs an inverting kernel through the compute scene on a real context and checks coverage in two
 * ways: the colours read back from the target, and an atomic count of the threads that wrote a
 * pixel. A second test checks the group arithmetic without a pass and the calls that must be
 * refused.
 */
#include "platform/gpu/PLMTLComputeScene.h"

#include "platform/gpu/PLMTLBuffer.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLLibrary.h"
#include "platform/gpu/PLMTLPipelineState.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "tests/GpuTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Writes 1 − input into the target, reading the input through its geometry record, and
// counts the threads that wrote into a storage buffer.
const char* kInvert = R"(#version 450 core
layout(local_size_x = 16, local_size_y = 16) in;
layout(binding = 0) uniform sampler2D inputTex;
layout(binding = 1, rgba8) uniform writeonly image2D target;
layout(std140, binding = 2) uniform Geometry { vec4 srcRect; vec4 texSize; vec4 dstRect; vec4 flips; vec4 scale; vec4 reserved; } geo;
layout(std430, binding = 3) buffer Counter { uint written; };
void main()
{
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (p.x >= int(geo.dstRect.z) || p.y >= int(geo.dstRect.w))
        return;
    vec4 c = texelFetch(inputTex, ivec2(geo.srcRect.xy) + p, 0);
    imageStore(target, p, vec4(1.0 - c.rgb, c.a));
    atomicAdd(written, 1u);
}
)";

// The kernel goes into the process-wide default library under one fixed name, so each new scene
// replaces the entry of the one before. Tests must set input and counter before rendering, because
// the callback dereferences both.
class InvertScene : public PLMTLComputeScene {
public:
    explicit InvertScene(std::shared_ptr<PLMTLDevice> d) : PLMTLComputeScene(std::move(d))
    {
        PLMTLLibrary::defaultLibrary()->addFunction("TestInvertKernel", PLMTLFunctionType::Kernel, kInvert);
        QString error;
        setComputePSO(PLMTLComputePipelineState::create(
            PLMTLLibrary::defaultLibrary()->newFunctionWithName("TestInvertKernel"), &error));
        EXPECT_TRUE(computePSO()) << error.toStdString();
    }
    std::shared_ptr<PLMTLTextureImage> input;
    std::shared_ptr<PLMTLBuffer> counter;

protected:
    void renderCallback() override
    {
        auto* enc = computeEncoder();
        // The indices here are the binding numbers in the kernel: 0 is sampled, 1 is written as an
        // image, 2 is the uniform block and 3 the storage buffer.
        enc->setTexture(input->texture(), 0);
        enc->setTexture(renderTarget()->texture(), 1);
        unsigned char geo[PLMTLTextureImage::structSize];
        input->populateStruct(geo);
        enc->setBytes(geo, sizeof geo, 2);
        enc->setBuffer(counter, 0, 3);
        // The same root as in calculateNumThreadgroups(), so groups times threads covers the
        // target.
        const int s = int(std::sqrt(double(computePSO()->maxTotalThreadsPerThreadgroup())));
        enc->dispatchThreadgroups(calculateNumThreadgroups(), {s, s, 1});
    }
};

}

TEST(PLMTLComputeScene, KernelCoversTheTargetOnce)
{
    REQUIRE_GPU();
    auto pool = gputest::pool();
    InvertScene scene(gputest::device());
    ASSERT_TRUE(scene.computePSO());
    EXPECT_EQ(scene.computePSO()->maxTotalThreadsPerThreadgroup(), 256);
    // 37 x 21 with 16 x 16 groups.
    auto src = pool->createFromNSBitmapImageRep(gputest::quadrants(37, 21));
    auto dst = pool->bgra8TexSized(QSizeF(37, 21));
    scene.input = src;
    // The kernel only adds to the counter, so it has to start at zero.
    scene.counter = pool->bufferWithLength(4, 0, "\0\0\0\0");
    auto cb = RenderProperties::global().renderQueue()->commandBuffer();
    ASSERT_TRUE(scene.renderToTexture(dst, cb.get()));
    cb->commit();
    // The count is read straight through the buffer's pointer, so the GPU must have finished
    // first.
    cb->waitUntilCompleted();
    // 3 x 2 groups of 256 start 1536 threads, of which 777 pass the kernel's bounds test. Fewer
    // would mean a gap, more a pixel written twice.
    EXPECT_EQ(*static_cast<const uint32_t*>(scene.counter->contents()), 37u * 21u);
    const QImage out = CreateCGImageRefFromMTLTexture(dst->texture()).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(out.pixel(0, 0), qRgb(0, 255, 255));       // 1 − red
    EXPECT_EQ(out.pixel(36, 20), qRgb(0, 0, 0));         // 1 − white
    EXPECT_EQ(out.pixel(36, 0), qRgb(255, 0, 255));      // 1 − green
}

TEST(PLMTLComputeScene, ThreadgroupsCoverRenderSizeAndRefusals)
{
    REQUIRE_GPU();
    InvertScene scene(gputest::device());
    scene.setRenderSize(QSize(100, 60));
    // No pass is open, so there is no target and the render size counts: (100 + 15) / 16 = 7 and
    // (60 + 15) / 16 = 4.
    const PLMTLSize g = scene.calculateNumThreadgroups();
    EXPECT_EQ(g.width, 7);
    EXPECT_EQ(g.height, 4);
    EXPECT_EQ(g.depth, 1);
    // The pipeline is set here, so the null command buffer alone causes the refusal.
    EXPECT_FALSE(scene.renderToTexture(nullptr, nullptr));
    PLMTLComputeScene empty(gputest::device());
    auto cb = RenderProperties::global().renderQueue()->commandBuffer();
    EXPECT_FALSE(empty.renderToTexture(nullptr, cb.get()));   // no pipeline
    cb->commit();
    QString error;
    EXPECT_EQ(PLMTLComputePipelineState::create(nullptr, &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
}
