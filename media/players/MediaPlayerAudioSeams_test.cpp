/*
 * Checks that after install() the audio engine's three hooks answer from the media player side:
 * the clipping flag both ways, internal-only for different stages, and a monitor output whose
 * format follows its device. The hooks are global, so the test clears them at its end.
 */
#include "media/players/MediaPlayerAudioSeams.h"

#include "audio/AudioSeams.h"
#include "audio/PLAudioDevice.h"
#include "audio/PLAudioMonitor.h"
#include "media/players/MediaPlayerAudioController.h"
#include "platform/audio/PLAudioPCMBuffer.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// A stage that is not a MediaPlayerAudioController, to take the path where the cast in the hook
// fails.
class OtherStage : public LayerAudioStage {
public:
    void layerAudioSourceListeningChanged() override {}
};

} // namespace

TEST(MediaPlayerAudioSeams, TheAudioEngineReadsTheStage)
{
    MediaPlayerAudioSeams::install();
    for (bool on : {false, true}) {
        MediaPlayerAudioController::setAudioClippingProtection(on);
        EXPECT_EQ(AudioSeams::audioClippingProtection(), std::optional<bool>(on));
    }

    auto stage = MediaPlayerAudioController::create();
    stage->setLayerMode(true);
    // Lets work that the setter may have queued on this thread run before the stage is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(AudioSeams::isInternalOnly(stage.get()), std::optional<bool>(false));
    stage->setAudioOutputName(QStringLiteral("<Internal Only>"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(stage->isInternalOnly());
    EXPECT_EQ(AudioSeams::isInternalOnly(stage.get()), std::optional<bool>(true));
    OtherStage other;
    EXPECT_EQ(AudioSeams::isInternalOnly(&other), std::optional<bool>(false));
    stage->prepareToBeDeleted();

    // An unset hook and a hook that returns null both end as a null pointer, so one assertion
    // covers them.
    const auto output = AudioSeams::makeMonitorOutput().value_or(nullptr);
    ASSERT_TRUE(output);
    EXPECT_FALSE(output->outputFormat()) << "no device yet";
    auto device = std::make_shared<PLAudioDevice>(QStringLiteral("Out"), QStringLiteral("out"));
    // Four channels make the value checked below recognisable as the device's own.
    device->setOutputFormat(PLAudioPCMBuffer::standardFormat(44100, 4));
    output->setDevice(device);
    ASSERT_TRUE(output->outputFormat());
    EXPECT_EQ(output->outputFormat()->streamDescription.channelsPerFrame, 4u);
    EXPECT_FALSE(output->running());

    AudioSeams::audioClippingProtection.reset();
    AudioSeams::isInternalOnly.reset();
    AudioSeams::makeMonitorOutput.reset();
}
