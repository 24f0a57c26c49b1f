#pragma once
// An audio input's delegate that hands its buffers to a movie exporter's sound track, for the movie
// recorder and a capture input's movie writer. Buffers come on the device's thread (JACK's process
// thread for a sound card): they go to the exporter as they are, planar, and it interleaves, mixes,
// places and guards them, so nothing here locks, allocates or logs. The exporter is held as a plain
// non-owning pointer: whoever drops the exporter clears it here first. A device may call a little
// after the delegate was removed, so the device holds it by a shared pointer.
// Threads: setExporter on any thread but the device's; the buffers on the device's.
#include "audio/PLAudioDeviceDelegate.h"

#include <atomic>

class PLAVFExporter;

class VCAudioIn final : public PLAudioInputDeviceDelegate {
public:
    void audioDeviceDidReceiveAudioBuffer(PLAudioDevice* device, const PLAudioPCMBuffer& buffer, const PLAudioTime* atTime) override;
    void audioDeviceWasRemoved(PLAudioDevice*) override {}

    // Sound goes to `exporter` (null: nowhere) from now on; returns once no buffer uses the one before.
    void setExporter(PLAVFExporter* exporter);
    long recorded() const { return recorded_.load(std::memory_order_relaxed); }   // buffers handed to an exporter

private:
    std::atomic<PLAVFExporter*> live_{nullptr};
    std::atomic<int> inUse_{0};   // buffer calls that may hold live_'s pointer
    std::atomic<long> recorded_{0};
};
