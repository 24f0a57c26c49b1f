/*
 * Sorts a list of positions by the values of one channel and then applies that list to the
 * channels, so that samples which belonged together stay at a common index. The output starts as a
 * copy of the input, which is why early returns and skipped channels deliver unchanged data.
 */
#include "libs/dsp/DSPSortByMagFilter.h"

#include <algorithm>
#include <cmath>

void DSPSortByMagFilter::resetParametersToDefault()
{
    setMagnitudesChannel(0);
    setDescending(false);
}

std::shared_ptr<DSPSignalBuffer> DSPSortByMagFilter::processSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer)
{
    if (!buffer)
        return nullptr;
    auto result = reusableCopy(*buffer, output_);
    const DSPSignalBuffer::Channels inputs = buffer->channels();
    const DSPSignalBuffer::Channels outputs = result->channels();
    const std::uint64_t which = magnitudesChannel();
    if (which >= static_cast<std::uint64_t>(inputs.size()))
        return result;
    const float* magnitudes = inputs[static_cast<qsizetype>(which)]->data();
    const std::uint64_t length = magnitudes ? inputs[static_cast<qsizetype>(which)]->frameLength() : 0;
    if (length == 0)
        return result;

    if (order_.size() != length)
        order_.resize(static_cast<size_t>(length));
    for (std::uint64_t i = 0; i < length; ++i)
        order_[static_cast<size_t>(i)] = i;
    const bool down = descending();
    // A total order even with NaN (std::sort needs one to stay inside the array).
    std::sort(order_.begin(), order_.end(), [magnitudes, down](std::uint64_t i, std::uint64_t j) {
        const float a = magnitudes[i];
        const float b = magnitudes[j];
        const bool nanA = std::isnan(a);
        const bool nanB = std::isnan(b);
        // A NaN goes behind a number in both directions, and two NaNs compare by position.
        // Ascending {3, NaN, 1} gives the order 2, 0, 1.
        if (nanA || nanB)
            return nanA != nanB ? nanB : i < j;
        if (a != b)
            return down ? a > b : a < b;
        // std::sort is not stable; the position as last criterion keeps equal magnitudes in input
        // order.
        return i < j;
    });

    for (qsizetype k = 0; k < inputs.size(); ++k) {
        const float* in = inputs[k]->data();
        float* out = outputs[k]->data();
        if (!in || !out || inputs[k]->frameLength() < length)
            continue;
        // Reads from the input, not from the copy, whose earlier entries are already overwritten.
        for (std::uint64_t i = 0; i < length; ++i)
            out[i] = in[order_[static_cast<size_t>(i)]];
    }
    return result;
}
