/*
 * Swaps in place over a buffer, four pixels at a time through the vector overload where SSE2 is
 * available, the remainder one by one through the 32-bit overload.
 */
#pragma once
// Pixels of four 8-bit channels whose first and third bytes trade places: RGBA bytes as BGRA
// and back.
#include <QtGlobal>

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>

inline __m128i PLSwapRedAndBlue(__m128i pixels)
{
    const __m128i greenAlpha = _mm_set1_epi32(int(0xFF00FF00u)), low = _mm_set1_epi32(0xFF);
    // The shift right brings the fourth byte down too, so the mask must follow it.
    return _mm_or_si128(_mm_and_si128(pixels, greenAlpha),
                        _mm_or_si128(_mm_and_si128(_mm_srli_epi32(pixels, 16), low),
                                     _mm_slli_epi32(_mm_and_si128(pixels, low), 16)));
}
#endif

inline std::uint32_t PLSwapRedAndBlue(std::uint32_t pixel)
{
    // 0x11223344 becomes 0x11443322; a second swap restores it.
    return (pixel & 0xFF00FF00u) | ((pixel >> 16) & 0xFFu) | ((pixel & 0xFFu) << 16);
}

inline void PLSwapRedAndBlue(std::uint8_t* pixels, qsizetype count)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4) {
        auto* at = reinterpret_cast<__m128i*>(pixels + i * 4);
        _mm_storeu_si128(at, PLSwapRedAndBlue(_mm_loadu_si128(at)));
    }
#endif
    // With SSE2, a count of 7 leaves pixels 4 to 6 here.
    for (; i < count; ++i) {
        std::uint32_t pixel;
        // memcpy because `pixels` need not be aligned for 32-bit access.
        std::memcpy(&pixel, pixels + i * 4, 4);
        pixel = PLSwapRedAndBlue(pixel);
        std::memcpy(pixels + i * 4, &pixel, 4);
    }
}
