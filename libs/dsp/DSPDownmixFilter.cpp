/*
 * Adds the channels of a buffer into a single channel, with shorter ones counting as zeros past
 * their end. The sum is not divided by the channel count, so it can exceed the range of its
 * inputs.
 */
#include "libs/dsp/DSPDownmixFilter.h"

#include <algorithm>
#include <cstring>

std::shared_ptr<DSPSignalBuffer> DSPDownmixFilter::processSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer)
{
    if (!buffer)
        return nullptr;
    const DSPSignalBuffer::Channels channels = buffer->channels();
    if (channels.size() < 2)
        return buffer;
    std::uint64_t longest = 0;
    // The last channel that has frames sets the rate; 1 remains if all are empty.
    float rate = 1.0f;
    for (const auto& channel : channels) {
        longest = std::max(longest, channel->frameLength());
        if (channel->frameLength() > 0)
            rate = channel->sampleRate();
    }
    auto result = reusableBuffer(output_, 1, [longest](qsizetype) { return longest; });
    const auto mix = result->channelAtIndex(0);
    mix->setFrameLength(longest);
    mix->setSampleRate(rate);
    float* out = mix->data();
    if (!out)
        return result;
    // The buffer may still hold an earlier mix, and the loop below only adds.
    std::memset(out, 0, static_cast<size_t>(longest) * sizeof(float));
    for (const auto& channel : channels) {
        const float* in = channel->data();
        const std::uint64_t length = in ? channel->frameLength() : 0;
        if (length == 0 || channel->mixLevel() == 0.0f)
            continue;
        for (std::uint64_t i = 0; i < length; ++i)
            out[i] += in[i];
    }
    return result;
}
