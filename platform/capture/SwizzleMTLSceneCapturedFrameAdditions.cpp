/*
 * Turns a captured frame, YUV or plain texels, into a texture by one of two roads, fixed when the
 * converter is built. Both start with SwizzleLayoutForCapturedFrame, which folds format codes,
 * checks size and planes, and works out offsets. The kernel's road then copies the planes into a
 * pool buffer and encodes the swizzle into the command buffer. The CPU road unpacks strips of rows
 * through unpackRow, uploads them through GL before returning, then fences the texture. unpackRow
 * runs the widest SIMD step first and ends in scalar code; the scratch strip is kept between
 * frames, so calls must not overlap.
 */
#include "platform/capture/SwizzleMTLSceneCapturedFrameAdditions.h"

#include "platform/gpu/PLGL.h"
#include "platform/gpu/PLGLContextGuard.h"
#include "platform/gpu/PLGLFence.h"
#include "platform/gpu/PLMTLBuffer.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"

#include <QOpenGLFunctions_4_5_Core>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstring>

namespace {
// Bounds the height as well as the width. A row at this limit is 65536 bytes of RGBA, so a strip
// still holds four of them.
constexpr int kMaxWidth = 16384;
// Rows are unpacked and uploaded in strips of about this many bytes.
constexpr size_t kStripBytes = 256 * 1024;

// Folds codes that are read alike into the one the rest of the code switches on. Others pass
// through unchanged, known or not, so the result still has to go through
// SwizzleSupportsPixelFormat.
uint32_t swizzleCode(uint32_t pf)
{
    switch (pf) {
    case kPLPixelFormatNV12Video: return kPLPixelFormatNV12Full;
    case PLFourCC('y', 'u', 'v', 'f'): return kPLPixelFormatYUYV;
    default: return pf;
    }
}

// BT.601 video range to RGBA as the kernel computes it, in 16.16 fixed point: within a level of
// its float result, rounded to nearest as the unorm store rounds.
inline void putYUV(uint8_t* out, int y, int u, int v)
{
    // 76309 is 1.1644 in 16.16, and 32768 is the half that makes the later shift round. White, y
    // 235 with neutral chroma 128, gives 76309 * 219 + 32768 = 16744439, which shifts down to 255.
    const int c = 76309 * (y - 16) + 32768, d = u - 128, e = v - 128;
    // c already carries the rounding half, so no channel adds its own. Sums can leave the byte
    // range: y 0 with neutral chroma shifts down to -19, which the clamps turn into 0.
    const int r = (c + 104597 * e) >> 16, g = (c - 25675 * d - 53279 * e) >> 16, b = (c + 132201 * d) >> 16;
    out[0] = uint8_t(std::clamp(r, 0, 255));
    out[1] = uint8_t(std::clamp(g, 0, 255));
    out[2] = uint8_t(std::clamp(b, 0, 255));
    out[3] = 255;
}

#if defined(__SSE2__)
// Eight pixels to RGBA from their luma (eight 16-bit lanes) and chroma (u0 v0 u1 v1 ... for the
// four pairs, 16-bit lanes): the same matrix in 3.13 fixed point through multiply-adds, within a
// level of the kernel; packing saturates as the kernel's clamp.
inline void put8(__m128i y, __m128i uv, uint8_t* out)
{
    const __m128i lo16 = _mm_set1_epi32(0xffff);
    // Each 32-bit lane holds one pair's chroma, u in the low half and v in the high. The shift and
    // or below copy a value into both halves, so d and e have one chroma per pixel: u0 u0 u1 u1
    // and so on, less 128.
    const __m128i u = _mm_and_si128(uv, lo16), v = _mm_srli_epi32(uv, 16);
    const __m128i d = _mm_sub_epi16(_mm_or_si128(u, _mm_slli_epi32(u, 16)), _mm_set1_epi16(128));
    const __m128i e = _mm_sub_epi16(_mm_or_si128(v, _mm_slli_epi32(v, 16)), _mm_set1_epi16(128));
    const __m128i l = _mm_sub_epi16(y, _mm_set1_epi16(16));
    // The two multipliers of a multiply-add: a meets the luma in the low half of a lane, b the
    // chroma in the high half. Without the uint16_t casts the sign bits of a negative a, such as
    // -6660, would spill over b.
    const auto pair = [](int a, int b) { return _mm_set1_epi32(int((uint32_t(uint16_t(b)) << 16) | uint16_t(a))); };
    // Scaled by 8192, so 9539 is 1.1644. Thirteen bits is as fine as this can go: at fourteen,
    // blue's 2.017 would be 33050, past the 32767 a signed 16-bit lane holds.
    const __m128i kR = pair(9539, 13075), kG = pair(9539, -3209), kGe = pair(-6660, 0), kB = pair(9539, 16525);
    const __m128i half = _mm_set1_epi32(4096), zero = _mm_setzero_si128();
    const auto channel = [&](__m128i second, __m128i k, bool withE) {
        __m128i a = _mm_madd_epi16(_mm_unpacklo_epi16(l, second), k);
        __m128i b = _mm_madd_epi16(_mm_unpackhi_epi16(l, second), k);
        // Green depends on both chroma values, but a multiply-add takes two terms, here luma and
        // u. The v term comes from a second one, with zero as its partner, and is added before the
        // shift so that green is rounded just once.
        if (withE) {
            a = _mm_add_epi32(a, _mm_madd_epi16(_mm_unpacklo_epi16(e, zero), kGe));
            b = _mm_add_epi32(b, _mm_madd_epi16(_mm_unpackhi_epi16(e, zero), kGe));
        }
        a = _mm_srai_epi32(_mm_add_epi32(a, half), 13);
        b = _mm_srai_epi32(_mm_add_epi32(b, half), 13);
        // After the shift the sums fit 16 bits easily (blue peaks at 534), so the clamp to 0..255
        // happens in the unsigned pack. w is packed with itself because only the low eight bytes
        // are used afterwards.
        const __m128i w = _mm_packs_epi32(a, b);
        return _mm_packus_epi16(w, w);
    };
    const __m128i r = channel(e, kR, false), g = channel(d, kG, true), bl = channel(d, kB, false);
    // Two rounds of interleaving build the texels: first the byte pairs r g and b 255, then those
    // pairs into R G B A. The low unpack yields pixels 0-3, the high one 4-7.
    const __m128i rg = _mm_unpacklo_epi8(r, g), ba = _mm_unpacklo_epi8(bl, _mm_set1_epi8(-1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(rg, ba));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(rg, ba));
}

// The whole groups of eight of the row; answers how many pixels it did.
int unpack8s(uint32_t code, const uint8_t* l, const uint8_t* c1, const uint8_t* c2, int w, uint8_t* out)
{
    const __m128i zero = _mm_setzero_si128(), lo8 = _mm_set1_epi16(0xff);
    int x = 0;
    // A group is taken only if its eight pixels all lie within w, so the loads and the 32-byte
    // store stay inside the row. With w 30 it does 24 pixels and leaves six to the caller.
    for (; x + 8 <= w; x += 8, out += 32) {
        __m128i y, uv;
        switch (code) {
        case kPLPixelFormatUYVY:
        case kPLPixelFormatYUYV: {
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l + x * 2));
            const bool uyvy = code == kPLPixelFormatUYVY;
            // Read as little-endian 16-bit words, UYVY has chroma in the low byte and luma in the
            // high one; YUYV is the reverse. Either way the chroma comes out as u v u v, the order
            // put8 takes.
            y = uyvy ? _mm_srli_epi16(p, 8) : _mm_and_si128(p, lo8);
            uv = uyvy ? _mm_and_si128(p, lo8) : _mm_srli_epi16(p, 8);
            break;
        }
        case kPLPixelFormatNV12Full:
            y = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(l + x)), zero);
            uv = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c1 + x)), zero);
            break;
        default: {   // I420
            y = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(l + x)), zero);
            int32_t u4, v4;
            // Eight pixels need four u and four v bytes. memcpy reads just those, whatever their
            // alignment, and the inner unpack below turns the two planes into u v pairs.
            std::memcpy(&u4, c1 + x / 2, 4);
            std::memcpy(&v4, c2 + x / 2, 4);
            uv = _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128(u4), _mm_cvtsi32_si128(v4)), zero);
            break;
        }
        }
        put8(y, uv, out);
    }
    return x;
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// Lets a function use AVX2 while the rest of the file is built for a lesser CPU. Such a function
// may be called only after a runtime check, as in unpackRow; elsewhere it would hit an illegal
// instruction.
#define MIRX_AVX2 __attribute__((target("avx2")))

