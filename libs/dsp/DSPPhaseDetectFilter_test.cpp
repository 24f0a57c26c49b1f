// Beat phase search and the lag/BPM conversions.
#include "libs/dsp/DSPPeaksToBPMFilter.h"
#include "libs/dsp/DSPPhaseDetectFilter.h"
#include "libs/dsp/tests/DSPTestSupport.h"

#include <gtest/gtest.h>
#include <limits>

using dsptest::samples;

namespace {

// An onset signal at 375 Hz, newest sample first, with a beat `offset` samples back and every
// 188 samples (120 BPM) before it.
std::shared_ptr<DSPSignalBuffer> onsets(size_t length, size_t offset)
{
    std::vector<float> x(length, 0.0f);
    // The step equals the filter's own beat length at 120 BPM, 187.5 rounded up, so the teeth can
    // land exactly on the ones.
    for (size_t p = offset; p < length; p += 188)
        x[p] = 1.0f;
    return dsptest::buffer({x}, 375);
}

} // namespace

// The lengths sit on both sides of the comb limits for a beat of 188: 4 * 188 + 2 = 754 and 2 *
// 188 + 1 = 377. Either comb must find offset 50.
TEST(DSPPhaseDetectFilter, CombSizesAt120BPM)
{
    struct Case {
        const char* name;
        size_t length;
        float bpm;
        std::uint64_t index;
    };
    // At 29.9 BPM a beat would be 753 samples, and 2000 samples would hold two teeth, so the
    // expected 0 comes from the BPM limit and not from the length.
    const Case cases[] = {
        {"four teeth from 754 samples", 754, 120, 50},
        {"two teeth below that", 753, 120, 50},
        {"two teeth down to 377", 377, 120, 50},
        {"too short for two teeth", 376, 120, 0},
        {"below 30 BPM", 2000, 29.9f, 0},
        {"NaN BPM", 2000, std::numeric_limits<float>::quiet_NaN(), 0},
    };
    DSPPhaseDetectFilter phase;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(phase.computeIndexForSignalBuffer(onsets(c.length, 50), c.bpm), c.index);
    }
    EXPECT_FLOAT_EQ(phase.computePhaseForSignalBuffer(onsets(800, 50), 120), 1.0f - 50.0f / 188.0f);
    EXPECT_EQ(phase.computePhaseForSignalBuffer(nullptr, 120), 0.0f);
    // The four-tooth comb prefers the offset that all teeth agree on over one loud sample.
    auto loud = onsets(800, 50);
    // Offset 10 now scores 2.5 from its first tooth alone, while offset 50 scores 4 from the ones
    // at 50, 238, 426 and 614. With two teeth the loud sample would win, 2.5 to 2.
    loud->channelAtIndex(0)->data()[10] = 2.5f;
    EXPECT_EQ(phase.computeIndexForSignalBuffer(loud, 120), 50u);
}

TEST(DSPPhaseDetectFilter, RunStoresTheLatestBeat)
{
    DSPPhaseDetectFilter phase;
    EXPECT_EQ(phase.lastEstimatedPhaseInSeconds(), -1.0f);
    EXPECT_EQ(phase.processSignalBuffer(onsets(800, 50)), nullptr);   // no BPM yet
    phase.setEstimatedBPM(120);
    auto result = phase.processSignalBuffer(onsets(800, 75));
    // The result is the filter's own buffer, not a copy. A null result stops the test here, before
    // the next line reads from it.
    ASSERT_EQ(result, phase.phaseResultsBuffer());
    EXPECT_FLOAT_EQ(samples(result, 0)[0], 75.0f / 375.0f);
    EXPECT_FLOAT_EQ(phase.lastEstimatedPhaseInSamples(), 75.0f);
    EXPECT_FLOAT_EQ(phase.lastEstimatedPhase(), 1.0f - 75.0f / 188.0f);
    // A signal without a rate has no beat length: no result rather than a NaN phase.
    auto unrated = onsets(800, 75);
    unrated->channelAtIndex(0)->setSampleRate(0);
    EXPECT_EQ(phase.processSignalBuffer(unrated), nullptr);

    // The refused run kept the earlier 0.2 s result, so the values checked below must come from
    // this call.
    phase.clearStreamData();
    EXPECT_EQ(phase.lastEstimatedPhaseInSeconds(), -1.0f);
    EXPECT_EQ(phase.lastEstimatedPhase(), 0.0f);
    EXPECT_EQ(samples(phase.phaseResultsBuffer(), 0)[0], 0.0f);
}

TEST(DSPPeaksToBPMFilter, Conversions)
{
    EXPECT_DOUBLE_EQ(DSPPeaksToBPMFilter::bpmFromBeatDurationInSeconds(0.5), 120.0);
    EXPECT_DOUBLE_EQ(DSPPeaksToBPMFilter::bpmFromBeatDurationInSamples(12000, 24000), 120.0);
    EXPECT_DOUBLE_EQ(DSPPeaksToBPMFilter::beatDurationInSecondsFromBPM(120), 0.5);
    EXPECT_EQ(DSPPeaksToBPMFilter::beatDurationInSamplesFromBPM(128, 375), 175u);   // 175.78 truncated
    // Dividing by 0 gives infinity and NaN stays NaN; both must come back as 0.
    EXPECT_EQ(DSPPeaksToBPMFilter::beatDurationInSamplesFromBPM(0, 375), 0u);
    EXPECT_EQ(DSPPeaksToBPMFilter::beatDurationInSamplesFromBPM(std::numeric_limits<double>::quiet_NaN(), 375), 0u);

    DSPPeaksToBPMFilter filter;
    filter.setBeatsPerMeasure(4);
    auto lags = dsptest::buffer({{750, 375}}, 375);
    filter.processSignalBuffer(lags);
    // The filter changed lags itself: 750 samples at 375 Hz are 2 s, and 4 * 60 / 2 = 120.
    EXPECT_EQ(samples(lags, 0), (std::vector<float>{120, 240}));
}
