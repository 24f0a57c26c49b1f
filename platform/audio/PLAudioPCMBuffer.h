#pragma once
// A planar 32-bit float audio buffer of fixed capacity in one format: what audio is handed around
// in (devices and their delegates, taps, layer devices, mixers). The sample memory is made once,
// zero-filled, at creation; the frame length changes, the capacity never does.
// Not thread-safe: one owner fills it, whoever it is handed to reads it before returning.
#include "platform/audio/PLAudioFormatDescription.h"

#include <cstdint>
#include <memory>

class PLAudioPCMBuffer {
public:
    static constexpr uint32_t kMaxChannels = 8;

    // 32-bit float, non-interleaved, at that rate and channel count.
    static PLAudioFormat standardFormat(double sampleRate, uint32_t channels);
    // True for 32-bit float, non-interleaved, a rate above 0 and 1 to 8 channels.
    static bool isPlanarFloat(const PLAudioFormat& format);
    // Null unless the format is planar float and the capacity is above 0.
    static std::shared_ptr<PLAudioPCMBuffer> create(const PLAudioFormat& format, uint32_t frameCapacity);

    PLAudioPCMBuffer(const PLAudioPCMBuffer&) = delete;
    PLAudioPCMBuffer& operator=(const PLAudioPCMBuffer&) = delete;

    const PLAudioFormat& format() const { return format_; }
    uint32_t channelCount() const { return format_.streamDescription.channelsPerFrame; }
    uint32_t frameCapacity() const { return capacity_; }
    uint32_t frameLength() const { return length_; }
    // Clamped to the capacity.
    void setFrameLength(uint32_t frames) { length_ = frames < capacity_ ? frames : capacity_; }
    float* const* floatChannelData() { return planes_; }
    const float* const* floatChannelData() const { return planes_; }
    // Adds the first `frames` frames of the first `channels` channels into into[0 .. channels);
    // real-time safe.
    void addInto(float* const* into, uint32_t channels, uint32_t frames) const
    {
        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t i = 0; i < frames; ++i)
                into[c][i] += planes_[c][i];
    }

    // The owner's: until restoreOwnPlanes, the buffer's planes are `planes` (one per channel) of
    // `frames` frames, its capacity (when above 0 and not above its own), so that what is filled
    // in lands where the owner wants it without a copy.
    void lendPlanes(float* const* planes, uint32_t frames);
    void restoreOwnPlanes();

private:
    PLAudioPCMBuffer(const PLAudioFormat& format, uint32_t frameCapacity);

    PLAudioFormat format_;
    uint32_t ownCapacity_ = 0;
    uint32_t capacity_ = 0;
    uint32_t length_ = 0;
    std::unique_ptr<float[]> storage_;
    float* planes_[kMaxChannels] = {};
};

// Same rate, sample format and channel count.
bool PLAudioFormatsMatch(const PLAudioFormat& a, const PLAudioFormat& b);
// The whole stream description and the channel layout (or both without one) are equal.
bool PLAudioFormatIsEqual(const PLAudioFormat& a, const PLAudioFormat& b);
