/*
 * Gathers BPM estimates from successive blocks into a histogram whose channel 0 holds bin labels
 * and channel 1 the accumulated weights. Each processed block first fades the old weights, then
 * adds its own entries, optionally with a share at half and double the tempo. Preparing a range
 * replaces the buffer and resets the preferred limits to that range, so narrower limits must be
 * set afterwards. lock_ guards the range, divisions and buffer pointer, which processing copies at
 * its start.
 */
#include "libs/dsp/DSPBPMHistogram.h"

#include <cmath>
#include <limits>

DSPBPMHistogram::DSPBPMHistogram(DSPRange range, std::uint64_t divisions)
{
    DSPBPMHistogram::resetParametersToDefault();
    prepareHistogramBufferForRange(range, divisions);
}

void DSPBPMHistogram::resetParametersToDefault()
{
    setDecayFactor(0.0f);
    setNoiseFilterLevel(0.0f);
    setHarmonicEnhancement(false);
    setPassThruInput(false);
}

// A value that isn't finite is ignored and the earlier decay stays. Let through, a NaN would
// spread to every weight, and the finite check in processSignalBuffer would then zero the whole
// histogram on each block.
void DSPBPMHistogram::setDecayFactor(float decay)
{
    if (std::isfinite(decay))
        decay_.store(decay, std::memory_order_relaxed);
}

void DSPBPMHistogram::prepareHistogramBufferForRange(DSPRange range)
{
    prepareHistogramBufferForRange(range, 1);
}

void DSPBPMHistogram::prepareHistogramBufferForRange(DSPRange range, std::uint64_t withDivisions)
{
    const std::uint64_t divisions = withDivisions ? withDivisions : 1;
    // The bin count is a 32-bit quantity; a larger request makes an empty (inert) histogram.
    const bool fits = range.length == 0 || divisions <= std::numeric_limits<std::uint32_t>::max() / range.length;
    const std::uint64_t bins = fits ? divisions * range.length : 0;
    // Allocated before the lock is taken, and declared before guard so that it is destroyed after
    // it: the swapped-out buffer is let go once the lock is free. A block in progress keeps its
    // own reference to it.
    auto histogram = DSPSignalBuffer::createBufferWithCapacity(bins, 2);
    std::lock_guard<std::mutex> guard(lock_);
    range_ = range;
    divisions_ = divisions;
    histogram_.swap(histogram);
    setPreferredLowestBPM(static_cast<float>(range.location));
    setPreferredHighestBPM(static_cast<float>(range.location + range.length));
}

DSPRange DSPBPMHistogram::bpmRange() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return range_;
}

std::uint64_t DSPBPMHistogram::divisions() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return divisions_;
}

std::shared_ptr<DSPSignalBuffer> DSPBPMHistogram::histogramBuffer() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return histogram_;
}

void DSPBPMHistogram::clearStreamData()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (histogram_)
        histogram_->clearData();
}

