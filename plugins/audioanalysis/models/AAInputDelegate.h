#pragma once
// An audio analysis as its input device sees it: the device holds its delegates strongly, this
// never holds the engine so. Buffers reach the engine through a plain pointer that its teardown
// clears (detach), waiting out a buffer under way, so the audio thread never drops the last
// reference to an engine; the removal notice (not real time) goes through a weak one.
// Threads: buffers on the device's audio thread; removal on the removing thread; detach on main.
#include "audio/PLAudioDeviceDelegate.h"

#include <atomic>
#include <memory>

class AudioAnalysisEngine;

class AAInputDelegate : public PLAudioInputDeviceDelegate {
public:
    // `engine` is non-owning: valid until detach, which its teardown calls.
    AAInputDelegate(AudioAnalysisEngine* engine, std::weak_ptr<AudioAnalysisEngine> weak)
        : engine_(engine), weak_(std::move(weak))
    {
    }

    void audioDeviceDidReceiveAudioBuffer(PLAudioDevice* device, const PLAudioPCMBuffer& buffer,
                                          const PLAudioTime* atTime) override;
    void audioDeviceWasRemoved(PLAudioDevice* device) override;
    // No buffer reaches the engine once this returns. Never from a delivery.
    void detach();

private:
    std::atomic<AudioAnalysisEngine*> engine_;
    std::atomic<int> calls_{0};
    std::weak_ptr<AudioAnalysisEngine> weak_;
};
