// The FFT-based filters: autocorrelation and power spectrum.
#include "libs/dsp/DSPAutocorrelationFilter.h"
#include "libs/dsp/DSPFFTFilter.h"
#include "libs/dsp/tests/DSPTestSupport.h"

#include <gtest/gtest.h>
#include <random>

using dsptest::samples;

// 8192 samples give m = 4096 and 4096 - 8192/32 = 3840 lags. The two impulses match themselves
// twice at lag 0 and each other once at lag 100, which times 4 makes 8 and 4. The filter works in
// place here, so the result is read from input.
TEST(DSPAutocorrelationFilter, ImpulsePairAndLengths)
{
    std::vector<float> x(8192, 0.0f);
    x[0] = x[100] = 1.0f;
    DSPAutocorrelationFilter filter;
    auto input = dsptest::buffer({x}, 375);
    filter.processSignalBuffer(input);
    const auto y = samples(input, 0);
    ASSERT_EQ(y.size(), 3840u);
    for (size_t j = 0; j < y.size(); ++j) {
        const float expected = j == 0 ? 8.0f : j == 100 ? 4.0f : 0.0f;
        EXPECT_NEAR(y[j], expected, 1e-4) << j;   // the wrap-around at 3996 lies past the length
    }

    struct Case {
        size_t length, expected;
    };
    // Lengths between powers of two use the one below: 8191 gives n = 4096, m = 2048 and 2048 -
    // 255 = 1793. One sample has m = 0, skips the transform and ends with length 0.
    for (const Case c : {Case{1000, 225}, Case{1, 0}, Case{2, 1}, Case{8191, 1793}}) {
        auto b = dsptest::buffer({std::vector<float>(c.length, 1.0f)});
        filter.processSignalBuffer(b);
        EXPECT_EQ(b->channelAtIndex(0)->frameLength(), c.expected) << c.length;
    }
}

TEST(DSPAutocorrelationFilter, MatchesTheCircularSumAndCopiesWhenAsked)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<float> x(300);
    for (float& v : x)
        v = u(rng);
    DSPAutocorrelationFilter filter;
    filter.setAlwaysCopy(true);
    auto input = dsptest::buffer({x});
    auto result = filter.processSignalBuffer(input);
    EXPECT_EQ(samples(input, 0), x);
    const size_t m = 128;   // 256 is the largest power of two in 300
    const auto y = samples(result, 0);
    ASSERT_EQ(y.size(), m - 300 / 32);
    // The reference is a direct sum in double that wraps at m, so samples from 128 on must have no
    // influence. 128 - 9 = 119 lags are compared.
    for (size_t j = 0; j < y.size(); ++j) {
        double sum = 0;
        for (size_t t = 0; t < m; ++t)
            sum += static_cast<double>(x[t]) * x[(t + j) % m];
        EXPECT_NEAR(y[j], 4.0 * sum, 1e-3) << j;
    }

    // The brute-force call has no copy step: it overwrites brute itself even though alwaysCopy is
    // set.
    auto brute = dsptest::data({1, 2, 3, 4});
    filter.processSignalDataBruteForce(brute);
    // out[0] = (1+4+9+16)/4, out[1] = (x1x0 + x2x1)/4, then no terms
    EXPECT_EQ(samples(brute), (std::vector<float>{7.5f, 2.0f, 0.0f, 0.0f}));
}

TEST(DSPFFTFilter, PowerSpectrumOfTheFirstHalf)
{
    // 16 samples: n = 16, the first 8 transformed. A cosine at bin 2 of 8 has power (8/2)^2 there.
    std::vector<float> x(16, 0.0f);
    // Two whole cycles fit into the 8 samples, so the power falls into bin 2 and the other bins
    // stay near 0.
    for (size_t t = 0; t < 8; ++t)
        x[t] = std::cos(2.0f * std::numbers::pi_v<float> * 2.0f * static_cast<float>(t) / 8.0f);
    DSPFFTFilter fft;
    auto input = dsptest::buffer({x, {}}, 8000);
    auto result = fft.processSignalBuffer(input);
    ASSERT_EQ(result->channelCount(), 1);   // empty channels are passed over
    EXPECT_EQ(result->channelAtIndex(0)->frameCapacity(), 16u);
    const auto power = samples(result, 0);
    // A real transform of 8 points has 8/2 + 1 = 5 distinct bins.
    ASSERT_EQ(power.size(), 5u);
    for (size_t k = 0; k < power.size(); ++k)
        EXPECT_NEAR(power[k], k == 2 ? 16.0f : 0.0f, 1e-4) << k;
    EXPECT_EQ(samples(input, 0), x);

    // Reverse is expected to give an empty channel that keeps the capacity of 16.
    fft.setReverse(true);
    auto reversed = fft.processSignalBuffer(input);
    EXPECT_EQ(reversed->channelAtIndex(0)->frameLength(), 0u);
    EXPECT_EQ(reversed->channelAtIndex(0)->frameCapacity(), 16u);
}
