#pragma once
// Reads a track's sample cache at a variable increment so that pitch follows rate (tape or
// turntable: double speed an octave up, negative rate backwards). Starts fade in, jumps crossfade
// the old position's continuation into the new one, stops fade out, all over 128 frames; small
// drifts of the asset time are absorbed by a slew of at most 0.5 % of the increment.
// Thread affinity: renderFrames on the device's audio thread; it allocates only when a window
// needs more scratch than it has (131 080 frames per channel at creation). resetPlayhead,
// resetRateRamp and setMaxRate are called by the track source from its render path or under its
// lock; setVinylResponse may be called from any thread.
#include "media/playback/audio/PLAudioSampleCache.h"
#include "media/playback/audio/PLAudioSegmentRenderer.h"
#include "media/playback/audio/PLAudioVinylResponse.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class PLAudioVarispeedRenderer : public PLAudioSegmentRenderer {
public:
    static constexpr uint32_t kMaxChannels = 8;
    static constexpr uint32_t kFadeFrames = 128;
    static constexpr uint32_t kSliceFrames = 256;
    static constexpr int64_t kInitialScratchFrames = 131080;

    // Null without a cache, with a native rate not above 0 or outside 1..8 channels.
    static std::shared_ptr<PLAudioVarispeedRenderer> create(std::shared_ptr<PLAudioSampleCache> cache,
                                                            double nativeSampleRate, uint32_t channelCount);
    PLAudioVarispeedRenderer(std::shared_ptr<PLAudioSampleCache> cache, double nativeSampleRate,
                             uint32_t channelCount);

    bool renderFrames(uint32_t frames, float* const* channelData, uint32_t channelCount, uint64_t stride,
                      double assetTimeInSeconds, double rate, double outputSampleRate, double gain,
                      int64_t deviceSampleTime, bool sampleTimeValid) override;
    void resetPlayhead() override;
    void resetRateRamp() override { _hasRampRate = false; }
    double maxRate() const override { return _maxRate; }
    void setMaxRate(double maxRate) override { _maxRate = maxRate; }

    // Whether the turntable colouring is on.
    bool vinylResponse() const { return _vinyl->enabled(); }
    void setVinylResponse(bool enabled) { _vinyl->setEnabled(enabled); }

private:
    bool renderRamp(float* const* out, uint32_t n, uint64_t stride, uint32_t frames, double outputRate,
                    double startRate, double endRate, double slew, double* totalAdvance, double* lastInc);
    bool renderSlice(float* const* out, uint32_t n, uint64_t stride, uint32_t frames, double inc);
    bool growScratch(int64_t frames);
    void renderContinuationTail(uint32_t n, double fallbackInc, double gain);

    std::shared_ptr<PLAudioSampleCache> _cache;
    double _nativeRate = 0.0;
    uint32_t _channelCount = 0;
    bool _hasPlayhead = false;
    double _playheadNative = 0.0;
    bool _hasRampRate = false;
    double _lastRampRate = 0.0;
    bool _hasLastRender = false;
    int64_t _lastSampleTime = 0;
    double _lastRenderedFrames = 0.0;
    double _lastInc = 0.0;
    std::vector<float> _scratch[kMaxChannels];
    int64_t _scratchCapacity = 0;
    std::vector<float> _indexRamp;
    float _tail[kMaxChannels][kFadeFrames] = {};
    uint32_t _tailFrames = kFadeFrames;
    double _prevInc = 0.0;
    float _xfadeIn[kFadeFrames] = {};
    float _xfadeOut[kFadeFrames] = {};
    std::unique_ptr<PLAudioVinylResponse> _vinyl;
    std::atomic<bool> _vinylNeedsReset{false};
    double _maxRate = 32.0;
};
