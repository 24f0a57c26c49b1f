#pragma once
// The output of a layer stage that plays on no device: a thread of its own pulls one buffer of
// kFramesPerBuffer frames every kFramesPerBuffer / sampleRate seconds of the host clock, so the
// stage's taps, meter and listeners keep getting time-continuous audio nobody hears.
// Threads: any thread starts and stops it; the block runs on its "PLHostClockAudio" loop thread.
// The buffer is made at start, never on the loop thread.
#include "media/players/MediaPlayerAudioOutput.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class PLThreadLoop;

inline constexpr double kPLHostClockAudioDefaultSampleRate = 48000.0;
inline constexpr uint32_t kPLHostClockAudioDefaultChannelCount = 2;

class PLHostClockAudioOutput : public MediaPlayerAudioOutput {
public:
    static constexpr uint32_t kFramesPerBuffer = 512;

    PLHostClockAudioOutput();
    ~PLHostClockAudioOutput() override;

    // Takes effect at the next start; a rate that is not above 0 or a count outside 1...8 is refused.
    void setSampleRate(double sampleRate, uint32_t channelCount);
    PLAudioFormat outputFormat() const override;
    bool running() const override { return running_.load(); }
    void startOutputWithBlock(Block block) override;
    void stop() override;

private:
    struct Run;

    mutable std::mutex lock_;   // the settings and the run
    double sampleRate_ = kPLHostClockAudioDefaultSampleRate;
    uint32_t channelCount_ = kPLHostClockAudioDefaultChannelCount;
    std::shared_ptr<Run> run_;
    std::shared_ptr<PLThreadLoop> loop_;
    std::atomic<bool> running_{false};
};
