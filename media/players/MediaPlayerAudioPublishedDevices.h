#pragma once
// The two input devices a layer audio stage publishes for its taps, "MirxLayerAudio:<layer>"
// (post-fader) and "MirxLayerAudio:<layer>:pre": made or renamed with the layer's name, and
// retired from the audio registry. The stage owns one and forwards its calls.
//
// Threads: main (calls from elsewhere queue themselves there while the stage lives); the devices
// are read from any thread under the devices' own lock, which is taken alone.
#include <QString>

#include <memory>
#include <mutex>

class MediaPlayerAudioController;
class PLAudioDevice;
class PLLayerAudioDevice;

class MediaPlayerAudioPublishedDevices {
public:
    // `stage` owns this job (non-owning).
    explicit MediaPlayerAudioPublishedDevices(MediaPlayerAudioController& stage) : stage_(stage) {}

    void setPublishedLayerName(const QString& name);
    void retirePublishedSourceDevices();
    // Main thread: both devices leave the registry and are torn down.
    void retireSourceDevices();
    std::shared_ptr<PLAudioDevice> preFaderSourceDevice() const;
    std::shared_ptr<PLAudioDevice> postFaderSourceDevice() const;

private:
    MediaPlayerAudioController& stage_;   // non-owning: the owner
    mutable std::mutex lock_;
    std::shared_ptr<PLLayerAudioDevice> preFaderSourceDevice_;
    std::shared_ptr<PLLayerAudioDevice> postFaderSourceDevice_;
};