// put8's arithmetic sixteen pixels at a time, so both give the same bytes. 128-bit lanes hold
// pixels 0-3 and 8-11 after the low unpacks, 4-7 and 12-15 after the high ones; packing puts
// each lane back in order and the stores swap the middle halves.
MIRX_AVX2 inline __m256i pair16(int a, int b)
{
    return _mm256_set1_epi32(int((uint32_t(uint16_t(b)) << 16) | uint16_t(a)));
}

// One channel for sixteen pixels. Each 128-bit lane of the result holds its eight bytes twice, and
// put16 uses the low copy. Green has a third term, so put16 works it out itself.
MIRX_AVX2 inline __m256i channel16(__m256i l, __m256i second, __m256i k)
{
    const __m256i half = _mm256_set1_epi32(4096);
    const __m256i a = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(l, second), k), half), 13);
    const __m256i b = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(l, second), k), half), 13);
    const __m256i w = _mm256_packs_epi32(a, b);
    return _mm256_packus_epi16(w, w);
}

MIRX_AVX2 inline void put16(__m256i y, __m256i uv, uint8_t* out)
{
    const __m256i lo16 = _mm256_set1_epi32(0xffff);
    const __m256i u = _mm256_and_si256(uv, lo16), v = _mm256_srli_epi32(uv, 16);
    const __m256i d = _mm256_sub_epi16(_mm256_or_si256(u, _mm256_slli_epi32(u, 16)), _mm256_set1_epi16(128));
    const __m256i e = _mm256_sub_epi16(_mm256_or_si256(v, _mm256_slli_epi32(v, 16)), _mm256_set1_epi16(128));
    const __m256i l = _mm256_sub_epi16(y, _mm256_set1_epi16(16));
    const __m256i zero = _mm256_setzero_si256(), half = _mm256_set1_epi32(4096);
    const __m256i r = channel16(l, e, pair16(9539, 13075)), bl = channel16(l, d, pair16(9539, 16525));
    // Green's second chroma term: a multiply-add of its own, as put8's.
    const __m256i kG = pair16(9539, -3209), kGe = pair16(-6660, 0);
    __m256i ga = _mm256_madd_epi16(_mm256_unpacklo_epi16(l, d), kG);
    __m256i gb = _mm256_madd_epi16(_mm256_unpackhi_epi16(l, d), kG);
    ga = _mm256_add_epi32(ga, _mm256_madd_epi16(_mm256_unpacklo_epi16(e, zero), kGe));
    gb = _mm256_add_epi32(gb, _mm256_madd_epi16(_mm256_unpackhi_epi16(e, zero), kGe));
    ga = _mm256_srai_epi32(_mm256_add_epi32(ga, half), 13);
    gb = _mm256_srai_epi32(_mm256_add_epi32(gb, half), 13);
    const __m256i gw = _mm256_packs_epi32(ga, gb), g = _mm256_packus_epi16(gw, gw);
    const __m256i rg = _mm256_unpacklo_epi8(r, g), ba = _mm256_unpacklo_epi8(bl, _mm256_set1_epi8(-1));
    const __m256i lo = _mm256_unpacklo_epi16(rg, ba), hi = _mm256_unpackhi_epi16(rg, ba);
    // 0x20 joins the low lanes of lo and hi, pixels 0-3 and 4-7; 0x31 joins the high lanes, 8-11
    // and 12-15. Stored as they are, lo would put pixel 8 right after pixel 3.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_permute2x128_si256(lo, hi, 0x31));
}

