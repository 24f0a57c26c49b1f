#pragma once
// What a track source asks of a renderer that turns the sample cache of one track into device
// buffers: the varispeed renderer (pitch follows rate) and the time-stretch renderer share it.
// Thread affinity: renderFrames runs on the device's audio thread and must not allocate, lock,
// log or wait (the cache's lookups never wait); the track source calls the others from its own
// render path or under its own lock, and prepareToRender where it builds the renderer.
#include <cstdint>

class PLAudioSegmentRenderer {
public:
    virtual ~PLAudioSegmentRenderer() = default;

    // One buffer of frames starting at the asset time; a null channel pointer is skipped and the
    // stride is in floats (1 for planar). True when the buffer holds audio from the cache (or
    // repeated from the renderer's previous output).
    virtual bool renderFrames(uint32_t frames, float* const* channelData, uint32_t channelCount, uint64_t stride,
                              double assetTimeInSeconds, double rate, double outputSampleRate, double gain,
                              int64_t deviceSampleTime, bool sampleTimeValid) = 0;
    // Forgets the playhead: the next buffer starts afresh with a fade-in.
    virtual void resetPlayhead() = 0;
    // The next buffer follows a splice (a loop wrap): it starts at its own rate, not ramping from
    // the previous buffer's.
    virtual void resetRateRamp() = 0;
    // Grows what renderFrames would grow on first use, for buffers of up to `frames` at up to
    // `rate`, and forgets the playhead: called where the renderer is built, off the audio thread.
    virtual void prepareToRender(uint32_t /*frames*/, double /*rate*/, double /*outputSampleRate*/) {}
    // Magnitude limit of the rate.
    virtual double maxRate() const = 0;
    virtual void setMaxRate(double maxRate) = 0;
};
