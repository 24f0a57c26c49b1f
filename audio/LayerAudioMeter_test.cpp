/*
 * Checks that the pair weights carry the energy of the stereo fold, and that the displayed levels
 * keep the rules for scale, gain, cap, attack, decay, hold and restart. Most meter tests follow
 * one pattern on a clock they move by hand: a first read sets the baseline, audio is measured on
 * the test's own thread, now goes forward, and the next read shows the mean power in between. Two
 * tests start threads, one to mix a writer with two readers, the other to hold a read half way
 * while a second one arrives.
 */
#include "audio/LayerAudioMeter.h"
#include "audio/LayerAudioTap.h"
#include "platform/audio/PLAudioChannelFold.h"

#include "platform/audio/PLAudioChannelLayout.h"
#include "libs/dsp/tests/DSPRealTimeCounter.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <atomic>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A meter on a clock the test moves, with stereo weights and a stereo map.
struct LayerAudioMeterFixture : ::testing::Test {
    // The meter reads this through the lambda below, so time stands still until a test changes it.
    double now = 100.0;
    LayerAudioMeter meter{[this] { return now; }};
    LayerAudioMeterWeights weights;
    PLAudioRoutingMap map;
    LayerAudioMeterFixture() { LayerAudioMeterWeightsMake(&weights, PLChannelLayoutTag::Stereo, 2); }

    // Measures `frames` frames of a sine of that amplitude on both channels (into the fixture's
    // meter unless another is given).
    void measureSine(float amplitude, uint32_t frames = 4800, LayerAudioMeter* into = nullptr)
    {
        std::vector<float> l(frames), r(frames);
        // 1000 Hz at 48000 Hz is 48 frames a period, so the default 4800 frames hold 100 whole
        // periods and the mean square is amplitude² / 2 with no remainder.
        for (uint32_t i = 0; i < frames; ++i)
            l[i] = r[i] = amplitude * float(std::sin(2 * M_PI * 1000.0 * i / 48000.0));
        const float* planes[2] = {l.data(), r.data()};
        (into ? *into : meter).ioMeasureBuffer(LayerAudioDeviceBuffer::planar(planes, frames, 2, 48000), &map, &weights);
    }
    void read(double gain, double peak, float* levels, float* gained)
    {
        meter.readLevels(levels, gain, peak, gained);
    }
};

} // namespace

TEST(LayerAudioMeterWeights, Layouts)
{
    // One expected entry: the two channels, then the left, right and mono weight.
    struct Pair {
        uint8_t i, j;
        float l, r, m;
    };
    struct Case {
        uint32_t tag, channels;
        std::vector<Pair> pairs;
        float peak;
    };
    // In the stereo row the mono gain of each channel is (1 + 0) / 2 = 0.5, hence 0.25 for a
    // channel with itself and 2 × 0.25 for the cross pair. The cross pair stays although it weighs
    // nothing on left and right, because mono needs it.
    const Case cases[] = {
        {PLChannelLayoutTag::Mono, 1, {{0, 0, 1, 1, 1}}, 1},
        {PLChannelLayoutTag::Mono, 0, {{0, 0, 1, 1, 1}}, 1},   // 0 counts as 1
        {PLChannelLayoutTag::Stereo, 2, {{0, 0, 1, 0, 0.25f}, {0, 1, 0, 0, 0.5f}, {1, 1, 0, 1, 0.25f}}, 1},
    };
    for (const Case& c : cases) {
        LayerAudioMeterWeights w;
        ASSERT_EQ(LayerAudioMeterWeightsMake(&w, c.tag, c.channels), &w);
        EXPECT_EQ(w.pairCount, c.pairs.size()) << c.channels;
        EXPECT_FLOAT_EQ(w.peakGain, c.peak);
        // Bounded by both counts, since a failed EXPECT_EQ on pairCount does not end the test.
        for (size_t p = 0; p < c.pairs.size() && p < w.pairCount; ++p) {
            EXPECT_EQ(w.firstChannel[p], c.pairs[p].i);
            EXPECT_EQ(w.secondChannel[p], c.pairs[p].j);
            EXPECT_FLOAT_EQ(w.leftWeight[p], c.pairs[p].l);
            EXPECT_FLOAT_EQ(w.rightWeight[p], c.pairs[p].r);
            EXPECT_FLOAT_EQ(w.monoWeight[p], c.pairs[p].m);
        }
    }
}