// The whole groups of sixteen of the row; answers how many pixels it did.
MIRX_AVX2 int unpack16s(uint32_t code, const uint8_t* l, const uint8_t* c1, const uint8_t* c2, int w, uint8_t* out)
{
    const __m256i lo8 = _mm256_set1_epi16(0xff);
    int x = 0;
    for (; x + 16 <= w; x += 16, out += 64) {
        __m256i y, uv;
        switch (code) {
        case kPLPixelFormatUYVY:
        case kPLPixelFormatYUYV: {
            const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l + x * 2));
            const bool uyvy = code == kPLPixelFormatUYVY;
            y = uyvy ? _mm256_srli_epi16(p, 8) : _mm256_and_si256(p, lo8);
            uv = uyvy ? _mm256_and_si256(p, lo8) : _mm256_srli_epi16(p, 8);
            break;
        }
        case kPLPixelFormatNV12Full:
            // This widening keeps the pixels in order across the lanes, 0-7 low and 8-15 high,
            // which the lane-wise unpacks in put16 count on.
            y = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(l + x)));
            uv = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c1 + x)));
            break;
        default:   // I420
            y = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(l + x)));
            uv = _mm256_cvtepu8_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c1 + x / 2)),
                                                        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c2 + x / 2))));
            break;
        }
        put16(y, uv, out);
    }
    return x;
}
#undef MIRX_AVX2

