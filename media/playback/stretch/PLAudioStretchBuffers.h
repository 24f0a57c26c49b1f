#pragma once
// Per-channel buffers of the stretch kernels. They grow by doubling on the audio thread, which
// is the one allocation the kernels allow themselves; a failed growth leaves every channel as it
// was so the caller can drop that audio and go on.
#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

using PLAudioChannelBuffers = std::vector<std::vector<float>>;

// Doubles capacity until it holds `needed` frames and reallocates every channel, keeping its
// contents. False (and nothing changed) when memory cannot be had.
inline bool PLAudioGrowChannelBuffers(PLAudioChannelBuffers& buffers, int64_t& capacity, int64_t needed)
{
    if (needed <= capacity)
        return true;
    int64_t cap = capacity > 0 ? capacity : 1;
    while (cap < needed)
        cap *= 2;
    try {
        PLAudioChannelBuffers grown(buffers.size());
        for (size_t c = 0; c < buffers.size(); ++c) {
            grown[c].assign(size_t(cap), 0.0f);
            std::copy(buffers[c].begin(), buffers[c].end(), grown[c].begin());
        }
        buffers.swap(grown);
    } catch (const std::bad_alloc&) {
        return false;
    }
    capacity = cap;
    return true;
}
