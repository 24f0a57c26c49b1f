#pragma once
// Renders a track's sample cache so that pitch stays put whatever the rate (pitch modes 1 to 3):
// the cache is resampled to the output rate at normal speed ("the feed", |rate| feed frames per
// output frame, read forwards or backwards) and a stretch kernel turns the feed into the frames
// asked for. Starts fade in over 128 frames; jumps and direction changes crossfade 128 frames of
// the old kernel's continuation into a freshly primed one; stops play out 128 faded frames. A
// device that asks again for frames it already had gets them repeated from the last buffer; frames
// it went past (a cycle it skipped, up to four buffers) the kernel runs through unheard.
// At rate +-1 without transposition a kernel that would only pass its input through is left idle
// and the feed itself is the output (the same samples, without the kernel's transforms): off unity
// the kernel is primed where the feed is read and plays on from it, and back at unity the feed
// takes over again once the kernel passes its input straight through.
// Thread affinity: renderFrames on the device's audio thread (its scratch buffers grow
// geometrically, so steady playback allocates nothing, and prepareToRender grows them first on
// the thread that builds it); setPitchShiftCents and setMaxRate from any thread (atomic);
// resetPlayhead and resetRateRamp from the track source's render path.
#include "media/playback/audio/PLAudioSampleCache.h"
#include "media/playback/audio/PLAudioSegmentRenderer.h"
#include "media/playback/stretch/PLAudioStretchBuffers.h"
#include "media/playback/stretch/PLAudioStretchKernel.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

class PLAudioTimeStretchRenderer final : public PLAudioSegmentRenderer {
public:
    static constexpr uint32_t kMaxChannels = 8;
    static constexpr uint32_t kFadeFrames = 128;

    // Null without a cache or kernel, with a native rate not above 0 or not finite, outside 1..8
    // channels or when the kernel's channel count differs. Buffers for an output rate more than
    // 64 times off the native rate either way are silent.
    static std::shared_ptr<PLAudioTimeStretchRenderer> create(std::shared_ptr<PLAudioSampleCache> cache,
                                                              double nativeSampleRate, uint32_t channelCount,
                                                              std::shared_ptr<PLAudioStretchKernel> kernel);
    PLAudioTimeStretchRenderer(std::shared_ptr<PLAudioSampleCache> cache, double nativeSampleRate,
                               uint32_t channelCount, std::shared_ptr<PLAudioStretchKernel> kernel);

    bool renderFrames(uint32_t frames, float* const* channelData, uint32_t channelCount, uint64_t stride,
                      double assetTimeInSeconds, double rate, double outputSampleRate, double gain,
                      int64_t deviceSampleTime, bool sampleTimeValid) override;
    void resetPlayhead() override;
    // A few buffers of `frames` at `rate`, read between samples, then the playhead forgotten: the
    // scratch and the kernel's buffers are then as large as that playback needs.
    void prepareToRender(uint32_t frames, double rate, double outputSampleRate) override;
    // Splices need nothing special here: a jump re-primes anyway.
    void resetRateRamp() override {}
    // A limit that is NaN or infinite plays as 32.
    double maxRate() const override { return _maxRate.load(std::memory_order_relaxed); }
    void setMaxRate(double maxRate) override { _maxRate.store(maxRate, std::memory_order_relaxed); }

    // Transposition in cents; reaches the kernel at the next buffer. Not on the render thread:
    // a kernel that cannot transpose is logged here, once.
    double pitchShiftCents() const { return _pitchShiftCents.load(std::memory_order_relaxed); }
    void setPitchShiftCents(double cents);

    const std::shared_ptr<PLAudioStretchKernel>& kernel() const { return _kernel; }

private:
    // Resamples `frames` feed frames from a native position at a step of +-native/output rate
    // into _feedScratch (_feedFound: whether the cache had audio). False when scratch cannot grow.
    bool gatherFeed(int64_t frames, double position, double step);
    bool runKernel(int64_t frames, double m, double step, int64_t offset, bool* found);
    // Primes the kernel so that its first output frame is the feed at `position`; the feed is
    // read on after the priming.
    bool primeKernel(double m, double position, double step, bool* found);
    // `frames` of feed straight into the scratch from `offset` on (the kernel idle).
    bool readDirect(int64_t frames, double step, int64_t offset, bool* found);
    void feedPointers(const float** feed) const;
    void applyPendingTranspose();
    // 128 frames of the running kernel, fed on from the read position, into _fadeBlock; true
    // when the cache had audio.
    bool renderFadeBlock(double rateMagnitude, double step, double gain);
    void disengage();

    std::shared_ptr<PLAudioSampleCache> _cache;
    std::shared_ptr<PLAudioStretchKernel> _kernel;
    double _nativeRate = 0.0;
    uint32_t _channelCount = 0;
    std::atomic<double> _maxRate{32.0};
    bool _engaged = false;
    // At unity rate without transposition, with a kernel that would pass its input through, the
    // feed is the output: read at _readPosNative, a step of _directStep a frame, the kernel idle.
    bool _direct = false;
    double _directStep = 1.0;
    double _expectedNextTime = 0.0;
    double _readPosNative = 0.0;
    double _spanCarry = 0.0;
    double _lastDir = 1.0;
    std::atomic<double> _pitchShiftCents{0.0};
    double _appliedPitchShiftCents = std::numeric_limits<double>::infinity();

    PLAudioChannelBuffers _nativeScratch;
    int64_t _nativeScratchCap = 0;
    PLAudioChannelBuffers _feedScratch;
    int64_t _feedScratchCap = 0;
    PLAudioChannelBuffers _outScratch;
    int64_t _outScratchCap = 0;
    PLAudioChannelBuffers _rampScratch;
    int64_t _rampScratchCap = 0;
    PLAudioChannelBuffers _tailBuf;
    int64_t _tailCap = 0;
    int64_t _tailLen = 0;
    float _fadeBlock[kMaxChannels][kFadeFrames] = {};
    bool _feedFound = false;

    int64_t _lastDeviceSampleTime = 0;
    uint32_t _lastRenderedFrames = 0;
    bool _lastDeviceSampleTimeValid = false;
    double _lastRenderRate = 0.0;
};
