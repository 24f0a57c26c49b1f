#include "libs/dsp/DSPTempoTracker.h"
#include "libs/dsp/tests/DSPTestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace {

constexpr double kRate = 24000.0;
constexpr std::uint64_t kHop = 8192;

// Feeds audio in blocks as the clock does (a one-channel buffer wrapping each block, rate set);
// after every block that completed a hop, calls onHop with the hop's number (1, 2, ...).
void feed(DSPTempoTracker& tracker, std::vector<float>& audio, size_t block = 512,
          const std::function<void(int)>& onHop = {})
{
    for (size_t at = 0; at + block <= audio.size(); at += block) {
        auto data = DSPSignalData::createWithData(audio.data() + at, block);
        data->setSampleRate(static_cast<float>(kRate));
        const std::uint64_t before = tracker.processedSamplesCount();
        tracker.processSignalBuffer(DSPSignalBuffer::createWithChannels({data}));
        if (onHop && tracker.processedSamplesCount() != before)
            onHop(static_cast<int>(tracker.processedSamplesCount() / kHop));
    }
}

float rawEstimate(const DSPTempoTracker& tracker)
{
    const auto results = tracker.tempoResults();
    const auto winner = results ? results->channelAtIndex(0) : nullptr;
    return winner && winner->frameLength() > 0 ? winner->data()[0] : 0.0f;
}

} // namespace

TEST(DSPTempoTracker, HopsAndCounters)
{
    DSPTempoTracker tracker;
    EXPECT_EQ(tracker.tempoBuffer()->channelAtIndex(0)->frameCapacity(), 8192u);   // 2^ceil(log2(16 × 375))
    EXPECT_EQ(tracker.tempoBuffer()->channelAtIndex(0)->sampleRate(), 375.0f);
    EXPECT_EQ(tracker.peakFinder()->peakSpacing(), 7u);
    EXPECT_EQ(tracker.histogramFilter()->preferredLowestBPM(), 40.0f);
    EXPECT_EQ(tracker.histogramFilter()->preferredHighestBPM(), 210.0f);

    auto audio = dsptest::clickTrack(120, 15 * 512 / kRate);
    feed(tracker, audio);
    EXPECT_EQ(tracker.receivedSamplesCount(), 15u * 512);
    EXPECT_EQ(tracker.processedSamplesCount(), 0u);
    std::vector<float> last(512, 0.0f);
    feed(tracker, last);
    EXPECT_EQ(tracker.receivedSamplesCount(), 8192u);
    EXPECT_EQ(tracker.processedSamplesCount(), 8192u);
    EXPECT_EQ(tracker.tempoBuffer()->channelAtIndex(0)->frameLength(), 128u);
    EXPECT_EQ(tracker.tempoPreBuffer()->channelAtIndex(0)->frameLength(), 0u);

    // Blocks that do not divide the hop: the pre-buffer keeps the newest samples, and the
    // processed count still advances by exactly one hop per run.
    DSPTempoTracker odd;
    auto longer = dsptest::clickTrack(120, 3 * 1000 * 9 / kRate);
    feed(odd, longer, 1000);
    EXPECT_EQ(odd.receivedSamplesCount(), 27000u);
    EXPECT_EQ(odd.processedSamplesCount(), 3u * kHop);

    tracker.processSignalBuffer(nullptr);
    tracker.processSignalBuffer(std::make_shared<DSPSignalBuffer>());
    EXPECT_EQ(tracker.receivedSamplesCount(), 8192u);
}