// Both features are needed: the 512-bit operations on 8- and 16-bit elements belong to avx512bw,
// the 32- and 64-bit ones to avx512f. unpackRow asks the CPU for the same two.
#define MIRX_AVX512 __attribute__((target("avx512f,avx512bw")))

// The same again, thirty-two pixels at a time: 128-bit lane j holds pixels 8j..8j+3 after the
// low unpacks and 8j+4..8j+7 after the high ones; the stores take the lanes in turn.
// The unmasked 32-bit shifts trip GCC 12's uninitialised-value warning; every lane kept is the same.
constexpr __mmask16 all = 0xffff;

MIRX_AVX512 inline __m512i pair32(int a, int b)
{
    return _mm512_set1_epi32(int((uint32_t(uint16_t(b)) << 16) | uint16_t(a)));
}

// Rounds and narrows one channel: a holds the sums from the low unpacks, b those from the high
// ones, and the pack restores pixel order inside each 128-bit lane. The clamp to bytes is left to
// put32.
MIRX_AVX512 inline __m512i sum32(__m512i a, __m512i b)
{
    const __m512i half = _mm512_set1_epi32(4096);
    return _mm512_packs_epi32(_mm512_maskz_srai_epi32(all, _mm512_add_epi32(a, half), 13),
                              _mm512_maskz_srai_epi32(all, _mm512_add_epi32(b, half), 13));
}

