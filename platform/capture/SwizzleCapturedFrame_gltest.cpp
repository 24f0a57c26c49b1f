#include "platform/capture/PLTestCaptureBackend.h"
#include "platform/capture/SwizzleMTLSceneCapturedFrameAdditions.h"
#include "platform/gpu/PLMTLBuffer.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/tests/GpuTestSupport.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

AVPixelFormat avFormat(uint32_t code)
{
    switch (code) {
    case kPLPixelFormatUYVY: return AV_PIX_FMT_UYVY422;
    case kPLPixelFormatYUYV: return AV_PIX_FMT_YUYV422;
    case kPLPixelFormatNV12Video: return AV_PIX_FMT_NV12;
    case kPLPixelFormatI420: return AV_PIX_FMT_YUV420P;
    default: return AV_PIX_FMT_NONE;
    }
}

// What sws_scale makes of the frame, as RGBA rows: its accurate path, chroma point-sampled as the
// kernel samples it (the table path is a few levels off at saturated colours). An odd height is
// converted with its last row doubled: sws_scale would spread 4:2:0's chroma rows over the odd
// height instead of giving each its two rows, the last its one.
std::vector<uint8_t> swsRGBA(const PLCapturedFrame& f)
{
    const int h = f.height + (f.height & 1);
    std::vector<uint8_t> first;
    const uint8_t* plane0 = f.planes[0];
    if (h != f.height) {
        const size_t stride = f.bytesPerRow[0];
        first.resize(stride * size_t(h));
        std::memcpy(first.data(), f.planes[0], stride * size_t(f.height));
        std::memcpy(first.data() + stride * size_t(f.height), f.planes[0] + stride * size_t(f.height - 1), stride);
        plane0 = first.data();
    }
    SwsContext* ctx = sws_getContext(f.width, h, avFormat(f.pixelFormat), f.width, h, AV_PIX_FMT_RGBA,
                                     SWS_POINT | SWS_FULL_CHR_H_INT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    std::vector<uint8_t> out(size_t(f.width) * h * 4);
    const uint8_t* src[4] = {plane0, f.planes[1], f.planes[2], nullptr};
    const int srcStride[4] = {int(f.bytesPerRow[0]), int(f.bytesPerRow[1]), int(f.bytesPerRow[2]), 0};
    uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {f.width * 4, 0, 0, 0};
    sws_scale(ctx, src, srcStride, 0, h, dst, dstStride);
    sws_freeContext(ctx);
    out.resize(size_t(f.width) * f.height * 4);
    return out;
}

} // namespace

