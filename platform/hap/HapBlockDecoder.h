#pragma once
// Decodes Hap's 4 × 4 block data into RGBA bytes on the CPU, for drivers that sample compressed
// textures in software (every sample there decodes its block again). DXT1 and DXT5 as the
// S3TC formats define them, scaled YCoCg DXT5 through Hap Q's conversion, and RGTC1 into the
// alpha byte only (Hap Q Alpha's second plane, written after the first). Blocks past the
// picture's right or bottom edge are clipped. Pure functions; any thread, any number at once
// (allowByteShuffles, for tests, aside).
#include <QtGlobal>

#include <cstdint>

// Where decoded pixels go: RGBA rows of `width` pixels, `stride` bytes apart.
struct HapRGBAPicture {
    uint8_t* rgba = nullptr;
    qsizetype stride = 0;
    int width = 0;
    int height = 0;
    int blocksPerRow() const { return (width + 3) / 4; }
    qsizetype blockCount() const { return qsizetype(blocksPerRow()) * ((height + 3) / 4); }
};

namespace HapBlockDecoder {
// Whether a texture format (HapFormat) decodes here.
bool decodes(uint32_t textureFormat);
// Blocks first .. first + count - 1 of the picture (in rows of blocks, left to right), their
// bytes at `blocks`, into `out`. True when every texel of the blocks has alpha 255 (always for
// the formats without alpha), so that a picture whose runs all answer true can be marked opaque.
bool decode(uint32_t textureFormat, const uint8_t* blocks, qsizetype first, qsizetype count, const HapRGBAPicture& out);
// Whether DXT1 and DXT5 decode with the processor's byte shuffles (SSSE3) rather than the
// portable code; tests turn them off to hold the portable code to the same results.
bool usesByteShuffles();
void allowByteShuffles(bool allowed);
}
