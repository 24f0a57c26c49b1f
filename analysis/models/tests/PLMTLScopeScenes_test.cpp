#include "analysis/models/PLMTLScopeScenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

namespace {

// A half's bits as the float they stand for, worked out apart from the conversion under test.
double valueOfHalf(uint16_t h)
{
    const int exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
    const double magnitude = exponent == 0 ? std::ldexp(double(mantissa), -24)
                                           : std::ldexp(double(mantissa | 0x400), exponent - 25);
    return (h & 0x8000) ? -magnitude : magnitude;
}

float floatOfBits(uint32_t bits)
{
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

}

// The conversion a CPU without F16C takes: the nearest half, ties to even, the halves' least
// normal and the steps below it included; anything above the largest half, an infinity or NaN
// as the largest half, never an infinity.
TEST(PLMTLScopeScenes, FloatsBecomeTheNearestHalfClampedToTheLargest)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float v;
        uint16_t want;
    } cases[] = {
        {0.f, 0x0000},
        {1.f, 0x3C00},
        {-2.f, 0xC000},
        {1.f + 0x1p-11f, 0x3C00},        // a tie: to the even half
        {1.f + 3 * 0x1p-11f, 0x3C02},    // a tie: up to the even half
        {0x1p-14f, 0x0400},              // the least normal
        {0x1p-24f, 0x0001},              // the least step below it
        {0x1p-25f, 0x0000},              // half of it, a tie: to zero
        {3 * 0x1p-25f, 0x0002},
        {0x1p-14f - 0x1p-26f, 0x0400},   // rounds up into the normals
        {65504.f, 0x7BFF},
        {65519.f, 0x7BFF},
        {65520.f, 0x7BFF},               // would round to infinity
        {262144.f, 0x7BFF},
        {inf, 0x7BFF},
        {-inf, 0xFBFF},
        {std::nanf(""), 0x7BFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PLMTLScopes::halfOf(c.v), c.want) << c.v;
    // Across the halves' range, every few thousandth float, ties among them: each goes to the
    // half nearest it, the even one of two as near.
    size_t wrong = 0;
    for (uint32_t bits = 0; bits <= 0x477FE000u; bits += 997) {
        for (const uint32_t b : {bits, bits & ~0x1FFFu, (bits & ~0x1FFFu) | 0x1000u}) {
            const float v = floatOfBits(b);
            const uint16_t h = PLMTLScopes::halfOf(v);
            const double here = std::fabs(valueOfHalf(h) - double(v));
            const double below = h > 0 ? std::fabs(valueOfHalf(uint16_t(h - 1)) - double(v)) : HUGE_VAL;
            const double above = h < 0x7BFF ? std::fabs(valueOfHalf(uint16_t(h + 1)) - double(v)) : HUGE_VAL;
            const bool nearest = here < below && here < above;
            const bool evenTie = (here == below || here == above) && (h & 1) == 0;
            wrong += !(nearest || evenTie) || PLMTLScopes::halfOf(-v) != (h | 0x8000);
        }
    }
    EXPECT_EQ(wrong, 0u);
}

// A band's copy stored as halves, by whichever conversion this CPU takes: each pixel of each row
// as halfOf gives it, rows `step` pixels apart in the copy, and the copy left all zeros.
TEST(PLMTLScopeScenes, ABandsCopyGoesUpAsHalvesAndIsCleared)
{
    using PLMTLScopes::Pixel;
    const float values[] = {0.f, 1e-6f, 0.1f, 1.f, 3.14159f, 1000.5f, 65504.f, 1e6f};
    for (const int rows : {1, 4}) {
        const size_t pixels = 5, step = 8;
        std::vector<Pixel> copy(step * pixels);
        for (size_t k = 0; k < pixels; ++k)
            for (int r = 0; r < rows; ++r)
                for (int ch = 0; ch < 4; ++ch)
                    copy[k * step + size_t(r)][ch] = values[(k * 4 + size_t(r) + size_t(ch)) % std::size(values)];
        const std::vector<Pixel> drawn = copy;
        std::vector<std::vector<uint16_t>> out(size_t(rows), std::vector<uint16_t>(pixels * 4, 0xFFFF));
        uint16_t* to[4];
        for (int r = 0; r < rows; ++r)
            to[r] = out[size_t(r)].data();
        PLMTLScopes::storeHalves(copy.data(), step, rows, to, pixels);
        PLMTLScopes::fenceStores();
        for (size_t k = 0; k < pixels; ++k)
            for (int r = 0; r < rows; ++r)
                for (int ch = 0; ch < 4; ++ch) {
                    EXPECT_EQ(out[size_t(r)][k * 4 + size_t(ch)], PLMTLScopes::halfOf(drawn[k * step + size_t(r)][ch]))
                        << rows << " rows, pixel " << k << " row " << r;
                    EXPECT_EQ(copy[k * step + size_t(r)][ch], 0.f);
                }
    }
}
