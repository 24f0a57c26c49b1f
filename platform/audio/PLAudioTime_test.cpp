#include "platform/audio/PLAudioTime.h"

#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioSampleBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

TEST(PLAudioTime, ValidityOfEachPart)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        PLAudioTime time;
        bool host, sample;
        double hostTimeOfIOTime, rate;
    };
    const Case cases[] = {
        {PLAudioTime(), false, false, 0, 0},
        {PLAudioTime::timeWithHostTime(12.5), true, false, 12.5, 0},
        {PLAudioTime::timeWithHostTime(std::nan("")), false, false, 0, 0},
        {PLAudioTime::timeWithHostTime(inf), false, false, 0, 0},
        {PLAudioTime::timeWithSampleTime(800, 48000), false, true, 0, 48000},
        {PLAudioTime::timeWithSampleTime(800, 0), false, false, 0, 0},
        {PLAudioTime::timeWithSampleTime(800, -1), false, false, 0, 0},
        {PLAudioTime::timeWithHostTime(3, 96, 44100), true, true, 3, 44100},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.time.isHostTimeValid(), c.host);
        EXPECT_EQ(c.time.isSampleTimeValid(), c.sample);
        EXPECT_EQ(c.time.isValid(), c.host || c.sample);
        EXPECT_EQ(PLAudioTime::hostTimeOfIOTime(&c.time), c.hostTimeOfIOTime);
        EXPECT_EQ(c.time.sampleRate(), c.rate);
    }
    EXPECT_EQ(PLAudioTime::hostTimeOfIOTime(nullptr), 0);
}

TEST(PLAudioTime, OneMonotonicClock)
{
    const double a = PLAudioTime::hostTimeNow();
    const double b = PLAudioTime::hostTimeNow();
    EXPECT_GT(a, 0);
    EXPECT_GE(b, a);
}

TEST(PLAudioSampleClock, TimesBuffersByTheirSamplesWhateverTheCallbacksWakeUpTime)
{
    // Callbacks wake up to 15 ms late (now and then 60 ms) on devices a few per cent off their
    // nominal rate: once the device is found, every buffer lies its frames apart at the measured
    // rate give or take 0.2 %, that rate holds within 0.05 % from one buffer to the next (a pitch
    // that does not waver), and the times stay within 25 ms of the device's own.
    struct Case {
        uint32_t frames;
        double slower;   // the device's real seconds per frame against the nominal
    } cases[] = {{128, 1.0}, {1024, 1.0}, {256, 1.03}, {1024, 0.98}, {441, 1.0001}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames, " << c.slower);
        PLAudioSampleClock clock;
        uint32_t seed = 7;
        double last = 0, worstStep = 0, worstError = 0, worstRateChange = 0;
        const int64_t settled = int64_t(20 * 48000);
        for (int64_t sample = 0; sample < 40 * 48000; sample += c.frames) {
            seed = seed * 1664525u + 1013904223u;
            const double u = double(seed >> 8) / double(1u << 24);
            const double real = 1000.0 + double(sample) / 48000.0 * c.slower;
            const double late = (seed & 0xFF) == 0 ? 0.06 : u * u * u * 0.015;
            const double perFrame = 1.0 / clock.measuredRate();
            const double t = clock.hostTimeOfBuffer(sample, 48000, real + late);
            if (sample >= settled) {
                // The bound is a share of the nominal time since the last buffer.
                worstStep = std::max(worstStep, std::fabs(t - last - c.frames * perFrame) / (c.frames / 48000.0));
                worstError = std::max(worstError, std::fabs(t - real));
                worstRateChange = std::max(worstRateChange, std::fabs(clock.measuredRate() * perFrame - 1.0));
            }
            last = t;
        }
        EXPECT_LE(worstStep, PLAudioSampleClock::kMaxStep * 1.0001);
        EXPECT_LT(worstError, 0.025);
        EXPECT_LT(worstRateChange, 0.0005);
        EXPECT_NEAR(clock.measuredRate(), 48000 / c.slower, 48000 * 0.002);
    }
}

