// The recursive filters: biquad sections, the biquad stage and the one-pole low-pass.
#include "libs/dsp/DSPBiquadFilter.h"
#include "libs/dsp/DSPLowPassFilter.h"
#include "libs/dsp/tests/DSPTestSupport.h"

#include <gtest/gtest.h>
#include <limits>

using dsptest::samples;

TEST(DSPBiquadFilter, SectionFollowsTheDifferenceEquation)
{
    DSPBiquadFilterChannel section;
    section.setSampleRate(48000);
    section.setFrequency(1000);
    section.setMode(0);
    // This fills the coefficients before k is read and clears the refresh flag. The blocks below
    // carry the same 48000, so the section doesn't recalculate and its state survives from block
    // to block.
    section.precomputeCoefficients();
    const double* k = section.coefficients();
    // A low-pass passes DC with unit gain: (b0 + b1 + b2) / (1 + a1 + a2) = 1.
    EXPECT_NEAR((k[0] + k[1] + k[2]) / (1.0 + k[3] + k[4]), 1.0, 1e-9);

    const std::vector<float> x = {1, 0, 0, 0.5f, -1};
    auto block = dsptest::data(x, 48000);
    auto y = samples(section.processSignalData(block));
    // A reference filter in double that starts from rest like the section; k[3] and k[4] are a1
    // and a2, hence the minus signs.
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    ASSERT_EQ(y.size(), x.size());
    for (size_t n = 0; n < x.size(); ++n) {
        const double y0 = k[0] * x[n] + k[1] * x1 + k[2] * x2 - k[3] * y1 - k[4] * y2;
        EXPECT_NEAR(y[n], y0, 1e-6) << n;
        x2 = x1, x1 = x[n], y2 = y1, y1 = y0;
    }
    EXPECT_EQ(samples(block), x);   // the section filters a copy

    // The next block continues from the state.
    auto next = samples(section.processSignalData(dsptest::data({0}, 48000)));
    EXPECT_EQ(next.size(), 1u);   // blocks shorter than 2 come back as they are
    auto two = samples(section.processSignalData(dsptest::data({0, 0}, 48000)));
    EXPECT_NEAR(two[0], -k[3] * y1 - k[4] * y2 + k[1] * x1 + k[2] * x2, 1e-6);
}

TEST(DSPBiquadFilter, SectionAdoptsRatesAndSurvivesBadSettings)
{
    DSPBiquadFilterChannel section;
    // A rate of 0 differs from the section's default of 24000, so the section adopts it and
    // recalculates.
    auto block = dsptest::data({1, 2, 3}, 0);   // the tracker's blocks carry no rate
    auto out = samples(section.processSignalData(block));
    EXPECT_EQ(section.sampleRate(), 0.0f);
    EXPECT_EQ(out, (std::vector<float>{1, 2, 3}));   // no usable filter: passes through

    // A NaN sample must not leave the state ringing with NaN for good.
    section.setSampleRate(24000);
    section.setFrequency(300);
    section.precomputeCoefficients();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // At the end of this block x[n-2] and y[n-1] are NaN, so the section zeroes its delays and the
    // next block starts from rest.
    section.processSignalData(dsptest::data({1, nan, 1}, 24000));
    auto after = samples(section.processSignalData(dsptest::data({0, 0, 0}, 24000)));
    for (float v : after)
        EXPECT_TRUE(std::isfinite(v));
}

TEST(DSPBiquadFilter, StagePassesSamplesAndKeepsOneSectionPerChannel)
{
    DSPBiquadFilter biquad;
    biquad.setFrequency(300);
    auto three = dsptest::buffer({{1, 2}, {3, 4}, {5, 6}}, 24000);
    // Without alwaysCopy the stage returns the very buffer it was given.
    EXPECT_EQ(biquad.processSignalBuffer(three), three);
    EXPECT_EQ(samples(three, 1), (std::vector<float>{3, 4}));
    const auto sections = biquad.filtersArray();
    ASSERT_EQ(sections.size(), 3);
    EXPECT_EQ(sections[0]->frequency(), 300.0f);

    biquad.setAlwaysCopy(true);
    auto two = dsptest::buffer({{1, 2}, {3, 4}}, 24000);
    auto result = biquad.processSignalBuffer(two);
    EXPECT_NE(result, two);
    EXPECT_EQ(samples(result, 0), (std::vector<float>{1, 2}));
    EXPECT_EQ(biquad.filtersArray().size(), 2);
    // Going from three channels to two replaces all sections, not just the surplus one. The list
    // held in sections keeps the old ones alive, so a new section can't reuse an old address.
    EXPECT_NE(biquad.filtersArray()[0], sections[0]);

    // With shared settings off, the stage's 300 Hz and mode 1 are not passed on, and its sections
    // stay at their own defaults.
    DSPBiquadFilter own;
    own.setAllChannelsUseSameSettings(false);
    own.setFrequency(300);
    own.setMode(1);
    own.processSignalBuffer(two);
    EXPECT_EQ(own.filtersArray()[1]->frequency(), 10000.0f);
    EXPECT_EQ(own.filtersArray()[1]->mode(), 0);

    own.clearStreamData();
    EXPECT_TRUE(own.filtersArray().isEmpty());
    auto none = std::make_shared<DSPSignalBuffer>();
    // A buffer without channels comes back before any section is made.
    EXPECT_EQ(own.processSignalBuffer(none), none);
}

TEST(DSPLowPassFilter, CarriesItsOutputAcrossBlocks)
{
    DSPLowPassFilter lowpass;
    auto first = dsptest::buffer({{1, 1, 1}});
    lowpass.processSignalBuffer(first);
    // The result is read from the input buffer because the filter works in place. Each output is
    // 0.99 times the previous one plus 0.01 times the input: 0.01, then 0.0099 + 0.01 = 0.0199,
    // then 0.029701.
    const auto y = samples(first, 0);
    EXPECT_NEAR(y[0], 0.01f, 1e-6);
    EXPECT_NEAR(y[1], 0.0199f, 1e-6);
    EXPECT_NEAR(y[2], 0.029701f, 1e-6);
    auto second = dsptest::buffer({{1}});
    lowpass.processSignalBuffer(second);
    // The carry from the first block gives about 0.0394 here; a filter that started anew would
    // give 0.01.
    EXPECT_NEAR(samples(second, 0)[0], 0.99f * y[2] + 0.01f, 1e-6);

    lowpass.clearStreamData();
    auto restarted = dsptest::buffer({{1}});
    lowpass.processSignalBuffer(restarted);
    EXPECT_NEAR(samples(restarted, 0)[0], 0.01f, 1e-6);

    // An empty channel resets its carry; a NaN block does not poison the next one.
    lowpass.processSignalBuffer(dsptest::buffer({{}}));
    auto fresh = dsptest::buffer({{1}});
    lowpass.processSignalBuffer(fresh);
    // The block before the empty one left a carry of 0.01, so without the reset this would be
    // 0.0199.
    EXPECT_NEAR(samples(fresh, 0)[0], 0.01f, 1e-6);
    lowpass.processSignalBuffer(dsptest::buffer({{std::numeric_limits<float>::infinity()}}));
    auto recovered = dsptest::buffer({{1}});
    lowpass.processSignalBuffer(recovered);
    EXPECT_NEAR(samples(recovered, 0)[0], 0.01f, 1e-6);
}
