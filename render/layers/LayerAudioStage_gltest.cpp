// A source layer's audio stage: the layer publishes its devices after its name and follows
// renames, its levels reach "/Layers/<name>/Audio Left|Right|Mono", and the stage's volume slider
// is driven over OSC like the layer's other controls and echoed on "/Layers/<name>/Volume".
#include "tests/LayerTestFixture.h"

#include "audio/PLAudioDevice.h"
#include "audio/PLAudioLevelsReader.h"
#include "audio/PLAudioManager.h"
#include "audio/PLAudioProvider.h"
#include "media/players/MediaPlayerAudioController.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioTime.h"
#include "ui/items/slider/SliderUIObject.h"

#include <cmath>

namespace {

// A source with a known signal: every sample of every channel is 0.5, so the levels further on
// depend only on the stage and its meter.
class HalfLevel : public PLAudioProvider {
public:
    std::optional<PLAudioFormat> audioOutputFormat() const override { return std::nullopt; }
    void setAudioOutputFormat(const PLAudioFormat&) override {}
    std::shared_ptr<const PLAudioOutputRouting> audioOutputRouting() const override { return nullptr; }
    void setAudioOutputRouting(const std::shared_ptr<const PLAudioOutputRouting>&) override {}
    bool renderAudioToBuffer(PLAudioPCMBuffer& buffer, const PLAudioTime*) override
    {
        for (uint32_t c = 0; c < buffer.channelCount(); ++c)
            std::fill(buffer.floatChannelData()[c], buffer.floatChannelData()[c] + buffer.frameLength(), 0.5f);
        return true;
    }
    bool hasAudio() const override { return true; }
    uint32_t nativeAudioLayoutTag() const override { return MediaPlayerAudioController::kStereoLayoutTag; }
};

// An output with no clock of its own: starting it only marks it running, and audio moves when the
// test calls pull(). That makes the amount of audio between two layer passes exact.
class PulledDevice : public PLAudioDevice {
public:
    using PLAudioDevice::PLAudioDevice;
    void startOutput() override { setOutputRunning(true); }
    void stopOutput() override { setOutputRunning(false); }
    void pull()
    {
        // The buffer is made on the first pull and kept for later ones. The frame length is set
        // again each time, so every pull asks for the full 512 frames.
        if (!buffer_)
            buffer_ = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(48000, 2), 512);
        buffer_->setFrameLength(512);
        pullAudioBufferFromOutputDelegates(buffer_.get(), nullptr);
    }

private:
    std::shared_ptr<PLAudioPCMBuffer> buffer_;
};

} // namespace

using LayerAudio = LayerFixture;

