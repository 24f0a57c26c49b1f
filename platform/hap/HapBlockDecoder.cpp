#include "platform/hap/HapBlockDecoder.h"

#include "platform/hap/HapFrameParser.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define HAP_BYTE_SHUFFLES 1
#define HAP_SSSE3 __attribute__((target("ssse3")))
#endif

// Pixels are built as 32-bit words whose bytes lie R, G, B, A in memory.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

uint32_t rgba(unsigned r, unsigned g, unsigned b)
{
    return r | g << 8 | b << 16;
}

uint32_t le32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint64_t le48(const uint8_t* p)
{
    return uint64_t(le32(p)) | uint64_t(p[4]) << 32 | uint64_t(p[5]) << 40;
}

// The RGB8 end points of a colour block, widened by bit copying.
void endPoints(const uint8_t* block, unsigned c[2][3], unsigned* raw0, unsigned* raw1)
{
    const unsigned c0 = block[0] | block[1] << 8, c1 = block[2] | block[3] << 8;
    for (int k = 0; k < 2; ++k) {
        const unsigned v = k ? c1 : c0;
        const unsigned r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
        c[k][0] = r << 3 | r >> 2;
        c[k][1] = g << 2 | g >> 4;
        c[k][2] = b << 3 | b >> 2;
    }
    *raw0 = c0;
    *raw1 = c1;
}

// The four colours of a colour block, alpha 0. `threeColours`: DXT1's rule that end points in
// rising order make a block of two colours, their middle and (opaque) black.
void colourPalette(const uint8_t* block, bool threeColours, uint32_t out[4])
{
    unsigned c[2][3], raw0, raw1;
    endPoints(block, c, &raw0, &raw1);
    out[0] = rgba(c[0][0], c[0][1], c[0][2]);
    out[1] = rgba(c[1][0], c[1][1], c[1][2]);
    const uint32_t third = rgba((2 * c[0][0] + c[1][0]) / 3, (2 * c[0][1] + c[1][1]) / 3, (2 * c[0][2] + c[1][2]) / 3);
    const uint32_t twoThirds = rgba((c[0][0] + 2 * c[1][0]) / 3, (c[0][1] + 2 * c[1][1]) / 3, (c[0][2] + 2 * c[1][2]) / 3);
    const uint32_t half = rgba((c[0][0] + c[1][0]) / 2, (c[0][1] + c[1][1]) / 2, (c[0][2] + c[1][2]) / 2);
    const bool four = !threeColours || raw0 > raw1;
    out[2] = four ? third : half;
    out[3] = four ? twoThirds : 0;
}

// The eight values of a DXT5 alpha or RGTC1 block. Both rules are worked out and one taken
// without a branch: which applies changes from block to block unforeseeably.
void alphaPalette(const uint8_t* block, unsigned out[8])
{
    const unsigned a0 = block[0], a1 = block[1];
    const bool eight = a0 > a1;
    out[0] = a0;
    out[1] = a1;
    for (unsigned i = 1; i < 7; ++i) {
        const unsigned between8 = ((7 - i) * a0 + i * a1) / 7;
        const unsigned between6 = i < 5 ? ((5 - i) * a0 + i * a1) / 5 : i == 5 ? 0 : 255;
        out[i + 1] = eight ? between8 : between6;
    }
}

void dxt1(const uint8_t* block, uint32_t px[16])
{
    uint32_t palette[4];
    colourPalette(block, true, palette);
    for (uint32_t& p : palette)
        p |= kOpaque;
    const uint32_t indices = le32(block + 4);
    for (int i = 0; i < 16; ++i)
        px[i] = palette[(indices >> (2 * i)) & 3];
}

void dxt5(const uint8_t* block, uint32_t px[16])
{
    uint32_t palette[4];
    colourPalette(block + 8, false, palette);
    unsigned alphas[8];
    alphaPalette(block, alphas);
    const uint64_t alphaBits = le48(block + 2);
    const uint32_t indices = le32(block + 12);
    for (int i = 0; i < 16; ++i)
        px[i] = palette[(indices >> (2 * i)) & 3] | alphas[(alphaBits >> (3 * i)) & 7] << 24;
}

// Half away from zero, as lround, without its call.
int rounded(float x)
{
    return int(x + std::copysign(0.5f, x));
}

// One over the scale of each value of a scaled YCoCg block's blue (the scale index times 8).
const struct InverseScale {
    InverseScale()
    {
        for (int b = 0; b < 256; ++b)
            of[b] = 1.0f / (float(b) * 0.125f + 1.0f);
    }
    float of[256];
} kInverseScale;

