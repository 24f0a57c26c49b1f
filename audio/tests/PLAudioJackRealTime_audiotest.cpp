// The launched audio path on JACK's own process thread (the shared client, the JACK back end, the
// hardware devices' units and what they call), counted from inside the same process cycles: a
// step before the back end's work arms the counter and one after it disarms it, on a dummy server
// of the test's own with an output device, an input device with a delegate, its taps, a level
// meter and a live input played on the output, and a layer audio device fed from the output, all
// live.
#include "audio/LayerAudioTap.h"
#include "audio/LiveInputAudioProvider.h"
#include "audio/PLAudioDeviceLevelMeter.h"
#include "audio/PLAudioDeviceTapController.h"
#include "audio/PLAudioManager.h"
#include "audio/PLAudioProcessingManager.h"
#include "audio/PLBuiltInAudioDevicesController.h"
#include "audio/PLLayerAudioDevice.h"
#include "audio/tests/JackSineClient.h"
#include "audio/tests/PLAudioScriptedBackend.h"
#include "control/routing/PLTapReceive.h"
#include "libs/dsp/tests/DSPRealTimeCounter.h"
#include "platform/audio/PLAudioChannelLayout.h"
#include "platform/audio/PLAudioOutputRouting.h"
#include "platform/audio/PLJackBackend.h"
#include "platform/audio/tests/PLAudioJackTestReader.h"
#include "platform/basics/PLJackClient.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

constexpr int kCountedCycles = 400;

// Stands in for a layer's audio stage: an output delegate that plays a sine and writes each buffer
// to the layer's tap, as a stage does on the output's thread.
class LayerStageStandIn : public PLAudioOutputDeviceDelegate {
public:
    explicit LayerStageStandIn(std::shared_ptr<LayerAudioTap> tap) : tap_(std::move(tap)) {}
    void audioDeviceWillOutputAudioBuffer(PLAudioDevice*, PLAudioPCMBuffer& buffer, const PLAudioTime* atTime) override
    {
        for (std::uint32_t i = 0; i < buffer.frameLength(); ++i, ++frame_) {
            const float v = 0.25f * float(std::sin(2 * M_PI * 1000.0 * double(frame_) / 48000.0));
            for (std::uint32_t c = 0; c < buffer.channelCount(); ++c)
                buffer.floatChannelData()[c][i] = v;
        }
        tap_->ioWriteFromBuffer(&buffer, &routing_, PLChannelLayoutTag::Stereo, LayerAudioTap::hostTimeOfIOTime(atTime));
        pulls.fetch_add(1);
    }
    void audioDeviceWasRemoved(PLAudioDevice*) override {}
    std::atomic<int> pulls{0};

private:
    const std::shared_ptr<LayerAudioTap> tap_;
    const PLAudioRoutingMap routing_ = PLAudioRoutingMapFromRouting(nullptr);
    std::uint64_t frame_ = 0;   // the output's thread
};

// Renders a provider on each output cycle, as a layer's stage does, into a buffer of its own (the
// output plays the stage stand-in's sine alone).
class ProviderPlayer : public PLAudioOutputDeviceDelegate {
public:
    ProviderPlayer(std::shared_ptr<PLAudioProvider> provider, const PLAudioFormat& format)
        : provider_(std::move(provider)), own_(PLAudioPCMBuffer::create(format, 8192))
    {
    }
    void audioDeviceWillOutputAudioBuffer(PLAudioDevice*, PLAudioPCMBuffer& buffer, const PLAudioTime* atTime) override
    {
        own_->setFrameLength(std::min<std::uint32_t>(buffer.frameLength(), own_->frameCapacity()));
        if (provider_->renderAudioToBuffer(*own_, atTime))
            played.fetch_add(1);
    }
    void audioDeviceWasRemoved(PLAudioDevice*) override {}
    std::atomic<int> played{0};

private:
    const std::shared_ptr<PLAudioProvider> provider_;
    const std::shared_ptr<PLAudioPCMBuffer> own_;
};

QByteArray ownName(const char* base) { return QStringLiteral("%1-%2").arg(QLatin1String(base)).arg(getpid()).toUtf8(); }

std::shared_ptr<PLAudioDevice> deviceWithUID(const QString& uid)
{
    std::shared_ptr<PLAudioDevice> d;
    PLWaitFor([&] {
        d = PLAudioManager::defaultManager().deviceWithUID(uid);
        return d && (d->inputFormat() || d->outputFormat());
    });
    return d;
}

} // namespace

