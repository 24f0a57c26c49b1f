/*
 * Checks that a buffer keeps its channels apart from those of its copies, that isExclusive notices
 * the ways of sharing one, and that null channels never reach a filter. The last test runs one set
 * of filters over lists with the gap at the front and then at the back, and looks only at whether
 * the resulting channels exist.
 */
#include "libs/dsp/DSPSignalBuffer.h"
#include "libs/dsp/tests/DSPTestSupport.h"

#include <gtest/gtest.h>

TEST(DSPSignalBuffer, CreationAndDeepCopy)
{
    auto empty = std::make_shared<DSPSignalBuffer>();
    EXPECT_EQ(empty->channelCount(), 0);
    auto three = DSPSignalBuffer::createBufferWithCapacity(16, 3);
    ASSERT_EQ(three->channelCount(), 3);
    // Two channels of one buffer must be separate objects, or writing one would change the other.
    EXPECT_NE(three->channelAtIndex(0), three->channelAtIndex(1));
    EXPECT_EQ(three->channelAtIndex(2)->frameCapacity(), 16u);
    // Index 3 is one past the last of three channels.
    EXPECT_EQ(three->channelAtIndex(3), nullptr);

    auto b = dsptest::buffer({{1, 2}, {3, 4}}, 100);
    b->setTitle("bands");
    b->setDisplayMin(-1);
    b->setDisplayMax(1);
    auto c = b->copy();
    EXPECT_EQ(c->title(), QStringLiteral("bands"));
    EXPECT_EQ(c->displayMin(), -1.0f);
    EXPECT_EQ(c->displayMax(), 1.0f);
    ASSERT_EQ(c->channelCount(), 2);
    EXPECT_NE(c->channelAtIndex(1), b->channelAtIndex(1));
    // The write goes into the copy; the original channel must still read 3, 4 afterwards.
    c->channelAtIndex(1)->data()[0] = 9;
    EXPECT_EQ(dsptest::samples(b, 1), (std::vector<float>{3, 4}));

    b->clearData();
    EXPECT_EQ(b->channelAtIndex(0)->frameLength(), 0u);
    // Reads past the valid length but inside the capacity, which shows that the storage itself was
    // zeroed and not just hidden by length 0.
    EXPECT_EQ(b->channelAtIndex(0)->data()[0], 0.0f);
}

TEST(DSPSignalBuffer, ExclusiveOnlyWhenNothingElseSeesIt)
{
    auto b = dsptest::buffer({{1}, {2}});
    EXPECT_TRUE(DSPSignalBuffer::isExclusive(b));
    {
        // A second pointer to the buffer raises its use_count to 2.
        auto other = b;
        EXPECT_FALSE(DSPSignalBuffer::isExclusive(b));
    }
    {
        // Here the buffer has one holder but its second channel has two, so the loop over the
        // channels gives the answer.
        auto channel = b->channelAtIndex(1);
        EXPECT_FALSE(DSPSignalBuffer::isExclusive(b));
    }
    {
        const auto list = b->channels();   // shares the list without holding a channel
        EXPECT_FALSE(DSPSignalBuffer::isExclusive(b));
    }
    // The scopes above have ended and released what they held, so the answer returns to true.
    EXPECT_TRUE(DSPSignalBuffer::isExclusive(b));
}

#include "libs/dsp/DSPAddScalarFilter.h"
#include "libs/dsp/DSPAutocorrelationFilter.h"
#include "libs/dsp/DSPBPMCorrelationFilter.h"
#include "libs/dsp/DSPBPMHistogram.h"
#include "libs/dsp/DSPBiquadFilter.h"
#include "libs/dsp/DSPDownmixFilter.h"
#include "libs/dsp/DSPDownsampleFilter.h"
#include "libs/dsp/DSPFFTFilter.h"
#include "libs/dsp/DSPFullWaveRectifierFilter.h"
#include "libs/dsp/DSPLowPassFilter.h"
#include "libs/dsp/DSPMultiplyByScalarFilter.h"
#include "libs/dsp/DSPNormalizeFilter.h"
#include "libs/dsp/DSPPeaksToBPMFilter.h"
#include "libs/dsp/DSPPhaseDetectFilter.h"
#include "libs/dsp/DSPSignalPeakFinder.h"
#include "libs/dsp/DSPSignalSinglePeakFinder.h"
#include "libs/dsp/DSPSortByMagFilter.h"
#include "libs/dsp/DSPWaveletBandsFilter.h"