// Co in red, Cg in green (both offset by 128 and multiplied by the block's scale), the scale
// index in blue, luma in alpha: Hap Q's pass. What each of the block's four colours adds to the
// luma in R, G and B is worked out once (luma is whole, so rounding the sum is rounding the part
// added) and split into what it raises and what it lowers; the block's 32 possible texels (four
// colours by eight lumas) are each grey plus the one minus the other, byte by byte with
// saturation (the clamp to 0 .. 255), and each texel is then one look-up, as in the other formats.
void scaledYCoCg(const uint8_t* block, uint32_t px[16])
{
    unsigned c[2][3], raw0, raw1;
    endPoints(block + 8, c, &raw0, &raw1);
    uint32_t up[4], down[4];
    for (int k = 0; k < 4; ++k) {
        unsigned v[3];
        for (int ch = 0; ch < 3; ++ch)
            v[ch] = k < 2 ? c[k][ch] : k == 2 ? (2 * c[0][ch] + c[1][ch]) / 3 : (c[0][ch] + 2 * c[1][ch]) / 3;
        const float inverse = kInverseScale.of[v[2]];
        const float co = (float(v[0]) - 128.0f) * inverse, cg = (float(v[1]) - 128.0f) * inverse;
        const int add[3] = {rounded(co - cg), rounded(cg), rounded(-co - cg)};
        // Blue may be raised by 256 (Co and Cg both -128 at scale 1): as much as 255 in a byte.
        up[k] = rgba(unsigned(std::clamp(add[0], 0, 255)), unsigned(std::clamp(add[1], 0, 255)),
                     unsigned(std::clamp(add[2], 0, 255)));
        down[k] = rgba(unsigned(std::max(-add[0], 0)), unsigned(std::max(-add[1], 0)), unsigned(std::max(-add[2], 0)));
    }
    unsigned lumas[8];
    alphaPalette(block, lumas);
    alignas(16) uint32_t grey[8];
    for (int j = 0; j < 8; ++j)
        grey[j] = lumas[j] * 0x010101u | kOpaque;
    alignas(16) uint32_t texels[4][8];
#if defined(__SSE2__)
    const __m128i grey0 = _mm_load_si128(reinterpret_cast<const __m128i*>(grey));
    const __m128i grey1 = _mm_load_si128(reinterpret_cast<const __m128i*>(grey + 4));
    for (int k = 0; k < 4; ++k) {
        const __m128i u = _mm_set1_epi32(int(up[k])), d = _mm_set1_epi32(int(down[k]));
        _mm_store_si128(reinterpret_cast<__m128i*>(texels[k]), _mm_subs_epu8(_mm_adds_epu8(grey0, u), d));
        _mm_store_si128(reinterpret_cast<__m128i*>(texels[k] + 4), _mm_subs_epu8(_mm_adds_epu8(grey1, u), d));
    }
#else
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 8; ++j) {
            uint32_t t = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const int y = int(grey[j] >> shift & 0xFF);
                const int raised = std::min(y + int(up[k] >> shift & 0xFF), 255);
                t |= uint32_t(std::max(raised - int(down[k] >> shift & 0xFF), 0)) << shift;
            }
            texels[k][j] = t;
        }
#endif
    const uint64_t lumaBits = le48(block + 2);
    const uint32_t indices = le32(block + 12);
    for (int i = 0; i < 16; ++i)
        px[i] = texels[(indices >> (2 * i)) & 3][(lumaBits >> (3 * i)) & 7];
}

void rgtc1(const uint8_t* block, uint8_t alpha[16])
{
    unsigned values[8];
    alphaPalette(block, values);
    const uint64_t bits = le48(block + 2);
    for (int i = 0; i < 16; ++i)
        alpha[i] = uint8_t(values[(bits >> (3 * i)) & 7]);
}