TEST(LayerAudioMeterWeights, FoldedLayoutsWeighTheFoldsEnergy)
{
    // For any signal, Σ weight × dot(i, j) must equal the energy of the folded left side, so a
    // random block measured through the weights matches the fold applied by hand.
    for (uint32_t tag : {PLChannelLayoutTag::MPEG_5_1_A, PLChannelLayoutTag::MPEG_7_1_C, PLChannelLayoutTag::DiscreteInOrder | 4}) {
        // The low 16 bits of these tags are the channel count: DiscreteInOrder | 4 gives 4.
        const uint32_t n = tag & 0xFFFF;
        LayerAudioMeterWeights w;
        LayerAudioMeterWeightsMake(&w, tag, n);
        EXPECT_EQ(w.channelCount, n);
        EXPECT_LE(w.pairCount, LayerAudioMeterWeights::kMaxPairs);
        const auto fold = LayerAudioTap::stereoFoldForMixChannelCount(n, tag);
        ASSERT_NE(fold, nullptr);
        float sample[8];
        // 0.1, -0.2, 0.3, -0.4 and so on: unequal values with changing signs, so that a swapped
        // pair or a missing factor of 2 shows in the sum.
        for (uint32_t c = 0; c < n; ++c)
            sample[c] = 0.1f * float(c + 1) * (c % 2 ? -1.f : 1.f);
        double left = 0, right = 0, expectL = 0, expectR = 0, peakL = 0, peakR = 0;
        for (uint32_t c = 0; c < n; ++c) {
            expectL += fold->gainFromSourceChannel(int(c), 0) * sample[c];
            expectR += fold->gainFromSourceChannel(int(c), 1) * sample[c];
            peakL += std::fabs(fold->gainFromSourceChannel(int(c), 0));
            peakR += std::fabs(fold->gainFromSourceChannel(int(c), 1));
        }
        // Uses one frame per channel, so the dot product of a pair is just the product of its two
        // samples.
        for (uint32_t p = 0; p < w.pairCount; ++p) {
            const double d = double(sample[w.firstChannel[p]]) * sample[w.secondChannel[p]];
            left += w.leftWeight[p] * d;
            right += w.rightWeight[p] * d;
        }
        EXPECT_NEAR(left, expectL * expectL, 1e-6) << tag;
        EXPECT_NEAR(right, expectR * expectR, 1e-6) << tag;
        EXPECT_NEAR(w.peakGain, std::max(peakL, peakR), 1e-6);
    }
}

TEST_F(LayerAudioMeterFixture, FullScaleSineReadsItsMeanPower)
{
    // Needed for more than the baseline: a meter starts out as unread, and without this read it
    // would ignore the buffer that follows.
    read(1, kInf, nullptr, nullptr);   // the baseline
    measureSine(1.0f);
    now += 0.1;
    float levels[3], gained[3];
    read(1, kInf, levels, gained);
    // A full-scale sine has power 0.5, about -3.01 dB, which reads (60 - 3.01) / 60 ≈ 0.950. Both
    // channels carry the same signal, so mono reads the same as left and right.
    const float expected = float((10 * std::log10(0.5) + 60) / 60);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(levels[i], expected, 1e-3) << i;
        EXPECT_NEAR(gained[i], expected, 1e-3) << i;
    }
}

TEST_F(LayerAudioMeterFixture, Scale)
{
    struct Case {
        double power;
        float level;
    };
    // 1e-3 is -30 dB and lands half way up the scale. 10 is +10 dB and would read 1.17, so it is
    // clamped to 1; zero, negative and NaN powers read 0.
    const Case cases[] = {{1, 1}, {1e-6, 0}, {1e-3, 0.5f}, {10, 1}, {1e-9, 0}, {0, 0}, {-1, 0}, {kNaN, 0}};
    for (const Case& c : cases)
        EXPECT_NEAR(LayerAudioMeter::levelForPower(c.power), c.level, 1e-6) << c.power;
}

