/*
 * Copies cached audio into plain windows by walking the cache segment by segment, then offers the
 * per-sample steps a renderer applies to them. Windows are contiguous and per channel, while the
 * outputs are strided, so one channel of an interleaved block can be written without touching its
 * neighbours.
 */
#include "media/playback/audio/PLAudioCacheGather.h"

#include <algorithm>
#include <cmath>
#include <cstring>

bool PLAudioGatherCacheFrames(PLAudioSampleCache& cache, int64_t first, int64_t frames, float* const* windows,
                              uint32_t channels, int64_t missingStep, bool repeatLastChannel)
{
    if (frames <= 0)
        return false;
    for (uint32_t c = 0; c < channels; ++c)
        std::memset(windows[c], 0, sizeof(float) * size_t(frames));
    const int64_t end = first + frames;
    const int64_t step = std::max<int64_t>(missingStep, 1);
    bool found = false;
    // The walk starts at frame 0 at the earliest, but window offsets still count from the
    // requested first frame: with first = -100, cache frame 0 lands at window index 100.
    for (int64_t g = std::max<int64_t>(first, 0); g < end;) {
        auto segment = cache.segmentContainingFrame(g);
        if (!segment) {
            // With a step of 4096, a miss at frame 5000 moves on to 8192. Whatever lies between
            // stays zero, so the step must not exceed the spacing at which segments can begin.
            g = (g / step + 1) * step;
            continue;
        }
        const int64_t start = segment->startFrame();
        const int64_t from = std::max(g, start);
        const int64_t to = std::min(end, start + int64_t(segment->frameCount()));
        const auto& pcm = segment->pcm();
        const uint32_t sourceChannels = pcm ? pcm->channelCount() : 0;
        if (!segment->isSilence() && sourceChannels > 0 && to > from) {
            const float* const* planes = pcm->floatChannelData();
            for (uint32_t c = 0; c < channels; ++c) {
                if (c >= sourceChannels && !repeatLastChannel)
                    continue;
                const float* src = planes[std::min(c, sourceChannels - 1)] + (from - start);
                std::memcpy(windows[c] + (from - first), src, sizeof(float) * size_t(to - from));
            }
            found = true;
        }
        // Moves at least one frame on, so a segment that yields nothing past g cannot stall the
        // loop.
        g = std::max(to, g + 1);
    }
    return found;
}

void PLAudioInterpolateWindow(const float* window, int64_t windowFrames, const float* positions, int64_t frames,
                              float* out, uint64_t stride)
{
    for (int64_t j = 0; j < frames; ++j) {
        const float x = positions[j];
        // The upper bound leaves room for window[i + 1]. In an 8-frame window, position 7.0 gives
        // i = 6 and a fraction of 1.0, which reads exactly window[7].
        const int64_t i = std::clamp<int64_t>(int64_t(std::floor(x)), 0, windowFrames - 2);
        const float frac = x - float(i);
        out[uint64_t(j) * stride] = window[i] + frac * (window[i + 1] - window[i]);
    }
}

void PLAudioClearStridedChannel(float* data, uint64_t stride, uint32_t frames)
{
    if (!data)
        return;
    if (stride == 1) {
        std::memset(data, 0, sizeof(float) * frames);
        return;
    }
    for (uint32_t j = 0; j < frames; ++j)
        data[uint64_t(j) * stride] = 0.0f;
}

void PLAudioScaleStridedChannel(float* data, uint64_t stride, uint32_t frames, float gain)
{
    if (!data)
        return;
    for (uint32_t j = 0; j < frames; ++j)
        data[uint64_t(j) * stride] *= gain;
}
