#include "media/playback/stretch/PLAudioTimeStretchRenderer.h"

#include "media/playback/audio/PLAudioCacheGather.h"
#include "platform/foundation/PLLog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

namespace {
// Below this magnitude the rate counts as stopped.
constexpr double kStoppedRate = 1e-4;
// Asset-time drift (seconds) beyond which a buffer counts as a jump.
constexpr double kJumpSeconds = 0.002;
// A device gap longer than this many of the buffer's lengths is a stall: primed afresh, not run
// through (a kernel run over a long gap would take the cycle's time).
constexpr int64_t kMaxSkippedBuffers = 4;
// A frame with no segment clears this many frames at most before the next lookup.
constexpr int64_t kMissingStep = 256;
// Asset times beyond this (seconds) are not positions in any track; they would overflow frame
// indexes.
constexpr double kMaxAssetSeconds = 1e10;
constexpr double kDefaultMaxRate = 32.0;
// Native frames per output frame beyond this (either way) are no pair of real device and track
// rates (8 to 384 kHz); they would make feed windows of unbounded size.
constexpr double kMaxUnit = 64.0;

double transposeFactorForCents(double cents)
{
    return std::pow(2.0, cents / 1200.0);
}

// Cents that are not finite count as none.
double saneCents(double cents)
{
    return std::isfinite(cents) ? cents : 0.0;
}

// Within these the rate plays as 1 and the transposition as none (the spectral kernel's own
// bounds for passing its input through).
constexpr double kUnityRate = 1e-9;
constexpr double kUnityTranspose = 1e-6;

bool unityAt(double rateMagnitude, double cents)
{
    return std::fabs(rateMagnitude - 1.0) < kUnityRate &&
           std::fabs(transposeFactorForCents(cents) - 1.0) <= kUnityTranspose;
}

// Quarter-sine gains of a fade over `frames` (1 to kFadeFrames): `in` rises to 1, `out` falls to 0.
struct FadeCurve {
    float in[PLAudioTimeStretchRenderer::kFadeFrames];
    float out[PLAudioTimeStretchRenderer::kFadeFrames];

    FadeCurve() = default;
    explicit FadeCurve(uint32_t frames)
    {
        const double quarter = (std::numbers::pi / 2.0) / double(frames);
        for (uint32_t j = 0; j < frames; ++j) {
            in[j] = float(std::sin(double(j + 1) * quarter));
            out[j] = float(std::cos(double(j + 1) * quarter));
        }
    }
};

// Made at load time: a buffer of kFadeFrames or more, as nearly every device's is, fades from the
// table; a shorter one has its curve made once per fade, not once per channel.
const FadeCurve kFullFade(PLAudioTimeStretchRenderer::kFadeFrames);

const FadeCurve& fadeCurve(uint32_t frames, FadeCurve& scratch)
{
    if (frames == PLAudioTimeStretchRenderer::kFadeFrames)
        return kFullFade;
    scratch = FadeCurve(frames);
    return scratch;
}
} // namespace

std::shared_ptr<PLAudioTimeStretchRenderer> PLAudioTimeStretchRenderer::create(
    std::shared_ptr<PLAudioSampleCache> cache, double nativeSampleRate, uint32_t channelCount,
    std::shared_ptr<PLAudioStretchKernel> kernel)
{
    if (!cache || !kernel || !(nativeSampleRate > 0.0) || !std::isfinite(nativeSampleRate) || channelCount < 1 ||
        channelCount > kMaxChannels ||
        kernel->channelCount() != channelCount)
        return nullptr;
    return std::make_shared<PLAudioTimeStretchRenderer>(std::move(cache), nativeSampleRate, channelCount,
                                                        std::move(kernel));
}

PLAudioTimeStretchRenderer::PLAudioTimeStretchRenderer(std::shared_ptr<PLAudioSampleCache> cache,
                                                       double nativeSampleRate, uint32_t channelCount,
                                                       std::shared_ptr<PLAudioStretchKernel> kernel)
    : _cache(std::move(cache)), _kernel(std::move(kernel)), _nativeRate(nativeSampleRate),
      _channelCount(channelCount), _nativeScratch(channelCount), _feedScratch(channelCount),
      _outScratch(channelCount), _rampScratch(1), _tailBuf(channelCount)
{
}

void PLAudioTimeStretchRenderer::resetPlayhead()
{
    disengage();
}

