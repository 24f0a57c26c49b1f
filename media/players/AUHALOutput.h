#pragma once
// The device output of a layer stage: while running it is an output delegate of one output device
// of the registry, and on each of the device's buffers it has the block fill a mix buffer at the
// device's rate and channel count, which is added into the device's buffer (by a mix block
// itself), so several stages on one device are mixed. The outputs on one device share one mix buffer (their blocks run one after
// another), so it stays in cache from one to the next. A device that goes away stops the output
// (running() turns false), and the stage's next update picks another.
// Threads: any thread but the device's IO thread starts and stops it; the block runs on the
// device's IO thread. The mix buffer is made at start, never on the IO thread.
#include "media/players/MediaPlayerAudioOutput.h"

#include <QString>

#include <initializer_list>
#include <memory>
#include <mutex>

class PLAudioDevice;

class AUHALOutput : public MediaPlayerAudioOutput {
public:
    // Frames a device buffer is rendered in at most at once when the device states nothing.
    static constexpr uint32_t kDefaultMaxFrames = 4096;

    AUHALOutput();
    ~AUHALOutput() override;

    // The device to play on from the next start (the stand-in of the Core Audio device id); null
    // for none, which starts nothing.
    void setDevice(const std::shared_ptr<PLAudioDevice>& device);
    std::shared_ptr<PLAudioDevice> device() const;
    // The device's rate and channel count (at most 8) as planar float; 48 kHz stereo without one.
    PLAudioFormat outputFormat() const override;
    bool running() const override;
    void startOutputWithBlock(Block block) override;
    // A block that adds what it rendered into the device's buffer itself: the mix buffer it fills
    // (its frame length set), the device buffer's channels from the piece's first frame and how
    // many of them it adds into (the mix's that the device has).
    using MixBlock = std::function<void(PLAudioPCMBuffer& mix, float* const* into, uint32_t intoCount, const PLAudioTime* time)>;
    void startOutputWithMixBlock(MixBlock block);
    void stop() override;
    // Memory the block reads on every buffer, asked for ahead of the device's buffers from the
    // next start on (with the other outputs' on the device, so the waits overlap). Its places
    // are fixed: none is found through another, so none waits for another to come in.
    struct HotMemory {
        const void* at = nullptr;
        size_t bytes = 0;
    };
    static constexpr size_t kMaxHotMemory = 5;
    void setHotMemory(std::initializer_list<HotMemory> regions);

private:
    class Core;
    struct SharedMix;
    HotMemory hot_[kMaxHotMemory];   // under lock_
    size_t hotCount_ = 0;

    mutable std::mutex lock_;   // the device and the core
    std::weak_ptr<PLAudioDevice> device_;
    // Weak, as a device ID would be: the device goes with its owners (at quit the built-in
    // devices' teardown) even while a stage waits for its deferred stop.
    std::weak_ptr<PLAudioDevice> playingOn_;
    std::shared_ptr<Core> core_;
};
