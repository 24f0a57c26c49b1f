#pragma once
// What the LTC receiver and sender agree on about a frame on the wire: libltc's 8-bit samples
// (128 is silence, 127 steps each way full scale), its frames read with the date bits, and a
// frame's timecode as seconds of the day. Pure functions; any thread (the sender's on the audio
// thread: no allocation, no lock).
#include <ltc.h>

namespace LTCFraming {

// Frames carry the date in their user bits, written and read alike.
inline constexpr int kUseDate = 1;

// A sample within -1 … 1 (the caller clamps) as libltc's byte.
inline ltcsnd_sample_t toLTCSample(float x)
{
    return ltcsnd_sample_t(int(x * 127.0f + 128.0f));
}

inline float fromLTCSample(ltcsnd_sample_t s)
{
    return (float(s) - 128.0f) / 127.0f;
}

// The timecode's seconds of the day; its frames count only at a rate above 0.
inline double secondsOf(const SMPTETimecode& t, double fps)
{
    const double seconds = t.hours * 3600.0 + t.mins * 60.0 + t.secs;
    return fps > 0 ? seconds + t.frame / fps : seconds;
}

} // namespace LTCFraming
