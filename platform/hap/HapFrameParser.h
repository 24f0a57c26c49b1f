#pragma once
// Reads the section structure of one Hap frame (a demuxed packet): the texture section, or the
// multiple-image section holding several, each with its second-stage compressor and, for
// chunked frames, the decode instructions (chunk compressors, sizes and offsets). Nothing is
// decompressed here. Every size is checked against the bytes given before it is used, so a
// frame whose sections do not add up answers an error and is never read past its end.
// Pure functions; any thread.
#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace HapFormat {
// Texture formats as the frames name them (the OpenGL enumerants, and 0x01 for scaled YCoCg).
constexpr uint32_t kTextureRGB_DXT1 = 0x83F0;
constexpr uint32_t kTextureRGBA_DXT5 = 0x83F3;
constexpr uint32_t kTextureYCoCg_DXT5 = 0x01;
constexpr uint32_t kTextureA_RGTC1 = 0x8DBB;
constexpr uint32_t kTextureRGBA_BPTC_UNORM = 0x8E8C;
constexpr uint32_t kTextureRGB_BPTC_SIGNED_FLOAT = 0x8E8E;
constexpr uint32_t kTextureRGB_BPTC_UNSIGNED_FLOAT = 0x8E8F;

// Second-stage compressors (the high nibble of a texture section's type, one byte per chunk).
constexpr uint8_t kCompressorNone = 0x0A;
constexpr uint8_t kCompressorSnappy = 0x0B;
constexpr uint8_t kCompressorComplex = 0x0C;

// Section types besides the texture sections.
constexpr uint8_t kSectionMultipleImages = 0x0D;
constexpr uint8_t kSectionDecodeInstructions = 0x01;
constexpr uint8_t kSectionChunkCompressorTable = 0x02;
constexpr uint8_t kSectionChunkSizeTable = 0x03;
constexpr uint8_t kSectionChunkOffsetTable = 0x04;

// The texture format named by a section type's low nibble, 0 when unknown.
uint32_t textureFormatFromSectionType(uint8_t type);
// The section type's low nibble for a texture format, 0 when unknown (for writers and tests).
uint8_t sectionTypeFromTextureFormat(uint32_t textureFormat);
// Bytes of one 4 × 4 block of a texture format, 0 when unknown.
int bytesPerBlock(uint32_t textureFormat);
}

// One chunk of a chunked texture: where its bytes lie in the frame and how they are packed.
struct HapChunkLayout {
    qsizetype offset = 0;   // from the start of the frame
    qsizetype size = 0;
    uint8_t compressor = HapFormat::kCompressorNone;
};

// One texture of a frame. `offset`/`size` span the texture section's payload (after the decode
// instructions for chunked textures), inside the frame.
struct HapTextureLayout {
    uint32_t textureFormat = 0;
    uint8_t compressor = HapFormat::kCompressorNone;
    qsizetype offset = 0;
    qsizetype size = 0;
    QList<HapChunkLayout> chunks;   // chunked textures only
};

struct HapFrameLayout {
    QList<HapTextureLayout> textures;
};

namespace HapFrameParser {
// The layout of the frame in [data, data + size), or nothing with `error` set to the reason.
// Bytes after the frame's outermost section are ignored (container padding).
std::optional<HapFrameLayout> parse(const char* data, qsizetype size, QString* error);
}
