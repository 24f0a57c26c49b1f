/*
 * Runs a recursive smoother whose state outlives the call in carry_, so successive blocks filter
 * as one continuous signal.
 */
#include "libs/dsp/DSPLowPassFilter.h"

#include <cmath>

std::shared_ptr<DSPSignalBuffer> DSPLowPassFilter::processSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer)
{
    auto working = workingBuffer(buffer);
    if (!working)
        return nullptr;
    const DSPSignalBuffer::Channels channels = working->channels();
    // Carries are matched by index, so a changed channel count restarts every channel from 0.
    if (carry_.size() != static_cast<size_t>(channels.size()))
        carry_.assign(static_cast<size_t>(channels.size()), 0.0f);
    const float a = alpha();
    const float b = 1.0f - a;
    for (qsizetype k = 0; k < channels.size(); ++k) {
        float* x = channels[k]->data();
        const std::uint64_t length = x ? channels[k]->frameLength() : 0;
        float& carried = carry_[static_cast<size_t>(k)];
        if (length == 0) {
            carried = 0.0f;
            continue;
        }
        float y = carried;
        for (std::uint64_t i = 0; i < length; ++i) {
            // With alpha 0.99 and no carry, two samples of 1 give 0.01 and then 0.0199.
            y = a * y + b * x[i];
            x[i] = y;
        }
        carried = std::isfinite(y) ? y : 0.0f;
    }
    return working;
}
