/*
 * Adds one offset to a copy of the input made through output_. x is read once per call, so a
 * change during a call waits for the next.
 */
#include "libs/dsp/DSPAddScalarFilter.h"

std::shared_ptr<DSPSignalBuffer> DSPAddScalarFilter::processSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer)
{
    if (!buffer)
        return nullptr;
    auto result = reusableCopy(*buffer, output_);
    const float add = x();
    for (const auto& channel : result->channels()) {
        float* samples = channel->data();
        const std::uint64_t length = samples ? channel->frameLength() : 0;
        for (std::uint64_t i = 0; i < length; ++i)
            samples[i] += add;
    }
    return result;
}
