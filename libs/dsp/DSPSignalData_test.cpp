/*
 * Checks one channel's storage rules, edits, measures, peak search, copying and filling from host
 * buffers. The edits and the peak search run from tables of named cases, and SCOPED_TRACE puts the
 * case name into a failure message. Inputs are small enough to work out by hand, or are built so
 * that a sample's value tells where it came from.
 */
#include "libs/dsp/DSPSignalData.h"
#include "libs/dsp/DSPSignalDataPlatform.h"
#include "libs/dsp/tests/DSPTestSupport.h"

#include <gtest/gtest.h>
#include <numeric>

using dsptest::samples;

namespace {

// Consecutive values make a lost, repeated or misplaced sample visible in a comparison.
std::vector<float> ramp(float from, size_t count)
{
    std::vector<float> v(count);
    std::iota(v.begin(), v.end(), from);
    return v;
}

} // namespace

TEST(DSPSignalData, CreationKindsAndDefaults)
{
    auto owned = DSPSignalData::createWithCapacity(4);
    EXPECT_EQ(owned->frameCapacity(), 4u);
    EXPECT_EQ(owned->frameLength(), 0u);
    EXPECT_EQ(owned->mixLevel(), 1.0f);
    EXPECT_EQ(owned->sampleRate(), 0.0f);
    EXPECT_EQ(owned->title(), QStringLiteral("Signal Data"));
    EXPECT_TRUE(owned->ownsData());
    EXPECT_EQ(owned->peakIndexes(), nullptr);

    float outside[3] = {1, 2, 3};
    auto wrapped = DSPSignalData::createWithData(outside, 3);
    EXPECT_EQ(wrapped->data(), outside);
    // Wrapped memory is valid over its full length at once, whereas owned storage starts at length
    // 0.
    EXPECT_EQ(wrapped->frameLength(), 3u);
    EXPECT_EQ(wrapped->mixLevel(), 0.0f);   // the downmix leaves wrapped data out
    EXPECT_FALSE(wrapped->ownsData());

    // 99 is cut to the capacity of 4.
    owned->setFrameLength(99);
    EXPECT_EQ(owned->frameLength(), 4u);
    EXPECT_EQ(owned->label(), QStringLiteral("DSPSignalData: Size - 4 of 4"));

    // Storage that cannot exist leaves an empty object rather than none.
    auto impossible = DSPSignalData::createWithCapacity(std::uint64_t(1) << 62);
    EXPECT_EQ(impossible->frameCapacity(), 0u);
    // Without samples, max() and min() fall back to 1 and 0.
    EXPECT_EQ(impossible->max(), 1.0f);
    EXPECT_EQ(impossible->min(), 0.0f);
    // With no storage to write to, the append must leave the object as it is.
    impossible->appendData(outside, 3);
    EXPECT_EQ(impossible->frameLength(), 0u);
}

