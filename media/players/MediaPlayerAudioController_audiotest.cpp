// A layer stage on a real JACK device: a sine provider played on another program's client is
// heard there at the stage's volume, and not at all once the stage goes internal-only.
#include "media/players/MediaPlayerAudioController.h"

#include "audio/PLAudioDevice.h"
#include "audio/PLAudioManager.h"
#include "audio/PLAudioProvider.h"
#include "audio/PLBuiltInAudioDevicesController.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLJackBackend.h"
#include "platform/audio/tests/PLAudioJackTestReader.h"
#include "platform/testing/PLWaitFor.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <unistd.h>

namespace {

// A 440 Hz sine of amplitude 0.5 on every channel.
class SineProvider : public PLAudioProvider {
public:
    std::optional<PLAudioFormat> audioOutputFormat() const override { return std::nullopt; }
    // The stage may set the format while the render thread is reading it, so the rate is an
    // atomic. The channel count is ignored because the render fills whatever channels its buffer
    // brings.
    void setAudioOutputFormat(const PLAudioFormat& format) override { rate_.store(format.streamDescription.sampleRate); }
    std::shared_ptr<const PLAudioOutputRouting> audioOutputRouting() const override { return nullptr; }
    void setAudioOutputRouting(const std::shared_ptr<const PLAudioOutputRouting>&) override {}
    bool renderAudioToBuffer(PLAudioPCMBuffer& buffer, const PLAudioTime*) override
    {
        // Radians per frame: at 48000 Hz this is 2 * pi * 440 / 48000, about 0.0576, or some 109
        // frames a period. A rate of zero or below falls back to 48000, which keeps the division
        // valid.
        const double step = 2 * M_PI * 440 / (rate_.load() > 0 ? rate_.load() : 48000);
        for (uint32_t i = 0; i < buffer.frameLength(); ++i) {
            const float v = float(0.5 * std::sin(phase_));
            // The phase carries over from buffer to buffer, so the sine has no jump at their
            // edges, and the wrap keeps it small enough to stay precise.
            phase_ = std::fmod(phase_ + step, 2 * M_PI);
            for (uint32_t c = 0; c < buffer.channelCount(); ++c)
                buffer.floatChannelData()[c][i] = v;
        }
        return true;
    }
    bool hasAudio() const override { return true; }
    uint32_t nativeAudioLayoutTag() const override { return MediaPlayerAudioController::kStereoLayoutTag; }

private:
    std::atomic<double> rate_{48000};
    double phase_ = 0;   // IO thread only
};

QString ownName(const char* base)
{
    // The process id keeps two runs on the same server from asking for one client name.
    return QStringLiteral("%1-%2").arg(QLatin1String(base)).arg(getpid());
}

} // namespace

TEST(StageOnJack, AnotherProgramHearsTheLayerAtItsVolume)
{
    // The run's server may still be starting.
    std::unique_ptr<PLAudioJackTestReader> opened;
    // Each try replaces the reader with a fresh one. The wait's own result is dropped, since the
    // assertion below asks the last reader made.
    PLWaitFor([&] {
        opened = std::make_unique<PLAudioJackTestReader>(ownName("MirxStageReader").toUtf8().constData());
        return opened->ok();
    });
    ASSERT_TRUE(opened->ok()) << "no JACK server runs (JACK_DEFAULT_SERVER=" << qgetenv("JACK_DEFAULT_SERVER").constData() << ")";
    PLAudioJackTestReader& reader = *opened;
    auto controller = std::make_unique<PLBuiltInAudioDevicesController>(std::make_shared<PLJackBackend>(ownName("MirxStageTest")));
    // Built from the name the reader reports, not the one asked for, because a JACK server may
    // change a client name to keep it unique.
    const QString uid = QStringLiteral("jack:") + reader.clientName();
    std::shared_ptr<PLAudioDevice> device;
    ASSERT_TRUE(PLWaitFor([&] {
        device = PLAudioManager::defaultManager().outputDeviceWithUID(uid, QString());
        return device != nullptr;
    })) << "the reader's client is an output device";

    auto stage = MediaPlayerAudioController::create();
    stage->setLayerMode(true);
    auto provider = std::make_shared<SineProvider>();
    stage->setAudioProvider(provider);
    stage->setAudioOutputName(device->MirxName());
    stage->setVolume(0.5);
    ASSERT_TRUE(stage->outputRunning());
    EXPECT_EQ(stage->lastAudioDeviceUID(), uid);
    // Amplitude 0.5 at volume 0.5 gives a peak of 0.25.
    EXPECT_TRUE(PLWaitFor([&] { return reader.hears(0.25f, 0.03f); }))
        << "peaks " << reader.peak(0) << ", " << reader.peak(1);

    stage->setAudioOutputName(QStringLiteral("<Internal Only>"));
    EXPECT_TRUE(PLWaitFor([&] { return reader.peak(0) < 1e-4f && reader.peak(1) < 1e-4f; }))
        << "an internal-only layer is heard nowhere";

    // The stage goes while its device still exists, then the controller, and events still queued
    // run before the test ends.
    stage->prepareToBeDeleted();
    controller.reset();
    QCoreApplication::processEvents();
}