MIRX_AVX512 inline void put32(__m512i y, __m512i uv, uint8_t* out)
{
    const __m512i lo16 = _mm512_set1_epi32(0xffff);
    const __m512i u = _mm512_and_si512(uv, lo16), v = _mm512_maskz_srli_epi32(all, uv, 16);
    const __m512i d = _mm512_sub_epi16(_mm512_or_si512(u, _mm512_maskz_slli_epi32(all, u, 16)), _mm512_set1_epi16(128));
    const __m512i e = _mm512_sub_epi16(_mm512_or_si512(v, _mm512_maskz_slli_epi32(all, v, 16)), _mm512_set1_epi16(128));
    const __m512i l = _mm512_sub_epi16(y, _mm512_set1_epi16(16));
    const __m512i zero = _mm512_setzero_si512();
    const __m512i kR = pair32(9539, 13075), kG = pair32(9539, -3209), kGe = pair32(-6660, 0), kB = pair32(9539, 16525);
    // The pairings are made once and shared: green uses the same luma and u pairs as blue, with
    // other multipliers.
    const __m512i le = _mm512_unpacklo_epi16(l, e), he = _mm512_unpackhi_epi16(l, e);
    const __m512i ld = _mm512_unpacklo_epi16(l, d), hd = _mm512_unpackhi_epi16(l, d);
    const __m512i rw = sum32(_mm512_madd_epi16(le, kR), _mm512_madd_epi16(he, kR));
    const __m512i bw = sum32(_mm512_madd_epi16(ld, kB), _mm512_madd_epi16(hd, kB));
    const __m512i gw = sum32(_mm512_add_epi32(_mm512_madd_epi16(ld, kG), _mm512_madd_epi16(_mm512_unpacklo_epi16(e, zero), kGe)),
                             _mm512_add_epi32(_mm512_madd_epi16(hd, kG), _mm512_madd_epi16(_mm512_unpackhi_epi16(e, zero), kGe)));
    const __m512i r = _mm512_packus_epi16(rw, rw), g = _mm512_packus_epi16(gw, gw), b = _mm512_packus_epi16(bw, bw);
    const __m512i rg = _mm512_unpacklo_epi8(r, g), ba = _mm512_unpacklo_epi8(b, _mm512_set1_epi8(-1));
    const __m512i lo = _mm512_unpacklo_epi16(rg, ba), hi = _mm512_unpackhi_epi16(rg, ba);
    // Indices 0-7 name the 64-bit halves of lo, 8-15 those of hi. So 0, 1, 8, 9 is lane 0 of lo
    // and then of hi, pixels 0-3 and 4-7, and the next four give 8-15. The second store does the
    // same from lane 2, for pixels 16-31.
    _mm512_storeu_si512(out, _mm512_permutex2var_epi64(lo, _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11), hi));
    _mm512_storeu_si512(out + 64, _mm512_permutex2var_epi64(lo, _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15), hi));
}

// Does the whole groups of thirty-two and returns how many pixels that was, zero for a narrower
// row. A code without a case is read as I420, so the caller must have ruled out other formats.
MIRX_AVX512 int unpack32s(uint32_t code, const uint8_t* l, const uint8_t* c1, const uint8_t* c2, int w, uint8_t* out)
{
    const __m512i lo8 = _mm512_set1_epi16(0xff);
    int x = 0;
    for (; x + 32 <= w; x += 32, out += 128) {
        __m512i y, uv;
        switch (code) {
        case kPLPixelFormatUYVY:
        case kPLPixelFormatYUYV: {
            const __m512i p = _mm512_loadu_si512(l + x * 2);
            const bool uyvy = code == kPLPixelFormatUYVY;
            y = uyvy ? _mm512_srli_epi16(p, 8) : _mm512_and_si512(p, lo8);
            uv = uyvy ? _mm512_and_si512(p, lo8) : _mm512_srli_epi16(p, 8);
            break;
        }
        case kPLPixelFormatNV12Full:
            y = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(l + x)));
            uv = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(c1 + x)));
            break;
        default: {   // I420
            y = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(l + x)));
            const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c1 + x / 2));
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c2 + x / 2));
            // The low unpack holds chroma pairs 0-7 and the high one 8-15; joined in that order
            // they line up with the luma.
            const __m256i uvb = _mm256_setr_m128i(_mm_unpacklo_epi8(u, v), _mm_unpackhi_epi8(u, v));
            uv = _mm512_cvtepu8_epi16(uvb);
            break;
        }
        }
        put32(y, uv, out);
    }
    return x;
}
#undef MIRX_AVX512
#endif

