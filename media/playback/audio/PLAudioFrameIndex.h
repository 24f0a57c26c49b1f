#pragma once
// Seconds of a track as a frame index of its native rate, for the track source's hints and its
// render-thread checks. Allocates nothing; any thread.
#include <cmath>
#include <cstdint>

namespace PLAudioFrameIndex {

// llround of seconds × rate, or false when that is no number or does not fit a frame index.
inline bool fromSeconds(double seconds, double rate, int64_t* frame)
{
    const double f = seconds * rate;
    if (!std::isfinite(f) || std::fabs(f) > 9.0e18)
        return false;
    *frame = std::llround(f);
    return true;
}

} // namespace PLAudioFrameIndex
