#pragma once
// Builds the time-stretch renderer of a track source's pitch mode (1 overlap-add, 2 spectral,
// 3 spectral in high quality) and answers the track source's seam with it, which the track
// source's folder cannot build itself.
// Threads: any but the audio thread (kernels allocate their buffers when made).
#include "media/playback/audio/PLAudioTrackSourceSeams.h"

namespace PLAudioStretchRendererBuilder {
// An empty handle for another mode, without a cache, or when a kernel or renderer cannot be made.
PLAudioStretchRendererHandle build(int64_t mode, std::shared_ptr<PLAudioSampleCache> cache, double nativeSampleRate,
                                   uint32_t channelCount, double kernelSampleRate);
// Sets PLAudioTrackSourceSeams::makeStretchRenderer to build (launch-time set-up).
void install();
} // namespace PLAudioStretchRendererBuilder