// One row of RGBA from the frame's row `y`; chroma point-sampled per pixel pair, as the kernel.
void unpackRow(uint32_t code, const PLCapturedFrame& f, int y, uint8_t* out)
{
    // Nothing is checked here: the code must be one of the four YUV ones, and the frame must have
    // passed SwizzleLayoutForCapturedFrame.
    const int w = f.width;
    const uint8_t* l = f.planes[0] + size_t(y) * f.bytesPerRow[0];
    // Two luma rows share a chroma row: rows 4 and 5 both use row 2. With height 5, row 4 still
    // has its chroma because the layout rounds the chroma height up to 3.
    const uint8_t* c1 = f.planeCount > 1 ? f.planes[1] + size_t(y >> 1) * f.bytesPerRow[1] : nullptr;
    const uint8_t* c2 = f.planeCount > 2 ? f.planes[2] + size_t(y >> 1) * f.bytesPerRow[2] : nullptr;
    int x = 0;
    // Each narrower step goes on from where the wider one stopped (an even pixel): 4:2:2 rows
    // hold two bytes a pixel, NV12's chroma two a pair, I420's one a pair.
    [[maybe_unused]] const auto step = [&](auto unpack) {
        const bool packed = code == kPLPixelFormatUYVY || code == kPLPixelFormatYUYV;
        const int chroma = code == kPLPixelFormatI420 ? x / 2 : x;
        x += unpack(code, l + (packed ? x * 2 : x), c1 ? c1 + chroma : nullptr, c2 ? c2 + chroma : nullptr, w - x,
                    out + size_t(x) * 4);
    };
#if defined(__x86_64__) || defined(__i386__)
    // Where the CPU has them, four and two times the pixels a step.
    static const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    static const bool avx2 = __builtin_cpu_supports("avx2");
    // Widest first, each step taking what the last one left. For width 62 with all three available
    // that is 32, 16 and 8 pixels, then six for the scalar loop.
    if (avx512)
        step(unpack32s);
    if (avx2)
        step(unpack16s);
#endif
#if defined(__SSE2__)
    step(unpack8s);
#endif
    for (; x < w; ++x) {
        // p is the first pixel of x's pair, where the chroma is found. For x 5, p is 4: UYVY has
        // its luma at byte 11 and chroma at 8 and 10, YUYV its luma at 10 and chroma at 9 and 11.
        const int p = x & ~1;
        switch (code) {
        case kPLPixelFormatUYVY: putYUV(out + x * 4, l[p * 2 + 1 + (x & 1) * 2], l[p * 2], l[p * 2 + 2]); break;
        case kPLPixelFormatYUYV: putYUV(out + x * 4, l[p * 2 + (x & 1) * 2], l[p * 2 + 1], l[p * 2 + 3]); break;
        case kPLPixelFormatNV12Full: putYUV(out + x * 4, l[x], c1[p], c1[p + 1]); break;
        case kPLPixelFormatI420: putYUV(out + x * 4, l[x], c1[x >> 1], c2[x >> 1]); break;
        default: return;
        }
    }
}

} // namespace

