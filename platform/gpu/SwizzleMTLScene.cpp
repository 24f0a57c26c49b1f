/*
 * Unpacks a frame's packed or planar bytes from a buffer into an RGBA texture with one compute
 * kernel. The free functions describe a layout and work out how many bytes it spans;
 * convertSrcBuffer checks the buffer against that before any GPU work is encoded. It then parks
 * the source and layout in members, from which renderCallback binds the kernel's inputs. The
 * format numbering, the uniform layout and the binding numbers are shared between the C++ and the
 * GLSL text, so a change to one side has to be made on the other.
 */
#include "platform/gpu/SwizzleMTLScene.h"

#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLMTLBuffer.h"
#include "platform/gpu/PLMTLLibrary.h"
#include "platform/gpu/PLMTLPipelineState.h"
#include "platform/gpu/PLMTLTextureImage.h"

#include <cmath>
#include <mutex>

namespace {

// The uint8_t casts stop a negative char from sign-extending over the higher bytes. '2', 'v', 'u',
// 'y' gives 0x32767579.
constexpr uint32_t fourcc(char a, char b, char c, char d)
{
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d));
}
constexpr uint32_t kUYVY = fourcc('2', 'v', 'u', 'y');
constexpr uint32_t kYUYV = fourcc('y', 'u', 'v', 's');
constexpr uint32_t kNV12 = fourcc('4', '2', '0', 'f');
constexpr uint32_t kI420 = fourcc('y', '4', '2', '0');
constexpr uint32_t kBGRA = fourcc('B', 'G', 'R', 'A');
constexpr uint32_t kRGBA = fourcc('R', 'G', 'B', 'A');
constexpr uint32_t kMaxWidth = 16384;

// Kinds the kernel switches on.
int kindOf(uint32_t pf)
{
    // These numbers are compared as literals in the kernel's main(). 0 is kept for formats it
    // can't read, and SwizzleSupportsPixelFormat relies on that.
    switch (pf) {
    case kUYVY: return 1;
    case kYUYV: return 2;
    case kNV12: return 3;
    case kI420: return 4;
    case kBGRA: return 5;
    case kRGBA: return 6;
    default: return 0;
    }
}

// Byte offsets are resolved by byteAt, which picks a byte out of a 32-bit word, lowest byte first.
// In 4:2:2 two pixels share four bytes: for x = 5 in kind 1 the group starts at byte 8, with u at
// 8, v at 10 and this pixel's y at 11. 4:2:0 halves both coordinates for chroma, without
// interpolation. In yuv, luma 16 maps to 0 and 235 to about 255. Source reads have no bounds check
// here, so the buffer's length must be checked beforehand.
const char* kSwizzleKernel = R"(#version 450 core
layout(local_size_x = 16, local_size_y = 16) in;
layout(binding = 1, rgba8) uniform writeonly image2D target;
layout(std140, binding = 2) uniform Info { uvec4 head; uvec4 planes01; uvec4 plane2; } info;
layout(std430, binding = 3) readonly buffer Src { uint words[]; };
uint byteAt(uint at) { return (words[at >> 2] >> ((at & 3u) * 8u)) & 0xffu; }
vec3 yuv(float y, float u, float v)
{
    float c = 1.164383 * (y - 16.0);
    float d = u - 128.0;
    float e = v - 128.0;
    return clamp(vec3(c + 1.596027 * e, c - 0.391762 * d - 0.812968 * e, c + 2.017232 * d) / 255.0, 0.0, 1.0);
}
void main()
{
    uvec2 p = gl_GlobalInvocationID.xy;
    uint kind = info.head.x, w = info.head.y, h = info.head.z;
    if (p.x >= w || p.y >= h)
        return;
    uint o0 = info.planes01.x, s0 = info.planes01.y, o1 = info.planes01.z, s1 = info.planes01.w;
    uint o2 = info.plane2.x, s2 = info.plane2.y;
    vec4 c = vec4(0.0, 0.0, 0.0, 1.0);
    if (kind == 1u || kind == 2u) {
        uint at = o0 + p.y * s0 + (p.x & ~1u) * 2u;
        float y, u, v;
        if (kind == 1u) { u = byteAt(at); y = byteAt(at + 1u + (p.x & 1u) * 2u); v = byteAt(at + 2u); }
        else { y = byteAt(at + (p.x & 1u) * 2u); u = byteAt(at + 1u); v = byteAt(at + 3u); }
        c.rgb = yuv(y, u, v);
    } else if (kind == 3u) {
        float y = byteAt(o0 + p.y * s0 + p.x);
        uint at = o1 + (p.y >> 1) * s1 + (p.x & ~1u);
        c.rgb = yuv(y, byteAt(at), byteAt(at + 1u));
    } else if (kind == 4u) {
        float y = byteAt(o0 + p.y * s0 + p.x);
        c.rgb = yuv(y, byteAt(o1 + (p.y >> 1) * s1 + (p.x >> 1)), byteAt(o2 + (p.y >> 1) * s2 + (p.x >> 1)));
    } else if (kind == 5u || kind == 6u) {
        uint at = o0 + p.y * s0 + p.x * 4u;
        vec4 b = vec4(byteAt(at), byteAt(at + 1u), byteAt(at + 2u), byteAt(at + 3u)) / 255.0;
        c = kind == 5u ? b.zyxw : b;
    }
    imageStore(target, ivec2(p), c);
}
)";