void PLAudioTimeStretchRenderer::prepareToRender(uint32_t frames, double rate, double outputSampleRate)
{
    if (frames == 0 || !(outputSampleRate > 0.0) || !(std::fabs(rate) > kStoppedRate))
        return;
    std::vector<std::vector<float>> planes(_channelCount, std::vector<float>(frames));
    float* data[kMaxChannels] = {};
    for (uint32_t c = 0; c < _channelCount; ++c)
        data[c] = planes[c].data();
    // Half a frame off the grid: the feed is interpolated, as at any rate off the native one.
    const double start = 0.5 / _nativeRate;
    for (int i = 0; i < 3; ++i)
        renderFrames(frames, data, _channelCount, 1, start + i * frames * rate / outputSampleRate, rate,
                     outputSampleRate, 1.0, 0, false);
    disengage();
}

void PLAudioTimeStretchRenderer::disengage()
{
    _engaged = false;
    _tailLen = 0;
    _lastDeviceSampleTimeValid = false;
}

// Runs `frames` of output through the kernel into the scratch from `offset` on, fed from the read
// position what rate m asks for (the fraction carried to the next run); false when the feed could
// not be gathered. `found`: whether the feed found the asset's sound.
bool PLAudioTimeStretchRenderer::runKernel(int64_t frames, double m, double step, int64_t offset, bool* found)
{
    const double span = double(frames) * m + _spanCarry;
    const int64_t k = std::llround(std::floor(span));
    _spanCarry = span - double(k);
    const float* feed[kMaxChannels] = {};
    if (k >= 1) {
        if (!gatherFeed(k, _readPosNative, step))
            return false;
        if (found)
            *found |= _feedFound;
        feedPointers(feed);
        _readPosNative += double(k) * step;
    }
    float* out[kMaxChannels] = {};
    for (uint32_t c = 0; c < _channelCount; ++c)
        out[c] = _outScratch[c].data() + offset;
    _kernel->processInput(k >= 1 ? feed : nullptr, int32_t(std::max<int64_t>(k, 0)), out, int32_t(frames));
    return true;
}

bool PLAudioTimeStretchRenderer::primeKernel(double m, double position, double step, bool* found)
{
    const int32_t seekFrames = _kernel->outputSeekLengthForRate(m);
    const int32_t preroll = std::max(0, _kernel->outputSeekPrerollFrames());
    const double start = position - double(preroll) * step;
    if (seekFrames > 0) {
        if (!gatherFeed(seekFrames, start, step))
            return false;
        *found |= _feedFound;
        const float* feed[kMaxChannels] = {};
        feedPointers(feed);
        _kernel->outputSeekWithInput(feed, seekFrames);
    }
    _readPosNative = start + double(seekFrames) * step;
    return true;
}

bool PLAudioTimeStretchRenderer::readDirect(int64_t frames, double step, int64_t offset, bool* found)
{
    if (!gatherFeed(frames, _readPosNative, step))
        return false;
    *found |= _feedFound;
    for (uint32_t c = 0; c < _channelCount; ++c)
        std::memcpy(_outScratch[c].data() + offset, _feedScratch[c].data(), sizeof(float) * size_t(frames));
    _readPosNative += double(frames) * step;
    _directStep = step;
    return true;
}

bool PLAudioTimeStretchRenderer::gatherFeed(int64_t frames, double position, double step)
{
    const double last = position + double(frames - 1) * step;
    const int64_t lo = int64_t(std::floor(std::min(position, last)));
    const int64_t hi = int64_t(std::floor(std::max(position, last)));
    const int64_t window = std::max<int64_t>(1, hi - lo + 2);
    _feedFound = false;
    if (!PLAudioGrowChannelBuffers(_nativeScratch, _nativeScratchCap, window) ||
        !PLAudioGrowChannelBuffers(_feedScratch, _feedScratchCap, frames))
        return false;

    float* windows[kMaxChannels] = {};
    for (uint32_t c = 0; c < _channelCount; ++c)
        windows[c] = _nativeScratch[c].data();
    _feedFound = PLAudioGatherCacheFrames(*_cache, lo, window, windows, _channelCount, kMissingStep, false);

    if (step == 1.0 && position == double(lo)) {
        for (uint32_t c = 0; c < _channelCount; ++c)
            std::memcpy(_feedScratch[c].data(), windows[c], sizeof(float) * size_t(frames));
        return true;
    }
    if (!PLAudioGrowChannelBuffers(_rampScratch, _rampScratchCap, frames))
        return false;
    float* ramp = _rampScratch[0].data();
    const float base = float(position - double(lo));
    for (int64_t j = 0; j < frames; ++j)
        ramp[j] = base + float(j) * float(step);
    for (uint32_t c = 0; c < _channelCount; ++c)
        PLAudioInterpolateWindow(windows[c], window, ramp, frames, _feedScratch[c].data(), 1);
    return true;
}

