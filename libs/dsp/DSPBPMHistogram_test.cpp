// The BPM histogram and its triangular smoothing.
#include "libs/dsp/DSPBPMCorrelationFilter.h"
#include "libs/dsp/DSPBPMHistogram.h"
#include "libs/dsp/tests/DSPTestSupport.h"

#include <gtest/gtest.h>
#include <limits>

using dsptest::samples;

namespace {

// The tracker's histogram: 30 ... 230 BPM in 1/64 BPM bins, preferred 40 ... 210.
std::shared_ptr<DSPBPMHistogram> trackerHistogram(bool harmonic)
{
    // The second number of the range is its length, not its upper end: 30 + 200 gives the top of
    // 230, and 200 * 64 gives the 12800 bins that VotesByHand expects.
    auto h = std::make_shared<DSPBPMHistogram>(DSPRange{30, 200}, 64);
    h->setHarmonicEnhancement(harmonic);
    h->setPreferredLowestBPM(40);
    h->setPreferredHighestBPM(210);
    return h;
}

float weightAt(const std::shared_ptr<DSPBPMHistogram>& h, double bpm)
{
    // Turns a BPM into its bin: 100 BPM is 6400 - 1920 = bin 4480. Nothing is checked here, so bpm
    // must lie from 30 up to but not including 230, and the histogram must not be empty, as it is
    // right after clearStreamData.
    return h->histogramBuffer()->channelAtIndex(1)->data()[static_cast<size_t>(bpm * 64 - 30 * 64)];
}

float labelAt(const std::shared_ptr<DSPBPMHistogram>& h, size_t bin)
{
    return h->histogramBuffer()->channelAtIndex(0)->data()[bin];
}

double totalWeight(const std::shared_ptr<DSPBPMHistogram>& h)
{
    // A double keeps small weights from being rounded away while thousands of floats are added.
    // The tests compare this sum with the votes they expect, so a vote that lands in a wrong bin
    // shows up.
    double sum = 0;
    for (float w : samples(h->histogramBuffer(), 1))
        sum += w;
    return sum;
}

} // namespace

