#pragma once
// Reading a track's sample cache into per-channel windows of native frames, and the strided
// channel chores around it, for the renderers (varispeed and time-stretch) that read the cache.
// Thread affinity: any thread, typically the device's audio thread: nothing allocates or waits
// (each segment lookup is wait-free).
#include "media/playback/audio/PLAudioSampleCache.h"

#include <cstdint>

// Fills native frames [first, first + frames) of `channels` windows from the cache after zeroing
// them. Frames before 0, without a segment or in silent segments stay silent. A frame without a
// segment moves the walk on to the next multiple of `missingStep` frames. Channels beyond a
// segment's own get its last channel when repeatLastChannel (a mono track feeds every output),
// else stay silent. True when samples were copied.
bool PLAudioGatherCacheFrames(PLAudioSampleCache& cache, int64_t first, int64_t frames, float* const* windows,
                              uint32_t channels, int64_t missingStep, bool repeatLastChannel);

// Linear interpolation of a window (at least 2 frames) at fractional positions into strided
// output. Positions are single precision, so a read is kept inside the window where rounding
// would take it to the edge.
void PLAudioInterpolateWindow(const float* window, int64_t windowFrames, const float* positions, int64_t frames,
                              float* out, uint64_t stride);

// Null channels are skipped.
void PLAudioClearStridedChannel(float* data, uint64_t stride, uint32_t frames);
void PLAudioScaleStridedChannel(float* data, uint64_t stride, uint32_t frames, float gain);