void PLAudioTimeStretchRenderer::feedPointers(const float** feed) const
{
    for (uint32_t c = 0; c < _channelCount; ++c)
        feed[c] = _feedScratch[c].data();
}

bool PLAudioTimeStretchRenderer::renderFadeBlock(double rateMagnitude, double step, double gain)
{
    if (_direct) {
        // Read straight on, the way it was read.
        bool found = false;
        if (gatherFeed(kFadeFrames, _readPosNative, _directStep)) {
            found = _feedFound;
            for (uint32_t c = 0; c < _channelCount; ++c)
                std::memcpy(_fadeBlock[c], _feedScratch[c].data(), sizeof(_fadeBlock[c]));
        } else {
            for (uint32_t c = 0; c < _channelCount; ++c)
                std::memset(_fadeBlock[c], 0, sizeof(_fadeBlock[c]));
        }
        if (gain != 1.0) {
            for (uint32_t c = 0; c < _channelCount; ++c)
                PLAudioScaleStridedChannel(_fadeBlock[c], 1, kFadeFrames, float(gain));
        }
        return found;
    }
    int64_t k = std::llround(std::floor(rateMagnitude * kFadeFrames + _spanCarry));
    bool found = false;
    if (k > 0 && gatherFeed(k, _readPosNative, step))
        found = _feedFound;
    else
        k = 0;
    const float* feed[kMaxChannels] = {};
    if (k > 0)
        feedPointers(feed);
    float* block[kMaxChannels] = {};
    for (uint32_t c = 0; c < _channelCount; ++c)
        block[c] = _fadeBlock[c];
    _kernel->processInput(k > 0 ? feed : nullptr, int32_t(k), block, int32_t(kFadeFrames));
    if (gain != 1.0) {
        for (uint32_t c = 0; c < _channelCount; ++c)
            PLAudioScaleStridedChannel(_fadeBlock[c], 1, kFadeFrames, float(gain));
    }
    return found;
}

void PLAudioTimeStretchRenderer::setPitchShiftCents(double cents)
{
    _pitchShiftCents.store(cents, std::memory_order_relaxed);
    const double factor = transposeFactorForCents(saneCents(cents));
    if (!_kernel->transposes() && std::abs(factor - 1.0) > 1e-9 && _kernel->firstUntransposedRequest())
        PLLog("\t\twarn: pitch transpose (%0.3f) isn't supported by the time-domain kernel- rendering "
              "un-transposed (%s)",
              factor, "setTransposeFactor");
}

void PLAudioTimeStretchRenderer::applyPendingTranspose()
{
    const double cents = saneCents(_pitchShiftCents.load(std::memory_order_relaxed));
    if (cents == _appliedPitchShiftCents)
        return;
    _kernel->setTransposeFactor(transposeFactorForCents(cents));
    _appliedPitchShiftCents = cents;
}

