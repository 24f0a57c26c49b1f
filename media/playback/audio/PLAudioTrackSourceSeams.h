#pragma once
// How a track source gets the time-stretch renderer of a pitch mode: the stretch renderers live
// in a folder that reads this one's sample cache, so they are built through this seam, which
// the stretch folder answers (PLAudioStretchRendererBuilder). Unset, a stretch pitch mode stays
// varispeed with a log line.
// Threads: called from the movie player's threads, never from the audio thread.
#include "platform/foundation/PLSeam.h"

#include <cstdint>
#include <functional>
#include <memory>

class PLAudioSampleCache;
class PLAudioSegmentRenderer;

// A built stretch renderer and its transposition knob (the renderer interface has none).
struct PLAudioStretchRendererHandle {
    std::shared_ptr<PLAudioSegmentRenderer> renderer;
    std::function<void(double cents)> setPitchShiftCents;

    explicit operator bool() const { return renderer != nullptr; }
};

namespace PLAudioTrackSourceSeams {
// Pitch mode 1 to 3, the cache it reads, the track's native rate and channel count, and the rate
// its kernel runs at. An empty handle when it cannot be built.
inline const PLSeam<PLAudioStretchRendererHandle(int64_t mode, std::shared_ptr<PLAudioSampleCache> cache,
                                                 double nativeSampleRate, uint32_t channelCount,
                                                 double kernelSampleRate)>
    makeStretchRenderer{"PLAudioTrackSource.makeStretchRenderer"};
} // namespace PLAudioTrackSourceSeams
