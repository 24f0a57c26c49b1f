/*
 * Plays cached samples at a rate-dependent increment, keeping a fractional playhead in native
 * frames from call to call. renderFrames compares the asset time with that playhead and either
 * runs on with a small slew or jumps and crossfades. renderRamp cuts the call into slices of
 * constant increment, and renderSlice gathers the cache window of each and interpolates it. Gain
 * and crossfade come before the vinyl stage, whose filters therefore see one continuous signal.
 */
#include "media/playback/audio/PLAudioVarispeedRenderer.h"

#include "media/playback/audio/PLAudioCacheGather.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

namespace {
// The decoder's chunk: a frame with no segment means the whole chunk is not decoded yet.
constexpr int64_t kChunkFrames = 65536;
} // namespace

std::shared_ptr<PLAudioVarispeedRenderer> PLAudioVarispeedRenderer::create(std::shared_ptr<PLAudioSampleCache> cache,
                                                                            double nativeSampleRate,
                                                                            uint32_t channelCount)
{
    if (!cache || !(nativeSampleRate > 0.0) || channelCount < 1 || channelCount > kMaxChannels)
        return nullptr;
    return std::make_shared<PLAudioVarispeedRenderer>(std::move(cache), nativeSampleRate, channelCount);
}

PLAudioVarispeedRenderer::PLAudioVarispeedRenderer(std::shared_ptr<PLAudioSampleCache> cache,
                                                   double nativeSampleRate, uint32_t channelCount)
    : _cache(std::move(cache)), _nativeRate(nativeSampleRate), _channelCount(channelCount),
      _scratchCapacity(kInitialScratchFrames), _indexRamp(4096),
      _vinyl(PLAudioVinylResponse::create(channelCount))
{
    for (uint32_t c = 0; c < kMaxChannels; ++c)
        _scratch[c].assign(size_t(c < _channelCount ? _scratchCapacity : 0), 0.0f);
    // Sine and cosine of one angle keep the summed power at 1: both are 0.707 at i = 63, and at i
    // = 127 the fade in has reached 1 and the fade out 0.
    for (uint32_t i = 0; i < kFadeFrames; ++i) {
        const double phase = double(i + 1) * std::numbers::pi / 256.0;
        _xfadeIn[i] = float(std::sin(phase));
        _xfadeOut[i] = float(std::cos(phase));
    }
}

void PLAudioVarispeedRenderer::resetPlayhead()
{
    _hasPlayhead = false;
    _hasLastRender = false;
    _hasRampRate = false;
    // The filters are worked on only inside renderFrames, so the reset is left as a flag that its
    // next call takes.
    _vinylNeedsReset.store(true, std::memory_order_release);
}

