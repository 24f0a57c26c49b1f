#include "platform/capture/SwizzleMTLSceneCapturedFrameAdditions.h"

#include "platform/gpu/PLMTLBuffer.h"
#include "platform/gpu/PLMTLPool.h"

#include <cstring>

namespace {
constexpr int kMaxWidth = 16384;

uint32_t swizzleCode(uint32_t pf)
{
    switch (pf) {
    case kPLPixelFormatNV12Video: return kPLPixelFormatNV12Full;
    case PLFourCC('y', 'u', 'v', 'f'): return kPLPixelFormatYUYV;
    default: return pf;
    }
}
} // namespace

bool SwizzleLayoutForCapturedFrame(const PLCapturedFrame& f, SwizzleShaderImageInfo* info, size_t* length, QString* why)
{
    auto refuse = [&](const QString& w) {
        if (why)
            *why = w;
        return false;
    };
    const uint32_t code = swizzleCode(f.pixelFormat);
    if (!SwizzleSupportsPixelFormat(code))
        return refuse(QStringLiteral("unrecognized pixel format '%1'").arg(PLStringFromFourCC(f.pixelFormat)));
    if (f.width <= 0 || f.height <= 0 || f.width > kMaxWidth || f.height > kMaxWidth)
        return refuse(QStringLiteral("frame of %1 x %2 is out of range").arg(f.width).arg(f.height));
    const int planes = (code == kPLPixelFormatNV12Full) ? 2 : (code == kPLPixelFormatI420 ? 3 : 1);
    if (f.planeCount < planes)
        return refuse(QStringLiteral("frame has %1 planes, its format needs %2").arg(f.planeCount).arg(planes));
    SwizzleShaderImageInfo i = MakeSwizzleShaderImageInfoWithBytesPerRow(code, uint32_t(f.width), uint32_t(f.height),
                                                                         uint32_t(f.bytesPerRow[0]));
    i.planeCount = uint32_t(planes);
    const size_t h = size_t(f.height);
    const size_t ch = (h + 1) / 2;
    size_t len = f.bytesPerRow[0] * h;
    if (planes >= 2) {
        i.planeOffset[1] = uint32_t(len);
        i.planeBytesPerRow[1] = uint32_t(f.bytesPerRow[1]);
        len += f.bytesPerRow[1] * ch;
    }
    if (planes == 3) {
        i.planeOffset[2] = uint32_t(len);
        i.planeBytesPerRow[2] = uint32_t(f.bytesPerRow[2]);
        len += f.bytesPerRow[2] * ch;   // as tall as plane 1
    }
    for (int p = 0; p < planes; ++p) {
        const size_t rows = p ? ch : h;
        if (!f.planes[p] || f.planeHeight[p] < rows)
            return refuse(QStringLiteral("frame is shorter than its layout"));
    }
    if (len > (size_t(1) << 30) || SwizzleRequiredLength(i) > len || SwizzleRequiredLength(i) == 0)
        return refuse(QStringLiteral("frame is shorter than its layout"));
    *info = i;
    *length = len;
    return true;
}

void SwizzleCopyCapturedFrame(const PLCapturedFrame& f, const SwizzleShaderImageInfo& info, uint8_t* dst)
{
    const size_t h = info.height;
    const size_t ch = (h + 1) / 2;
    for (uint32_t p = 0; p < info.planeCount; ++p)
        std::memcpy(dst + info.planeOffset[p], f.planes[p], f.bytesPerRow[p] * (p ? ch : h));
}

bool SwizzleCreateBufferFromCapturedFrame(PLMTLPool& pool, std::shared_ptr<PLMTLBuffer>* buffer, SwizzleShaderImageInfo* info,
                                          const PLCapturedFrame& frame, QString* why)
{
    size_t len = 0;
    if (!buffer || !info || !SwizzleLayoutForCapturedFrame(frame, info, &len, why))
        return false;
    // Whole words: the kernel reads the buffer four bytes at a time.
    auto b = pool.bufferWithLength((len + 3) & ~size_t(3), 0);
    if (!b || !b->contents()) {
        if (why)
            *why = QStringLiteral("no buffer of %1 bytes").arg(len);
        return false;
    }
    SwizzleCopyCapturedFrame(frame, *info, static_cast<uint8_t*>(b->contents()));
    b->didModifyRange(0, len);
    *buffer = std::move(b);
    return true;
}