// Calls `kernel(block, pixels)` for each block of the run and writes the pixels, clipped to the
// picture, through `store(pixels, row start, columns, rows)`. The bits set in every pixel of the
// run (`opaqueBits` of them checked only, none when 0).
template <typename Pixel, typename Kernel, typename Store>
Pixel forBlocks(const uint8_t* src, int bytesPerBlock, qsizetype first, qsizetype count, const HapRGBAPicture& out,
                Pixel opaqueBits, Kernel kernel, Store store)
{
    const int perRow = out.blocksPerRow();
    qsizetype by = first / perRow;
    int bx = int(first % perRow);
    Pixel all = Pixel(~Pixel(0));
    for (qsizetype n = 0; n < count; ++n, src += bytesPerBlock) {
        Pixel px[16];
        kernel(src, px);
        if (opaqueBits)
            for (const Pixel p : px)
                all &= p;
        const int cols = std::min(4, out.width - bx * 4), rows = int(std::min<qsizetype>(4, out.height - by * 4));
        uint8_t* dst = out.rgba + by * 4 * out.stride + qsizetype(bx) * 16;
        if (cols == 4 && rows == 4) {
            for (int y = 0; y < 4; ++y)
                store(px + 4 * y, dst + y * out.stride, 4);
        } else {
            for (int y = 0; y < rows; ++y)
                store(px + 4 * y, dst + y * out.stride, cols);
        }
        if (++bx == perRow) {
            bx = 0;
            ++by;
        }
    }
    return all;
}

void storeWords(const uint32_t* px, uint8_t* dst, int cols)
{
    std::memcpy(dst, px, size_t(cols) * 4);
}

void storeAlpha(const uint8_t* alpha, uint8_t* dst, int cols)
{
    for (int x = 0; x < cols; ++x)
        dst[x * 4 + 3] = alpha[x];
}

#if defined(HAP_BYTE_SHUFFLES)
// DXT1 and DXT5 with byte shuffles, about three times the portable code's speed: a block's four
// colours are worked out in one register and each row of four texels is one shuffle of it, its
// control looked up by the row's byte of colour indices; DXT5's sixteen alphas are one shuffle of
// its eight. The same texels as the portable code, bit for bit.
const struct ColourPicks {
    ColourPicks()
    {
        for (int b = 0; b < 256; ++b)
            for (int i = 0; i < 4; ++i)
                for (int k = 0; k < 4; ++k)
                    of[b][4 * i + k] = uint8_t(4 * ((b >> (2 * i)) & 3) + k);
    }
    alignas(16) uint8_t of[256][16];
} kColourPicks;

// Row y's four alphas (of the sixteen in order) into the alpha bytes of four texels.
alignas(16) constexpr uint8_t kAlphaPlaces[4][16] = {
    {0x80, 0x80, 0x80, 0, 0x80, 0x80, 0x80, 1, 0x80, 0x80, 0x80, 2, 0x80, 0x80, 0x80, 3},
    {0x80, 0x80, 0x80, 4, 0x80, 0x80, 0x80, 5, 0x80, 0x80, 0x80, 6, 0x80, 0x80, 0x80, 7},
    {0x80, 0x80, 0x80, 8, 0x80, 0x80, 0x80, 9, 0x80, 0x80, 0x80, 10, 0x80, 0x80, 0x80, 11},
    {0x80, 0x80, 0x80, 12, 0x80, 0x80, 0x80, 13, 0x80, 0x80, 0x80, 14, 0x80, 0x80, 0x80, 15},
};

// Row y's four lumas (of the sixteen in order) into the red, green and blue bytes of four texels.
alignas(16) constexpr uint8_t kGreyPlaces[4][16] = {
    {0, 0, 0, 0x80, 1, 1, 1, 0x80, 2, 2, 2, 0x80, 3, 3, 3, 0x80},
    {4, 4, 4, 0x80, 5, 5, 5, 0x80, 6, 6, 6, 0x80, 7, 7, 7, 0x80},
    {8, 8, 8, 0x80, 9, 9, 9, 0x80, 10, 10, 10, 0x80, 11, 11, 11, 0x80},
    {12, 12, 12, 0x80, 13, 13, 13, 0x80, 14, 14, 14, 0x80, 15, 15, 15, 0x80},
};

// Eight 3-bit fields (the low 24 bits) one to a byte.
inline uint64_t fieldsToBytes(uint64_t x)
{
    x = (x | x << 20) & 0x00000FFF00000FFFull;
    x = (x | x << 10) & 0x003F003F003F003Full;
    return (x | x << 5) & 0x0707070707070707ull;
}

