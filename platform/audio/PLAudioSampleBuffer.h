#pragma once
// A sample buffer as the capture kinds and their sample-buffer delegates trade it: an interleaved
// 32-bit float copy of some frames that carries its own timing (presentation host time, and the
// frames' duration at their rate). Made only while someone wants one, so making it may allocate;
// immutable once made, shared by reference.
// Any thread.
#include "platform/audio/PLAudioTime.h"

#include <cstdint>
#include <memory>

class PLAudioPCMBuffer;

class PLAudioSampleBuffer {
public:
    // The buffer's frameLength frames, interleaved, presented at that host time (the clock's now
    // when not finite). Null for an empty buffer or when memory runs out.
    static std::shared_ptr<const PLAudioSampleBuffer> createFromPCMBuffer(const PLAudioPCMBuffer& buffer,
                                                                          double presentationHostTime);
    static std::shared_ptr<const PLAudioSampleBuffer> createFromPCMBuffer(const PLAudioPCMBuffer& buffer);
    // A copy of interleaved samples. Null without samples or frames, for 0 or more than 8 channels,
    // or a rate that is not finite and above 0.
    static std::shared_ptr<const PLAudioSampleBuffer> createWithInterleaved(const float* samples, uint32_t frames,
                                                                            uint32_t channels, double sampleRate,
                                                                            double presentationHostTime);

    PLAudioSampleBuffer(const PLAudioSampleBuffer&) = delete;
    PLAudioSampleBuffer& operator=(const PLAudioSampleBuffer&) = delete;

    uint32_t frameCount() const { return frames_; }
    uint32_t channelCount() const { return channels_; }
    double sampleRate() const { return sampleRate_; }
    // frameCount × channelCount samples, frame by frame.
    const float* interleavedSamples() const { return samples_.get(); }
    // The host time of its first frame.
    PLAudioTime presentationTime() const { return PLAudioTime::timeWithHostTime(presentationHostTime_); }
    double duration() const { return frames_ / sampleRate_; }

private:
    PLAudioSampleBuffer(uint32_t frames, uint32_t channels, double sampleRate, double presentationHostTime);

    uint32_t frames_ = 0;
    uint32_t channels_ = 0;
    double sampleRate_ = 0;
    double presentationHostTime_ = 0;
    std::unique_ptr<float[]> samples_;
};