bool PLAudioTimeStretchRenderer::renderFrames(uint32_t frames, float* const* channelData, uint32_t channelCount,
                                              uint64_t stride, double assetTimeInSeconds, double rate,
                                              double outputSampleRate, double gain, int64_t deviceSampleTime,
                                              bool sampleTimeValid)
{
    if (frames == 0 || !channelData || channelCount == 0 || stride == 0 || !(outputSampleRate > 0.0))
        return false;
    const uint32_t n = std::min(_channelCount, channelCount);
    // A limit that is not a finite magnitude would let the feed grow without bound.
    const double limit = std::isfinite(maxRate()) ? std::max(0.0, maxRate()) : kDefaultMaxRate;
    const double r = std::isnan(rate) ? 0.0 : std::max(-limit, std::min(limit, rate));
    const double m = std::fabs(r);
    const double unit = _nativeRate / outputSampleRate;
    const bool timeValid = std::fabs(assetTimeInSeconds) < kMaxAssetSeconds;
    if (!(unit <= kMaxUnit && unit >= 1.0 / kMaxUnit)) {
        for (uint32_t c = 0; c < n; ++c)
            PLAudioClearStridedChannel(channelData[c], stride, frames);
        disengage();
        return false;
    }

    if (!(m > kStoppedRate) || !timeValid) {
        for (uint32_t c = 0; c < n; ++c)
            PLAudioClearStridedChannel(channelData[c], stride, frames);
        if (_engaged && std::fabs(_lastRenderRate) > kStoppedRate) {
            renderFadeBlock(std::fabs(_lastRenderRate), _lastDir * unit, gain);
            const uint32_t fade = std::min(frames, kFadeFrames);
            FadeCurve scratch;
            const FadeCurve& curve = fadeCurve(fade, scratch);
            for (uint32_t c = 0; c < n; ++c) {
                float* data = channelData[c];
                if (!data)
                    continue;
                for (uint32_t j = 0; j < fade; ++j)
                    data[uint64_t(j) * stride] = curve.out[j] * _fadeBlock[c][j];
            }
        }
        disengage();
        return false;
    }

    bool fadeFromOld = false;
    const double dir = r > 0.0 ? 1.0 : -1.0;
    if (_engaged && dir != _lastDir) {
        _engaged = false;
        fadeFromOld = true;
    }
    _lastDir = dir;
    applyPendingTranspose();
    const double step = dir * unit;

    // Continuity: frames the device asks for again come from the tail, frames it went past (a
    // cycle it skipped) are run through unheard; anything else off the expected time by more
    // than 2 ms is a jump.
    int64_t repeat = 0, skipped = 0;
    if (_engaged) {
        double drift = assetTimeInSeconds - _expectedNextTime;
        if (sampleTimeValid && _lastDeviceSampleTimeValid && _lastDeviceSampleTime < deviceSampleTime &&
            double(deviceSampleTime - _lastDeviceSampleTime) < 2.0 * outputSampleRate) {
            const int64_t end = _lastDeviceSampleTime + int64_t(_lastRenderedFrames);
            const int64_t overlap = std::max<int64_t>(0, end - deviceSampleTime);
            repeat = std::min({overlap, _tailLen, int64_t(frames)});
            drift += double(repeat) / outputSampleRate * _lastRenderRate;
            const int64_t gap = deviceSampleTime - end;
            if (gap > 0 && gap <= kMaxSkippedBuffers * int64_t(frames)) {
                const double moved = drift - double(gap) / outputSampleRate * _lastRenderRate;
                if (std::fabs(moved) <= kJumpSeconds) {
                    skipped = gap;
                    drift = moved;
                }
            }
            if (std::fabs(drift) > kJumpSeconds)
                repeat = skipped = 0;
        } else if (std::fabs(drift) > kJumpSeconds) {
            const double back = -drift * outputSampleRate / r;
            if (back > 0.5 && back <= double(_tailLen) + 0.5) {
                repeat = std::min({_tailLen, std::max<int64_t>(1, std::llround(back)), int64_t(frames)});
                drift = 0.0;
            }
        }
        if (repeat == 0 && std::fabs(drift) > kJumpSeconds) {
            _engaged = false;
            fadeFromOld = true;
        }
    }

    bool found = false;
    bool fading = false;
    uint32_t fadeAt = 0;
    const bool direct = _kernel->passesThroughAtUnity() && unityAt(m, _appliedPitchShiftCents);
    if (!_engaged) {
        if (fadeFromOld) {
            found |= renderFadeBlock(m, step, gain);
        } else {
            for (uint32_t c = 0; c < _channelCount; ++c)
                std::memset(_fadeBlock[c], 0, sizeof(_fadeBlock[c]));
        }
        fading = true;
        _direct = direct;
        if (direct) {
            _readPosNative = _nativeRate * assetTimeInSeconds;
        } else {
            _kernel->reset();
            _kernel->setTransposeFactor(transposeFactorForCents(_appliedPitchShiftCents));
            if (!primeKernel(m, _nativeRate * assetTimeInSeconds, step, &found)) {
                for (uint32_t c = 0; c < n; ++c)
                    PLAudioClearStridedChannel(channelData[c], stride, frames);
                return false;
            }
        }
        _expectedNextTime = assetTimeInSeconds;
        _spanCarry = 0.0;
        _tailLen = 0;
        _engaged = true;
    } else if (_direct && !direct) {
        // Off unity: the kernel takes over where the reading is. Primed at ratio 1 it plays that
        // input straight through first, so a change of rate glides on from it; a transposed one
        // does not, and crossfades from the reading's continuation.
        _readPosNative += double(skipped) * step;
        skipped = 0;
        if (std::fabs(transposeFactorForCents(_appliedPitchShiftCents) - 1.0) > kUnityTranspose) {
            found |= renderFadeBlock(m, step, gain);
            fading = true;
            fadeAt = uint32_t(repeat);
        }
        _direct = false;
        if (!primeKernel(m, _readPosNative, step, &found)) {
            for (uint32_t c = 0; c < n; ++c)
                PLAudioClearStridedChannel(channelData[c], stride, frames);
            disengage();
            return false;
        }
        _spanCarry = 0.0;
    } else if (!_direct && direct) {
        // Back at unity: once the kernel passes its input straight through again, the reading
        // takes over from the first input frame it has not played.
        const int64_t backlog = _kernel->passThroughBacklog();
        if (backlog >= 0) {
            _readPosNative -= double(backlog) * step;
            _spanCarry = 0.0;
            _direct = true;
        }
    }

    if (!PLAudioGrowChannelBuffers(_outScratch, _outScratchCap, frames)) {
        for (uint32_t c = 0; c < n; ++c)
            PLAudioClearStridedChannel(channelData[c], stride, frames);
        return false;
    }
    if (_direct)
        _readPosNative += double(skipped) * step;
    // The kernel goes on through the skipped frames as if they were heard (in pieces of this
    // buffer's length, which the scratch holds), so the sound after them is its continuation.
    for (int64_t left = _engaged && !_direct ? skipped : 0; left > 0;) {
        const int64_t piece = std::min<int64_t>(left, frames);
        if (!runKernel(piece, m, step, 0, nullptr)) {
            for (uint32_t c = 0; c < n; ++c)
                PLAudioClearStridedChannel(channelData[c], stride, frames);
            return false;
        }
        left -= piece;
    }
    for (uint32_t c = 0; c < _channelCount && repeat > 0; ++c)
        std::memcpy(_outScratch[c].data(), _tailBuf[c].data() + (_tailLen - repeat), sizeof(float) * size_t(repeat));

    const int64_t fresh = int64_t(frames) - repeat;
    if (fresh > 0) {
        if (!(_direct ? readDirect(fresh, step, repeat, &found) : runKernel(fresh, m, step, repeat, &found))) {
            for (uint32_t c = 0; c < n; ++c)
                PLAudioClearStridedChannel(channelData[c], stride, frames);
            return false;
        }
        float* out[kMaxChannels] = {};
        for (uint32_t c = 0; c < _channelCount; ++c)
            out[c] = _outScratch[c].data() + repeat;
        if (gain != 1.0) {
            for (uint32_t c = 0; c < _channelCount; ++c)
                PLAudioScaleStridedChannel(out[c], 1, uint32_t(fresh), float(gain));
        }
    }

    if (fading && fadeAt < frames) {
        const uint32_t fade = std::min(frames - fadeAt, kFadeFrames);
        FadeCurve scratch;
        const FadeCurve& curve = fadeCurve(fade, scratch);
        for (uint32_t c = 0; c < _channelCount; ++c) {
            float* data = _outScratch[c].data() + fadeAt;
            for (uint32_t j = 0; j < fade; ++j)
                data[j] = curve.in[j] * data[j] + curve.out[j] * _fadeBlock[c][j];
        }
    }

    for (uint32_t c = 0; c < n; ++c) {
        float* dst = channelData[c];
        if (!dst)
            continue;
        const float* src = _outScratch[c].data();
        if (stride == 1) {
            std::memcpy(dst, src, sizeof(float) * frames);
        } else {
            for (uint32_t j = 0; j < frames; ++j)
                dst[uint64_t(j) * stride] = src[j];
        }
    }
    if (PLAudioGrowChannelBuffers(_tailBuf, _tailCap, frames)) {
        for (uint32_t c = 0; c < _channelCount; ++c)
            std::memcpy(_tailBuf[c].data(), _outScratch[c].data(), sizeof(float) * frames);
        _tailLen = frames;
    } else {
        _tailLen = 0;
    }

    _expectedNextTime = assetTimeInSeconds + double(frames) / outputSampleRate * r;
    _lastDeviceSampleTime = deviceSampleTime;
    _lastRenderedFrames = frames;
    _lastDeviceSampleTimeValid = sampleTimeValid;
    _lastRenderRate = r;
    return repeat > 0 || found;
}