TEST(DSPSignalData, AppendKeepsTheNewestSamples)
{
    struct Case {
        const char* name;
        size_t capacity, held, added;
    };
    // The cases reach the three ways through appendData: room for all, a shift of the old samples,
    // and a new block that fills the storage alone. Five held and three added to capacity 8 still
    // counts as fitting, with no shift.
    const Case cases[] = {
        {"fits", 256, 100, 100},
        {"overflows", 256, 100, 300},     // the last 256 of the 400
        {"full, shifts by the count", 8, 8, 3},
        {"more than the capacity", 8, 2, 20},
        {"exactly full", 8, 5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = DSPSignalData::createWithCapacity(c.capacity);
        const auto old = ramp(0, c.held);
        // Starting at 1000 keeps the new samples distinct from the old ones, which count up from
        // 0.
        const auto fresh = ramp(1000, c.added);
        d->appendData(old.data(), old.size());
        d->appendData(fresh.data(), fresh.size());
        std::vector<float> all = old;
        all.insert(all.end(), fresh.begin(), fresh.end());
        // One rule covers all the cases: the result is the tail of old and new joined together, at
        // most the capacity long.
        const size_t kept = std::min(all.size(), c.capacity);
        EXPECT_EQ(samples(d), std::vector<float>(all.end() - static_cast<long>(kept), all.end()));
    }
    auto d = DSPSignalData::createWithCapacity(4);
    // Neither a null pointer nor a count of 0 may change the length.
    d->appendData(nullptr, 3);
    const float one = 1;
    d->appendData(&one, 0);
    EXPECT_EQ(d->frameLength(), 0u);
}

TEST(DSPSignalData, PrependKeepsTheFront)
{
    struct Case {
        const char* name;
        std::vector<float> held, added, expected;
    };
    // All run with capacity 4. In the second case 4 - 2 = 2 old samples stay, so 3 and 4 fall off;
    // in the third the six new ones exceed the capacity and the old ones vanish entirely.
    const Case cases[] = {
        {"fits", {1, 2}, {8, 9}, {8, 9, 1, 2}},
        {"old samples fall off the end", {1, 2, 3, 4}, {8, 9}, {8, 9, 1, 2}},
        {"longer than the capacity: its first samples", {1, 2}, {5, 6, 7, 8, 9, 10}, {5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = DSPSignalData::createWithCapacity(4);
        d->appendData(c.held.data(), c.held.size());
        d->prependData(c.added.data(), c.added.size());
        EXPECT_EQ(samples(d), c.expected);
    }
}

TEST(DSPSignalData, Downsampling)
{
    struct Case {
        const char* name;
        bool maxMode;
        std::uint64_t factor;
        std::vector<float> in, out;
        float rate;
    };
    // Inputs start at rate 100. Factors 0 and 1 return early and leave it alone, while the cases
    // without output still divide it: 100 / 4 = 25 and 100 / 8 = 12.5.
    const Case cases[] = {
        {"sums of groups", false, 2, {1, 2, 3, 4, 5}, {3, 7}, 50},
        {"factor 1 changes nothing", false, 1, {1, 2, 3}, {1, 2, 3}, 100},
        {"factor 0 changes nothing", false, 0, {1, 2, 3}, {1, 2, 3}, 100},
        {"maxima, last whole group dropped", true, 2, {1, 5, 2, 3, 9, 0}, {5, 3}, 50},
        {"max mode on one group gives nothing", true, 4, {1, 2, 3, 4, 5}, {}, 25},
        {"max mode shorter than its factor", true, 8, {1, 2, 3}, {}, 12.5f},
        {"max mode factor 0", true, 0, {1, 2}, {1, 2}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = dsptest::data(c.in, 100);
        if (c.maxMode)
            d->downsampleMaxModeByFactor(c.factor);
        else
            d->downsampleByFactor(c.factor);
        EXPECT_EQ(samples(d), c.out);
        EXPECT_FLOAT_EQ(d->sampleRate(), c.rate);
    }
}

TEST(DSPSignalData, Measures)
{
    auto d = dsptest::data({3, -1, 2, 0});
    EXPECT_EQ(d->min(), -1.0f);
    EXPECT_EQ(d->max(), 3.0f);
    EXPECT_FLOAT_EQ(d->mean(), 1.0f);
    EXPECT_FLOAT_EQ(d->rms(), std::sqrt(14.0f / 4.0f));
    auto empty = DSPSignalData::createWithCapacity(4);
    // No samples gives 0 and not the NaN of a division by zero.
    EXPECT_EQ(empty->mean(), 0.0f);
    EXPECT_EQ(empty->rms(), 0.0f);
    d->reverseData();
    EXPECT_EQ(samples(d), (std::vector<float>{0, 2, -1, 3}));
}

TEST(DSPSignalData, PeaksAndPeriod)
{
    struct Case {
        const char* name;
        std::vector<float> x;
        std::int32_t range, maxPeaks;
        DSPRange indexes;
        std::vector<std::uint64_t> peaks;
    };
    // In the first case the maxima lie 4 apart and range 4 looks only 3 away, so 5 survives beside
    // 7. In the fourth the search starts at index 1, yet the 9 at index 0 still rules out the 5.
    // Range 0 compares nothing, so all 40 equal samples qualify and the cap of 16 decides.
    const Case cases[] = {
        {"isolated maxima", {0, 5, 0, 0, 0, 7, 0, 0, 0, 6}, 4, 5, {0, 10}, {1, 5, 9}},
        {"a flat run is all peaks", {2, 2, 2}, 4, 5, {0, 3}, {0, 1, 2}},
        {"range 1: the first indexes", {3, 1, 4, 1, 5}, 1, 2, {1, 4}, {1, 2}},
        {"neighbours outside the range count", {9, 5, 0, 6, 0}, 2, 5, {1, 3}, {3}},
        {"at most 16", std::vector<float>(40, 1.0f), 0, 100, {0, 40}, {0, 1, 2,  3,  4,  5,  6,  7,
                                                                        8, 9, 10, 11, 12, 13, 14, 15}},
        {"range past the end", {1, 0, 2}, 2, 5, {2, 100}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = dsptest::data(c.x);
        d->updatePeaksWithPeakRange(c.range, c.maxPeaks, c.indexes);
        ASSERT_NE(d->peakIndexes(), nullptr);
        EXPECT_EQ(std::vector<std::uint64_t>(d->peakIndexes(), d->peakIndexes() + d->peakCount()), c.peaks);
    }

    // Peaks every 10 samples but for the last gap: the period ignores the gap into the last peak.
    const std::vector<int> at = {2, 12, 22, 32, 55};
    std::vector<float> x(60);
    for (int i = 0; i < 60; ++i) {
        int nearest = 1000;
        for (int p : at)
            nearest = std::min(nearest, std::abs(i - p));
        // A sample is minus its distance to the nearest listed index: 0 there and lower elsewhere,
        // so the listed indexes are the only peaks.
        x[static_cast<size_t>(i)] = -static_cast<float>(nearest);
    }
    auto periodic = dsptest::data(x);
    periodic->updatePeaks();
    EXPECT_EQ(periodic->peakCount(), 5u);
    // (32 - 2) / 3 = 10. Counting the last gap as well would give 53 / 4, which rounds to 13.
    EXPECT_EQ(periodic->estimatedPeriod(), 10u);
    auto two = dsptest::data({0, 1, 0, 0, 0, 1});
    two->updatePeaks();
    // Peaks at 1 and 5 only: fewer than three give no period.
    EXPECT_EQ(two->estimatedPeriod(), 0u);
    two->clearData();
    // Clearing forgets the search itself, so the pointer is null again and not just the count 0.
    EXPECT_EQ(two->peakIndexes(), nullptr);
}

TEST(DSPSignalData, CopyIsDeepAndCoversTheWholeCapacity)
{
    auto d = DSPSignalData::createWithCapacity(4);
    const float x[4] = {1, 2, 3, 4};
    d->appendData(x, 4);
    // Leaves 3 and 4 in storage beyond the valid length, so the comparison below can tell a copy
    // of the capacity from a copy of the length.
    d->setFrameLength(2);
    d->setSampleRate(48000);
    d->setMixLevel(0.5f);
    d->setTitle("left");
    d->updatePeaks();
    auto c = d->copy();
    EXPECT_NE(c->data(), d->data());
    EXPECT_EQ(std::vector<float>(c->data(), c->data() + 4), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(c->frameLength(), 2u);
    EXPECT_EQ(c->sampleRate(), 48000.0f);
    EXPECT_EQ(c->mixLevel(), 0.5f);
    EXPECT_EQ(c->title(), QStringLiteral("left"));
    // The original was searched before the copy, but its peaks do not travel along.
    EXPECT_EQ(c->peakIndexes(), nullptr);
    c->data()[0] = 100;
    EXPECT_EQ(d->data()[0], 1.0f);
}

TEST(DSPSignalData, ConcatenationAndHostBuffers)
{
    // The null element is skipped, and the rate comes from the last one.
    auto joined = DSPSignalData::createFromSignalDataArray({dsptest::data({1, 2}, 100), nullptr, dsptest::data({3}, 200)});
    ASSERT_TRUE(joined);
    EXPECT_EQ(samples(joined), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(joined->sampleRate(), 200.0f);
    EXPECT_EQ(DSPSignalData::createFromSignalDataArray({}), nullptr);
    // Capacity without valid samples counts as nothing to join.
    EXPECT_EQ(DSPSignalData::createFromSignalDataArray({DSPSignalData::createWithCapacity(3)}), nullptr);

    const float pcm[4] = {0.5f, -0.5f, 0.25f, 0};
    // Four floats are copied but only three frames are declared valid, so the last 0 must not show
    // up.
    DSPPCMBufferView view{4, 3, pcm, sizeof pcm};
    auto fromPCM = DSPSignalData::createWithAVAudioPCMBuffer(&view);
    ASSERT_TRUE(fromPCM);
    EXPECT_EQ(samples(fromPCM), (std::vector<float>{0.5f, -0.5f, 0.25f}));
    // A first buffer larger than the storage is not copied at all.
    auto small = DSPSignalData::createWithCapacity(2);
    // 16 bytes against room for 8.
    EXPECT_FALSE(small->copyDataFromAVAudioPCMBuffer(&view));
    EXPECT_EQ(small->frameLength(), 0u);
    view.frameCapacity = 0;
    EXPECT_EQ(DSPSignalData::createWithAVAudioPCMBuffer(&view), nullptr);
    EXPECT_EQ(DSPSignalData::createWithAVAudioPCMBuffer(nullptr), nullptr);

    // Announces 8 samples but brings bytes for 4; the other four are the zeros of new storage.
    DSPSampleBufferView media{true, true, 8, pcm, sizeof pcm};
    auto fromMedia = DSPSignalData::createWithCMSampleBufferRef(&media);
    ASSERT_TRUE(fromMedia);
    EXPECT_EQ(fromMedia->frameCapacity(), 8u);
    EXPECT_EQ(fromMedia->frameLength(), 8u);
    EXPECT_EQ(samples(fromMedia)[1], -0.5f);
    media.isSound = false;
    auto notSound = DSPSignalData::createWithCMSampleBufferRef(&media);
    // Creation looks only at the sample count, so an object comes back even though the fill turned
    // the view down.
    ASSERT_TRUE(notSound);
    EXPECT_EQ(notSound->frameLength(), 0u);
}
