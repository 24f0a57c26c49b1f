// Peak searches: the multi-peak finder over lag windows and the single-maximum picker.
#include "libs/dsp/DSPSignalPeakFinder.h"
#include "libs/dsp/DSPSignalSinglePeakFinder.h"
#include "libs/dsp/tests/DSPTestSupport.h"

#include <gtest/gtest.h>
#include <limits>

using dsptest::samples;

namespace {

// Rate 10 and 6 ... 60 BPM: the one-beat window is lags 10 ... 99.
std::shared_ptr<DSPSignalPeakFinder> smallFinder(std::uint64_t peaks, std::uint64_t spacing)
{
    auto finder = std::make_shared<DSPSignalPeakFinder>();
    // DSPRange is a location and a length, so {6, 54} spans 6 to 60 BPM; at rate 10 that is 60 *
    // 10 / 60 = 10 samples per beat up to 60 * 10 / 6 = 100.
    finder->setBpmRange(DSPRange{6, 54});
    finder->setSampleRate(10);
    finder->setDesiredPeaks(peaks);
    finder->setPeakSpacing(spacing);
    finder->setOutputAsBPMs(false);
    return finder;
}

// A silent signal of rate 10 except at the given positions, so each expected lag and magnitude can
// be read straight from the spike list. The default length of 100 is just enough for the one-beat
// window; positions must lie below length, as nothing checks them.
std::shared_ptr<DSPSignalBuffer> spikes(std::initializer_list<std::pair<size_t, float>> at, size_t length = 100)
{
    std::vector<float> x(length, 0.0f);
    for (const auto& [p, v] : at)
        x[p] = v;
    return dsptest::buffer({x}, 10);
}

} // namespace

TEST(DSPSignalPeakFinder, SearchWindowsOfTheTracker)
{
    DSPSignalPeakFinder finder;
    finder.setSampleRate(375);
    finder.setBpmRange(DSPRange{30, 200});
    // 60 * 375 / 230 = 97.8 becomes 97, and 60 * 375 / 30 = 750 is the end, so the length is 653.
    EXPECT_EQ(finder.searchRangeForScale(0), (DSPRange{97, 653}));    // 230 down to 30 BPM
    // The beat factor is applied before rounding down: 4 * 97.8 = 391.3 gives 391, whereas 4 * 97
    // would give 388. The end is 4 * 750 = 3000.
    EXPECT_EQ(finder.searchRangeForScale(1), (DSPRange{391, 2609}));  // four beats
    // A slowest tempo of 0 BPM would need an infinite lag; taken as 1 BPM, the window ends at 60 *
    // 375 / 1 = 22500.
    finder.setBpmRange(DSPRange{0, 100});                             // a location of 0 counts as 1
    EXPECT_EQ(finder.searchRangeForScale(0).location + finder.searchRangeForScale(0).length, 22500u);
}