bool PLAudioVarispeedRenderer::growScratch(int64_t frames)
{
    try {
        for (uint32_t c = 0; c < _channelCount; ++c)
            _scratch[c].resize(size_t(frames), 0.0f);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Raised only after every channel has grown, so a failure midway leaves a capacity that still
    // holds for all of them.
    _scratchCapacity = frames;
    return true;
}

bool PLAudioVarispeedRenderer::renderSlice(float* const* out, uint32_t n, uint64_t stride, uint32_t frames,
                                           double inc)
{
    const double p = _playheadNative;
    const double q = p + double(frames - 1) * inc;
    // The frames touched, plus one before and two after as neighbours; min and max serve both
    // directions. Playhead 1000.5, increment 2 and 256 frames end at 1510.5, so lo is 999, hi is
    // 1513 and the window is 515 frames.
    const int64_t lo = int64_t(std::floor(std::min(p, q))) - 1;
    const int64_t hi = int64_t(std::ceil(std::max(p, q))) + 2;
    const int64_t window = hi - lo + 1;
    if (window > _scratchCapacity && !growScratch(window + 8)) {
        for (uint32_t c = 0; c < n; ++c)
            PLAudioClearStridedChannel(out[c], stride, frames);
        // The playhead moves on through the silence, so the next slice stays in step with the
        // asset time.
        _playheadNative += double(frames) * inc;
        return false;
    }

    float* windows[kMaxChannels] = {};
    for (uint32_t c = 0; c < n; ++c)
        windows[c] = _scratch[c].data();
    const bool found = PLAudioGatherCacheFrames(*_cache, lo, window, windows, n, kChunkFrames, true);

    // Positions are relative to lo (1.5 for playhead 1000.5 and lo 999), since a float loses its
    // fraction at frame numbers in the millions.
    const float base = float(p - double(lo));
    for (uint32_t j = 0; j < frames; ++j)
        _indexRamp[j] = base + float(j) * float(inc);
    for (uint32_t c = 0; c < n; ++c) {
        if (out[c])
            PLAudioInterpolateWindow(_scratch[c].data(), window, _indexRamp.data(), frames, out[c], stride);
    }
    _playheadNative += double(frames) * inc;
    return found;
}

bool PLAudioVarispeedRenderer::renderRamp(float* const* out, uint32_t n, uint64_t stride, uint32_t frames,
                                          double outputRate, double startRate, double endRate, double slew,
                                          double* totalAdvance, double* lastInc)
{
    const double scale = _nativeRate / outputRate;
    double advance = 0.0;
    double inc = endRate * scale + slew;
    bool found = false;
    // Each slice runs at the rate of its middle: ramping 0 to 1 over 512 frames gives slices at
    // 0.25 and 0.75, which advance as far as a continuous ramp. The slew is already in native
    // frames per output frame, so it is added after scaling.
    for (uint32_t m = 0; m < frames; m += kSliceFrames) {
        const uint32_t k = std::min(kSliceFrames, frames - m);
        const double mid = (double(m) + double(k) / 2.0) / double(frames);
        inc = scale * (startRate + (endRate - startRate) * mid) + slew;
        float* sliceOut[kMaxChannels] = {};
        for (uint32_t c = 0; c < n; ++c)
            sliceOut[c] = out[c] ? out[c] + uint64_t(m) * stride : nullptr;
        found |= renderSlice(sliceOut, n, stride, k, inc);
        advance += double(k) * inc;
    }
    *totalAdvance = advance;
    *lastInc = inc;
    return found;
}

// Renders into _tail how the old position would have gone on. It must run before the playhead is
// changed, and it puts back the playhead that renderSlice moves. Gain is applied here because the
// callers mix the tail in after the main signal has been scaled.
void PLAudioVarispeedRenderer::renderContinuationTail(uint32_t n, double fallbackInc, double gain)
{
    const double inc = _prevInc != 0.0 ? _prevInc : fallbackInc;
    _tailFrames = kFadeFrames;
    if (inc == 0.0) {
        std::memset(_tail, 0, sizeof(_tail));
        return;
    }
    float* tails[kMaxChannels] = {};
    for (uint32_t c = 0; c < n; ++c)
        tails[c] = _tail[c];
    const double saved = _playheadNative;
    renderSlice(tails, n, 1, kFadeFrames, inc);
    _playheadNative = saved;
    if (gain != 1.0) {
        for (uint32_t c = 0; c < n; ++c)
            PLAudioScaleStridedChannel(_tail[c], 1, kFadeFrames, float(gain));
    }
}

bool PLAudioVarispeedRenderer::renderFrames(uint32_t frames, float* const* channelData, uint32_t channelCount,
                                            uint64_t stride, double assetTimeInSeconds, double rate,
                                            double outputSampleRate, double gain, int64_t deviceSampleTime,
                                            bool sampleTimeValid)
{
    if (stride == 0 || frames == 0 || !channelData || !(outputSampleRate > 0.0))
        return false;
    const uint32_t n = std::min(_channelCount, channelCount);
    if (_vinylNeedsReset.exchange(false, std::memory_order_acq_rel))
        _vinyl->reset();

    const double r = std::clamp(rate, -_maxRate, _maxRate);
    const uint32_t fade = std::min(kFadeFrames, frames);

    if (r == 0.0) {
        // Stop with the turntable colouring: this one call winds the rate down to 0 instead of
        // fading a tail at constant speed. Clearing the playhead at its end sends the next call at
        // rate 0 down the silent path.
        if ((_vinyl->enabled() || !_vinyl->isIdle()) && _hasPlayhead && _hasRampRate && _lastRampRate != 0.0) {
            double advance = 0.0, lastInc = 0.0;
            const bool found = renderRamp(channelData, n, stride, frames, outputSampleRate, _lastRampRate, 0.0, 0.0,
                                          &advance, &lastInc);
            if (gain != 1.0) {
                for (uint32_t c = 0; c < n; ++c)
                    PLAudioScaleStridedChannel(channelData[c], stride, frames, float(gain));
            }
            for (uint32_t c = n; c < channelCount; ++c)
                PLAudioClearStridedChannel(channelData[c], stride, frames);
            _vinyl->processChannelData(channelData, n, stride, frames, 0.0, outputSampleRate);
            // Uses the end of the fade table: a call of 64 frames takes entries 64 to 127, so even
            // a short one ends at 0. It comes after the filters so that their output fades too.
            const uint32_t first = frames - fade;
            for (uint32_t c = 0; c < n; ++c) {
                float* data = channelData[c];
                if (!data)
                    continue;
                for (uint32_t j = 0; j < fade; ++j)
                    data[uint64_t(first + j) * stride] *= _xfadeOut[kFadeFrames - fade + j];
            }
            _vinyl->reset();
            _lastRampRate = 0.0;
            _hasPlayhead = false;
            _hasLastRender = false;
            return found;
        }
        for (uint32_t c = 0; c < channelCount; ++c)
            PLAudioClearStridedChannel(channelData[c], stride, frames);
        if (_hasPlayhead) {
            renderContinuationTail(n, _prevInc, gain);
            for (uint32_t c = 0; c < n; ++c) {
                float* data = channelData[c];
                if (!data)
                    continue;
                for (uint32_t j = 0; j < std::min(_tailFrames, frames); ++j)
                    data[uint64_t(j) * stride] = _tail[c][j] * _xfadeOut[j];
            }
        }
        _vinyl->processChannelData(channelData, n, stride, frames, 0.0, outputSampleRate);
        _hasPlayhead = false;
        _hasLastRender = false;
        return false;
    }

    // The device skipped frames (or asks for some again): move the playhead with it.
    if (sampleTimeValid && _hasLastRender && _hasPlayhead && _lastSampleTime < deviceSampleTime &&
        double(deviceSampleTime - _lastSampleTime) < 2.0 * outputSampleRate) {
        // Only the difference from the expected step counts: after 512 frames at sample time 1000,
        // a call at 1512 moves nothing and one at 2024 moves 512 frames at the last mean
        // increment.
        _playheadNative += (double(deviceSampleTime - _lastSampleTime) - _lastRenderedFrames) * _lastInc;
    }

    const double target = assetTimeInSeconds * _nativeRate;
    const double nominalInc = (_nativeRate / outputSampleRate) * r;
    bool discontinuous = false;
    if (_hasPlayhead) {
        // 1 ms of native frames, widened with the rate: at 48 kHz 48 frames up to normal speed and
        // 192 at rate 4. A larger difference is a jump; a smaller one is left to the slew.
        const double tolerance = std::max(std::fabs(r), 1.0) * _nativeRate * 0.001;
        if (std::fabs(target - _playheadNative) > tolerance) {
            renderContinuationTail(n, nominalInc, gain);
            _playheadNative = target;
            discontinuous = true;
        }
    } else {
        // With a silent tail the crossfade below becomes a plain fade in.
        std::memset(_tail, 0, sizeof(_tail));
        _tailFrames = kFadeFrames;
        _playheadNative = target;
        _hasPlayhead = true;
        discontinuous = true;
    }

    // fabs keeps the clamp limits in order when playing backwards. Being 24 frames behind at
    // increment 1 asks for 0.047 in a call of 512, so 0.005 is used and 2.56 frames are made up
    // per call.
    const double slewLimit = 0.005 * std::fabs(nominalInc);
    const double slew = std::clamp((target - _playheadNative) / double(frames), -slewLimit, slewLimit);
    // After a jump the tail carries the old speed, so the new position starts at its own rate.
    const double startRate = (!discontinuous && _hasRampRate) ? _lastRampRate : r;
    _lastRampRate = r;
    _hasRampRate = true;

    double advance = 0.0, lastInc = 0.0;
    const bool found =
        renderRamp(channelData, n, stride, frames, outputSampleRate, startRate, r, slew, &advance, &lastInc);

    if (gain != 1.0) {
        for (uint32_t c = 0; c < n; ++c)
            PLAudioScaleStridedChannel(channelData[c], stride, frames, float(gain));
    }
    if (discontinuous) {
        const uint32_t mix = std::min(_tailFrames, frames);
        for (uint32_t c = 0; c < n; ++c) {
            float* data = channelData[c];
            if (!data)
                continue;
            for (uint32_t j = 0; j < mix; ++j) {
                float& s = data[uint64_t(j) * stride];
                s = s * _xfadeIn[j] + _tail[c][j] * _xfadeOut[j];
            }
        }
    }
    for (uint32_t c = n; c < channelCount; ++c)
        PLAudioClearStridedChannel(channelData[c], stride, frames);
    _vinyl->processChannelData(channelData, n, stride, frames, r, outputSampleRate);

    _hasLastRender = sampleTimeValid;
    _lastSampleTime = deviceSampleTime;
    _lastRenderedFrames = double(frames);
    // The mean increment serves the correction for skipped device frames; the last slice's
    // increment, stored next, is the speed at which a tail goes on.
    _lastInc = advance / double(frames);
    _prevInc = lastInc;
    return found;
}
