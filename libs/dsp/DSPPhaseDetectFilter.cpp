/*
 * Scores every offset within one beat by summing the signal at beat-spaced positions and keeps the
 * best. A run stores that offset in atomics as samples, as seconds and as a phase, and writes the
 * seconds into the one-sample results_ buffer. Without alwaysCopy the caller gets that very
 * buffer, which the next run overwrites.
 */
#include "libs/dsp/DSPPhaseDetectFilter.h"

#include <cmath>

DSPPhaseDetectFilter::DSPPhaseDetectFilter() : results_(DSPSignalBuffer::createBufferWithCapacity(1, 1))
{
    // Runs write the sample but set no length, so the length is set here.
    results_->channelAtIndex(0)->setFrameLength(1);
    DSPPhaseDetectFilter::resetParametersToDefault();
}

void DSPPhaseDetectFilter::clearStreamData()
{
    std::lock_guard<std::mutex> guard(lock_);
    const auto channel = results_->channelAtIndex(0);
    channel->clearData();
    phase_.store(0.0f, std::memory_order_relaxed);
    phaseSamples_.store(0.0f, std::memory_order_relaxed);
    // Real results are 0 or more, so -1 stays distinct from them.
    phaseSeconds_.store(-1.0f, std::memory_order_relaxed);
}

std::uint64_t DSPPhaseDetectFilter::beatLength(const DSPSignalData& signal, float bpm)
{
    const double rate = signal.sampleRate();
    // The negated comparisons also reject NaN, which fails every ordered comparison.
    if (!(bpm >= 30.0f) || !std::isfinite(bpm) || !(rate > 0.0) || !std::isfinite(rate))
        return 0;
    // At 375 Hz and 120 BPM a beat is 187.5 samples, rounded up to 188.
    const double e = std::ceil(rate * 60.0 / static_cast<double>(bpm));
    if (!(e >= 1.0))
        return 0;
    // Bounded so that the comb's index arithmetic cannot overflow; such a beat fits no signal.
    constexpr double kLongest = double(std::uint64_t(1) << 60);
    return static_cast<std::uint64_t>(e < kLongest ? e : kLongest);
}

std::uint64_t DSPPhaseDetectFilter::computeIndexForSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer,
                                                                float bpm) const
{
    const auto signal = buffer ? buffer->channelAtIndex(0) : nullptr;
    if (!signal || !signal->data())
        return 0;
    const std::uint64_t e = beatLength(*signal, bpm);
    const std::uint64_t length = signal->frameLength();
    if (e == 0)
        return 0;
    // The highest index the four-tooth comb reads is 3e + (e - 1) + 1 = 4e, so this bound keeps it
    // inside the signal; for e = 188 it asks for 754 samples.
    if (length < 4 * e + 2)
        return computeIncompleteIndexForSignalBuffer(buffer, bpm);
    const float* x = signal->data();
    std::uint64_t best = 0;
    float bestScore = -INFINITY;
    for (std::uint64_t n = 0; n < e; ++n) {
        float score = x[n];
        // Later teeth include a neighbour on each side, so a beat one sample off still counts. The
        // first tooth reads x[n] alone, because n - 1 would wrap around at n = 0.
        for (std::uint64_t k = 1; k <= 3; ++k)
            score += x[k * e + n - 1] + x[k * e + n] + x[k * e + n + 1];
        // The strict comparison lets the smallest offset win a tie, so a silent signal gives 0.
        if (score > bestScore) {
            bestScore = score;
            best = n;
        }
    }
    return best;
}

std::uint64_t DSPPhaseDetectFilter::computeIncompleteIndexForSignalBuffer(
    const std::shared_ptr<DSPSignalBuffer>& buffer, float bpm) const
{
    const auto signal = buffer ? buffer->channelAtIndex(0) : nullptr;
    if (!signal || !signal->data())
        return 0;
    const std::uint64_t e = beatLength(*signal, bpm);
    // Two teeth read up to index 2e, so the signal must be longer than that: at least 377 samples
    // for e = 188.
    if (e == 0 || 2 * e >= signal->frameLength())
        return 0;
    const float* x = signal->data();
    std::uint64_t best = 0;
    float bestScore = -INFINITY;
    for (std::uint64_t n = 0; n < e; ++n) {
        const float score = x[n] + x[e + n - 1] + x[e + n] + x[e + n + 1];
        if (score > bestScore) {
            bestScore = score;
            best = n;
        }
    }
    return best;
}

float DSPPhaseDetectFilter::computePhaseForSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer,
                                                        float bpm) const
{
    const auto signal = buffer ? buffer->channelAtIndex(0) : nullptr;
    const std::uint64_t e = signal ? beatLength(*signal, bpm) : 0;
    if (e == 0)
        return 0.0f;
    // An offset of 0 gives 1, and 47 samples into a beat of 188 gives 0.75.
    return 1.0f - static_cast<float>(computeIndexForSignalBuffer(buffer, bpm)) / static_cast<float>(e);
}

std::shared_ptr<DSPSignalBuffer> DSPPhaseDetectFilter::processSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer)
{
    const float bpm = estimatedBPM();
    const auto signal = buffer ? buffer->channelAtIndex(0) : nullptr;
    // A run that returns null leaves the results of the previous one in place.
    if (!signal || !(bpm >= 1.0f) || !std::isfinite(bpm))
        return nullptr;
    const double rate = signal->sampleRate();
    // Without a rate there is no beat length and no time: no result rather than a NaN phase.
    if (!(rate > 0.0) || !std::isfinite(rate))
        return nullptr;
    const std::uint64_t b = computeIndexForSignalBuffer(buffer, bpm);
    const double e = std::ceil(rate * 60.0 / static_cast<double>(bpm));
    phase_.store(static_cast<float>(1.0 - static_cast<double>(b) / e), std::memory_order_relaxed);
    phaseSamples_.store(static_cast<float>(b), std::memory_order_relaxed);
    const float seconds = static_cast<float>(static_cast<double>(b) / rate);
    phaseSeconds_.store(seconds, std::memory_order_relaxed);
    results_->channelAtIndex(0)->data()[0] = seconds;
    return alwaysCopy() ? reusableCopy(*results_, output_) : results_;
}