TEST(DSPSignalPeakFinder, OneScaleBySpacing)
{
    struct Case {
        const char* name;
        std::initializer_list<std::pair<size_t, float>> at;
        std::uint64_t peaks, spacing;
        std::vector<float> positions, magnitudes;
    };
    // In the plateau case 40 and 41 are equal, so neither rises above both neighbours; only 70 is
    // left and the second slot keeps position 0 with magnitude 0. In the last case the spike at 5
    // is the largest value but lies below the first lag, 10.
    const Case cases[] = {
        {"neighbour 5 apart rejected, next candidate taken", {{40, 5}, {45, 4}, {60, 3}}, 2, 7, {40, 60}, {5, 3}},
        {"spacing 0 takes every position", {{40, 5}, {45, 4}}, 2, 0, {40, 45}, {5, 4}},
        {"a plateau of two maxima gives neither", {{40, 5}, {41, 5}, {70, 1}}, 2, 7, {70, 0}, {1, 0}},
        {"outside the window is never a peak", {{5, 9}, {50, 1}}, 1, 3, {50}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto finder = smallFinder(c.peaks, c.spacing);
        auto result = finder->processSignalBuffer(spikes(c.at), c.spacing, 0);
        ASSERT_TRUE(result);
        EXPECT_EQ(samples(result, 0), c.positions);
        EXPECT_EQ(samples(result, 1), c.magnitudes);
    }
    // The window ends at lag 100, so 99 samples are one too few, while the cases above pass with
    // exactly 100.
    EXPECT_EQ(smallFinder(2, 7)->processSignalBuffer(spikes({}, 99), 7, 0), nullptr);   // shorter than its window
}

TEST(DSPSignalPeakFinder, BPMOutputScalesAndSpacingRetry)
{
    auto finder = smallFinder(2, 7);
    finder->setOutputAsBPMs(true);
    finder->setMaxTimeScale(0);
    // The spike at 45 is within the spacing of 7 from the one at 40, so a single peak is found and
    // the second slot stays at position 0, which as a tempo is 60 / 0, infinity.
    auto result = finder->processSignalBuffer(spikes({{40, 5}, {45, 4}}));
    ASSERT_EQ(result->channelAtIndex(0)->frameLength(), 2u);
    EXPECT_FLOAT_EQ(samples(result, 0)[0], 15.0f);   // 60 / (40 / 10)
    EXPECT_EQ(samples(result, 0)[1], std::numeric_limits<float>::infinity());   // unfilled
    EXPECT_EQ(finder->sampleRate(), 10.0f);

    // Scale 1 (four beats) needs lags 40 ... 399: with 100 samples only scale 0 contributes.
    finder->setMaxTimeScale(1);
    EXPECT_EQ(finder->processSignalBuffer(spikes({{40, 5}}))->channelAtIndex(0)->frameLength(), 2u);
    auto both = finder->processSignalBuffer(spikes({{40, 5}, {160, 2}}, 400));
    ASSERT_EQ(both->channelAtIndex(0)->frameLength(), 4u);
    // Two entries per scale, scale 0 first. Lag 40 is 4 seconds: one beat of it is 15 BPM, but
    // four beats are 60 * 4 / 4 = 60 BPM. Lag 160 lies only in the second window and gives 60 * 4
    // / 16 = 15 BPM.
    EXPECT_EQ(samples(both, 0), (std::vector<float>{15, std::numeric_limits<float>::infinity(), 60, 15}));
    EXPECT_EQ(samples(both, 1), (std::vector<float>{5, 0, 5, 2}));   // lags 40 and 160 of four beats

    // Too short for any window: empty, also after the retry with a smaller spacing.
    auto none = finder->processSignalBuffer(spikes({}, 50));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->channelAtIndex(0)->frameLength(), 0u);
    // A loop counting up to and including the largest 64-bit value would wrap to 0 and go on
    // forever, so the search has to stop by itself once a window no longer fits.
    finder->setMaxTimeScale(std::numeric_limits<std::uint64_t>::max());   // must still end
    EXPECT_EQ(finder->processSignalBuffer(spikes({{40, 5}}))->channelAtIndex(0)->frameLength(), 2u);
}

TEST(DSPSignalSinglePeakFinder, PicksTheFirstLargestMagnitude)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<std::vector<float>> in;
        std::uint64_t channel;
        std::vector<std::vector<float>> out;
    };
    // With a missing magnitudes channel the result still has one channel per input, just empty. In
    // the last case the maximum is at position 1, which the first channel lacks, so that channel
    // stays empty while the magnitudes channel delivers its 9.
    const Case cases[] = {
        {"first of equal maxima", {{10, 20, 30}, {1, 5, 5}}, 1, {{20}, {5}}},
        {"NaN never wins", {{10, 20, 30}, {nan, 2, 1}}, 1, {{20}, {2}}},
        {"no positive maximum", {{10, 20}, {0, -1}}, 1, {{}, {}}},
        {"missing magnitudes channel", {{10, 20}}, 3, {{}}},
        {"a channel too short for the position", {{7}, {1, 9}}, 1, {{}, {9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DSPSignalSinglePeakFinder pick;
        pick.setMagnitudesChannel(c.channel);
        auto result = pick.processSignalBuffer(dsptest::buffer(c.in, 100));
        ASSERT_EQ(result->channelCount(), static_cast<qsizetype>(c.out.size()));
        for (size_t k = 0; k < c.out.size(); ++k) {
            EXPECT_EQ(samples(result, static_cast<qsizetype>(k)), c.out[k]);
            // The input has rate 100, but a single picked value is no longer a time series, so the
            // outputs are expected to carry rate 0.
            EXPECT_EQ(result->channelAtIndex(static_cast<qsizetype>(k))->sampleRate(), 0.0f);
        }
    }
}