TEST_F(LayerAudioMeterFixture, GainAndCap)
{
    struct Case {
        const char* what;
        double gain, peak;
        float gainedDelta;   // gained level minus the plain level
        bool zero;           // gained level 0
    };
    const double halfDb = 10 * std::log10(0.25) / 60;   // ≈ -0.1003
    // With a peak gain of 1 the cap is (1 × 0.1)² = 0.01, or -20 dB, level 0.667. Against the
    // plain 0.950 that is a difference of about -0.283.
    const double capped = 10 * std::log10(0.1 * 0.1) / 60 - 10 * std::log10(0.5) / 60;
    const Case cases[] = {
        {"no cap", 0.5, kInf, float(halfDb), false},
        {"negative peak: no cap", 0.5, -1, float(halfDb), false},
        {"NaN peak: no cap", 0.5, kNaN, float(halfDb), false},
        {"ceiling below the gained power", 1.0, 0.1, float(capped), false},
        {"negative gain", -1, kInf, 0, true},
        {"NaN gain", kNaN, kInf, 0, true},
    };
    for (const Case& c : cases) {
        // Makes the next read a mere baseline, so that no case decays from the levels of the one
        // before.
        meter.restartReading();
        read(c.gain, c.peak, nullptr, nullptr);
        measureSine(1.0f);
        now += 0.1;
        float levels[3], gained[3];
        read(c.gain, c.peak, levels, gained);
        for (int i = 0; i < 3; ++i) {
            if (c.zero)
                EXPECT_EQ(gained[i], 0.0f) << c.what;
            else
                EXPECT_NEAR(gained[i] - levels[i], c.gainedDelta, 2e-3) << c.what;
        }
    }
}

TEST_F(LayerAudioMeterFixture, FallingLevelsDecayAndRisingOnesJump)
{
    read(1, kInf, nullptr, nullptr);
    measureSine(1.0f);
    now += 0.1;
    float start[3];
    read(1, kInf, start, nullptr);

    // Silence: the target is 0 at once; the shown level falls with the 60 ms time constant.
    measureSine(0.0f);
    now += 0.03;
    float levels[3];
    read(1, kInf, levels, nullptr);
    // 30 ms is half a time constant: 0.950 × exp(-0.5) ≈ 0.576.
    EXPECT_NEAR(levels[0], start[0] * std::exp(-0.03 / 0.06), 1e-4);
    // Far later the difference is below the snap threshold: exactly 0.
    measureSine(0.0f);
    now += 1.0;
    read(1, kInf, levels, nullptr);
    EXPECT_EQ(levels[0], 0.0f);

    measureSine(1.0f);
    now += 0.01;
    read(1, kInf, levels, nullptr);
    EXPECT_NEAR(levels[0], start[0], 1e-3);   // attack is immediate
}

TEST_F(LayerAudioMeterFixture, NoNewFramesHoldsThePowerForAQuarterSecond)
{
    read(1, kInf, nullptr, nullptr);
    measureSine(1.0f);
    now += 0.1;
    float first[3], levels[3];
    read(1, kInf, first, nullptr);
    now += 0.2;   // the stage stopped rendering: power held
    read(1, kInf, levels, nullptr);
    EXPECT_FLOAT_EQ(levels[1], first[1]);
    now += 0.1;   // 0.3 s without frames: power 0, decaying
    read(1, kInf, levels, nullptr);
    // A further 0.1 s of decay leaves exp(-0.1 / 0.06) ≈ 0.19 of the level, about 0.18: lower, but
    // well above 0.
    EXPECT_LT(levels[1], first[1]);
    EXPECT_GT(levels[1], 0.0f);
}

// Read often, the meter measures every buffer; left unread for seconds it pauses, and goes on
// measuring from the next read.
TEST_F(LayerAudioMeterFixture, AMeterReadOftenMeasuresOnAndOneLeftUnreadResumesOnTheNextRead)
{
    const float full = float((10 * std::log10(0.5) + 60) / 60);
    // Amplitude 0.1 has power 0.005, about -23 dB, level 0.616.
    const float quiet = float((10 * std::log10(0.5 * 0.1 * 0.1) + 60) / 60);
    float levels[3];
    read(1, kInf, nullptr, nullptr);
    for (int i = 0; i < 40; ++i) {   // 4 s of audio, a read every 0.1 s
        measureSine(1.0f);
        now += 0.1;
        read(1, kInf, levels, nullptr);
        ASSERT_NEAR(levels[0], full, 1e-3) << i;
    }
    // Longer than kUnreadSeconds, so the meter stops part of the way through. As the buffers are
    // all alike, the mean of the measured part equals the mean of the whole.
    for (int i = 0; i < 30; ++i)   // 3 s unread: the mean of what was measured of it
        measureSine(1.0f);
    now += 3;
    read(1, kInf, levels, nullptr);
    EXPECT_NEAR(levels[0], full, 1e-3);
    // One second is some 17 time constants, enough for the fall from 0.950 to 0.616 to end within
    // the tolerance.
    for (int i = 0; i < 10; ++i) {   // then a quiet second, read as before
        measureSine(0.1f);
        now += 0.1;
        read(1, kInf, levels, nullptr);
    }
    EXPECT_NEAR(levels[0], quiet, 1e-3);
    EXPECT_NEAR(levels[2], quiet, 1e-3);
}