// A colour block's four colours, alpha 0, entry k in bytes 4k .. 4k + 3: the end points widened,
// then their thirds (or, for DXT1's blocks of three colours, their middle and black) with 16-bit
// lanes. x / 3 is the high half of x * 0xAAAB shifted once, exactly, for the sums here (< 766).
HAP_SSSE3 inline __m128i colourRegister(const uint8_t* block, bool threeColours)
{
    const unsigned c0 = block[0] | block[1] << 8, c1 = block[2] | block[3] << 8;
    const auto widened = [](unsigned v) {
        const unsigned r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
        return uint64_t(r << 3 | r >> 2) | uint64_t(g << 2 | g >> 4) << 16 | uint64_t(b << 3 | b >> 2) << 32;
    };
    const __m128i ends = _mm_set_epi64x(int64_t(widened(c1)), int64_t(widened(c0)));
    const __m128i swapped = _mm_shuffle_epi32(ends, _MM_SHUFFLE(1, 0, 3, 2));
    const __m128i thirds = _mm_srli_epi16(
        _mm_mulhi_epu16(_mm_add_epi16(_mm_add_epi16(ends, ends), swapped), _mm_set1_epi16(short(0xAAAB))), 1);
    __m128i between = thirds;
    if (threeColours) {
        const __m128i halfAndBlack = _mm_move_epi64(_mm_srli_epi16(_mm_add_epi16(ends, swapped), 1));
        const __m128i three = _mm_set1_epi32(c0 > c1 ? 0 : -1);
        between = _mm_or_si128(_mm_andnot_si128(three, thirds), _mm_and_si128(three, halfAndBlack));
    }
    return _mm_packus_epi16(ends, between);
}

// A DXT5 alpha block's eight values in bytes 0 .. 7, both rules worked out in 16-bit lanes and one
// taken. x / 7 and x / 5 are the high halves of x * 9363 and x * 13108, exactly, for x < 1786.
HAP_SSSE3 inline __m128i alphaRegister(const uint8_t* block)
{
    const __m128i a0 = _mm_set1_epi16(short(block[0])), a1 = _mm_set1_epi16(short(block[1]));
    const __m128i eight = _mm_mulhi_epu16(
        _mm_add_epi16(_mm_mullo_epi16(a0, _mm_setr_epi16(7, 0, 6, 5, 4, 3, 2, 1)),
                      _mm_mullo_epi16(a1, _mm_setr_epi16(0, 7, 1, 2, 3, 4, 5, 6))),
        _mm_set1_epi16(9363));
    const __m128i six = _mm_or_si128(
        _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(a0, _mm_setr_epi16(5, 0, 4, 3, 2, 1, 0, 0)),
                                      _mm_mullo_epi16(a1, _mm_setr_epi16(0, 5, 1, 2, 3, 4, 0, 0))),
                        _mm_set1_epi16(13108)),
        _mm_setr_epi16(0, 0, 0, 0, 0, 0, 0, 255));
    const __m128i rule = _mm_set1_epi16(block[0] > block[1] ? -1 : 0);
    return _mm_packus_epi16(_mm_or_si128(_mm_and_si128(rule, eight), _mm_andnot_si128(rule, six)), _mm_setzero_si128());
}

HAP_SSSE3 inline void pickColours(__m128i palette, uint32_t indices, __m128i rows[4])
{
    for (int y = 0; y < 4; ++y)
        rows[y] = _mm_shuffle_epi8(
            palette, _mm_load_si128(reinterpret_cast<const __m128i*>(kColourPicks.of[(indices >> (8 * y)) & 0xFF])));
}

// The sixteen alphas of a DXT5 block, texel 0 in byte 0.
HAP_SSSE3 inline __m128i pickAlphas(const uint8_t* block)
{
    const uint64_t bits = le48(block + 2);
    const __m128i picks = _mm_set_epi64x(int64_t(fieldsToBytes(bits >> 24)), int64_t(fieldsToBytes(bits & 0xFFFFFF)));
    return _mm_shuffle_epi8(alphaRegister(block), picks);
}

// Half away from zero, as rounded() does it, in four lanes.
HAP_SSSE3 inline __m128i roundedLanes(__m128 x)
{
    return _mm_cvttps_epi32(_mm_add_ps(x, _mm_or_ps(_mm_and_ps(x, _mm_set1_ps(-0.0f)), _mm_set1_ps(0.5f))));
}

