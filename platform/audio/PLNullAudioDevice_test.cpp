/*
 * Runs the null device's streams for real and checks buffer size, sample time and silence, then
 * checks which requests are refused. The first test opens one stream per table row, lets its
 * callbacks record what they see in a Calls object, waits for three calls, ends the stream and
 * only then reads the flags. The second uses the captured log to tell how a request was turned
 * down or redirected.
 */
#include "platform/audio/PLNullAudioDevice.h"

#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// What the callbacks saw: every call's frame count and sample time, checked in the callback.
struct Calls {
    std::atomic<int> count{0};
    std::atomic<bool> wrongFrames{false}, wrongTime{false}, dirtyBuffer{false};
    std::uint64_t nextTime = 0;   // callback thread only
    // A flag goes from false to true and never back, so one bad call stays visible however many
    // good ones follow. The expected time starts at 0 and moves on by the frames received: with
    // 256 frames the calls must carry 0, 256, 512.
    void saw(const float* samples, std::uint32_t frames, std::uint64_t time, std::uint32_t want, int channels)
    {
        wrongFrames = wrongFrames || frames != want;
        wrongTime = wrongTime || time != nextTime;
        for (std::uint32_t i = 0; i < frames * std::uint32_t(channels); ++i)
            dirtyBuffer = dirtyBuffer || samples[i] != 0.0f;
        nextTime = time + frames;
        ++count;
    }
};

TEST(PLNullAudioDevice, TimerCallsAtTheRequestedBufferSize)
{
    PLNullAudioDevice null;
    ASSERT_EQ(null.devices().size(), 1);
    EXPECT_EQ(null.defaultOutputUID(), PLNullAudioDevice::uid());
    struct Case {
        const char* name;
        bool output;
        PLAudioStreamRequest request;
        PLAudioStreamFormat format;
    };
    // Rate 0 and size 0 ask for the defaults, 48000 and 512. 1u << 20 is 1048576 frames and must
    // come back as 16384, which at 96 kHz is one call about every 0.17 s, so three calls take
    // around half a second.
    const Case cases[] = {
        {"output, 256 at 48 kHz", true, {QString(), 2, 48000, 256}, {48000, 2, 256}},
        {"input, defaults", false, {PLNullAudioDevice::uid(), 1, 0, 0}, {48000, 1, 512}},
        {"output, huge buffer bounded", true, {QString(), 2, 96000, 1u << 20}, {96000, 2, PLNullAudioDevice::kMaxFrames}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Calls calls;
        const std::uint32_t want = c.format.maxFrames;
        const int channels = c.format.channels;
        std::unique_ptr<PLAudioStream> s;
        if (c.output)
            s = null.openOutput(c.request, [&](float* b, std::uint32_t n, std::uint64_t t) {
                calls.saw(b, n, t, want, channels);
                b[0] = 1.0f;   // the next call still gets silence
            });
        else
            s = null.openInput(c.request, [&](const float* b, std::uint32_t n, std::uint64_t t) { calls.saw(b, n, t, want, channels); });
        ASSERT_TRUE(s);
        EXPECT_EQ(s->format().sampleRate, c.format.sampleRate);
        EXPECT_EQ(s->format().channels, c.format.channels);
        EXPECT_EQ(s->format().maxFrames, c.format.maxFrames);
        EXPECT_TRUE(PLWaitFor([&] { return calls.count >= 3; }));
        s.reset();   // no call after this
        const int after = calls.count;
        EXPECT_FALSE(calls.wrongFrames);
        EXPECT_FALSE(calls.wrongTime);
        EXPECT_FALSE(calls.dirtyBuffer);
        EXPECT_EQ(calls.count, after);
    }
}

TEST(PLNullAudioDevice, RefusesWhatItCannotOpen)
{
    PLNullAudioDevice null;
    PLLogCapture log;
    EXPECT_FALSE(null.openOutput({QString(), 0, 48000, 256}, [](float*, std::uint32_t, std::uint64_t) {}));
    EXPECT_FALSE(null.openOutput({QString(), 2, 48000, 256}, nullptr));
    EXPECT_TRUE(log.has("0 channels cannot be opened"));
    // Another backend's device id: the null device plays it, and says so once.
    auto s = null.openOutput({QStringLiteral("jack:system"), 2, 0, 64}, [](float*, std::uint32_t, std::uint64_t) {});
    EXPECT_TRUE(s);
    EXPECT_EQ(log.count("no device \"jack:system\""), 1);
}

} // namespace