// Both roads, the GPU kernel's and the CPU's a software driver takes, against the same reference.
TEST(SwizzleMTLScene, EachCaptureFormatMatchesSwsScale)
{
    REQUIRE_GPU();
    auto backend = std::make_shared<PLTestCaptureBackend>(false);
    auto dev = PLTestCaptureBackend::standardDevice();
    const double t = 1.0 / 30;
    // Odd sizes too: the last pixel pair and the last chroma row, which an odd height's last
    // row has to itself; widths that end in a group of sixteen and one of eight after the groups
    // of thirty-two, then in single pixels; rows in several upload strips.
    dev.formats.append({kPLPixelFormatUYVY, 98, 50, t, t});
    dev.formats.append({kPLPixelFormatI420, 98, 50, t, t});
    dev.formats.append({kPLPixelFormatNV12Video, 1946, 76, t, t});
    dev.formats.append({kPLPixelFormatI420, 1946, 76, t, t});
    dev.formats.append({kPLPixelFormatYUYV, 122, 10, t, t});
    dev.formats.append({kPLPixelFormatUYVY, 122, 10, t, t});
    dev.formats.append({kPLPixelFormatYUYV, 122, 9, t, t});
    dev.formats.append({kPLPixelFormatUYVY, 122, 9, t, t});
    dev.formats.append({kPLPixelFormatNV12Video, 1946, 75, t, t});
    dev.formats.append({kPLPixelFormatI420, 1946, 75, t, t});
    backend->plug(dev);
    for (const auto road : {SwizzleCapturedFrameConverter::Road::Kernel, SwizzleCapturedFrameConverter::Road::CPU}) {
        SwizzleCapturedFrameConverter converter(gputest::device(), road);
        EXPECT_EQ(converter.unpacksOnCPU(), road == SwizzleCapturedFrameConverter::Road::CPU);
        for (const auto& fmt : dev.formats) {
            SCOPED_TRACE(fmt.description().toStdString() + (converter.unpacksOnCPU() ? " on the CPU" : " by the kernel"));
            std::shared_ptr<PLMTLBuffer> buffer;
            std::vector<uint8_t> expected;
            auto tex = gputest::pool()->bgra8TexSized(QSizeF(fmt.width, fmt.height));
            auto cb = RenderProperties::global().bgCmdQueue()->commandBuffer();
            auto s = backend->open(dev.uniqueID, fmt, [&](const PLCapturedFrame& f) {
                // Every row of the texture is compared with the reference of the frame's rows.
                ASSERT_EQ(std::pair(f.width, f.height), std::pair(fmt.width, fmt.height));
                QString why;
                ASSERT_TRUE(converter.convert(*gputest::pool(), f, tex, cb.get(), &buffer, &why)) << why.toStdString();
                expected = swsRGBA(f);
            }, nullptr, nullptr, nullptr);
            ASSERT_TRUE(s);
            ASSERT_EQ(backend->pump(dev.uniqueID, 1), 1);
            s->stop();
            ASSERT_FALSE(expected.empty());
            cb->commit();
            cb->waitUntilCompleted();
            const QImage out = CreateCGImageRefFromMTLTexture(tex->texture()).convertToFormat(QImage::Format_RGBA8888);
            ASSERT_EQ(out.size(), QSize(fmt.width, fmt.height));
            int worst = 0;
            for (int y = 0; y < fmt.height; ++y) {
                const uint8_t* row = out.constScanLine(y);
                for (int x = 0; x < fmt.width * 4; ++x) {
                    const int want = x % 4 == 3 ? 255 : int(expected[size_t(y) * fmt.width * 4 + x]);
                    worst = std::max(worst, std::abs(int(row[x]) - want));
                }
            }
            EXPECT_LE(worst, 2);
        }
    }
}

// A frame either road refuses leaves the texture alone and says why.
TEST(SwizzleMTLScene, BothRoadsRefuseFramesShorterThanTheirLayout)
{
    REQUIRE_GPU();
    std::vector<uint8_t> bytes(64 * 2 * 8);
    PLCapturedFrame f;
    f.pixelFormat = kPLPixelFormatUYVY;
    f.width = 64;
    f.height = 16;   // the plane holds 8 rows
    f.planes[0] = bytes.data();
    f.bytesPerRow[0] = 128;
    f.planeHeight[0] = 8;
    auto tex = gputest::pool()->bgra8TexSized(QSizeF(64, 16));
    for (const auto road : {SwizzleCapturedFrameConverter::Road::Kernel, SwizzleCapturedFrameConverter::Road::CPU}) {
        SwizzleCapturedFrameConverter converter(gputest::device(), road);
        auto cb = RenderProperties::global().bgCmdQueue()->commandBuffer();
        std::shared_ptr<PLMTLBuffer> keep;
        QString why;
        EXPECT_FALSE(converter.convert(*gputest::pool(), f, tex, cb.get(), &keep, &why));
        EXPECT_FALSE(why.isEmpty());
        cb->commit();
    }
}

TEST(SwizzleMTLScene, RefusesShortBuffersAndWideFrames)
{
    REQUIRE_GPU();
    SwizzleMTLScene scene(gputest::device());
    auto pool = gputest::pool();
    auto tex = pool->bgra8TexSized(QSizeF(64, 64));
    auto small = pool->bufferWithLength(64 * 64, 0);
    struct Case {
        SwizzleShaderImageInfo src;
    } cases[] = {
        {MakeSwizzleShaderImageInfoWithBytesPerRow(kPLPixelFormatUYVY, 64, 64, 128)},   // needs 8192 bytes
        {MakeSwizzleShaderImageInfoWithBytesPerRow(kPLPixelFormatUYVY, 16385, 1, 32770)},
        {MakeSwizzleShaderImageInfoWithBytesPerRow(PLFourCC('v', '2', '1', '0'), 8, 8, 32)},
    };
    for (const auto& c : cases) {
        auto cb = RenderProperties::global().bgCmdQueue()->commandBuffer();
        EXPECT_FALSE(scene.convertSrcBuffer(small, nullptr, tex, MakeSwizzleShaderOpInfo(c.src, {}), cb.get()));
        cb->commit();
    }
}
