/*
 * Checks the three kinds of device against a real PulseAudio server started for the test. pacat
 * and this process play into one sink at different levels, so the peak that a device's listener
 * hears tells which of the two sounds are in it. The test then ends pacat and waits for its device
 * to leave the manager and the registry.
 */
#include "audio/PLRunningAppAudioDevice.h"

#include "audio/PLAppAudioCapture.h"
#include "audio/PLAudioManager.h"
#include "audio/PLRunningAppsAudioCaptureManager.h"
#include "platform/audio/tests/PLAudioPulseTestServer.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLPulseBackend.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>

namespace {

// The peak of each buffer heard.
struct PeakEar : PLAudioInputDeviceDelegate {
    void audioDeviceDidReceiveAudioBuffer(PLAudioDevice*, const PLAudioPCMBuffer& b, const PLAudioTime*) override
    {
        float p = 0;
        for (std::uint32_t c = 0; c < b.channelCount(); ++c)
            for (std::uint32_t f = 0; f < b.frameLength(); ++f)
                p = std::max(p, std::fabs(b.floatChannelData()[c][f]));
        peak = p;
    }
    void audioDeviceWasRemoved(PLAudioDevice*) override {}
    bool hears(float level) const
    {
        return PLWaitFor([&] { return std::fabs(peak.load() - level) < 0.05f; });
    }
    // Written on the capture thread and read by the test's. It starts at -1, a value no buffer's
    // peak can have, so hears() can't pass before audio arrives.
    std::atomic<float> peak{-1};
};

// pacat plays a 0.25 sine; this process plays a steady 0.5 of its own into the same sink.
TEST(PLRunningAppAudioDeviceAudio, HearsAProgramAndLeavesOurOwnSoundOutOfOtherApps)
{
    PLAudioPulseTestServer pulse;
    if (const QString why = pulse.start(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    PLPulseBackend ourOutput(QStringLiteral("MirxOwnSound"), pulse.address);
    // A constant adds to the sine's peak in full: 0.25 + 0.5 = 0.75. hears() allows less than 0.05
    // either way, so the levels can't be confused.
    auto ours = ourOutput.openOutput({QString(), 2, 48000, 512}, [](float* out, std::uint32_t frames, std::uint64_t) {
        for (std::uint32_t i = 0; i < 2 * frames; ++i)
            out[i] = 0.5f;
    });
    ASSERT_TRUE(ours);
    const qint64 pacat = pulse.playSine(0.25f);
    ASSERT_GT(pacat, 0);

    auto service = PLAppAudioCaptureService::create(std::make_shared<PLPulseBackend>(QStringLiteral("MirxAppCaptureTest"), pulse.address));
    PLRunningAppsAudioCaptureManager manager(service);
    ASSERT_TRUE(PLWaitFor([&] {
        manager.refreshDeviceList();
        return manager.deviceWithProcessID(pacat) != nullptr;
    }));
    // Checked once pacat is listed, when an empty list can no longer make this pass.
    EXPECT_EQ(manager.deviceWithProcessID(getpid()), nullptr);
    auto app = manager.deviceWithProcessID(pacat);
    EXPECT_EQ(PLAudioManager::defaultManager().deviceWithUID(app->deviceUID()), app);

    struct Case {
        std::shared_ptr<PLRunningAppAudioDevice> device;
        float level;
    };
    const Case cases[] = {
        {app, 0.25f},
        {manager.otherAppsDevice(), 0.25f},   // with our 0.5 it would be 0.75
        {manager.allAppsDevice(), 0.75f},
    };
    for (const Case& c : cases) {
        auto ear = std::make_shared<PeakEar>();
        c.device->addInputDelegate(ear);
        EXPECT_TRUE(c.device->inputRunning()) << c.device->deviceName().toStdString();
        EXPECT_TRUE(ear->hears(c.level)) << c.device->deviceName().toStdString() << " heard " << ear->peak.load();
        c.device->removeInputDelegate(ear);
    }

    // pacat ends: its device goes from the list and the registry.
    pulse.player.kill();
    pulse.player.waitForFinished();
    // Unlike the wait for pacat to appear, this one asks for no refresh: the manager has to notice
    // the end by itself.
    EXPECT_TRUE(PLWaitFor([&] { return manager.deviceWithProcessID(pacat) == nullptr; }));
    EXPECT_TRUE(app->deleted());
    EXPECT_EQ(PLAudioManager::defaultManager().deviceWithUID(app->deviceUID()), nullptr);
}

} // namespace
