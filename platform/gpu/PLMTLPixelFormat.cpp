/*
 * Keeps one constant table that ties each pixel format to its GL formats, sizes and abilities, and
 * looks formats up in it by linear search. A format without a row, Invalid among them, counts as
 * unknown: the info lookup gives nullptr and the raw conversion gives Invalid.
 */
#include "platform/gpu/PLMTLPixelFormat.h"

#include <QOpenGLFunctions_4_5_Core>

#ifndef GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
#define GL_COMPRESSED_RGBA_S3TC_DXT1_EXT 0x83F1
#endif
#ifndef GL_COMPRESSED_RGBA_S3TC_DXT5_EXT
#define GL_COMPRESSED_RGBA_S3TC_DXT5_EXT 0x83F3
#endif

namespace {

// Compressed rows have no client format, and their size counts a 4x4 block: a 16x16 BC1 image is
// 16 blocks of 8 bytes, 128 in all. RGBA8Unorm and BGRA8Unorm share GL_RGBA8 and differ only in
// upload order.
const PLMTLPixelFormatInfo kFormats[] = {
    {PLMTLPixelFormat::R8Unorm, "R8Unorm", GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false, true, true},
    {PLMTLPixelFormat::R16Float, "R16Float", GL_R16F, GL_RED, GL_HALF_FLOAT, 2, false, true, true},
    {PLMTLPixelFormat::RG8Unorm, "RG8Unorm", GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, false, true, true},
    {PLMTLPixelFormat::R32Float, "R32Float", GL_R32F, GL_RED, GL_FLOAT, 4, false, true, true},
    {PLMTLPixelFormat::RGBA8Unorm, "RGBA8Unorm", GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, false, true, true},
    {PLMTLPixelFormat::BGRA8Unorm, "BGRA8Unorm", GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, false, true, true},
    {PLMTLPixelFormat::RGB10A2Unorm, "RGB10A2Unorm", GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, false, true, true},
    {PLMTLPixelFormat::RG32Float, "RG32Float", GL_RG32F, GL_RG, GL_FLOAT, 8, false, true, true},
    {PLMTLPixelFormat::RGBA16Float, "RGBA16Float", GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, false, true, true},
    {PLMTLPixelFormat::RGBA32Float, "RGBA32Float", GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, false, true, true},
    {PLMTLPixelFormat::BC1_RGBA, "BC1_RGBA", GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 8, true, false, false},
    {PLMTLPixelFormat::BC3_RGBA, "BC3_RGBA", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 16, true, false, false},
    {PLMTLPixelFormat::BC4_RUnorm, "BC4_RUnorm", GL_COMPRESSED_RED_RGTC1, 0, 0, 8, true, false, false},
    {PLMTLPixelFormat::BC6H_RGBFloat, "BC6H_RGBFloat", GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT, 0, 0, 16, true, false, false},
    {PLMTLPixelFormat::BC6H_RGBUfloat, "BC6H_RGBUfloat", GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, 0, 0, 16, true, false, false},
    {PLMTLPixelFormat::BC7_RGBAUnorm, "BC7_RGBAUnorm", GL_COMPRESSED_RGBA_BPTC_UNORM, 0, 0, 16, true, false, false},
};

}

// The pointer is into the static table, so it stays valid and is not the caller's to free.
const PLMTLPixelFormatInfo* PLMTLPixelFormatGetInfo(PLMTLPixelFormat format)
{
    for (const auto& f : kFormats)
        if (f.format == format)
            return &f;
    return nullptr;
}

PLMTLPixelFormat PLMTLPixelFormatFromRaw(uint32_t raw)
{
    // The enum's underlying type is uint32_t, so any raw value may be cast before it is looked up:
    // 80 gives BGRA8Unorm, 81 gives Invalid.
    const auto* info = PLMTLPixelFormatGetInfo(PLMTLPixelFormat(raw));
    return info ? info->format : PLMTLPixelFormat::Invalid;
}
