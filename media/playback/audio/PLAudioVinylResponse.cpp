/*
 * Colours the sound by how far the playing speed is from normal and mutes it as the speed nears 0.
 * Each call ramps from the last call's rate to the new one and works out speed, effect amount and
 * gains per sample, chunk by chunk. Every channel then runs through the speed shelf, the fixed
 * shelf and the bass low-pass in turn, and the last two outputs are mixed. Rate, amount and filter
 * memory carry over between calls.
 */
#include "media/playback/audio/PLAudioVinylResponse.h"

#include <algorithm>
#include <cmath>

namespace {
// RIAA time constants 3180 us, 318 us and 75 us.
constexpr double kCorner318 = 500.48724242734386;
// Corners in hertz are 1 / (2 pi t): 318 us gives 500.49 Hz and 3180 us gives 50.05 Hz. The two
// ratios that follow are reciprocals of each other.
constexpr double kCorner3180 = 50.04872424273438;
constexpr double k75Over318 = 0.2358490566037736;
constexpr double k318Over75 = 4.24;
} // namespace

std::unique_ptr<PLAudioVinylResponse> PLAudioVinylResponse::create(uint32_t channelCount)
{
    if (channelCount < 1 || channelCount > PLAudioOnePoleFilter::kMaxChannels)
        return nullptr;
    return std::make_unique<PLAudioVinylResponse>(channelCount);
}

PLAudioVinylResponse::PLAudioVinylResponse(uint32_t channelCount)
    : _channelCount(channelCount),
      _speedShelf(PLAudioOnePoleFilter::create(channelCount)),
      _fixedShelf(PLAudioOnePoleFilter::create(channelCount)),
      _bassLowPass(PLAudioOnePoleFilter::create(channelCount)),
      _x(kChunkFrames + 2), _y2(kChunkFrames + 2), _y3(kChunkFrames + 2), _lp1(kChunkFrames + 2),
      _speedVec(kChunkFrames), _amountVec(kChunkFrames), _seM1Vec(kChunkFrames), _restVec(kChunkFrames),
      _tmpVec(kChunkFrames)
{
}

void PLAudioVinylResponse::setMaxSpeed(double maxSpeed)
{
    if (std::isfinite(maxSpeed) && maxSpeed >= 1.0)
        _maxSpeed.store(maxSpeed, std::memory_order_relaxed);
}

void PLAudioVinylResponse::setCoefficientStepFrames(uint64_t frames)
{
    // A step of 0 would keep the block loop in processChannelData from advancing.
    if (frames >= 1 && frames <= kChunkFrames)
        _stepFrames.store(frames, std::memory_order_relaxed);
}

void PLAudioVinylResponse::resetFilters()
{
    _speedShelf->reset();
    _fixedShelf->reset();
    _bassLowPass->reset();
}

void PLAudioVinylResponse::reset()
{
    // Without a last rate the next call takes its own end rate as its start, so it does not ramp
    // from a stale speed.
    _hasLastRate = false;
    _lastRate = 0.0;
    resetFilters();
}

void PLAudioVinylResponse::processChannelData(float* const* channelData, uint32_t channelCount, uint64_t stride,
                                              uint32_t frameCount, double endRate, double sampleRate)
{
    if (!std::isfinite(endRate))
        endRate = _hasLastRate ? _lastRate : 0.0;
    // Noted before the early returns, so the rate is current when the effect is switched on later.
    const double startRate = _hasLastRate ? _lastRate : endRate;
    _lastRate = endRate;
    _hasLastRate = true;

    const bool on = enabled();
    const float target = on ? 1.0f : 0.0f;
    if (!on && _amount == 0.0f)
        return;
    if (stride == 0 || !channelData || frameCount == 0 || !(sampleRate > 0.0))
        return;

    _idle.store(false, std::memory_order_relaxed);
    if (sampleRate != _sampleRate) {
        _sampleRate = sampleRate;
        _k2 = PLAudioOnePoleFilter::gainForCutoff(kCorner318, sampleRate);
        _fixedShelf->setShelfWithMix(k318Over75, _k2 / k75Over318);
        _bassLowPass->setLowPassWithGain(PLAudioOnePoleFilter::gainForCutoff(kCorner3180, sampleRate));
    }

    const double slope = (endRate - startRate) / double(frameCount);
    // A full change of amount takes 20 ms: 960 frames at 48 kHz, 1/960 each.
    float amountStep = float(1.0 / (0.02 * sampleRate));
    if (_amount > target)
        amountStep = -amountStep;
    const float maxSpeed = float(this->maxSpeed());
    const uint64_t step = coefficientStepFrames();
    const uint32_t channels = std::min(_channelCount, channelCount);
    bool fullyMuted = true;

    for (uint32_t o = 0; o < frameCount; o += kChunkFrames) {
        const uint32_t len = std::min(kChunkFrames, frameCount - o);
        for (uint32_t j = 0; j < len; ++j) {
            const float speed = std::fabs(float(startRate) + (float(o) + 0.5f + float(j)) * float(slope));
            const float amount = std::clamp(_amount + float(j + 1) * amountStep, 0.0f, 1.0f);
            // A smoothstep that fades the sound below speed 0.02: speed 0.01 gives u = 0.5 and s =
            // 0.5.
            const float u = std::min(1.0f, 50.0f * speed);
            const float s = u * u * (3.0f - 2.0f * u);
            _speedVec[j] = speed;
            _amountVec[j] = amount;
            // Zero at normal speed or with the amount at 0; at full amount half speed gives -0.5.
            _seM1Vec[j] = amount * (std::min(speed, maxSpeed) - 1.0f);
            _restVec[j] = 1.0f + amount * (s - 1.0f);
            if (_restVec[j] != 0.0f)
                fullyMuted = false;
        }
        _amount = _amountVec[len - 1];

        float* x = _x.data() + 2;
        float* y2 = _y2.data() + 2;
        float* y3 = _y3.data() + 2;
        float* lp1 = _lp1.data() + 2;
        for (uint32_t c = 0; c < channels; ++c) {
            float* data = channelData[c];
            if (!data)
                continue;
            data += uint64_t(o) * stride;
            for (uint32_t j = 0; j < len; ++j)
                x[j] = data[uint64_t(j) * stride];
            for (uint32_t b = 0; b < len; b += uint32_t(step)) {
                const uint32_t blockLen = uint32_t(std::min<uint64_t>(step, len - b));
                const uint32_t mid = b + blockLen / 2;
                // Adding 1 gives back the capped speed at full amount. The shelf is set again for
                // each channel's blocks, since the channel before left it at its last block.
                _speedShelf->setShelfWithMix(k75Over318, (double(_seM1Vec[mid]) + 1.0) * _k2);
                _speedShelf->processChannel(c, x + b, y2 + b, blockLen);
            }
            _fixedShelf->processChannel(c, y2, y3, len);
            _bassLowPass->processChannel(c, y3, lp1, len);
            // At normal speed the low-pass term drops out and y3 passes unchanged; at half speed
            // and full amount half of lp1 is taken off.
            for (uint32_t j = 0; j < len; ++j)
                data[uint64_t(j) * stride] = (lp1[j] * _seM1Vec[j] + y3[j]) * _restVec[j];
        }
    }

    // After a call muted throughout, or once the effect has faded out, the filter memory is
    // dropped so that old signal does not sound in the next start.
    if (fullyMuted || _amount == 0.0f)
        resetFilters();
    if (_amount == 0.0f)
        _idle.store(true, std::memory_order_relaxed);
}
