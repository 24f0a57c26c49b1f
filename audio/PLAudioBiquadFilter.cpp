/*
 * Runs blocks through one filter section whose settings may change between blocks. Setters store a
 * value and mark the coefficients stale; processedAudioBuffer recomputes them just before
 * filtering, so several changes cost one computation. The delays carry each channel's history from
 * one filtered block to the next. Blocks it declines are returned as they came, so a caller must
 * use the returned pointer rather than expect the filter's own buffer.
 */
#include "audio/PLAudioBiquadFilter.h"

#include "audio/PLAudioBiquadMaths.h"
#include "platform/foundation/PLLogRepeats.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

bool differs(float a, float b)
{
    return !(a == b);   // unordered counts as different
}

} // namespace

void PLAudioBiquadFilter::setMode(int64_t mode)
{
    // The exchange stores the new value and yields the old one in a single step, so an unchanged
    // setting causes no recomputation.
    if (mode_.exchange(mode, std::memory_order_relaxed) != mode)
        markRefresh();
}

void PLAudioBiquadFilter::setGain(float gain)
{
    if (differs(gain_.exchange(gain, std::memory_order_relaxed), gain))
        markRefresh();
}

void PLAudioBiquadFilter::setFrequency(float hz)
{
    if (differs(frequency_.exchange(hz, std::memory_order_relaxed), hz))
        markRefresh();
}

void PLAudioBiquadFilter::setWidth(float octaves)
{
    if (differs(width_.exchange(octaves, std::memory_order_relaxed), octaves))
        markRefresh();
}

void PLAudioBiquadFilter::setSampleRate(double hz)
{
    const float stored = float(hz);
    // Both sides are compared as floats, the precision that is stored; a double that float can't
    // hold exactly would otherwise look new on every block and clear the delays each time.
    if (!differs(float(sampleRate_.load(std::memory_order_relaxed)), stored))
        return;
    sampleRate_.store(stored, std::memory_order_relaxed);
    markRefresh();
    // The stored samples were taken at the old rate and would not continue the new signal.
    resetDelays();
}

void PLAudioBiquadFilter::resetDelays()
{
    std::memset(delays_, 0, sizeof(delays_));
}

void PLAudioBiquadFilter::precomputeCoefficients()
{
    PLAudioBiquadMaths::cookbook(mode(), frequency(), width(), float(sampleRate()), coeffs_);
    coeffsNeedRefresh_.store(false, std::memory_order_relaxed);
}

void PLAudioBiquadFilter::prepareForFormat(const PLAudioFormat& format, uint32_t frames)
{
    // A larger buffer of the same format is reused: one with room for 1024 frames also serves a
    // 512-frame block, with its frame length set per block.
    if (outputBuffer_ && outputBuffer_->frameCapacity() >= frames && PLAudioFormatIsEqual(outputBuffer_->format(), format))
        return;
    outputBuffer_ = PLAudioPCMBuffer::create(format, std::max<uint32_t>(frames, 1));
}

const PLAudioPCMBuffer* PLAudioBiquadFilter::processedAudioBuffer(const PLAudioPCMBuffer* buffer)
{
    if (!buffer)
        return nullptr;
    const uint32_t frames = buffer->frameLength();
    const uint32_t channels = std::min(buffer->channelCount(), PLAudioPCMBuffer::kMaxChannels);
    if (frames < 3 || channels == 0 || !buffer->floatChannelData()[0])
        return buffer;
    const double rate = buffer->format().streamDescription.sampleRate;
    if (!(rate > 0) || !std::isfinite(rate)) {
        PLLogRepeats::shared().log("err: sample rate of buffer was 0 on %s", __PRETTY_FUNCTION__);
        return buffer;
    }
    float largest = 0;
    for (uint32_t c = 0; c < channels; ++c)
        largest = std::max(largest, PLAudioBiquadMaths::largestMagnitude(buffer->floatChannelData()[c], frames));
    // Returning here leaves the delays as they were, so the next louder block continues from the
    // last filtered one.
    if (largest < kSilence)
        return buffer;
    prepareForFormat(buffer->format(), frames);
    if (!outputBuffer_ || outputBuffer_->channelCount() < channels) {
        PLLogRepeats::shared().log("err: output buffer has no room for the block's samples on %s", __PRETTY_FUNCTION__);
        return buffer;
    }
    outputBuffer_->setFrameLength(frames);
    // Must come before the stale check, so that a new rate takes effect in this very block.
    setSampleRate(rate);
    if (coeffsNeedRefresh_.load(std::memory_order_relaxed))
        precomputeCoefficients();
    for (uint32_t c = 0; c < channels; ++c)
        PLAudioBiquadMaths::run(coeffs_, delays_[c], buffer->floatChannelData()[c], 1, outputBuffer_->floatChannelData()[c], frames);
    return outputBuffer_.get();
}