TEST(JackRealTimePath, ProcessCyclesNeitherAllocateNorLockWithEveryKindOfDeviceLive)
{
    if (!DSP_COUNTS_REAL_TIME)
        GTEST_SKIP() << "allocations and locks are not counted under a sanitizer";
    PLAudioJackTestServer server(QString::fromUtf8(ownName("mirx-rt")));
    if (!server.start())
        GTEST_SKIP() << "jackd cannot be started here";

    auto sink = std::make_unique<PLAudioJackTestReader>(ownName("MirxRTSink").constData(), server.name());
    auto source = std::make_unique<JackSineClient>(ownName("MirxRTSource").constData(), 0.5f, server.name());
    ASSERT_TRUE(sink->ok() && source->ok());

    // The counting steps go round the back end's: slots run in the order they were taken, and
    // this server's client is new.
    const QString clientName = QStringLiteral("MirxRT");
    dsptest::CountedCycles counted;
    const auto jack = PLJackClient::acquire(clientName, server.name());
    ASSERT_TRUE(jack->isConnected());
    const int before = jack->addProcess(&dsptest::CountedCycles::arm, &counted);
    auto controller = std::make_unique<PLBuiltInAudioDevicesController>(std::make_shared<PLJackBackend>(clientName, server.name()));
    const int after = jack->addProcess(&dsptest::CountedCycles::disarm, &counted);
    ASSERT_GE(before, 0);
    ASSERT_GT(after, before + 1);
    jack->setProcessGeneration(before, jack->generation());
    jack->setProcessGeneration(after, jack->generation());

    const auto output = deviceWithUID(QStringLiteral("jack:") + sink->clientName());
    const auto input = deviceWithUID(QStringLiteral("jack:") + source->clientName());
    ASSERT_TRUE(output && output->outputFormat());
    ASSERT_TRUE(input && input->inputFormat());

    // The layer's device, fed by the stage on the output.
    auto tap = std::make_shared<LayerAudioTap>();
    auto layer = PLLayerAudioDevice::create(QStringLiteral("Layer RT"), false, tap, nullptr);
    auto layerListener = std::make_shared<PLAudioRecordingDelegate>();
    layer->addInputDelegate(layerListener);
    auto stage = std::make_shared<LayerStageStandIn>(tap);
    output->addOutputDelegate(stage);

    // The input with a delegate and its waveform and spectrum taps, rendered on a loop of their own.
    auto listener = std::make_shared<PLAudioRecordingDelegate>();
    input->addInputDelegate(listener);
    PLAudioProcessingManager loop;
    loop.start();
    auto taps = PLAudioDeviceTapController::create(input, QStringLiteral("Source RT"), QString(), 1, QImage(), QString(), &loop);
    auto wave = PLTapReceive::create(QStringLiteral("Source RT-Wave"));

    // The input's level meter, and the input played on the output as a live source.
    auto meter = PLAudioDeviceLevelMeter::create();
    meter->useDeviceWithUID(input->deviceUID(), QString());
    auto live = LiveInputAudioProvider::create();
    live->setAudioOutputFormat(*output->outputFormat());
    live->useDeviceWithUID(input->deviceUID(), QString());
    auto livePlayer = std::make_shared<ProviderPlayer>(live, *output->outputFormat());
    output->addOutputDelegate(livePlayer);

    // Warm: sound goes both ways, the layer's device hears the stage, the taps were rendered.
    EXPECT_TRUE(PLWaitFor([&] {
        return sink->hears(0.25f) && listener->last.first != 0 && layerListener->buffers > 8 && livePlayer->played > 8;
    })) << sink->peak(0) << " " << layerListener->buffers.load() << " " << livePlayer->played.load();
    // The meter's fold converter is built off the JACK thread, by the processing loop's tick.
    EXPECT_TRUE(PLWaitFor([&] {
        float levels[3] = {};
        meter->readLevels(levels);
        return levels[0] > 0.05f && levels[2] > 0.05f;
    })) << meter->channelCount();
    PLWaitFor([] { return false; }, std::chrono::milliseconds(300));

    counted.wanted.store(kCountedCycles, std::memory_order_release);
    const int listened = listener->buffers, layerListened = layerListener->buffers, pulled = stage->pulls;
    const int livePlayed = livePlayer->played;
    ASSERT_TRUE(PLWaitFor([&] { return counted.cycles.load() >= kCountedCycles; }, std::chrono::seconds(60))) << counted.cycles.load();
    EXPECT_EQ(counted.allocations.load(), 0);
    EXPECT_EQ(counted.locks.load(), 0);
    // Those cycles ran every device's path.
    EXPECT_GE(listener->buffers - listened, kCountedCycles);
    EXPECT_GE(stage->pulls - pulled, kCountedCycles);
    EXPECT_GT(layerListener->buffers, layerListened);
    EXPECT_GT(livePlayer->played, livePlayed);

    jack->removeProcess(before);
    jack->removeProcess(after);
    output->removeOutputDelegate(livePlayer);
    live->prepareToBeDeleted();
    meter->prepareToBeDeleted();
    wave->prepareToBeDeleted();
    taps->prepareToBeDeleted();
    output->removeOutputDelegate(stage);
    layer->prepareToBeDeleted();
    tap->prepareToBeDeleted();
    controller.reset();
    source.reset();
    sink.reset();
}
