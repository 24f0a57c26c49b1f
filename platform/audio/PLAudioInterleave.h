#pragma once
// Planar buffer to interleaved samples, for the writers that take interleaved sound.
#include "platform/audio/PLAudioPCMBuffer.h"

// Frames [from, from + frames) of `buffer` into `out` as `channels` per frame: channels past the
// buffer's are silence. Neither allocates nor locks (audio threads use it).
inline void PLAudioCopyInterleaved(const PLAudioPCMBuffer& buffer, float* out, uint32_t from, uint32_t frames,
                                   uint32_t channels)
{
    const uint32_t have = buffer.channelCount() < PLAudioPCMBuffer::kMaxChannels ? buffer.channelCount()
                                                                                 : PLAudioPCMBuffer::kMaxChannels;
    const float* const* planes = buffer.floatChannelData();
    for (uint32_t f = from; f < from + frames; ++f)
        for (uint32_t c = 0; c < channels; ++c)
            *out++ = c < have ? planes[c][f] : 0.f;
}
