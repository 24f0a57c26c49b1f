/*
 * Copies audio into immutable interleaved buffers stamped with a host time, either from a planar
 * buffer or from samples already interleaved. Both paths check their input, allocate, fill the
 * samples while the object is still private to them, and then return it as const. A null result
 * covers rejected input and failed allocation alike.
 */
#include "platform/audio/PLAudioSampleBuffer.h"

#include "platform/audio/PLAudioPCMBuffer.h"

#include <cmath>
#include <cstring>
#include <new>

// A time that is not finite is replaced by the clock's now. The samples start uninitialised, so
// whoever constructs the buffer must fill them all and first check that the allocation worked.
PLAudioSampleBuffer::PLAudioSampleBuffer(uint32_t frames, uint32_t channels, double sampleRate, double presentationHostTime)
    : frames_(frames), channels_(channels), sampleRate_(sampleRate),
      presentationHostTime_(std::isfinite(presentationHostTime) ? presentationHostTime : PLAudioTime::hostTimeNow()),
      samples_(new (std::nothrow) float[size_t(frames) * channels])
{
}

std::shared_ptr<const PLAudioSampleBuffer> PLAudioSampleBuffer::createFromPCMBuffer(const PLAudioPCMBuffer& buffer)
{
    return createFromPCMBuffer(buffer, PLAudioTime::hostTimeNow());
}

std::shared_ptr<const PLAudioSampleBuffer> PLAudioSampleBuffer::createFromPCMBuffer(const PLAudioPCMBuffer& buffer,
                                                                                    double presentationHostTime)
{
    const uint32_t frames = buffer.frameLength();
    const uint32_t channels = buffer.channelCount();
    // The plane pointers are a fixed array of kMaxChannels, so a larger count would index past it.
    if (frames == 0 || channels == 0 || channels > PLAudioPCMBuffer::kMaxChannels)
        return nullptr;
    std::shared_ptr<PLAudioSampleBuffer> out(new (std::nothrow) PLAudioSampleBuffer(
        frames, channels, buffer.format().streamDescription.sampleRate, presentationHostTime));
    if (!out || !out->samples_)
        return nullptr;
    const float* const* planes = buffer.floatChannelData();
    float* to = out->samples_.get();
    // Frames form the outer loop: two frames of two planes come out as left 0, right 0, left 1,
    // right 1.
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < channels; ++c)
            *to++ = planes[c][f];
    return out;
}

std::shared_ptr<const PLAudioSampleBuffer> PLAudioSampleBuffer::createWithInterleaved(const float* samples, uint32_t frames,
                                                                                      uint32_t channels, double sampleRate,
                                                                                      double presentationHostTime)
{
    if (!samples || frames == 0 || channels == 0 || channels > PLAudioPCMBuffer::kMaxChannels
        || !std::isfinite(sampleRate) || sampleRate <= 0)
        return nullptr;
    std::shared_ptr<PLAudioSampleBuffer> out(
        new (std::nothrow) PLAudioSampleBuffer(frames, channels, sampleRate, presentationHostTime));
    if (!out || !out->samples_)
        return nullptr;
    // Starting the product with sizeof keeps it in size_t throughout.
    std::memcpy(out->samples_.get(), samples, sizeof(float) * frames * channels);
    return out;
}