TEST_F(LayerAudio, TheLayerPublishesItsStagesDevicesAndLevels)
{
    auto& registry = PLAudioManager::defaultManager();
    auto out = std::make_shared<PulledDevice>(QStringLiteral("Layer Test Out"), QStringLiteral("layertest:out"));
    out->setOutputFormat(PLAudioPCMBuffer::standardFormat(48000, 2));
    out->setMirxName(registry.uniqueNameForDeviceNamed(out->deviceName()));
    registry.addOutputDevice(out);
    // The stage is expected to play through the default output, so this device takes that place
    // before the layer is made; the pulls below then reach the provider through it.
    registry.setDefaultOutputDeviceUID(out->deviceUID());

    auto layer = addSolidLayer(QStringLiteral("A"), Qt::red, {8, 8});
    // Runs the events already queued on the main thread before the registry is asked for the
    // layer's devices.
    QCoreApplication::processEvents();
    const auto stage = playerOf(layer)->audioController();
    ASSERT_NE(stage, nullptr);
    EXPECT_TRUE(stage->layerMode()) << "a layer's stage offers internal-only output";
    const auto post = registry.deviceWithUID(QStringLiteral("MirxLayerAudio:A"));
    const auto pre = registry.deviceWithUID(QStringLiteral("MirxLayerAudio:A:pre"));
    ASSERT_NE(post, nullptr);
    ASSERT_NE(pre, nullptr);
    EXPECT_EQ(layer->associatedAudioDevice(), post);
    EXPECT_EQ(layer->associatedPreFaderAudioDevice(), pre);

    auto left = listen(QStringLiteral("/Layers/A/Audio Left"));
    auto provider = std::make_shared<HalfLevel>();
    stage->setAudioProvider(provider);
    stage->applyAudioOutput();
    ASSERT_TRUE(stage->outputRunning());
    layerPass(layer);   // the meter's first read sets its baseline
    // Four pulls of 512 frames are 2048 frames, about 43 ms at 48000 Hz, all metered between the
    // two passes.
    for (int i = 0; i < 4; ++i)
        out->pull();
    layerPass(layer);
    float levels[3] = {0, 0, 0};
    EXPECT_EQ(layer->getAudioLevels(levels, false), 2u);
    // The level is not the raw sample value: a steady 0.5 has to read above 0.5.
    EXPECT_GT(levels[0], 0.5f);
    ASSERT_FALSE(left->taken().isEmpty()) << "the level goes out on the layer's node";
    EXPECT_GT(left->taken().last(), 0.5f);

    // A level display following either device reads the layer's own levels, found among the layers.
    for (const bool preFader : {false, true}) {
        PLAudioLevelsReader reader;
        reader.useAudioDevice(preFader ? pre : post, nullptr);
        EXPECT_EQ(reader.source(), PLAudioLevelsReader::LayerLevels) << preFader;
        float drawn[2] = {0, 0};
        // The reader answers two channels, which is all that drawn has room for, while the layer
        // always writes three floats.
        EXPECT_EQ(reader.readLevelsForDrawing(drawn), 2) << preFader;
        // No pass runs between the two reads, so both see the same stored levels and can be
        // compared exactly.
        layer->getAudioLevels(levels, preFader);
        EXPECT_EQ(drawn[0], levels[0]) << preFader;
        EXPECT_EQ(drawn[1], levels[1]) << preFader;
        EXPECT_EQ(reader.meter(), nullptr) << preFader;
    }

    layer->setLayerName(QStringLiteral("B"));
    QCoreApplication::processEvents();
    // Comparing pointers shows that the same device object is now found under the new name's UID,
    // and the next check that the old UID no longer finds one.
    EXPECT_EQ(registry.deviceWithUID(QStringLiteral("MirxLayerAudio:B")), post) << "a rename keeps the device";
    EXPECT_EQ(registry.deviceWithUID(QStringLiteral("MirxLayerAudio:A")), nullptr);

    // The registry is shared by the whole process, so the provider is detached and the device
    // removed before it is torn down; otherwise later tests would still find it there.
    stage->clearAudioProvider(provider.get());
    registry.removeDevice(out);
    out->prepareToBeDeleted();
}

TEST_F(LayerAudio, TheVolumeSliderIsDrivenOverOSC)
{
    OSCLoopback osc;
    ASSERT_TRUE(osc.ok());
    auto layer = addSolidLayer(QStringLiteral("A"), Qt::red, {8, 8});
    auto echo = listen(QStringLiteral("/Layers/A/Volume"));
    const auto stage = playerOf(layer)->audioController();
    ASSERT_TRUE(osc.bind(*stage->volumeSlider(), QStringLiteral("/layerA/volume")));
    // The message arrives over the loopback at its own pace, so the wait is on the volume the
    // stage has applied, not on the send.
    ASSERT_TRUE(osc.sendUntil(QStringLiteral("/layerA/volume"), 0.5f, [&] { return std::abs(stage->appliedVolume() - 0.5) < 1e-6; }));
    layerPass(layer);
    // The echo is read only after a layer pass, with the listener in place since before the
    // change. With no message taken, value(0) gives 0 and the check fails without indexing an
    // empty list.
    EXPECT_EQ(echo->taken().value(0), 0.5f) << "the layer echoes the new volume";
}