// Four colours' red, green and blue (one colour a lane, -255 .. 255) as four RGB0 entries, each
// channel below 0 clamped to 0.
HAP_SSSE3 inline __m128i colourMajor(__m128i r, __m128i g, __m128i b)
{
    const __m128i channelMajor =
        _mm_packus_epi16(_mm_packs_epi32(r, g), _mm_packs_epi32(b, _mm_setzero_si128()));
    return _mm_shuffle_epi8(channelMajor, _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
}

// Hap Q's scaled YCoCg as scaledYCoCg works it out, the four colours' parts added to the luma in
// four float lanes (the same operations, so the same roundings), then per row the lumas and the
// parts picked by shuffles and added with saturation.
HAP_SSSE3 inline void scaledYCoCgRows(const uint8_t* block, __m128i rows[4])
{
    const __m128i colours = colourRegister(block + 8, false);
    const __m128i byteMask = _mm_set1_epi32(0xFF);
    const __m128 co0 = _mm_cvtepi32_ps(_mm_and_si128(colours, byteMask));
    const __m128 cg0 = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(colours, 8), byteMask));
    const __m128 scale = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(colours, 16), byteMask));
    const __m128 one = _mm_set1_ps(1.0f), offset = _mm_set1_ps(128.0f);
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 inverse = _mm_div_ps(one, _mm_add_ps(_mm_mul_ps(scale, _mm_set1_ps(0.125f)), one));
    const __m128 co = _mm_mul_ps(_mm_sub_ps(co0, offset), inverse), cg = _mm_mul_ps(_mm_sub_ps(cg0, offset), inverse);
    const __m128i r = roundedLanes(_mm_sub_ps(co, cg)), g = roundedLanes(cg),
                  b = roundedLanes(_mm_sub_ps(_mm_xor_ps(co, sign), cg));
    const __m128i zero = _mm_setzero_si128();
    // What each colour raises, and what it lowers, each channel clamped at 0.
    const __m128i up = colourMajor(r, g, b);
    const __m128i down = colourMajor(_mm_sub_epi32(zero, r), _mm_sub_epi32(zero, g), _mm_sub_epi32(zero, b));
    const uint64_t lumaBits = le48(block + 2);
    const __m128i lumas = _mm_shuffle_epi8(
        alphaRegister(block), _mm_set_epi64x(int64_t(fieldsToBytes(lumaBits >> 24)), int64_t(fieldsToBytes(lumaBits & 0xFFFFFF))));
    const uint32_t indices = le32(block + 12);
    for (int y = 0; y < 4; ++y) {
        const __m128i pick = _mm_load_si128(reinterpret_cast<const __m128i*>(kColourPicks.of[(indices >> (8 * y)) & 0xFF]));
        const __m128i grey = _mm_or_si128(_mm_shuffle_epi8(lumas, _mm_load_si128(reinterpret_cast<const __m128i*>(kGreyPlaces[y]))),
                                          _mm_set1_epi32(int(kOpaque)));
        rows[y] = _mm_subs_epu8(_mm_adds_epu8(grey, _mm_shuffle_epi8(up, pick)), _mm_shuffle_epi8(down, pick));
    }
}

// The size from which a picture's whole blocks are written with streaming stores: a frame's
// worth of memory, not read again before its upload, whose lines would otherwise be read in from
// memory first (about 0.6 ms of CPU a 1920x1080 picture on a loaded machine).
constexpr qsizetype kStreamedPictureBytes = qsizetype(1) << 20;

// A block's rows into the picture at `dst`, clipped to `cols` x `rowCount`.
HAP_SSSE3 inline void storeRows(const __m128i rows[4], uint8_t* dst, qsizetype stride, int cols, int rowCount,
                                bool stream)
{
    if (cols == 4 && rowCount == 4) {
        if (stream)
            for (int y = 0; y < 4; ++y)
                _mm_stream_si128(reinterpret_cast<__m128i*>(dst + y * stride), rows[y]);
        else
            for (int y = 0; y < 4; ++y)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + y * stride), rows[y]);
        return;
    }
    alignas(16) uint8_t px[4][16];
    for (int y = 0; y < rowCount; ++y) {
        _mm_store_si128(reinterpret_cast<__m128i*>(px[y]), rows[y]);
        std::memcpy(dst + y * stride, px[y], size_t(cols) * 4);
    }
}

enum class Shuffled { DXT1, DXT5, ScaledYCoCg };

