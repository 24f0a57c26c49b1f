// The wavelet transforms and the bands filter built on them.
#include "libs/dsp/DSPDaub4Wavelet.h"
#include "libs/dsp/DSPHaarWavelet.h"
#include "libs/dsp/DSPWaveletBandsFilter.h"
#include "libs/dsp/tests/DSPTestSupport.h"

#include <gtest/gtest.h>
#include <random>

using dsptest::samples;

namespace {

// The fixed seed makes each run of the test see the same samples.
std::vector<float> noise(size_t count, unsigned seed = 7)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> v(count);
    for (float& x : v)
        x = u(rng);
    return v;
}

} // namespace

TEST(DSPWavelet, LevelsAndRoundTrips)
{
    struct Case {
        const char* name;
        bool haar;
        size_t count;
        std::uint64_t levels, base;
        double tolerance;
    };
    // Levels count the sizes a step accepts, and base is the log2 of the smallest. Daubechies-4
    // takes 8 but not 4, giving 1 level and base 3; Haar takes 8, 4 and 2, giving 3 levels and
    // base 1. From 8192 = 2^13 down to 2^3 there are 11 sizes. Seven samples are under the minimum
    // of 8 that the transform sets for any wavelet. The tolerance is wider for the long case,
    // where rounding passes through more steps.
    const Case cases[] = {
        {"daub4 on 8", false, 8, 1, 3, 1e-5},
        {"haar on 8", true, 8, 3, 1, 1e-6},
        {"daub4 on 8192", false, 8192, 11, 3, 1e-4},
        {"daub4 on 12: only the first 8", false, 12, 1, 3, 1e-5},
        {"haar on 7: nothing", true, 7, 0, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto x = noise(c.count);
        // The cast gives both arms of the conditional the base pointer type.
        std::shared_ptr<DSPWavelet> w = c.haar ? std::shared_ptr<DSPWavelet>(DSPHaarWavelet::createWithData(x.data(), x.size()))
                                               : DSPDaub4Wavelet::createWithData(x.data(), x.size());
        EXPECT_EQ(w->levels(), c.levels);
        EXPECT_EQ(w->baseLevel(), c.base);
        if (c.levels == 0) {
            EXPECT_EQ(w->length(), 0u);
            EXPECT_TRUE(w->createInverseTransform().empty());
            continue;
        }
        // The second condition limits this check to the 12-sample case, where indices 8 to 11 lie
        // beyond the transformed prefix.
        for (size_t i = 8; i < c.count && c.count == 12; ++i)
            EXPECT_EQ(w->wavelet()[i], x[i]);   // past the power of two: untransformed
        const auto back = w->createInverseTransform();
        ASSERT_EQ(back.size(), x.size());
        for (size_t i = 0; i < x.size(); ++i)
            EXPECT_NEAR(back[i], x[i], c.tolerance) << i;
        auto copy = w->copy();
        // The copy must have the same class as its source, since the class supplies the inverse
        // steps.
        EXPECT_EQ(dynamic_cast<DSPHaarWavelet*>(copy.get()) != nullptr, c.haar);
        EXPECT_EQ(copy->levels(), w->levels());
        EXPECT_NE(copy->wavelet(), w->wavelet());
    }
}

TEST(DSPWavelet, StepsByHand)
{
    DSPHaarWavelet haar;
    float x[4] = {1, 3, 5, 4};
    ASSERT_TRUE(haar.processWavelet(x, 4));
    // Sums come first, then second minus first of each pair: 1+3 = 4, 5+4 = 9, 3-1 = 2, 4-5 = -1.
    // These small whole numbers are exact in float, so plain equality works.
    EXPECT_EQ(std::vector<float>(x, x + 4), (std::vector<float>{4, 9, 2, -1}));
    EXPECT_FALSE(haar.processWavelet(x, 1));

    // Daubechies-4 on a constant: every smooth value is c(C0+C1+C2+C3) = c√2, every detail 0.
    DSPDaub4Wavelet d4;
    float c[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    ASSERT_TRUE(d4.processWavelet(c, 8));
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(c[i], std::sqrt(2.0f), 1e-6);
        EXPECT_NEAR(c[4 + i], 0.0f, 1e-6);
    }
    // The forward refusal at 4 is what ends the transform at base level 3; the inverse step does
    // accept 4.
    EXPECT_FALSE(d4.processWavelet(c, 4));
    EXPECT_TRUE(d4.processInverseWavelet(c, 4));

    // The base class has no steps of its own, so even a size that Daubechies-4 accepts is refused.
    DSPWavelet base;
    EXPECT_FALSE(base.processWavelet(c, 8));
    auto borrowed = DSPWavelet::createWithWaveletData(c, 8, 1, false);
    EXPECT_EQ(borrowed->wavelet(), c);
    EXPECT_FALSE(borrowed->ownsData());
    borrowed->setOwnsData(true);   // takes a private copy, never frees the caller's memory
    EXPECT_NE(borrowed->wavelet(), c);
    EXPECT_TRUE(borrowed->ownsData());
}

TEST(DSPWaveletBandsFilter, BandsOf8192Samples)
{
    const auto x = noise(8192, 3);
    auto input = dsptest::buffer({x}, 24000);
    DSPWaveletBandsFilter all;
    auto bands = all.processSignalBuffer(input);
    ASSERT_EQ(bands->channelCount(), 13);
    // These are channel indices, one less than the band number. Both bands lie below the base
    // level, so none of their coefficients are cleared.
    for (qsizetype band : {10, 11}) {   // bands 11 and 12: full reconstructions
        const auto y = samples(bands, band);
        for (size_t i = 0; i < x.size(); i += 97)
            EXPECT_NEAR(y[i], x[i], 1e-3) << "band " << band + 1 << " sample " << i;
    }
    EXPECT_EQ(bands->channelAtIndex(0)->sampleRate(), 24000.0f);

    // The detail bands and the coarsest part add up to the signal again.
    std::vector<double> sum(x.size(), 0.0);
    // The inverse is linear, so bands that share out the coefficients between them sum to the
    // input. Channels 10 and 11 are left out because each already holds the entire signal and
    // would add it again.
    for (qsizetype band = 0; band < 13; ++band) {
        if (band == 10 || band == 11)
            continue;
        const auto y = samples(bands, band);
        for (size_t i = 0; i < x.size(); ++i)
            sum[i] += y[i];
    }
    for (size_t i = 0; i < x.size(); i += 89)
        EXPECT_NEAR(sum[i], x[i], 1e-3) << i;

    DSPWaveletBandsFilter tracker;
    tracker.setStartLevel(3);
    // Ten bands from band 3 reach up to band 12, so the coarsest part, band 13, is left out.
    tracker.setDesiredLevels(10);
    tracker.setIncludeAllLevels(false);
    auto ten = tracker.processSignalBuffer(input);
    ASSERT_EQ(ten->channelCount(), 10);
    // Both filters do the same arithmetic on the same input, so the samples must match exactly,
    // with no tolerance.
    EXPECT_EQ(samples(ten, 0), samples(bands, 2));   // band 3 first
    EXPECT_EQ(samples(ten, 9), samples(bands, 11));   // band 12 last

    // Too few samples give a buffer with no channels, whereas an input without channel 0 gives
    // null; callers have to handle both.
    EXPECT_EQ(all.processSignalBuffer(dsptest::buffer({{1, 2, 3, 4, 5, 6, 7}}))->channelCount(), 0);
    EXPECT_EQ(all.processSignalBuffer(std::make_shared<DSPSignalBuffer>()), nullptr);
}
