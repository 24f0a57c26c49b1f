#include "platform/audio/PLAudioTime.h"

#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioSampleBuffer.h"

#include <gtest/gtest.h>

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
        if (b)
            EXPECT_EQ(b->interleavedSamples()[5], 6.0f);
    }
}