// As forBlocks for DXT1, DXT5 or scaled YCoCg; true when every alpha of the run is 255.
template <Shuffled kind>
HAP_SSSE3 bool shuffledBlocks(const uint8_t* src, qsizetype first, qsizetype count, const HapRGBAPicture& out)
{
    constexpr bool alpha = kind == Shuffled::DXT5;
    const int perRow = out.blocksPerRow();
    qsizetype by = first / perRow;
    int bx = int(first % perRow);
    __m128i alphas = _mm_set1_epi8(char(0xFF));
    // A picture past what a core's caches keep goes past them, where its rows allow.
    const bool stream = out.stride * out.height >= kStreamedPictureBytes
                        && (reinterpret_cast<uintptr_t>(out.rgba) | uintptr_t(out.stride)) % 16 == 0;
    for (qsizetype n = 0; n < count; ++n, src += kind == Shuffled::DXT1 ? 8 : 16) {
        __m128i rows[4];
        if (kind == Shuffled::ScaledYCoCg) {
            scaledYCoCgRows(src, rows);
        } else {
            const uint8_t* colour = alpha ? src + 8 : src;
            __m128i palette = colourRegister(colour, !alpha);
            if (!alpha)
                palette = _mm_or_si128(palette, _mm_set1_epi32(int(kOpaque)));
            pickColours(palette, le32(colour + 4), rows);
        }
        if (alpha) {
            const __m128i a = pickAlphas(src);
            alphas = _mm_and_si128(alphas, a);
            for (int y = 0; y < 4; ++y)
                rows[y] = _mm_or_si128(rows[y],
                                       _mm_shuffle_epi8(a, _mm_load_si128(reinterpret_cast<const __m128i*>(kAlphaPlaces[y]))));
        }
        const int cols = std::min(4, out.width - bx * 4), rowCount = int(std::min<qsizetype>(4, out.height - by * 4));
        storeRows(rows, out.rgba + by * 4 * out.stride + qsizetype(bx) * 16, out.stride, cols, rowCount, stream);
        if (++bx == perRow) {
            bx = 0;
            ++by;
        }
    }
    if (stream)
        _mm_sfence();   // the streamed rows are seen by whoever the run's end is handed to
    return _mm_movemask_epi8(_mm_cmpeq_epi8(alphas, _mm_set1_epi8(char(0xFF)))) == 0xFFFF;
}

std::atomic<int> shufflesAllowed{1};

bool byteShuffles()
{
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    return supported && shufflesAllowed.load(std::memory_order_relaxed);
}
#endif
} // namespace

bool HapBlockDecoder::decodes(uint32_t textureFormat)
{
    using namespace HapFormat;
    return textureFormat == kTextureRGB_DXT1 || textureFormat == kTextureRGBA_DXT5
           || textureFormat == kTextureYCoCg_DXT5 || textureFormat == kTextureA_RGTC1;
}

bool HapBlockDecoder::decode(uint32_t textureFormat, const uint8_t* blocks, qsizetype first, qsizetype count,
                             const HapRGBAPicture& out)
{
    using namespace HapFormat;
    if (count <= 0 || out.width <= 0 || out.height <= 0)
        return true;
#if defined(HAP_BYTE_SHUFFLES)
    if (byteShuffles()) {
        if (textureFormat == kTextureRGB_DXT1)
            return shuffledBlocks<Shuffled::DXT1>(blocks, first, count, out);
        if (textureFormat == kTextureRGBA_DXT5)
            return shuffledBlocks<Shuffled::DXT5>(blocks, first, count, out);
        if (textureFormat == kTextureYCoCg_DXT5) {
            shuffledBlocks<Shuffled::ScaledYCoCg>(blocks, first, count, out);
            return true;
        }
    }
#endif
    switch (textureFormat) {
    case kTextureRGB_DXT1: forBlocks<uint32_t>(blocks, 8, first, count, out, 0, dxt1, storeWords); return true;
    case kTextureRGBA_DXT5:
        return (forBlocks<uint32_t>(blocks, 16, first, count, out, kOpaque, dxt5, storeWords) & kOpaque) == kOpaque;
    case kTextureYCoCg_DXT5: forBlocks<uint32_t>(blocks, 16, first, count, out, 0, scaledYCoCg, storeWords); return true;
    case kTextureA_RGTC1: return forBlocks<uint8_t>(blocks, 8, first, count, out, 0xFF, rgtc1, storeAlpha) == 0xFF;
    default: return false;
    }
}

bool HapBlockDecoder::usesByteShuffles()
{
#if defined(HAP_BYTE_SHUFFLES)
    return byteShuffles();
#else
    return false;
#endif
}

void HapBlockDecoder::allowByteShuffles(bool allowed)
{
#if defined(HAP_BYTE_SHUFFLES)
    shufflesAllowed.store(allowed ? 1 : 0, std::memory_order_relaxed);
#else
    (void)allowed;
#endif
}
