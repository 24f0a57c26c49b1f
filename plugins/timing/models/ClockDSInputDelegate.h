#pragma once
// The clock engine as its audio input device sees it: the device holds its delegates strongly,
// this never holds the engine so, and a device never keeps a clock alive. Buffers reach the
// engine through a plain pointer that its teardown clears (detach), waiting out a buffer under
// way, so that the audio thread never drops the last reference to a clock (whose release frees
// and may log); the removal notice (not real time) through a weak one.
//
// Threads: buffers on the device's audio thread; removal on the removing thread; detach on the
// engine's teardown (main), never from a delivery.
#include "audio/PLAudioDeviceDelegate.h"

#include <atomic>
#include <memory>

class ClockDS;

class ClockDSInputDelegate : public PLAudioInputDeviceDelegate {
public:
    // `engine` is non-owning: valid until detach, which its teardown calls.
    ClockDSInputDelegate(ClockDS* engine, std::weak_ptr<ClockDS> weak) : engine_(engine), weak_(std::move(weak)) {}

    void audioDeviceDidReceiveAudioBuffer(PLAudioDevice* device, const PLAudioPCMBuffer& buffer,
                                          const PLAudioTime* atTime) override;
    void audioDeviceWasRemoved(PLAudioDevice* device) override;
    // No buffer reaches the engine once this returns.
    void detach();

private:
    std::atomic<ClockDS*> engine_;
    std::atomic<int> calls_{0};
    std::weak_ptr<ClockDS> weak_;
};
