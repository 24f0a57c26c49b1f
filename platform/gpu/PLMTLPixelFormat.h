#pragma once
// Pixel formats, numbered as the stored values and callers know them, with the GL formats that
// hold them. "BGRA" formats are stored as GL RGBA textures: BGRA is only the byte order of
// uploads and read-backs. Storage modes and usages are kept for the callers; GL needs neither.
// Any thread.
#include <QtGui/qopengl.h>

#include <cstdint>

enum class PLMTLPixelFormat : uint32_t {
    Invalid = 0,
    R8Unorm = 10,
    R16Float = 25,
    RG8Unorm = 30,
    R32Float = 55,
    RGBA8Unorm = 70,
    BGRA8Unorm = 80,
    RGB10A2Unorm = 90,
    RG32Float = 105,
    RGBA16Float = 115,
    RGBA32Float = 125,
    BC1_RGBA = 130,
    BC3_RGBA = 134,
    BC4_RUnorm = 140,
    BC6H_RGBFloat = 150,
    BC6H_RGBUfloat = 151,
    BC7_RGBAUnorm = 152,
};

namespace PLMTLStorageMode {
constexpr int Shared = 0;
constexpr int Managed = 1;
constexpr int Private = 2;
}

namespace PLMTLTextureUsage {
constexpr int ShaderRead = 1;
constexpr int ShaderWrite = 2;
constexpr int RenderTarget = 4;
}

struct PLMTLPixelFormatInfo {
    PLMTLPixelFormat format;
    const char* name;
    GLenum internalFormat;
    GLenum uploadFormat;   // client format for uploads and read-backs (0 for compressed)
    GLenum uploadType;
    int bytesPerPixel;     // bytes per 4x4 block for compressed formats
    bool compressed;
    bool renderable;
    bool imageBindable;    // usable as a compute image
};

// Info for a format, or nullptr for Invalid and values this layer does not know.
const PLMTLPixelFormatInfo* PLMTLPixelFormatGetInfo(PLMTLPixelFormat format);
// The format for a raw stored value, Invalid when unknown.
PLMTLPixelFormat PLMTLPixelFormatFromRaw(uint32_t raw);