TEST(DSPTempoTracker, SeededTempoAndMeasureTime)
{
    DSPTempoTracker tracker;
    EXPECT_EQ(tracker.estimatedMeasureTimeForNow(), 0.0);   // no tempo yet
    std::vector<float> silence(10 * 512, 0.0f);
    feed(tracker, silence);
    tracker.switchToBPMAndSetDownbeat(120);
    EXPECT_EQ(tracker.estimatedBPM(), 120.0f);
    EXPECT_EQ(tracker.lastEstimatedMeasureDuration(), 2.0f);
    EXPECT_EQ(tracker.lastDownbeatSampleTime(), 5120u);
    EXPECT_EQ(tracker.estimatedMeasureTimeForNow(), 0.0);

    // Silence gives no estimate, so the seeded tempo holds while time runs on.
    std::vector<float> more(47 * 512, 0.0f);
    feed(tracker, more);
    EXPECT_EQ(tracker.estimatedBPM(), 120.0f);
    EXPECT_DOUBLE_EQ(tracker.estimatedTimeSinceDownBeatForNow(), 47 * 512 / kRate);
    EXPECT_DOUBLE_EQ(tracker.estimatedMeasureTimeForNow(), 47 * 512 / kRate / 2.0);
    EXPECT_EQ(tracker.estimatedClockTimeSinceDownBeatForClockTime(100), 0u);   // before the beat

    for (float bad : {0.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
        tracker.switchToBPMAndSetDownbeat(bad);
    EXPECT_EQ(tracker.estimatedBPM(), 120.0f);
    EXPECT_EQ(tracker.lastDownbeatSampleTime(), 5120u);

    tracker.resetResults();
    EXPECT_EQ(tracker.estimatedBPM(), 120.0f);   // the tempo survives a reset
    EXPECT_EQ(tracker.receivedSamplesCount(), 0u);
    EXPECT_EQ(tracker.lastDownbeatSampleTime(), 0u);
    EXPECT_TRUE(tracker.needsRecomputeDownbeat());
    EXPECT_EQ(tracker.tempoBuffer()->channelAtIndex(0)->frameLength(), 0u);
}

// The earliest estimate: the one-beat search needs autocorrelation lags up to 749 (30 BPM at
// 375 Hz), and an autocorrelation of L onset samples keeps m - L/32 lags with m half the largest
// power of two in L. That first reaches 750 at L = 2048, i.e. 16 hops of 128 onset samples:
// 16 × 8192 / 24000 = 5.46 s of audio (the chain already runs from 4 s, but finds nothing).
// The confirmation count then reaches its ceiling of 3 three hops later (hop 19, 6.49 s).
TEST(DSPTempoTracker, FindsClickTracksAndTheirBeats)
{
    struct Case {
        double bpm;
        float lowest, highest;   // preferred range
    };
    // 120 BPM's lag of 187.5 onset samples splits between 187 and 188 while 60 BPM's lag 375 is
    // whole: the peak finder's interpolation must keep the default range 40 ... 210 from reading
    // it as 60. The clock's narrower ranges find it too.
    const Case cases[] = {{120, 40, 210}, {128, 40, 210}, {90, 40, 210}, {120, 55, 165}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bpm);
        DSPTempoTracker tracker;
        tracker.histogramFilter()->setPreferredLowestBPM(c.lowest);
        tracker.histogramFilter()->setPreferredHighestBPM(c.highest);
        auto audio = dsptest::clickTrack(c.bpm, 30);
        int firstWithin = 0;
        int lastOutside = 0;
        int confirmedAt = 0;
        feed(tracker, audio, 512, [&](int hop) {
            const bool within = std::fabs(tracker.estimatedBPM() - c.bpm) <= 1.0;
            if (within && !firstWithin)
                firstWithin = hop;
            if (!within)
                lastOutside = hop;
            if (within && tracker.bpmStablizationCount() == 3 && !confirmedAt)
                confirmedAt = hop;
        });
        EXPECT_EQ(firstWithin, 16);
        EXPECT_LT(lastOutside, 16);   // and it stays there
        EXPECT_LE(confirmedAt, 19);
        EXPECT_NEAR(tracker.estimatedBPM(), c.bpm, 1.0);

        // The latest beat lands on a click (within 20 ms: the onset lags the click a little).
        const double beat = 60.0 / c.bpm;
        const double downbeat = tracker.lastDownbeatSampleTime() / kRate;
        const double offset = std::fmod(downbeat, beat);
        EXPECT_LT(std::min(offset, beat - offset), 0.02) << downbeat;
        // The measure time counts on from it.
        const double elapsed = (tracker.receivedSamplesCount() - tracker.lastDownbeatSampleTime()) / kRate;
        EXPECT_NEAR(tracker.estimatedMeasureTimeForNow(), elapsed / (240.0 / tracker.estimatedBPM()), 1e-6);
    }
}

TEST(DSPTempoTracker, ConfirmsBeforeChangingTempo)
{
    DSPTempoTracker tracker;
    tracker.histogramFilter()->setPreferredLowestBPM(65);
    tracker.histogramFilter()->setPreferredHighestBPM(145);
    auto audio = dsptest::clickTrack(120, 25);
    auto faster = dsptest::clickTrack(128, 35);
    audio.insert(audio.end(), faster.begin(), faster.end());

    // Replays the confirmation rule on each hop's folded estimate and compares.
    double bpm = 0;
    std::uint64_t count = 0;
    int changes = 0;
    std::uint64_t lastDownbeat = 0;
    const float lowest = 65, highest = 145;
    const auto check = [&](int hop) {
        float estimate = rawEstimate(tracker);
        if (hop < 16 || estimate == 0.0f) {
            EXPECT_EQ(tracker.estimatedBPM(), static_cast<float>(bpm)) << hop;
            return;
        }
        estimate = estimate < lowest ? 2 * estimate : estimate > highest ? estimate / 2 : estimate;
        bool accepted = false;
        if (std::fabs(bpm - estimate) <= 0.1) {
            count = std::min<std::uint64_t>(count + 1, 3);
        } else if (count > 0) {
            --count;
        } else {
            bpm = estimate;
            accepted = true;
            ++changes;
        }
        EXPECT_FLOAT_EQ(tracker.estimatedBPM(), static_cast<float>(bpm)) << hop;
        EXPECT_EQ(tracker.bpmStablizationCount(), count) << hop;
        if (tracker.lastDownbeatSampleTime() != lastDownbeat) {   // the beat is searched on a change only
            EXPECT_TRUE(accepted) << hop;
            lastDownbeat = tracker.lastDownbeatSampleTime();
        }
    };
    feed(tracker, audio, 512, check);
    EXPECT_NEAR(tracker.estimatedBPM(), 128.0, 1.0);
    EXPECT_GE(changes, 2);
}

TEST(DSPTempoTracker, RecoversFromNonFiniteInput)
{
    DSPTempoTracker tracker;
    auto audio = dsptest::clickTrack(128, 30);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (size_t i = 48000; i < 48000 + 4096; ++i)
        audio[i] = (i % 3) ? nan : std::numeric_limits<float>::infinity();
    audio[200000] = -std::numeric_limits<float>::infinity();
    feed(tracker, audio);
    EXPECT_NEAR(tracker.estimatedBPM(), 128.0, 1.0);
    for (float v : dsptest::samples(tracker.tempoBuffer(), 0))
        ASSERT_TRUE(std::isfinite(v));
}

TEST(DSPTempoTracker, PhaseTrackingOffLeavesTheBeatAlone)
{
    DSPTempoTracker tracker;
    tracker.setTrackPhase(false);
    auto audio = dsptest::clickTrack(128, 10);
    feed(tracker, audio);
    EXPECT_NEAR(tracker.estimatedBPM(), 128.0, 1.0);
    EXPECT_EQ(tracker.lastDownbeatSampleTime(), 0u);
    EXPECT_EQ(tracker.phaseResults(), nullptr);

    // Invalid settings are ignored; a rebuild starts over.
    tracker.setIncomingSampleRate(std::numeric_limits<double>::quiet_NaN());
    tracker.setIncomingSampleRate(-1);
    tracker.setTempoHopSize(0);
    EXPECT_EQ(tracker.incomingSampleRate(), 24000.0);
    EXPECT_EQ(tracker.tempoHopSize(), 8192u);
    tracker.setIncomingSampleRate(48000);
    tracker.prepareFilterChainsAndBuffers();
    EXPECT_EQ(tracker.receivedSamplesCount(), 0u);
    EXPECT_EQ(tracker.tempoBuffer()->channelAtIndex(0)->frameCapacity(), 16384u);
    EXPECT_EQ(tracker.peakFinder()->peakSpacing(), 15u);
}