TEST(DSPBPMHistogram, VotesByHand)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Vote {
        double bpm;
        float weight;
    };
    struct Case {
        const char* name;
        bool harmonic;
        std::vector<float> bpms, magnitudes;
        std::vector<Vote> expected;   // every other bin stays 0
    };
    // With harmonics a vote of 2 at 60 BPM keeps its 2 and gives 1 to 120; its half, 30, falls on
    // bin 0, which takes no votes. A vote at 35 lies below the preferred 40, so it earns nothing
    // itself, but its double at 70 gets the whole 2.
    const Case cases[] = {
        {"the lowest BPM's bin is never filled", false, {30.0f}, {1}, {}},
        {"30.01 rounds to bin 1 (below the preferred range: labelled only)", false, {30.01f}, {1}, {}},
        {"outside the preferred range counts nothing", false, {35}, {1}, {}},
        {"not finite is ignored", false, {inf, 100, nan}, {1, nan, 1}, {}},
        {"the top of the range is out", false, {230}, {1}, {}},
        {"harmonics: half weight at double, none at 30", true, {60}, {2}, {{60, 2}, {120, 1}}},
        {"harmonics of a vote outside the range get the full weight", true, {35}, {2}, {{70, 2}}},
        {"a missing magnitude is 0", false, {100, 120}, {3}, {{100, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Votes add up from block to block, so each case needs a histogram of its own.
        auto h = trackerHistogram(c.harmonic);
        auto result = h->processSignalBuffer(dsptest::buffer({c.bpms, c.magnitudes}));
        // The histogram itself is handed out here, not a copy, so a later block changes what an
        // earlier caller holds.
        ASSERT_EQ(result, h->histogramBuffer());
        ASSERT_EQ(result->channelAtIndex(1)->frameLength(), 12800u);
        double expectedTotal = 0;
        for (const Vote& v : c.expected) {
            EXPECT_FLOAT_EQ(weightAt(h, v.bpm), v.weight) << v.bpm;
            expectedTotal += v.weight;
        }
        EXPECT_NEAR(totalWeight(h), expectedTotal, 1e-6);
    }
    auto h = trackerHistogram(false);
    h->processSignalBuffer(dsptest::buffer({{30.01f}, {1}}));
    // (30.01 - 30) * 64 = 0.64 rounds to bin 1. The label is the bin's own BPM, 30 + 1/64, and not
    // the BPM that was voted.
    EXPECT_FLOAT_EQ(labelAt(h, 1), 30.015625f);
}

TEST(DSPBPMHistogram, DecayNoiseAndStreamData)
{
    auto h = trackerHistogram(false);
    h->setDecayFactor(0.05f);
    h->processSignalBuffer(dsptest::buffer({{100}, {1}}));
    // Two empty channels bring no votes, yet the block still decays every weight.
    const auto silence = dsptest::buffer({{}, {}});
    for (int block = 0; block < 14; ++block)
        h->processSignalBuffer(silence);
    // Only the 14 silent blocks count: decay runs before a block's votes are added, so the vote's
    // own block leaves it at 1. One factor more would give 0.463 instead of 0.488.
    EXPECT_NEAR(weightAt(h, 100), std::pow(0.95, 14), 1e-5);   // about half
    h->setDecayFactor(std::numeric_limits<float>::quiet_NaN());   // ignored: would poison every bin
    EXPECT_EQ(h->decayFactor(), 0.05f);

    h->setNoiseFilterLevel(0.5f);
    // The level works as a gate and is not subtracted: 0.4 is dropped, while 0.6 arrives whole.
    h->processSignalBuffer(dsptest::buffer({{150, 160}, {0.4f, 0.6f}}));
    EXPECT_EQ(weightAt(h, 150), 0.0f);
    EXPECT_FLOAT_EQ(weightAt(h, 160), 0.6f);

    // Votes large enough to overflow a bin: it recovers on the next block.
    const float huge = std::numeric_limits<float>::max();
    // The sum of both votes exceeds the float range and becomes infinity, which a decay of 0.95
    // can't bring down. Getting exactly 1 afterwards shows that the bin restarted from 0. The
    // noise level of 0.5 is still set, so the last vote has to be above it.
    h->processSignalBuffer(dsptest::buffer({{170, 170}, {huge, huge}}));
    h->processSignalBuffer(dsptest::buffer({{170}, {1}}));
    EXPECT_FLOAT_EQ(weightAt(h, 170), 1.0f);

    h->clearStreamData();
    EXPECT_EQ(h->histogramBuffer()->channelAtIndex(1)->frameLength(), 0u);
    // A block is run after the clear to show that the old weights don't come back with it.
    h->processSignalBuffer(silence);
    EXPECT_EQ(totalWeight(h), 0.0);

    h->setPassThruInput(true);
    auto input = dsptest::buffer({{100}, {1}});
    EXPECT_EQ(h->processSignalBuffer(input), input);
    h->resetParametersToDefault();
    EXPECT_EQ(h->decayFactor(), 0.0f);
    EXPECT_FALSE(h->passThruInput());
    EXPECT_EQ(h->preferredLowestBPM(), 40.0f);   // the preferred range is not a parameter
}

TEST(DSPBPMCorrelationFilter, TriangleLabelsAndSmoothing)
{
    DSPBPMCorrelationFilter filter(DSPRange{30, 200}, 64);
    // 64 divisions give a window of 65, whose centre is index 32. The weights climb in steps of
    // 1/33 to 1 there and fall the same way, so they are not normalised to a sum of 1.
    ASSERT_EQ(filter.filterSize(), 65u);
    const auto w = filter.weights();
    EXPECT_FLOAT_EQ(w[0], 1 / 33.0f);
    EXPECT_FLOAT_EQ(w[31], 32 / 33.0f);
    EXPECT_FLOAT_EQ(w[32], 1.0f);
    EXPECT_FLOAT_EQ(w[64], 1 / 33.0f);
    const auto labels = samples(filter.resultBuffer(), 0);
    // A window of 65 fits into 12800 bins at 12800 - 65 + 1 = 12736 places. The first is centred
    // on bin 32, hence 30 + 32/64 = 30.5.
    ASSERT_EQ(labels.size(), 12736u);
    EXPECT_FLOAT_EQ(labels[0], 30.5f);
    EXPECT_NEAR(labels[1] - labels[0], 199.0 / 12735.0, 1e-5);

    // One vote in bin 6400 (130 BPM): the smoothed peak sits where its window is centred.
    std::vector<float> weights(12800, 0.0f);
    weights[6400] = 3.0f;
    auto result = filter.processSignalBuffer(dsptest::buffer({std::vector<float>(12800, 0.0f), weights}));
    const auto smoothed = samples(result, 1);
    // Result i covers bins i to i + 64, so bin 6400 is under the centre at i = 6368. Ten places
    // earlier it sits at window index 42, where the weight is (65 - 42) / 33 = 23/33.
    EXPECT_FLOAT_EQ(smoothed[6400 - 32], 3.0f);
    EXPECT_FLOAT_EQ(smoothed[6400 - 32 - 10], 3.0f * 23 / 33);
    // The label spacing of 199/12735 is slightly more than 1/64, so this label comes to about
    // 130.008 and needs the tolerance.
    EXPECT_NEAR(labels[6400 - 32], 130.0f, 0.01f);

    // Short or missing weights read as zeros past their end.
    auto shortInput = filter.processSignalBuffer(dsptest::buffer({{0}, {1, 1}}));
    EXPECT_FLOAT_EQ(samples(shortInput, 1)[0], 1 / 33.0f + 2 / 33.0f);
    EXPECT_EQ(samples(shortInput, 1)[5], 0.0f);
    auto missing = filter.processSignalBuffer(dsptest::buffer({{0}}));
    EXPECT_EQ(samples(missing, 1)[0], 0.0f);
}

TEST(DSPBPMCorrelationFilter, SizesTooSmallForATriangle)
{
    DSPBPMCorrelationFilter one(DSPRange{30, 200});   // one division: filter size 2
    EXPECT_EQ(one.filterSize(), 0u);
    EXPECT_TRUE(one.weights().empty());
    const auto labels = samples(one.resultBuffer(), 0);
    ASSERT_EQ(labels.size(), 201u);
    EXPECT_FLOAT_EQ(labels.front(), 30.0f);
    EXPECT_FLOAT_EQ(labels.back(), 230.0f);
    // Every input weight is 1, so the zeros below come from having no triangle and not from a
    // silent input.
    auto result = one.processSignalBuffer(dsptest::buffer({{}, std::vector<float>(200, 1.0f)}));
    for (float v : samples(result, 1))
        EXPECT_EQ(v, 0.0f);

    one.prepareFilterForSize(5);
    one.prepareFilterForSize(1);   // keeps the triangle of 5
    EXPECT_EQ(one.filterSize(), 5u);
    // Two bins can't hold a window of 9. The result then has no room for frames, but processing
    // must still return a buffer and not null.
    DSPBPMCorrelationFilter wide(DSPRange{30, 2}, 1, 9);   // a window wider than the histogram
    EXPECT_EQ(wide.resultBuffer()->channelAtIndex(0)->frameCapacity(), 0u);
    EXPECT_TRUE(wide.processSignalBuffer(dsptest::buffer({{1}, {1}})));
}
