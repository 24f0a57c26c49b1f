#pragma once
// What a tap asks of its producer about audio: the canvas, layers and live inputs adopt it; a
// producer that does not (a plugin) gives a tap without audio. PLAudioDevice belongs to the
// audio engine; taps only hand it on.
// Thread affinity is the adopter's; taps call these from any thread.
#include <memory>

class PLAudioDevice;

class PLAssociatedAudioSource {
public:
    virtual ~PLAssociatedAudioSource() = default;

    virtual std::shared_ptr<PLAudioDevice> associatedAudioDevice() = 0;
    // The device before the fader; nothing when the source has none.
    virtual std::shared_ptr<PLAudioDevice> associatedPreFaderAudioDevice() { return nullptr; }
    // The device a layer playing this source uses; nothing when the source has no separate one.
    virtual std::shared_ptr<PLAudioDevice> associatedAudioDeviceForLayer() { return nullptr; }
    // The device to monitor; the associated device unless the source has its own.
    virtual std::shared_ptr<PLAudioDevice> associatedAudioDeviceForMonitor() { return associatedAudioDevice(); }
};
