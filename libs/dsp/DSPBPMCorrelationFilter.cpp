/*
 * Slides a triangular window over a histogram's weights and pairs each sum with a BPM label.
 * Preparation builds the triangle, sizes result_ from it and writes the labels into channel 0;
 * processing then fills only channel 1. Both sides share weights_ and result_ under lock_, and
 * processing works on pointers taken at its start, so a range prepared meanwhile takes effect from
 * the next call.
 */
#include "libs/dsp/DSPBPMCorrelationFilter.h"

#include <algorithm>
#include <limits>

DSPBPMCorrelationFilter::DSPBPMCorrelationFilter(DSPRange range)
{
    prepareHistogramBufferForRange(range);
}

DSPBPMCorrelationFilter::DSPBPMCorrelationFilter(DSPRange range, std::uint64_t divisions)
{
    prepareHistogramBufferForRange(range, divisions);
}

DSPBPMCorrelationFilter::DSPBPMCorrelationFilter(DSPRange range, std::uint64_t divisions, std::uint64_t filterSize)
{
    prepareHistogramBufferForRange(range, divisions, filterSize);
}

void DSPBPMCorrelationFilter::prepareHistogramBufferForRange(DSPRange range)
{
    prepareHistogramBufferForRange(range, 1);
}

void DSPBPMCorrelationFilter::prepareHistogramBufferForRange(DSPRange range, std::uint64_t withDivisions)
{
    const std::uint64_t divisions = withDivisions ? withDivisions : 1;
    prepareHistogramBufferForRange(range, divisions, divisions + 1);
}

// The order matters: the filter size enters the output count, and the labels need both the size
// and the new buffer. A rejected filter size leaves the earlier triangle in force, and the count
// follows that one.
void DSPBPMCorrelationFilter::prepareHistogramBufferForRange(DSPRange range, std::uint64_t withDivisions,
                                                             std::uint64_t andFilterSize)
{
    std::lock_guard<std::mutex> guard(lock_);
    range_ = range;
    divisions_ = withDivisions ? withDivisions : 1;
    prepareFilterLocked(andFilterSize);
    // Dividing the limit avoids a product that could wrap in 64 bits.
    const bool fits = range.length == 0 || divisions_ <= std::numeric_limits<std::uint32_t>::max() / range.length;
    const std::uint64_t bins = fits ? divisions_ * range.length : 0;
    // One output for each place where the window fits whole: 400 bins and 5 taps give 396. The
    // comparison keeps the unsigned subtraction from wrapping when the window is longer than the
    // histogram.
    const std::uint64_t outputs = bins + 1 > filterSize_ ? bins + 1 - filterSize_ : 0;
    result_ = DSPSignalBuffer::createBufferWithCapacity(outputs, 2);
    prepareIndexesLocked();
}

// Changes the triangle only: result_ keeps its entry count and labels. prepareBPMIndexes rewrites
// the labels for the new size, while a new count needs prepareHistogramBufferForRange.
void DSPBPMCorrelationFilter::prepareFilterForSize(std::uint64_t size)
{
    std::lock_guard<std::mutex> guard(lock_);
    prepareFilterLocked(size);
}

// The caller must hold lock_, which is not recursive. The weights go into a new vector, never into
// the old one, because a running processSignalBuffer may still be reading that.
void DSPBPMCorrelationFilter::prepareFilterLocked(std::uint64_t size)
{
    if (size <= 2 || size > std::numeric_limits<std::uint32_t>::max())
        return;
    auto weights = std::make_shared<std::vector<float>>(static_cast<size_t>(size));
    const std::uint64_t half = size / 2;
    const float norm = static_cast<float>(half + 1);
    // Size 5 has half = 2 and norm = 3, giving 1/3, 2/3, 1, 2/3, 1/3. An even size has two equal
    // middle taps below 1: size 4 gives 1/3, 2/3, 2/3, 1/3. The weights are not scaled to sum to
    // 1.
    for (std::uint64_t i = 0; i < size; ++i)
        (*weights)[static_cast<size_t>(i)] = static_cast<float>(i < half ? i + 1 : size - i) / norm;
    weights_ = std::move(weights);
    filterSize_ = size;
}

