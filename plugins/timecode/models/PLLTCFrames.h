#pragma once
// What the LTC file analyser's steps share about decoded frame records: the standard rates, label
// arithmetic on records at a rate and mode, and the start scanner.
#include "plugins/timecode/models/PLLTCFrameRecord.h"
#include "plugins/timecode/models/PLLTCLabel.h"

#include <cstdint>
#include <vector>

namespace PLLTCFrames {

inline constexpr double kNTSC = 30.0 / 1.001;
inline constexpr double kFilm = 24.0 / 1.001;

// 24, 25 or 30: 24.5 gives 25, 27.5 gives 30.
int32_t nearestStandardRate(double r);

inline int64_t indexOf(const PLLTCFrameRecord& r, int32_t rate, bool df)
{
    return PLLTCLabel::frameIndexFor(r.hours, r.minutes, r.seconds, r.frames, rate, df);
}
inline bool validAt(const PLLTCFrameRecord& r, int32_t rate, bool df)
{
    return PLLTCLabel::isValidLabel(r.hours, r.minutes, r.seconds, r.frames, rate, df);
}
inline PLLTCLabel labelOf(const PLLTCFrameRecord& r, int32_t rate, bool df)
{
    return PLLTCLabel::labelWithHours(r.hours, r.minutes, r.seconds, r.frames, rate, df);
}
inline int64_t wrapped(int64_t v, int64_t perDay)
{
    const int64_t m = v % perDay;
    return m < 0 ? m + perDay : m;
}

} // namespace PLLTCFrames

// One channel's search for the first run of N forward, same-bit, valid, +1-stepping frames at
// one standard rate whose first frame begins within the window. Fed the growing record list again
// and again; resumes where it stopped.
struct PLLTCStartRun {
    std::size_t next = 0;
    int64_t runStart = -1;
    int64_t runLength = 0;
    int32_t runRate = 0;
    uint8_t runBit = 0;
    int64_t found = -1;

    void scan(const std::vector<PLLTCFrameRecord>& records, int64_t confirmFrames, int64_t searchLimit, double sampleRate);
};