// Built on first use and shared by every scene. A failed build is logged once and not retried:
// later calls return the same null pointer.
std::shared_ptr<PLMTLComputePipelineState> pipeline()
{
    static std::once_flag once;
    static std::shared_ptr<PLMTLComputePipelineState> pso;
    std::call_once(once, [] {
        auto lib = PLMTLLibrary::frameworkLibrary();
        lib->addFunction(QStringLiteral("SwizzleUnpackKernel"), PLMTLFunctionType::Kernel, kSwizzleKernel);
        QString error;
        pso = PLMTLComputePipelineState::create(lib->newFunctionWithName(QStringLiteral("SwizzleUnpackKernel")), &error);
        if (!pso)
            PLLog("ERR: swizzle kernel: %s", qPrintable(error));
    });
    return pso;
}

} // namespace

SwizzleShaderImageInfo MakeSwizzleShaderImageInfo(uint32_t pixelFormat, uint32_t width, uint32_t height)
{
    return MakeSwizzleShaderImageInfoWithBytesPerRow(pixelFormat, width, height, 0);
}

// Fills in only plane 0, at offset 0. For NV12 or I420 the caller must still set planeCount and
// the chroma planes' offsets and strides, or SwizzleRequiredLength returns 0.
SwizzleShaderImageInfo MakeSwizzleShaderImageInfoWithBytesPerRow(uint32_t pixelFormat, uint32_t width, uint32_t height,
                                                                 uint32_t bytesPerRow)
{
    SwizzleShaderImageInfo i;
    i.pixelFormat = pixelFormat;
    i.width = width;
    i.height = height;
    i.planeCount = 1;
    i.planeBytesPerRow[0] = bytesPerRow;
    return i;
}

SwizzleShaderOpInfo MakeSwizzleShaderOpInfo(const SwizzleShaderImageInfo& src, const SwizzleShaderImageInfo& dst)
{
    return {src, dst};
}

bool SwizzleSupportsPixelFormat(uint32_t pixelFormat)
{
    return kindOf(pixelFormat) != 0;
}