// Builds the layout in a local and fills *info and *length only at the end, so a refusal leaves
// both as they were. The format is checked first because it decides how many planes the later
// checks look at.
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
    // Spare planes are accepted and ignored. Too few are refused before the strides or pointers of
    // the missing ones are read.
    if (f.planeCount < planes)
        return refuse(QStringLiteral("frame has %1 planes, its format needs %2").arg(f.planeCount).arg(planes));
    SwizzleShaderImageInfo i = MakeSwizzleShaderImageInfoWithBytesPerRow(code, uint32_t(f.width), uint32_t(f.height),
                                                                         uint32_t(f.bytesPerRow[0]));
    i.planeCount = uint32_t(planes);
    const size_t h = size_t(f.height);
    // Rounded up so that an odd last row has chroma too: 1081 rows need 541.
    const size_t ch = (h + 1) / 2;
    // Planes are laid end to end with the frame's own strides. For NV12 of 1920 x 1080 with
    // 1920-byte rows, chroma starts at 2073600 and the length is 2073600 + 1920 * 540 = 3110400.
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
    // SwizzleCopyCapturedFrame tests neither pointers nor plane heights, so a null or short plane
    // has to be stopped here.
    for (int p = 0; p < planes; ++p) {
        const size_t rows = p ? ch : h;
        if (!f.planes[p] || f.planeHeight[p] < rows)
            return refuse(QStringLiteral("frame is shorter than its layout"));
    }
    // The offsets above were narrowed to 32 bits; the 1 GiB limit on the total keeps those of an
    // accepted layout in range. A required length of zero counts as a refusal too.
    if (len > (size_t(1) << 30) || SwizzleRequiredLength(i) > len || SwizzleRequiredLength(i) == 0)
        return refuse(QStringLiteral("frame is shorter than its layout"));
    *info = i;
    *length = len;
    return true;
}

// One memcpy per plane is enough because info took its strides from the frame, so rows are equally
// long on both sides. The last row's padding is copied too. info must be the layout made for this
// same frame.
void SwizzleCopyCapturedFrame(const PLCapturedFrame& f, const SwizzleShaderImageInfo& info, uint8_t* dst)
{
    const size_t h = info.height;
    const size_t ch = (h + 1) / 2;
    for (uint32_t p = 0; p < info.planeCount; ++p)
        std::memcpy(dst + info.planeOffset[p], f.planes[p], f.bytesPerRow[p] * (p ? ch : h));
}

// *buffer is set only on success, but *info is already filled if the allocation then fails.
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
    // Covers the frame's real length; the up to three bytes added to reach a whole word were not
    // written.
    b->didModifyRange(0, len);
    *buffer = std::move(b);
    return true;
}

SwizzleCapturedFrameConverter::SwizzleCapturedFrameConverter(std::shared_ptr<PLMTLDevice> device, Road road)
    : device_(std::move(device))
{
    // ByDriver takes the CPU road for a software renderer and the kernel's otherwise, also when
    // the device is null. The test reads device_ because the parameter has been moved from by now.
    cpu_ = road == Road::CPU || (road == Road::ByDriver && device_ && device_->isSoftwareRenderer());
    if (!cpu_)
        scene_ = std::make_unique<SwizzleMTLScene>(device_);
}

bool SwizzleCapturedFrameConverter::convert(PLMTLPool& pool, const PLCapturedFrame& frame,
                                            const std::shared_ptr<PLMTLTextureImage>& texture,
                                            PLMTLCommandBuffer* commandBuffer, std::shared_ptr<PLMTLBuffer>* keep,
                                            QString* why)
{
    if (!texture || !commandBuffer || !keep) {
        if (why)
            *why = QStringLiteral("no texture or command buffer");
        return false;
    }
    // Has to come before the kernel's steps, as scene_ is null on this road. keep is not passed
    // on, so *keep stays as the caller had it.
    if (cpu_)
        return unpackOnCPU(frame, texture, commandBuffer, why);
    SwizzleShaderImageInfo info;
    if (!SwizzleCreateBufferFromCapturedFrame(pool, keep, &info, frame, why))
        return false;
    const auto op = MakeSwizzleShaderOpInfo(info, MakeSwizzleShaderImageInfoWithBytesPerRow(0, info.width, info.height, 0));
    if (!scene_->convertSrcBuffer(*keep, nullptr, texture, op, commandBuffer)) {
        if (why)
            *why = QStringLiteral("the swizzle kernel refused the frame");
        return false;
    }
    return true;
}

