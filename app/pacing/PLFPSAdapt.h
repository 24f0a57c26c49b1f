#pragma once
// Frame pacer: a periodic caller polls it on every wake-up and does its work only when it says a
// frame is due at the target rate. It never sleeps or schedules. A frame is accepted up to a
// tolerance (15 % of a period by default) early; a caller more than a period behind gets one frame
// and the schedule restarts from then, so missed frames are dropped, not caught up in a burst.
// Any thread: the due test takes no lock (a render pass polls it) and advances the schedule by a
// compare-and-swap, so two pollers never get the same frame; rate changes take turns under a lock.
#include "platform/basics/PLTime.h"

#include <atomic>
#include <memory>
#include <mutex>

class PLFPSAdapt {
public:
    static constexpr double kDefaultTolerance = 0.15;
    static constexpr double kMaxFPS = 100000.0;

    // 30 fps, first frame due at once. The clock gives host seconds (the monotonic clock when empty).
    explicit PLFPSAdapt(PLSecondsClock clock = {});
    static std::shared_ptr<PLFPSAdapt> create(PLSecondsClock clock = {});

    double fps() const;
    // Clamped to 0 ... 100000 (NaN counts as 0, which switches pacing off); a different rate makes
    // the next frame due now, the same rate leaves the schedule alone.
    void setFPS(double fps);
    void resetBaseTime();

    bool timeForAnotherFrame() { return timeForAnotherFrameWithTolerance(kDefaultTolerance); }
    // The due test; advances the schedule when it answers true. Tolerance is clamped to 0 ... 0.5.
    bool timeForAnotherFrameWithTolerance(double tolerance);
    // The same test without advancing (a peek).
    bool immutableTimeForAnotherFrame() { return immutableTimeForAnotherFrameWithTolerance(kDefaultTolerance); }
    bool immutableTimeForAnotherFrameWithTolerance(double tolerance);

    // Seconds since the frame counted as last, never negative; 0 while pacing is off.
    double elapsedTimeSinceLastFrame() const;

private:
    bool dueTest(double tolerance, bool advance);

    PLSecondsClock clock_;
    std::mutex changeLock_;   // setFPS and resetBaseTime take turns
    // A writer stores the rate before the due time, and a reader loads them the other way round,
    // so a reader that sees a new due time sees its rate too.
    std::atomic<double> fps_{30.0};
    std::atomic<double> nextFrameDueTime_{0.0};
};
