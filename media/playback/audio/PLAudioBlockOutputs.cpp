/*
 * Turns one piece of a device buffer into a list of write pointers, then clears or fades audio
 * through that list. bind must succeed first, because silence and applyGainRamp take no buffer and
 * use the pointers it stored last. The pointers include the piece's frame offset and are borrowed
 * from the buffer.
 */
#include "media/playback/audio/PLAudioBlockOutputs.h"

#include "platform/audio/PLAudioPCMBuffer.h"

#include <algorithm>
#include <cstring>

namespace {

// The last frame stops one step short of the target: four frames from 1 to 0 get 1, 0.75, 0.5 and
// 0.25. A next ramp starting at that target joins on without repeating a gain.
void rampChannel(float* data, uint32_t frames, float from, float to)
{
    if (!data || frames == 0)
        return;
    const float step = (to - from) / float(frames);
    float g = from;
    for (uint32_t i = 0; i < frames; ++i, g += step)
        data[i] *= g;
}

} // namespace

bool PLAudioBlockOutputs::bind(PLAudioPCMBuffer& buffer, uint32_t frameOffset, uint32_t frames,
                               const PLAudioRoutingMap* routedBy)
{
    const uint32_t C = buffer.channelCount();
    float* const* planes = buffer.floatChannelData();
    if (C == 0 || !planes || !planes[0])
        return false;
    if (routedBy) {
        // The map may leave a device channel without a mix channel, and nothing written later
        // would replace the old samples there.
        for (uint32_t c = 0; c < C; ++c)
            if (planes[c])
                std::memset(planes[c] + frameOffset, 0, sizeof(float) * frames);
        count_ = std::min(routedBy->mixChannelCount, PLAudioRoutingMap::kMaxChannels);
        for (uint32_t i = 0; i < count_; ++i) {
            const int32_t dest = routedBy->destChannels[i];
            out_[i] = dest >= 0 && uint32_t(dest) < C && planes[dest] ? planes[dest] + frameOffset : nullptr;
        }
    } else {
        count_ = std::min(C, PLAudioRoutingMap::kMaxChannels);
        for (uint32_t i = 0; i < count_; ++i)
            out_[i] = planes[i] ? planes[i] + frameOffset : nullptr;
    }
    return true;
}

void PLAudioBlockOutputs::silence(uint32_t frames) const
{
    for (uint32_t i = 0; i < count_; ++i)
        if (out_[i])
            std::memset(out_[i], 0, sizeof(float) * frames);
}

void PLAudioBlockOutputs::applyGainRamp(uint32_t frames, float from, float to) const
{
    // Two mix channels on one device channel must not be faded twice.
    for (uint32_t i = 0; i < count_; ++i) {
        bool seen = false;
        for (uint32_t j = 0; j < i && !seen; ++j)
            seen = out_[j] == out_[i];
        if (!seen)
            rampChannel(out_[i], frames, from, to);
    }
}
