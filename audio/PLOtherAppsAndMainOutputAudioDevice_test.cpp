/*
 * Plays constants through a plain PLAudioDevice that serves as the capture and checks what
 * listeners of the mixed device hear, all on one clock moved by hand. The fixture's now drives
 * both the mixer and the feed, so play() decides when time passes, when a buffer arrives and when
 * the mixer ticks. The tests that add or remove a listener call settleMixUpdates() before they
 * look at the result, as membership changes take effect there.
 */
#include "audio/PLOtherAppsAndMainOutputAudioDevice.h"

#include "audio/AudioSeams.h"
#include "audio/tests/LayerMixTestSupport.h"
#include "platform/audio/PLAudioPCMBuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct OtherAppsFixture : ::testing::Test {
    void SetUp() override
    {
        // Off, so that the samples heard can be compared with the constant played. The seam is
        // shared by the whole process, so TearDown puts it back.
        AudioSeams::audioClippingProtection.set([] { return false; });
        capture = std::make_shared<PLAudioDevice>(QStringLiteral("<Other Apps>"), QStringLiteral("apps"));
        device = PLOtherAppsAndMainOutputAudioDevice::create(canvas, capture, [this] { return now; });
        ASSERT_TRUE(device);
    }
    void TearDown() override
    {
        // TearDown also runs when the assertion in SetUp failed, and then device is null.
        if (device)
            device->prepareToBeDeleted();
        AudioSeams::audioClippingProtection.reset();
    }
    // Captures `seconds` of a constant in buffers of `frames` at `rate` and `channels`, one buffer
    // each time the clock has passed its end.
    void play(double seconds, double rate, uint32_t channels, uint32_t frames, float value)
    {
        auto buffer = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(rate, channels), frames);
        buffer->setFrameLength(frames);
        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t i = 0; i < frames; ++i)
                buffer->floatChannelData()[c][i] = value;
        const double until = now + seconds;
        double captured = now;
        device->mixer()->tick();
        while (now < until) {
            now += 0.01;
            // A buffer goes out only once its last frame lies in the past. 1024 frames at 44100 Hz
            // last about 23.2 ms, so with steps of 10 ms the first goes out on the third step, at
            // 30 ms, and some steps push none.
            while (captured + frames / rate <= now) {
                capture->pushAudioBufferToInputDelegates(buffer.get(), nullptr);
                captured += frames / rate;
            }
            device->mixer()->tick();
        }
    }

    std::shared_ptr<TestMixCanvas> canvas = std::make_shared<TestMixCanvas>();
    std::shared_ptr<PLAudioDevice> capture;
    std::shared_ptr<PLOtherAppsAndMainOutputAudioDevice> device;
    double now = 50;
};

} // namespace

TEST_F(OtherAppsFixture, NamedHiddenAndFeedbackSafe)
{
    EXPECT_EQ(device->deviceName(), "<Other Apps + Main Output>");
    EXPECT_EQ(device->deviceUID(), "MirxFeedbackSafeAudio:OtherAppsAndMainOutput");
    EXPECT_TRUE(device->hiddenAsInput());
    EXPECT_TRUE(device->isCanvas());
    EXPECT_TRUE(device->listedWithDefaults());
    EXPECT_TRUE(device->deviceToolTip().startsWith("Every layer's audio mixed, together with what every other app is playing."));
    EXPECT_FALSE(PLOtherAppsAndMainOutputAudioDevice::create(nullptr, capture));
}

TEST_F(OtherAppsFixture, TheCaptureRunsExactlyWhileListenedTo)
{
    settleMixUpdates();
    EXPECT_EQ(capture->totalInputs(), 0u);
    auto ears = std::make_shared<TestMixListener>();
    device->addInputDelegate(ears);
    settleMixUpdates();
    EXPECT_EQ(capture->totalInputs(), 1u);
    device->mixer()->tick();
    EXPECT_EQ(device->mixer()->stats().memberCount, 1u);
    EXPECT_EQ(device->feed()->mixer(), device->mixer());

    device->removeInputDelegate(ears);
    settleMixUpdates();
    EXPECT_EQ(capture->totalInputs(), 0u);
    EXPECT_FALSE(device->feed()->mixer());
}

TEST_F(OtherAppsFixture, CapturesOfAnyRateAndLayoutReachTheMix)
{
    struct Case {
        const char* what;
        double rate;
        uint32_t channels;
        uint32_t frames;
    };
    const Case cases[] = {
        {"the mix format itself", 48000, 2, 480},
        {"44.1 kHz in 1024-frame buffers", 44100, 2, 1024},
        {"mono at 32 kHz", 32000, 1, 320},
    };
    // One device serves all the cases, so the feed also has to follow a change of format from one
    // case to the next.
    for (const Case& c : cases) {
        auto ears = std::make_shared<TestMixListener>();
        device->addInputDelegate(ears);
        settleMixUpdates();
        play(0.5, c.rate, c.channels, c.frames, 0.25f);
        // 4800 frames are 0.1 s at 48000 Hz. Stopping here also keeps size() - 2400 below from
        // wrapping around, as size_t has no negative values.
        ASSERT_GT(ears->left.size(), 4800u) << c.what;
        // The last 50 ms are steady.
        for (size_t i = ears->left.size() - 2400; i < ears->left.size(); ++i)
            ASSERT_NEAR(ears->left[i], 0.25f, 1e-4) << c.what << " frame " << i;
        LayerAudioMixerMemberStats st;
        EXPECT_TRUE(device->mixer()->getStats(&st, device->feed())) << c.what;
        EXPECT_EQ(device->mixer()->stats().refusedWrites, 0u) << c.what;
        device->removeInputDelegate(ears);
        settleMixUpdates();
        // A gap of 1 s on the clock sets the next case apart from this one's audio.
        now += 1;
    }
}
