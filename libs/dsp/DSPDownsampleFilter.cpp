/*
 * Walks each channel in groups of n samples and writes one value per group to the front of the
 * same array, then adjusts the channel's length and rate to match.
 */
#include "libs/dsp/DSPDownsampleFilter.h"

void DSPDownsampleFilter::resetParametersToDefault()
{
    setFactor(1);
    setAverageValues(true);
}

std::shared_ptr<DSPSignalBuffer> DSPDownsampleFilter::processSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer)
{
    auto result = workingBuffer(buffer);
    const std::uint64_t n = factor();
    if (!result || n <= 1)
        return result;
    const bool average = averageValues();
    const float weight = average ? 1.0f / static_cast<float>(n) : 1.0f;
    for (const auto& channel : result->channels()) {
        float* x = channel->data();
        const std::uint64_t length = x ? channel->frameLength() : 0;
        if (length == 0)
            continue;
        // Integer division drops a trailing partial group: 10 samples with n = 4 give 2 outputs,
        // and samples 8 and 9 are lost.
        const std::uint64_t outputs = length / n;
        for (std::uint64_t k = 0; k < outputs; ++k) {
            // The write at k never passes the group's start at k * n, so later groups are still
            // unread input.
            const float* group = x + k * n;
            if (average) {
                float sum = 0.0f;
                for (std::uint64_t p = 0; p < n; ++p)
                    sum += group[p] * weight;
                x[k] = sum;
            } else {
                x[k] = group[0];
            }
        }
        channel->setFrameLength(outputs);
        channel->setSampleRate(channel->sampleRate() / static_cast<float>(n));
    }
    return result;
}
