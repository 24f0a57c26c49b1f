/*
 * Screens out flat channels by their range, then takes three passes over each remaining one: mean,
 * deviation, and the shifted and scaled output.
 */
#include "libs/dsp/DSPNormalizeFilter.h"

#include <cmath>
#include <cstring>

std::shared_ptr<DSPSignalBuffer> DSPNormalizeFilter::processSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer)
{
    if (!buffer)
        return nullptr;
    auto result = reusableCopy(*buffer, output_);
    const double scale = gain();
    for (const auto& channel : result->channels()) {
        float* samples = channel->data();
        const std::uint64_t length = samples ? channel->frameLength() : 0;
        if (length == 0)
            continue;
        // Dividing by a tiny deviation would raise residual noise to the full gain level, so a
        // nearly constant channel becomes silence instead.
        if (channel->max() - channel->min() < 0.0001f) {
            std::memset(samples, 0, static_cast<size_t>(length) * sizeof(float));
            continue;
        }
        // Double sums: a long channel of large values neither loses precision nor overflows.
        double sum = 0.0;
        for (std::uint64_t i = 0; i < length; ++i)
            sum += samples[i];
        const double mean = sum / static_cast<double>(length);
        double squares = 0.0;
        for (std::uint64_t i = 0; i < length; ++i) {
            const double d = samples[i] - mean;
            squares += d * d;
        }
        const double sigma = std::sqrt(squares / static_cast<double>(length));
        // With gain 0.05, samples 1 and 3 have mean 2 and sigma 1, and become -0.05 and 0.05. The
        // test keeps a sigma of 0 from dividing.
        const double k = sigma > 0.0 ? scale / sigma : 0.0;
        for (std::uint64_t i = 0; i < length; ++i)
            samples[i] = static_cast<float>((samples[i] - mean) * k);
    }
    return result;
}