void DSPBPMCorrelationFilter::prepareBPMIndexes()
{
    std::lock_guard<std::mutex> guard(lock_);
    prepareIndexesLocked();
}

// The caller must hold lock_. Without a prepared range there is no buffer to label.
void DSPBPMCorrelationFilter::prepareIndexesLocked()
{
    if (!result_)
        return;
    const auto labels = result_->channelAtIndex(0);
    const auto smoothed = result_->channelAtIndex(1);
    const std::uint64_t n = labels->frameCapacity();
    labels->setFrameLength(n);
    smoothed->setFrameLength(n);
    const double R = static_cast<double>(divisions_);
    // h is the distance in bins from a window's first tap to its centre. 5 taps give 2, which at 4
    // divisions is 0.5 BPM, so the first label is location + 0.5.
    const double h = filterSize_ > 0 ? static_cast<double>((filterSize_ - 1) / 2) : 0.0;
    const double first = static_cast<double>(range_.location) + h / R;
    const double step = n > 1 ? (static_cast<double>(range_.length) - 2.0 * h / R) / static_cast<double>(n - 1) : 0.0;
    float* x = labels->data();
    for (std::uint64_t i = 0; i < n; ++i)
        x[i] = static_cast<float>(first + static_cast<double>(i) * step);
}

DSPRange DSPBPMCorrelationFilter::range() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return range_;
}

std::uint64_t DSPBPMCorrelationFilter::divisions() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return divisions_;
}

std::uint64_t DSPBPMCorrelationFilter::filterSize() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return filterSize_;
}

std::vector<float> DSPBPMCorrelationFilter::weights() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return weights_ ? *weights_ : std::vector<float>{};
}

std::shared_ptr<DSPSignalBuffer> DSPBPMCorrelationFilter::resultBuffer() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return result_;
}

std::shared_ptr<DSPSignalBuffer> DSPBPMCorrelationFilter::processSignalBuffer(
    const std::shared_ptr<DSPSignalBuffer>& buffer)
{
    if (!buffer)
        return nullptr;
    // Holding these pointers keeps the triangle and the buffer alive if a preparation replaces
    // them during the sums, which run without the lock.
    std::shared_ptr<const std::vector<float>> weights;
    std::shared_ptr<DSPSignalBuffer> result;
    {
        std::lock_guard<std::mutex> guard(lock_);
        weights = weights_;
        result = result_;
    }
    if (!result)
        return nullptr;
    const auto smoothedChannel = result->channelAtIndex(1);
    float* out = smoothedChannel->data();
    const std::uint64_t n = smoothedChannel->frameCapacity();
    // The input must not be this filter's own result: the fill below would wipe it before it is
    // read, and __restrict promises that the two don't overlap.
    const auto input = buffer->channelAtIndex(1);
    const float* in = input ? input->data() : nullptr;
    const std::uint64_t available = in ? input->frameLength() : 0;
    const float* w = weights ? weights->data() : nullptr;
    const std::uint64_t taps = weights ? weights->size() : 0;

    // Tap by tap over all outputs (vectorises); taps past the input's end read zeros.
    std::fill(out, out + n, 0.0f);
    // Weights 1, 2, 3, 4, 5 under the taps 1/2, 1, 1/2 give 4, 6, 8. Stopping at available keeps
    // available - p from wrapping.
    for (std::uint64_t p = 0; p < taps && p < available; ++p) {
        const std::uint64_t count = std::min(n, available - p);
        const float weight = w[p];
        const float* __restrict x = in + p;
        float* __restrict y = out;
        for (std::uint64_t i = 0; i < count; ++i)
            y[i] += x[i] * weight;
    }
    // Without alwaysCopy the caller gets the working buffer itself, and the next call overwrites
    // its channel 1.
    return alwaysCopy() ? reusableCopy(*result, output_) : result;
}