TEST_F(LayerAudioMeterFixture, NonFiniteSamplesCountFramesButNoPower)
{
    read(1, kInf, nullptr, nullptr);
    std::vector<float> l(256, std::numeric_limits<float>::infinity()), r(256, 0.f);
    const float* planes[2] = {l.data(), r.data()};
    meter.ioMeasureBuffer(LayerAudioDeviceBuffer::planar(planes, 256, 2, 48000), &map, &weights);
    now += 0.01;
    // Starts at 9, which no level can be, so a read that writes nothing fails. Mono has to be 0 as
    // well, because the infinite left channel is part of it.
    float levels[3] = {9, 9, 9};
    read(1, kInf, levels, nullptr);
    EXPECT_EQ(levels[0], 0.0f);
    EXPECT_EQ(levels[2], 0.0f);
}

TEST_F(LayerAudioMeterFixture, MapPicksDeviceChannelsAndSkipsAbsentOnes)
{
    // A 4-channel interleaved device buffer: signal on device channel 3 only.
    const uint32_t frames = 480;
    std::vector<float> dev(frames * 4, 0.f);
    for (uint32_t i = 0; i < frames; ++i)
        dev[i * 4 + 3] = (i % 2) ? 1.f : -1.f;   // power 1
    struct Case {
        int32_t left, right;
        float leftLevel, rightLevel;
    };
    // The third case maps to -1 and 9, neither of which is a channel of a four-channel buffer:
    // both sides read silence.
    const Case cases[] = {{3, 0, 1, 0}, {0, 3, 0, 1}, {-1, 9, 0, 0}};
    for (const Case& c : cases) {
        meter.restartReading();
        read(1, kInf, nullptr, nullptr);
        map.destChannels[0] = c.left;
        map.destChannels[1] = c.right;
        meter.ioMeasureBuffer(LayerAudioDeviceBuffer::interleavedRun(dev.data(), frames, 4, 48000), &map, &weights);
        now += 0.01;
        float levels[3];
        read(1, kInf, levels, nullptr);
        EXPECT_NEAR(levels[0], c.leftLevel, 1e-4) << c.left;
        EXPECT_NEAR(levels[1], c.rightLevel, 1e-4) << c.right;
    }
}

TEST_F(LayerAudioMeterFixture, ConcurrentWriterAndReadersSeeConsistentTotals)
{
    // One writer, two readers; TSan checks the publication, the values must stay in range.
    std::atomic<bool> stop{false};
    LayerAudioMeter shared;   // the real clock
    shared.readLevels(nullptr, 1, kInf, nullptr);   // the baseline
    std::thread writer([&] {
        std::vector<float> l(256, 0.5f), r(256, -0.5f);
        const float* planes[2] = {l.data(), r.data()};
        // At most 20000 × 256 frames, some 107 s of audio run through as fast as the thread can
        // go. The writer then sets stop, which ends both readers.
        for (int i = 0; i < 20000 && !stop.load(); ++i)
            shared.ioMeasureBuffer(LayerAudioDeviceBuffer::planar(planes, 256, 2, 48000), &map, &weights);
        stop.store(true);
    });
    auto reader = [&] {
        float levels[3], gained[3];
        while (!stop.load()) {
            shared.readLevels(levels, 0.5, kInf, gained);
            for (int i = 0; i < 3; ++i) {
                EXPECT_GE(levels[i], 0.0f);
                EXPECT_LE(levels[i], 1.0f);
                // A gain of 0.5 quarters the power, so the gained level cannot lie above the plain
                // one except by rounding.
                EXPECT_LE(gained[i], levels[i] + 1e-6f);
            }
        }
    };
    std::thread r1(reader), r2(reader);
    writer.join();
    r1.join();
    r2.join();
    float levels[3];
    shared.readLevels(levels, 1, kInf, nullptr);
    // 0.5 and -0.5 on the two sides: power 0.25 each side, mono 0.
    EXPECT_NEAR(levels[0], (10 * std::log10(0.25) + 60) / 60, 1e-3);
    // The mono sum is 0.25 × 0.25 - 0.5 × 0.25 + 0.25 × 0.25, exactly 0 in floating point too, so
    // equality can be asked for.
    EXPECT_EQ(levels[2], 0.0f);
}

