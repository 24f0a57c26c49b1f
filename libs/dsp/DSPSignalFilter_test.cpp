// The filters that work sample by sample or channel by channel.
#include "libs/dsp/DSPAddScalarFilter.h"
#include "libs/dsp/DSPDownmixFilter.h"
#include "libs/dsp/DSPDownsampleFilter.h"
#include "libs/dsp/DSPFullWaveRectifierFilter.h"
#include "libs/dsp/DSPMultiplyByScalarFilter.h"
#include "libs/dsp/DSPNormalizeFilter.h"
#include "libs/dsp/DSPSortByMagFilter.h"
#include "libs/dsp/tests/DSPTestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>

using dsptest::samples;
using Channels = std::vector<std::vector<float>>;

namespace {

// A null buffer gives an empty list, so that a filter returning nothing fails the size check in
// expectNear instead of being dereferenced.
Channels all(const std::shared_ptr<DSPSignalBuffer>& b)
{
    Channels out;
    for (qsizetype k = 0; b && k < b->channelCount(); ++k)
        out.push_back(samples(b, k));
    return out;
}

// The ASSERTs leave this function before a size mismatch could index past an end. They do not stop
// the calling test, which goes on to its next check.
void expectNear(const Channels& actual, const Channels& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t k = 0; k < actual.size(); ++k) {
        ASSERT_EQ(actual[k].size(), expected[k].size()) << "channel " << k;
        for (size_t i = 0; i < actual[k].size(); ++i)
            EXPECT_NEAR(actual[k][i], expected[k][i], 1e-5) << "channel " << k << " sample " << i;
    }
}

} // namespace

