#pragma once
// Play-through of an audio analysis' input: the input thread pushes a left/right pair at the
// input's rate; an AUHALOutput on the chosen output device pulls it converted to the device's rate
// and places it on the routed channels (one channel: left; two: left and right; automatic: the
// device's first two) at the volume.
// Threads: start, stop and prepareForInputRate on main or the analysis loop, one at a time
// (lock_); push on the input device's audio thread and the render on the output device's, both
// reading the published feed only: no lock, allocation or log there.
#include "audio/PLAudioPublished.h"
#include "platform/audio/PLAudioOutputRouting.h"

#include <atomic>
#include <memory>
#include <mutex>

class AUHALOutput;
class PLAudioDevice;
class PLAudioPCMBuffer;
class PLBufferedAVAudioConverter;

class AAPlayThruOutput {
public:
    AAPlayThruOutput();
    ~AAPlayThruOutput();
    AAPlayThruOutput(const AAPlayThruOutput&) = delete;
    AAPlayThruOutput& operator=(const AAPlayThruOutput&) = delete;

    // Plays on the device with that routing (null: automatic) once input arrives; a null device
    // stops. Restarts when already running.
    void start(const std::shared_ptr<PLAudioDevice>& device, const std::shared_ptr<const PLAudioOutputRouting>& routing);
    void stop();
    bool running() const;
    std::shared_ptr<PLAudioDevice> device() const;
    std::uint32_t deviceChannelCount() const;
    // 0 ... 1 (NaN refused).
    void setVolume(float volume);
    // Started on a device (the loop's lock-free look; running() asks the output).
    bool started() const { return started_.load(); }
    // Not on an audio thread: a converter from that input rate to the device's, when none fits.
    // Only tries the lock: false when it was busy (ask again later).
    bool prepareForInputRate(double inputRate);
    // The input audio thread: two planes; nothing while stopped or before a converter fits.
    void push(const PLAudioPCMBuffer& stereo);
    void prepareToBeDeleted();

private:
    struct Feed;
    mutable std::mutex lock_;   // the output, the device and the feed's making
    std::unique_ptr<AUHALOutput> output_;
    std::shared_ptr<PLAudioDevice> device_;
    std::shared_ptr<Feed> feed_;
    PLAudioPublished<Feed> published_;   // what push reads: feed_ while running, else null
    std::atomic<bool> deleted_{false};
    std::atomic<bool> started_{false};
};