// Sums are 64-bit because stride times rows can exceed 32 bits. NV12 at 1920x1080 with stride 2048
// and chroma at 2211840 needs max(2048 * 1079 + 1920, 2211840 + 2048 * 539 + 1920) = 3317632
// bytes.
uint64_t SwizzleRequiredLength(const SwizzleShaderImageInfo& i)
{
    const uint64_t w = i.width, h = i.height, ch = (h + 1) / 2, cw = (w + 1) / 2;
    if (w == 0 || h == 0)
        return 0;
    auto plane = [](uint64_t off, uint64_t stride, uint64_t rows, uint64_t rowBytes) {
        return off + stride * (rows - 1) + rowBytes;
    };
    uint64_t need = 0;
    switch (kindOf(i.pixelFormat)) {
    case 1:
    // An odd width still reads its last pair whole: width 5 counts as 6 pixels, 12 bytes.
    case 2: return plane(i.planeOffset[0], i.planeBytesPerRow[0], h, ((w + 1) & ~uint64_t(1)) * 2);
    case 5:
    case 6: return plane(i.planeOffset[0], i.planeBytesPerRow[0], h, w * 4);
    case 3:
        if (i.planeCount < 2)
            return 0;
        need = plane(i.planeOffset[0], i.planeBytesPerRow[0], h, w);
        // The furthest plane end counts, not the sum, as offsets may place the planes in any
        // order. Chroma sizes round up, so 5 rows of luma need 3 of chroma.
        return std::max(need, plane(i.planeOffset[1], i.planeBytesPerRow[1], ch, cw * 2));
    case 4:
        if (i.planeCount < 3)
            return 0;
        need = plane(i.planeOffset[0], i.planeBytesPerRow[0], h, w);
        need = std::max(need, plane(i.planeOffset[1], i.planeBytesPerRow[1], ch, cw));
        return std::max(need, plane(i.planeOffset[2], i.planeBytesPerRow[2], ch, cw));
    default: return 0;
    }
}

SwizzleMTLScene::SwizzleMTLScene(std::shared_ptr<PLMTLDevice> device) : PLMTLComputeScene(std::move(device))
{
    setComputePSO(pipeline());
}

bool SwizzleMTLScene::convertSrcBuffer(const std::shared_ptr<PLMTLBuffer>& src, const std::shared_ptr<PLMTLBuffer>& dstBuffer,
                                       const std::shared_ptr<PLMTLTextureImage>& dstRGBTexture, const SwizzleShaderOpInfo& op,
                                       PLMTLCommandBuffer* commandBuffer)
{
    (void)dstBuffer;
    const auto& s = op.src;
    if (!src || !dstRGBTexture || !commandBuffer) {
        PLLog("ERR: missing buffer, texture or command buffer in %s", __func__);
        return false;
    }
    if (!SwizzleSupportsPixelFormat(s.pixelFormat) || s.width > kMaxWidth) {
        PLLog("ERR: can't convert a %ux%u frame of format 0x%08x in %s", s.width, s.height, s.pixelFormat, __func__);
        return false;
    }
    const uint64_t need = SwizzleRequiredLength(s);
    // Zero also stands for an empty frame or too few planes, so those are refused here too.
    if (need == 0 || need > src->length()) {
        PLLog("ERR: frame of %zu bytes is shorter than its %llu-byte layout in %s", src->length(),
              static_cast<unsigned long long>(need), __func__);
        return false;
    }
    // renderCallback takes no arguments, so the source and layout reach it through these members.
    // The buffer is released again after encoding, so an idle scene doesn't hold on to a frame.
    src_ = src;
    op_ = op;
    const bool ok = renderToTexture(dstRGBTexture, commandBuffer);
    src_.reset();
    return ok;
}

void SwizzleMTLScene::renderCallback()
{
    auto* enc = computeEncoder();
    const auto& s = op_.src;
    // Twelve words fill the kernel's three uvec4s in order. Taking the smaller of frame and target
    // size crops rather than scales: a 1920-wide frame in a 1280-wide texture keeps its left 1280
    // columns.
    const uint32_t info[12] = {uint32_t(kindOf(s.pixelFormat)), std::min<uint32_t>(s.width, uint32_t(renderTarget()->width())),
                               std::min<uint32_t>(s.height, uint32_t(renderTarget()->height())), s.planeCount,
                               s.planeOffset[0], s.planeBytesPerRow[0], s.planeOffset[1], s.planeBytesPerRow[1],
                               s.planeOffset[2], s.planeBytesPerRow[2], 0, 0};
    enc->setTexture(renderTarget()->texture(), 1);
    enc->setBytes(info, sizeof info, 2);
    enc->setBuffer(src_, 0, 3);
    // Truncating the root keeps side * side within the pipeline's limit: 1024 gives 32, 1000 gives
    // 31.
    const int side = int(std::sqrt(double(computePSO()->maxTotalThreadsPerThreadgroup())));
    enc->dispatchThreadgroups(calculateNumThreadgroups(), {side, side, 1});
}
