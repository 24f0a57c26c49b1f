/*
 * Converts samples between integer and float, and resamples interleaved float frames by linear
 * interpolation. The sample functions keep no state; the rate converter carries its last input
 * frame and a fractional read position from one call to the next, so interpolation runs across
 * block borders. Position -1 stands for that kept frame and 0 for the first new one, and each call
 * moves the position back by the frames it used up.
 */
#include "platform/audio/PLAudioConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void PLAudioSamplesToFloat(const void* source, PLAudioSampleFormat format, std::size_t samples, float* target)
{
    switch (format) {
    case PLAudioSampleFormat::Float32:
        // memmove allows source and target to overlap.
        std::memmove(target, source, samples * sizeof(float));
        break;
    case PLAudioSampleFormat::Int16: {
        const auto* s = static_cast<const std::int16_t*>(source);
        for (std::size_t i = 0; i < samples; ++i)
            target[i] = float(s[i]) / 32768.0f;
        break;
    }
    case PLAudioSampleFormat::Int32: {
        const auto* s = static_cast<const std::int32_t*>(source);
        for (std::size_t i = 0; i < samples; ++i)
            target[i] = float(double(s[i]) / 2147483648.0);
        break;
    }
    }
}

void PLAudioSamplesFromFloat(const float* source, std::size_t samples, PLAudioSampleFormat format, void* target)
{
    switch (format) {
    case PLAudioSampleFormat::Float32:
        std::memmove(target, source, samples * sizeof(float));
        break;
    case PLAudioSampleFormat::Int16: {
        auto* t = static_cast<std::int16_t*>(target);
        for (std::size_t i = 0; i < samples; ++i) {
            // NaN must go before the clamp, which would let it through to a rounding call with no
            // defined result for it.
            const float v = std::isnan(source[i]) ? 0.0f : source[i];
            t[i] = std::int16_t(std::lrint(std::clamp(double(v) * 32768.0, -32768.0, 32767.0)));
        }
        break;
    }
    case PLAudioSampleFormat::Int32: {
        auto* t = static_cast<std::int32_t*>(target);
        for (std::size_t i = 0; i < samples; ++i) {
            const float v = std::isnan(source[i]) ? 0.0f : source[i];
            // The clamp works in double because float can't hold 2147483647 exactly; 1.0 scales to
            // 2147483648 and is cut to that limit.
            t[i] = std::int32_t(std::llrint(std::clamp(double(v) * 2147483648.0, -2147483648.0, 2147483647.0)));
        }
        break;
    }
    }
}

// The initialisers read earlier members, so they depend on the declaration order of the rates,
// step_, channels_ and history_. An unusable output rate falls back to the input rate.
PLAudioRateConverter::PLAudioRateConverter(double inputRate, double outputRate, int channels)
    : inRate_(inputRate > 0 ? inputRate : 1), outRate_(outputRate > 0 ? outputRate : inRate_),
      step_(inRate_ / outRate_), channels_(std::max(channels, 1)), history_(std::size_t(channels_), 0.0f)
{
}

std::size_t PLAudioRateConverter::maxOutputFrames(std::size_t inputFrames) const
{
    // At step 2, 480 frames give at most 240, and the extra frame leaves room for rounding.
    return std::size_t(std::ceil(double(inputFrames) / step_)) + 1;
}

void PLAudioRateConverter::reset()
{
    std::fill(history_.begin(), history_.end(), 0.0f);
    position_ = -1;
    primed_ = false;
}

void PLAudioRateConverter::setInputRate(double inputRate)
{
    inRate_ = inputRate > 0 ? inputRate : 1;
    step_ = inRate_ / outRate_;
    // The old position and history belong to the previous stream, so both are dropped.
    reset();
}

std::size_t PLAudioRateConverter::convert(const float* input, std::size_t inputFrames, float* output,
                                          std::size_t outputCapacity)
{
    const std::size_t ch = std::size_t(channels_);
    if (inputFrames == 0)
        return 0;
    if (!primed_) {
        // The first frame becomes the history, so the output starts with it and not with silence.
        std::memcpy(history_.data(), input, ch * sizeof(float));
        input += ch;
        --inputFrames;
        primed_ = true;
    }
    // Frame -1 is the history, 0 .. inputFrames-1 the new input.
    const auto frame = [&](std::ptrdiff_t i) { return i < 0 ? history_.data() : input + std::size_t(i) * ch; };
    // Interpolation reads the frame after the position too, so the loop stops before the last
    // frame. That frame becomes the history, and the next call starts from it.
    const double end = double(inputFrames) - 1;
    std::size_t written = 0;
    while (position_ < end) {
        const double whole = std::floor(position_);
        const float frac = float(position_ - whole);
        const float* a = frame(std::ptrdiff_t(whole));
        const float* b = frame(std::ptrdiff_t(whole) + 1);
        if (written < outputCapacity) {
            float* o = output + written * ch;
            for (std::size_t c = 0; c < ch; ++c)
                o[c] = a[c] + (b[c] - a[c]) * frac;
            ++written;
        }
        position_ += step_;
    }
    // A first call with a single frame leaves nothing here, and the history already holds it.
    // Otherwise, at step 2 with four new frames, output falls at -1 and 1, the loop stops at 3,
    // and 3 - 4 = -1 is the next start.
    if (inputFrames > 0) {
        std::memcpy(history_.data(), frame(std::ptrdiff_t(inputFrames) - 1), ch * sizeof(float));
        position_ -= double(inputFrames);
    }
    return written;
}