// A caller's list with a missing channel: the buffer holds an empty channel in its place, so
// that no filter meets a null one.
TEST(DSPSignalBuffer, MissingChannelsBecomeEmptyOnes)
{
    const auto samples = [] { return dsptest::data({1, -2, 3, -4, 5, -6, 7, -8, 9, -10}, 100); };
    // The null goes in through the constructor here and through setChannels below, the two ways a
    // list can enter a buffer.
    auto b = DSPSignalBuffer::createWithChannels({nullptr, samples()});
    ASSERT_EQ(b->channelCount(), 2);
    ASSERT_NE(b->channelAtIndex(0), nullptr);
    EXPECT_EQ(b->channelAtIndex(0)->frameCapacity(), 0u);
    b->setChannels({samples(), nullptr});
    ASSERT_NE(b->channelAtIndex(1), nullptr);

    auto peaks = std::make_shared<DSPSignalPeakFinder>();
    peaks->setBpmRange(DSPRange{30, 200});
    auto sort = std::make_shared<DSPSortByMagFilter>();
    // Channel 1 holds samples in the first round and is the empty one in the second, so the
    // filters set to read it meet both.
    sort->setMagnitudesChannel(1);
    auto pick = std::make_shared<DSPSignalSinglePeakFinder>();
    pick->setMagnitudesChannel(1);
    auto phase = std::make_shared<DSPPhaseDetectFilter>();
    phase->setEstimatedBPM(120);
    auto down = std::make_shared<DSPDownsampleFilter>();
    down->setFactor(3);
    // The filters are built once and used in both rounds, so whatever state one keeps from the
    // first list is still there when the second arrives.
    const std::vector<std::shared_ptr<DSPSignalFilter>> filters = {
        std::make_shared<DSPAddScalarFilter>(), std::make_shared<DSPMultiplyByScalarFilter>(),
        std::make_shared<DSPNormalizeFilter>(), std::make_shared<DSPFullWaveRectifierFilter>(),
        std::make_shared<DSPDownmixFilter>(), down, sort, std::make_shared<DSPBiquadFilter>(),
        std::make_shared<DSPLowPassFilter>(), std::make_shared<DSPWaveletBandsFilter>(),
        std::make_shared<DSPAutocorrelationFilter>(), std::make_shared<DSPFFTFilter>(), peaks,
        std::make_shared<DSPBPMHistogram>(DSPRange{30, 200}, 4),
        std::make_shared<DSPBPMCorrelationFilter>(DSPRange{30, 200}, 4), pick, phase,
        std::make_shared<DSPPeaksToBPMFilter>(),
    };
    for (bool missingFirst : {true, false}) {
        for (const auto& filter : filters) {
            // A new input for each run, so that no filter receives samples an earlier one may have
            // changed.
            auto input = missingFirst ? DSPSignalBuffer::createWithChannels({nullptr, samples()})
                                      : DSPSignalBuffer::createWithChannels({samples(), nullptr});
            const auto result = filter->processSignalBuffer(input);
            // A null result is accepted; the demand is only that a returned buffer has no null
            // channel.
            if (result) {
                for (const auto& channel : result->channels())
                    EXPECT_NE(channel, nullptr);
            }
        }
    }

    // The empty channel adds nothing to a mix.
    auto mixed = std::make_shared<DSPDownmixFilter>()->processSignalBuffer(
        DSPSignalBuffer::createWithChannels({nullptr, samples()}));
    // The match is exact: the empty channel may neither add to the samples nor change their scale
    // or count.
    EXPECT_EQ(dsptest::samples(mixed, 0), dsptest::samples(samples()));
}