std::shared_ptr<DSPSignalBuffer> DSPBPMHistogram::processSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer)
{
    if (!buffer)
        return nullptr;
    DSPRange range;
    std::uint64_t divisions;
    std::shared_ptr<DSPSignalBuffer> histogram;
    {
        std::lock_guard<std::mutex> guard(lock_);
        range = range_;
        divisions = divisions_;
        histogram = histogram_;
    }
    const auto labelChannel = histogram->channelAtIndex(0);
    const auto weightChannel = histogram->channelAtIndex(1);
    const std::uint64_t bins = labelChannel->frameCapacity();
    labelChannel->setFrameLength(bins);
    weightChannel->setFrameLength(bins);
    float* labels = labelChannel->data();
    float* weights = weightChannel->data();

    // A bin that overflowed last block starts again from 0 instead of staying infinite.
    const float keep = 1.0f - decayFactor();
    // Fading runs once per block, whatever the block's duration, and before the new entries, which
    // therefore count in full. With a decay of 0.25 a weight of 1 becomes 0.75, then 0.5625; 0
    // keeps everything and 1 starts afresh.
    for (std::uint64_t b = 0; b < bins; ++b) {
        const float w = weights[b] * keep;
        weights[b] = std::isfinite(w) ? w : 0.0f;
    }

    const auto bpmChannel = buffer->channelAtIndex(0);
    const auto magnitudeChannel = buffer->channelAtIndex(1);
    const float* bpms = bpmChannel ? bpmChannel->data() : nullptr;
    const std::uint64_t entries = bpms ? bpmChannel->frameLength() : 0;
    const float* magnitudes = magnitudeChannel ? magnitudeChannel->data() : nullptr;
    const std::uint64_t magnitudeCount = magnitudes ? magnitudeChannel->frameLength() : 0;

    const double R = static_cast<double>(divisions);
    const double location = static_cast<double>(range.location);
    const double S = location * R;
    const double top = R * (location + static_cast<double>(range.length));
    const std::uint64_t lowestBin = static_cast<std::uint64_t>(S);
    const float noise = noiseFilterLevel();
    const float low = preferredLowestBPM();
    const float high = preferredHighestBPM();
    const bool harmonic = harmonicEnhancement();

    for (std::uint64_t k = 0; k < entries && bins > 0; ++k) {
        const float bpm = bpms[k];
        // An entry without a magnitude counts as 0: it can still label its bin but adds no weight.
        const float magnitude = k < magnitudeCount ? magnitudes[k] : 0.0f;
        if (!std::isfinite(bpm) || !std::isfinite(magnitude))
            continue;
        // Rounds to the nearest bin, counted from 0 BPM. With location 60 and 4 divisions, 120.1
        // gives 480.4 and so w = 480, which is bin 480 - 240 = 240.
        const double w = std::floor(static_cast<double>(bpm) * R + 0.5);
        // Tested as doubles before the cast, since converting a negative or too large value to an
        // integer is undefined. Both ends are excluded, so an entry that rounds to the range's
        // lowest BPM is dropped.
        if (!(w > S && w < top))
            continue;
        const std::uint64_t W = static_cast<std::uint64_t>(w);
        const std::uint64_t bin = W - lowestBin;
        if (bin >= bins)
            continue;
        // The label is the bin's own BPM, not the reported one: 120.1 is labelled 120 at 4
        // divisions.
        labels[bin] = static_cast<float>(w / R);
        const float z = magnitude < noise ? 0.0f : magnitude;
        const bool preferred = low <= bpm && bpm <= high;
        if (preferred)
            weights[bin] += z;
        if (!harmonic)
            continue;
        // An entry inside the preferred limits has already put z in its own bin and passes on
        // half. One outside them left nothing there, so its full z goes to the related tempos.
        const float share = preferred ? z / 2.0f : z;
        // For a range of 60 to 160 at 4 divisions, 150 BPM has W = 600. Half is 300, so b = 60 and
        // the label is 75; twice is 1200, whose offset of 960 lies past the 400 bins. An odd W
        // rounds down.
        const std::uint64_t half = W / 2;
        if (half > lowestBin) {
            const std::uint64_t b = half - lowestBin;
            const float label = static_cast<float>(static_cast<double>(b) / R + location);
            if (b < bins && low < label && label < high) {
                labels[b] = label;
                // The share itself must exceed the noise level: with a level of 0.3, a magnitude
                // of 0.5 counts in its own bin, but its half of 0.25 only sets the label.
                if (share > noise)
                    weights[b] += share;
            }
        }
        const std::uint64_t twice = 2 * W;
        if (twice > lowestBin && twice - lowestBin < bins) {
            const std::uint64_t b = twice - lowestBin;
            const float label = static_cast<float>(static_cast<double>(b) / R + location);
            if (low < label && label < high) {
                labels[b] = label;
                if (share > noise)
                    weights[b] += share;
            }
        }
    }

    // Passing the input through changes only what is returned; the histogram has been updated all
    // the same. Without alwaysCopy the histogram returned is the live one, which later blocks go
    // on changing.
    const std::shared_ptr<DSPSignalBuffer>& result = passThruInput() ? buffer : histogram;
    return alwaysCopy() ? reusableCopy(*result, output_) : result;
}
