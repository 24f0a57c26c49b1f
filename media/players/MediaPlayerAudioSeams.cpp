/*
 * Connects the audio engine's hooks to the media player side. install() sets three functions that
 * look up their answer when the engine asks, not at set-up, so a later change of the clipping flag
 * or of a stage is seen.
 */
#include "media/players/MediaPlayerAudioSeams.h"

#include "audio/AudioSeams.h"
#include "audio/PLAudioMonitor.h"
#include "media/players/AUHALOutput.h"
#include "media/players/MediaPlayerAudioController.h"

namespace {

// The stage's device output as the monitor's output unit.
class MonitorDeviceOutput : public PLAudioMonitorOutput {
public:
    bool running() const override { return output_.running(); }
    void stopOutput() override { output_.stop(); }
    void setDevice(const std::shared_ptr<PLAudioDevice>& device) override { output_.setDevice(device); }
    std::optional<PLAudioFormat> outputFormat() const override
    {
        // Without a device there is no format to report, so the caller gets nullopt.
        if (!output_.device())
            return std::nullopt;
        return output_.outputFormat();
    }
    bool startOutputWithBlock(RenderBlock block) override
    {
        // The running state read straight after the start is the result: false tells the caller
        // that the output is not playing.
        output_.startOutputWithBlock(std::move(block));
        return output_.running();
    }

private:
    AUHALOutput output_;
};

} // namespace

void MediaPlayerAudioSeams::install()
{
    AudioSeams::audioClippingProtection.set([] { return MediaPlayerAudioController::audioClippingProtection(); });
    AudioSeams::isInternalOnly.set([](const LayerAudioStage* stage) {
        // The cast gives null for a null stage and for another kind of LayerAudioStage; both
        // answer false.
        const auto* controller = dynamic_cast<const MediaPlayerAudioController*>(stage);
        return controller && controller->isInternalOnly();
    });
    // Each call makes a new output with its own AUHALOutput, owned by the caller.
    AudioSeams::makeMonitorOutput.set([]() -> std::shared_ptr<PLAudioMonitorOutput> {
        return std::make_shared<MonitorDeviceOutput>();
    });
}
