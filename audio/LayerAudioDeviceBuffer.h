#pragma once
// A view of one device buffer as an audio callback holds it: 32-bit float samples, either one
// pointer per channel (planar) or one interleaved run with the channel count as stride. The
// caller keeps the memory alive for the call. Plain value: the thread that made it.
#include <cstdint>

struct LayerAudioDeviceBuffer {
    const float* const* planes = nullptr;   // planar: one pointer per channel
    const float* interleaved = nullptr;     // interleaved: frames × channels samples
    uint64_t interleavedBytes = 0;          // the interleaved run's size in bytes
    uint32_t frames = 0;
    uint32_t channels = 0;
    double sampleRate = 0;
    bool isFloat32 = true;

    static LayerAudioDeviceBuffer planar(const float* const* planes, uint32_t frames, uint32_t channels, double rate)
    {
        LayerAudioDeviceBuffer b;
        b.planes = planes, b.frames = frames, b.channels = channels, b.sampleRate = rate;
        return b;
    }
    static LayerAudioDeviceBuffer interleavedRun(const float* samples, uint32_t frames, uint32_t channels, double rate)
    {
        LayerAudioDeviceBuffer b;
        b.interleaved = samples, b.frames = frames, b.channels = channels, b.sampleRate = rate;
        b.interleavedBytes = uint64_t(frames) * channels * sizeof(float);
        return b;
    }
    // The sample of channel c at frame f, with the stride of its kind; the caller has checked
    // that the data exists.
    const float* channelStart(uint32_t c, uint32_t& stride) const
    {
        if (planes) {
            stride = 1;
            return planes[c];
        }
        stride = channels;
        return interleaved + c;
    }
};