TEST_F(LayerAudioMeterFixture, AWarmedReadAndARestartNeitherLockNorAllocate)
{
    read(1, kInf, nullptr, nullptr);
    measureSine(0.5f);
    now += 0.1;
    float levels[3] = {0, 0, 0}, gained[3];
    // The sine is measured before this, as measureSine allocates its vectors and would spoil the
    // count.
    const auto counts = dsptest::realTimeCountsDuring([&] {
        read(0.5, 1.0, levels, gained);
        meter.restartReading();
        read(1, kInf, nullptr, nullptr);
    });
    EXPECT_EQ(counts.locks, 0);
    EXPECT_EQ(counts.allocations, 0);
    // Shows that the counted read did real work: amplitude 0.5 has power 0.125 and reads about
    // 0.85.
    EXPECT_GT(levels[0], 0.5f);
}

TEST_F(LayerAudioMeterFixture, AReadOrRestartMeetingAReadUnderWayNeitherWaitsNorIsLost)
{
    // A read takes the clock while it holds its turn: this clock holds the first read there.
    std::atomic<bool> hold{false}, held{false}, open{false};
    LayerAudioMeter gated{[&] {
        // exchange lets a single clock call be caught each time hold is set; later reads pass
        // straight through.
        if (hold.exchange(false)) {
            held = true;
            while (!open.load())
                std::this_thread::yield();
        }
        return now;
    }};
    gated.readLevels(nullptr, 1, kInf, nullptr);   // the baseline
    measureSine(1.0f, 4800, &gated);
    now += 0.1;
    float shown[3], gainedShown[3];
    gated.readLevels(shown, 0.5, kInf, gainedShown);
    ASSERT_GT(shown[0], 0.5f);
    measureSine(0.1f, 4800, &gated);
    now += 0.1;

    hold = true;
    float underWay[3] = {9, 9, 9};
    std::thread first([&] { gated.readLevels(underWay, 0.5, kInf, nullptr); });
    // From here the first read owns the turn and stays inside the clock until open is set.
    ASSERT_TRUE(PLWaitFor([&] { return held.load(); }));
    // Meanwhile, on another thread: the display the last read left, whatever gain is asked, and
    // a restart left for the next read.
    float levels[3] = {9, 9, 9}, gained[3] = {9, 9, 9};
    std::atomic<bool> done{false};
    dsptest::RealTimeCounts counts;
    std::thread second([&] {
        counts = dsptest::realTimeCountsDuring([&] {
            gated.readLevels(levels, 1, kInf, gained);
            gated.restartReading();
        });
        done = true;
    });
    // An EXPECT, not an ASSERT: if the second thread does wait, the test still goes on to open the
    // gate, which lets both threads end.
    EXPECT_TRUE(PLWaitFor([&] { return done.load(); })) << "waited for the read under way";
    open = true;
    first.join();
    second.join();
    EXPECT_EQ(counts.locks, 0);
    EXPECT_EQ(counts.allocations, 0);
    // The second read asked for gain 1 yet must get the gained levels of the earlier read at 0.5,
    // since it advances nothing.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(levels[i], shown[i]) << i;
        EXPECT_EQ(gained[i], gainedShown[i]) << i;
    }
    EXPECT_LT(underWay[0], shown[0]) << "the read under way went on to the quieter sound";

    measureSine(1.0f, 4800, &gated);
    now += 0.1;
    float after[3] = {9, 9, 9};
    // The second thread's restart could not be carried out during the first read, so this read
    // does it and ignores the loud sine just measured.
    gated.readLevels(after, 1, kInf, nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(after[i], 0.0f) << "the restart: a new baseline only";
}