TEST(PLAudioSampleClock, ASkippedOrDoubledCycleMovesNeitherTheTimesNorTheRate)
{
    // A settled clock meets a cycle the server went past (stamped at once, as the JACK back end
    // takes it, or by a count that takes it three cycles late) or a second call right after the
    // first, whose stamps then lead the device by a cycle. The times step on by their frames give
    // or take 0.2 %, the rate holds (no pitch excursion), and the times are back on the device's
    // within a millisecond some seconds later.
    constexpr uint32_t kFrames = 256;
    constexpr double kPeriod = kFrames / 48000.0;
    struct Case {
        const char* what;
        int lostCycles;    // cycles the device ran with no callback
        int lateStamped;   // callbacks after them still stamped as if none were lost
        bool doubled;      // a second call at once, stamped on
    } cases[] = {
        {"a skipped cycle", 1, 0, false},
        {"four skipped cycles, taken three cycles late", 4, 3, false},
        {"a doubled cycle", 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PLAudioSampleClock clock;
        uint32_t seed = 11;
        int64_t sample = 0;
        double device = 1000.0;   // the device's time of the next cycle's start
        double last = 0, worstStep = 0, worstRateChange = 0, endError = 0;
        int late = 0;
        for (int cycle = 0; cycle < 4000; ++cycle) {
            if (cycle == 2000) {
                device += c.lostCycles * kPeriod;
                late = c.lateStamped;
                if (!late)
                    sample += c.lostCycles * kFrames;
                if (c.doubled) {
                    last = clock.hostTimeOfBuffer(sample, 48000, last + 1e-5);
                    sample += kFrames;
                }
            }
            const bool jumps = late && --late == 0;
            if (jumps)
                sample += c.lostCycles * kFrames;
            seed = seed * 1664525u + 1013904223u;
            const double u = double(seed >> 8) / double(1u << 24);
            const double perFrame = 1.0 / clock.measuredRate();
            const double t = clock.hostTimeOfBuffer(sample, 48000, device + u * u * u * 0.003);
            if (cycle >= 1900) {
                const double frames = kFrames + (jumps || (cycle == 2000 && !c.lateStamped) ? c.lostCycles * kFrames : 0);
                worstStep = std::max(worstStep, std::fabs(t - last - frames * perFrame) / (frames / 48000.0));
                worstRateChange = std::max(worstRateChange, std::fabs(clock.measuredRate() * perFrame - 1.0));
            }
            if (cycle >= 3900)
                endError = std::max(endError, std::fabs(t - device));
            last = t;
            sample += kFrames;
            device += kPeriod;
        }
        EXPECT_LE(worstStep, PLAudioSampleClock::kMaxStep * 1.0001);
        EXPECT_LT(worstRateChange, 0.0005);
        EXPECT_LT(endError, 0.001);
    }
}

TEST(PLAudioSampleClock, StartsAfreshAfterAGapARateChangeOrADrift)
{
    struct Case {
        const char* what;
        int64_t sample;
        double rate;
        double arrived;
    } cases[] = {
        {"samples back", 0, 48000, 10.5},
        {"samples a second and more ahead", 48000 * 2, 48000, 12.5},
        {"another rate", 48000 / 2, 44100, 10.5},
        {"a drift past the bound", 48000 / 2, 48000, 10.5 + PLAudioSampleClock::kRelockSeconds * 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PLAudioSampleClock clock;
        EXPECT_EQ(clock.hostTimeOfBuffer(1000, 48000, 10.0), 10.0);
        EXPECT_EQ(clock.hostTimeOfBuffer(c.sample, c.rate, c.arrived), c.arrived);
        EXPECT_EQ(clock.measuredRate(), c.rate);
    }
    // A time without both parts passes through; one with them is counted from its samples.
    PLAudioSampleClock clock;
    EXPECT_EQ(clock.timeOfBuffer(PLAudioTime::timeWithHostTime(3.0)), PLAudioTime::timeWithHostTime(3.0));
    clock.timeOfBuffer(PLAudioTime::timeWithHostTime(3.0, 0, 48000));
    const PLAudioTime late = clock.timeOfBuffer(PLAudioTime::timeWithHostTime(3.02, 480, 48000));
    EXPECT_NEAR(late.hostTime(), 3.01, 0.01 * PLAudioSampleClock::kMaxStep * 1.0001);
    EXPECT_EQ(late.sampleTime(), 480);
}

TEST(PLAudioSampleBuffer, CopiesInterleavedWithItsTiming)
{
    auto pcm = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(44100, 2), 8);
    ASSERT_TRUE(pcm);
    EXPECT_EQ(PLAudioSampleBuffer::createFromPCMBuffer(*pcm), nullptr);   // no frames yet
    pcm->setFrameLength(441);   // clamped to the capacity
    for (uint32_t f = 0; f < 8; ++f) {
        pcm->floatChannelData()[0][f] = float(f);
        pcm->floatChannelData()[1][f] = -float(f);
    }
    auto s = PLAudioSampleBuffer::createFromPCMBuffer(*pcm, 7.0);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->frameCount(), 8u);
    EXPECT_EQ(s->channelCount(), 2u);
    EXPECT_EQ(s->presentationTime().hostTime(), 7.0);
    EXPECT_DOUBLE_EQ(s->duration(), 8 / 44100.0);
    for (uint32_t f = 0; f < 8; ++f) {
        EXPECT_EQ(s->interleavedSamples()[2 * f], float(f));
        EXPECT_EQ(s->interleavedSamples()[2 * f + 1], -float(f));
    }
    EXPECT_TRUE(PLAudioSampleBuffer::createFromPCMBuffer(*pcm, std::nan(""))->presentationTime().isHostTimeValid());

    const float samples[6] = {1, 2, 3, 4, 5, 6};
    struct Case {
        const float* samples;
        uint32_t frames, channels;
        double rate;
        bool made;
    };
    const Case cases[] = {
        {samples, 3, 2, 48000, true}, {nullptr, 3, 2, 48000, false}, {samples, 0, 2, 48000, false},
        {samples, 1, 0, 48000, false}, {samples, 1, 9, 48000, false}, {samples, 3, 2, 0, false},
        {samples, 3, 2, std::nan(""), false},
    };
    for (const Case& c : cases) {
        auto b = PLAudioSampleBuffer::createWithInterleaved(c.samples, c.frames, c.channels, c.rate, 1.0);
        EXPECT_EQ(bool(b), c.made);
        if (b) {
            EXPECT_EQ(b->interleavedSamples()[5], 6.0f);
        }
    }
}
