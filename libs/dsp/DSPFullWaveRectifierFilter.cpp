/*
 * Drops the sign of every sample in each channel of the working buffer; without a working buffer
 * the result is null, and channels without data are passed over.
 */
#include "libs/dsp/DSPFullWaveRectifierFilter.h"

#include <cmath>

std::shared_ptr<DSPSignalBuffer> DSPFullWaveRectifierFilter::processSignalBuffer(
    const std::shared_ptr<DSPSignalBuffer>& buffer)
{
    auto result = workingBuffer(buffer);
    if (!result)
        return nullptr;
    for (const auto& channel : result->channels()) {
        float* samples = channel->data();
        const std::uint64_t length = samples ? channel->frameLength() : 0;
        for (std::uint64_t i = 0; i < length; ++i)
            samples[i] = std::fabs(samples[i]);
    }
    return result;
}