TEST(DSPSignalFilter, ElementwiseResultsByHand)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One row of the table. make builds a new filter for its row, so neither parameters nor a
    // cached output carry over from another case.
    struct Case {
        const char* name;
        std::function<std::shared_ptr<DSPSignalFilter>()> make;
        Channels in, out;
        // True where the input's samples must read the same after the call. False skips that
        // check, for rows in which the filter may work on the input itself.
        bool inputUntouched;
    };
    auto add = [](float x) {
        auto f = std::make_shared<DSPAddScalarFilter>();
        f->setX(x);
        return f;
    };
    auto multiply = [](float k) {
        auto f = std::make_shared<DSPMultiplyByScalarFilter>();
        f->setFactor(k);
        return f;
    };
    auto downsample = [](std::uint64_t n, bool average) {
        auto f = std::make_shared<DSPDownsampleFilter>();
        f->setFactor(n);
        f->setAverageValues(average);
        return f;
    };
    // The chosen channel supplies the sort keys and the other channels follow the same order. Keys
    // 3, 1, 2 ascending give the index order 1, 2, 0, which turns 10, 20, 30 into 20, 30, 10.
    auto sort = [](std::uint64_t channel, bool descending) {
        auto f = std::make_shared<DSPSortByMagFilter>();
        f->setMagnitudesChannel(channel);
        f->setDescending(descending);
        return f;
    };
    // The normalised values agree with (x - mean) / deviation * 0.05, using the population
    // deviation. For 1, 2, 3 the mean is 2 and the deviation sqrt(2/3), about 0.8165, so 3 gives 1
    // / 0.8165 * 0.05 = 0.0612. A flat channel has deviation 0 and is expected to give zeros, not
    // NaN. In the downmix row the shorter channel adds nothing past its end: 1+1, 1+2, 1+3, then 4
    // and 5 alone.
    const Case cases[] = {
        {"add", [&] { return add(1.5f); }, {{1, -2}, {0}, {}}, {{2.5f, -0.5f}, {1.5f}, {}}, true},
        {"multiply default factor 0", [] { return std::make_shared<DSPMultiplyByScalarFilter>(); }, {{3, 4}}, {{0, 0}}, true},
        {"multiply", [&] { return multiply(-2); }, {{3, 4}}, {{-6, -8}}, true},
        {"normalise [0, 1]", [] { return std::make_shared<DSPNormalizeFilter>(); }, {{0, 1}}, {{-0.05f, 0.05f}}, true},
        {"normalise a flat channel", [] { return std::make_shared<DSPNormalizeFilter>(); }, {{3, 3, 3}, {1, 2, 3}},
         {{0, 0, 0}, {-0.0612372f, 0, 0.0612372f}}, true},
        {"rectify", [] { return std::make_shared<DSPFullWaveRectifierFilter>(); }, {{-1, 2, -3}}, {{1, 2, 3}}, false},
        {"downmix over the longest channel", [] { return std::make_shared<DSPDownmixFilter>(); },
         {{1, 1, 1}, {1, 2, 3, 4, 5}}, {{2, 3, 4, 4, 5}}, true},
        {"downsample averaging, tail dropped", [&] { return downsample(3, true); },
         {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, {{2, 5, 8}}, false},
        {"downsample keeping the first of each group", [&] { return downsample(2, false); },
         {{1, 2, 3, 4, 5}}, {{1, 3}}, false},
        {"downsample factor 0 is 1", [&] { return downsample(0, true); }, {{1, 2, 3}}, {{1, 2, 3}}, true},
        {"sort ascending by channel 1", [&] { return sort(1, false); },
         {{10, 20, 30}, {3, 1, 2}}, {{20, 30, 10}, {1, 2, 3}}, true},
        {"sort descending by channel 0", [&] { return sort(0, true); },
         {{1, 3, 2}, {10, 30, 20}}, {{3, 2, 1}, {30, 20, 10}}, true},
        {"sort by a missing channel leaves the order", [&] { return sort(5, false); }, {{3, 1, 2}}, {{3, 1, 2}}, true},
        {"sort leaves a shorter channel alone, reorders a longer one's front", [&] { return sort(0, false); },
         {{3, 1, 2}, {7, 8}, {30, 10, 20, 99}}, {{1, 2, 3}, {7, 8}, {10, 20, 30, 99}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto filter = c.make();
        auto input = dsptest::buffer(c.in, 300);
        auto result = filter->processSignalBuffer(input);
        expectNear(all(result), c.out);
        if (c.inputUntouched) {
            EXPECT_EQ(all(input), c.in);
        }
        // Asked after a real block, so a filter that keeps its last output must still answer null
        // with null.
        EXPECT_EQ(filter->processSignalBuffer(nullptr), nullptr);
    }

    // NaN magnitudes sort last (an order std::sort can keep inside the array).
    DSPSortByMagFilter byMagnitude;
    auto sorted = byMagnitude.processSignalBuffer(dsptest::buffer({{nan, 2, nan, 1}, {0, 1, 2, 3}}));
    // Channel 1 holds the original indices, so it shows the order directly: magnitude 1 was at
    // index 3, 2 at index 1, and the two NaNs at 0 and 2 follow.
    EXPECT_EQ(samples(sorted, 1), (std::vector<float>{3, 1, 0, 2}));
}

TEST(DSPSignalFilter, DownmixRulesForRatesLevelsAndSingleChannels)
{
    DSPDownmixFilter downmix;
    auto one = dsptest::buffer({{1, 2}});
    EXPECT_EQ(downmix.processSignalBuffer(one), one);   // the same object, even with alwaysCopy
    downmix.setAlwaysCopy(true);
    EXPECT_EQ(downmix.processSignalBuffer(one), one);

    auto mixed = dsptest::buffer({{1, 1}, {5, 5}, {}});
    mixed->channelAtIndex(0)->setSampleRate(100);
    mixed->channelAtIndex(1)->setSampleRate(200);   // the last channel with samples gives the rate
    mixed->channelAtIndex(1)->setMixLevel(0.0f);    // a level of 0 leaves it out
    mixed->channelAtIndex(0)->setMixLevel(0.5f);    // any other level adds it at full strength
    auto result = downmix.processSignalBuffer(mixed);
    // Channel 0 enters at 1 rather than 0.5 and the fives stay out, so both sums are 1.
    EXPECT_EQ(samples(result, 0), (std::vector<float>{1, 1}));
    // Channel 1 gives the rate even though its level keeps its samples out of the sum; the empty
    // third channel is passed over.
    EXPECT_EQ(result->channelAtIndex(0)->sampleRate(), 200.0f);
    auto empties = downmix.processSignalBuffer(dsptest::buffer({{}, {}}));
    // With no samples in either channel there is no rate to take over, and the result reads 1.
    EXPECT_EQ(empties->channelAtIndex(0)->sampleRate(), 1.0f);
}

TEST(DSPSignalFilter, InPlaceFiltersCopyOnlyWhenAsked)
{
    DSPFullWaveRectifierFilter rectify;
    auto input = dsptest::buffer({{-1}});
    // Compares the pointers, not the samples: without alwaysCopy the filter returns the caller's
    // own buffer, whose -1 is now 1.
    EXPECT_EQ(rectify.processSignalBuffer(input), input);
    EXPECT_EQ(samples(input, 0), (std::vector<float>{1}));
    rectify.setAlwaysCopy(true);
    auto other = dsptest::buffer({{-2}});
    auto copy = rectify.processSignalBuffer(other);
    EXPECT_NE(copy, other);
    EXPECT_EQ(samples(other, 0), (std::vector<float>{-2}));

    DSPDownsampleFilter downsample;
    downsample.setFactor(3);
    auto rated = dsptest::buffer({{1, 2, 3}}, 300);
    // The return value can be dropped because the new rate is read from the input, which this
    // filter changes in place by default.
    downsample.processSignalBuffer(rated);
    // Three samples are reduced to one, so the rate falls by the same factor: 300 / 3 = 100.
    EXPECT_EQ(rated->channelAtIndex(0)->sampleRate(), 100.0f);
}

TEST(DSPSignalFilter, ReusedOutputNeverOverwritesAResultStillHeld)
{
    DSPAddScalarFilter add;
    add.setX(1);
    auto first = add.processSignalBuffer(dsptest::buffer({{1, 2}}));
    auto firstChannel = first->channelAtIndex(0);
    // first is still held, so this call needs a new output. Refilling the old one would make both
    // pointers equal and turn first's 2, 3 into 11, 21.
    auto second = add.processSignalBuffer(dsptest::buffer({{10, 20}}));
    EXPECT_NE(first, second);
    EXPECT_EQ(samples(first, 0), (std::vector<float>{2, 3}));
    first.reset();
    // Only the channel is still held: the buffer must not be reused either.
    auto third = add.processSignalBuffer(dsptest::buffer({{100, 200}}));
    EXPECT_EQ(samples(firstChannel), (std::vector<float>{2, 3}));
    EXPECT_EQ(samples(third, 0), (std::vector<float>{101, 201}));
    // A different shape is a new output.
    EXPECT_EQ(samples(add.processSignalBuffer(dsptest::buffer({{1, 2, 3}})), 0), (std::vector<float>{2, 3, 4}));
}