bool SwizzleCapturedFrameConverter::unpackOnCPU(const PLCapturedFrame& frame, const std::shared_ptr<PLMTLTextureImage>& texture,
                                                PLMTLCommandBuffer* commandBuffer, QString* why)
{
    auto refuse = [&](const QString& w) {
        if (why)
            *why = w;
        return false;
    };
    // The same checks as the kernel's road, so both refuse the same frames.
    SwizzleShaderImageInfo info;
    size_t length = 0;
    if (!SwizzleLayoutForCapturedFrame(frame, &info, &length, why))
        return false;
    const std::shared_ptr<PLMTLTexture> tex = texture->texture();
    if (!tex || tex->width() < frame.width || tex->height() < frame.height)
        return refuse(QStringLiteral("the texture is smaller than the frame"));
    const uint32_t code = info.pixelFormat;
    const int w = frame.width, h = frame.height;
    const bool texels = code == kPLPixelFormatBGRA || code == kPLPixelFormatRGBA;
    // GL takes the row length in pixels, so the stride must divide by four: 7680 bytes are 1920
    // pixels, while 7682 has no whole count.
    if (texels && frame.bytesPerRow[0] % 4)
        return refuse(QStringLiteral("frame rows are not whole pixels"));
    // The layout accepts whatever SwizzleSupportsPixelFormat does, but unpackRow has cases for
    // these four codes only.
    if (!texels && code != kPLPixelFormatUYVY && code != kPLPixelFormatYUYV && code != kPLPixelFormatNV12Full &&
        code != kPLPixelFormatI420)
        return refuse(QStringLiteral("unrecognized pixel format '%1'").arg(PLStringFromFourCC(frame.pixelFormat)));
    PLGLContextGuard guard;
    if (!guard)
        return refuse(QStringLiteral("no GL context"));
    QOpenGLFunctions_4_5_Core* gl = guard.gl();
    // Drops errors left by earlier GL calls, so that the check after the upload reports this
    // upload's own.
    PLGL::clearErrors(gl);
    tex->waitForWrites();
    // Pixel-store settings belong to the context and may hold another caller's values. Rows of
    // four-byte pixels meet an alignment of 4 without padding.
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (texels) {
        // Already texels: uploaded from the frame as they are.
        gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(frame.bytesPerRow[0] / 4));
        gl->glTextureSubImage2D(tex->name(), 0, 0, 0, w, h, code == kPLPixelFormatBGRA ? GL_BGRA : GL_RGBA,
                                GL_UNSIGNED_BYTE, frame.planes[0]);
        // Back to the default; otherwise a later upload in this context could step through its
        // memory with this frame's stride.
        gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    } else {
        // Unpacked a strip at a time into memory that stays in cache for the upload, which reads
        // it before returning: the frame's RGBA never makes a round trip through main memory.
        // The pool's BGRA textures are RGBA8 storage, so RGBA rows upload as a plain copy.
        const int stripRows = std::max(1, int(kStripBytes / (size_t(w) * 4)));
        // At width 1920 a row is 7680 bytes, so a strip has 34 rows and 1080 rows take 31 full
        // strips and one of 26. A frame shorter than a strip gets only the rows it has.
        strip_.resize(size_t(std::min(stripRows, h)) * size_t(w) * 4);
        gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        for (int y0 = 0; y0 < h; y0 += stripRows) {
            const int rows = std::min(stripRows, h - y0);
            for (int y = 0; y < rows; ++y)
                unpackRow(code, frame, y0 + y, strip_.data() + size_t(y) * w * 4);
            gl->glTextureSubImage2D(tex->name(), 0, 0, y0, w, rows, GL_RGBA, GL_UNSIGNED_BYTE, strip_.data());
        }
    }
    if (!PLGL::checkErrors(gl, "SwizzleCapturedFrameConverter::unpackOnCPU"))
        return refuse(QStringLiteral("the upload failed"));
    // Created after the upload, since a fence covers only commands issued before it. A failed
    // upload has already returned, so it leaves neither a fence nor a note in the command buffer.
    tex->setWriteFence(PLGLFence::create());
    commandBuffer->noteWritten(tex);
    return true;
}
