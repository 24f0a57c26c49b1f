#pragma once
// Frame-rate meter: keeps the times of the last 60 frames and derives the mean rate, the nearest
// common video rate and the most frequent common rate among the intervals near the mean.
// Any thread: every operation runs under the meter's lock; a pending handler runs after the lock
// is released, so it may call back into the meter or its owner.
#include "platform/basics/PLTime.h"

#include <QList>
#include <functional>
#include <memory>
#include <mutex>

// The common video rates, in table order: 1, 2, 2.5, 5, 7.5, 10, 12, 12.5, 20, 24, 25,
// 30000/1001, 30, 48, 50, 60000/1001, 60, 100, 120.
const QList<double>& PLCommonFPSTable();
// The table rate nearest to `fps` (the earlier entry on a tie); -1 for a rate of 0 or less.
double NearestCommonFPS(double fps);

class PLFPSCalc {
public:
    static constexpr int kMaxTimes = 60;
    using Handler = std::function<void(PLFPSCalc&)>;

    // The clock gives host time (the monotonic clock when empty).
    explicit PLFPSCalc(PLTimeClock clock = {});
    static std::shared_ptr<PLFPSCalc> create(PLTimeClock clock = {});

    // Host time now. Caller-given times recorded before are dropped first.
    void addFrameTimeNow();
    // A caller-given frame time; invalid times are ignored. Host times recorded before are dropped.
    void addFrameTime(const PLTime& time);
    void resetTimes();   // also drops the pending handler

    // `handler` runs once, at the first frame time added |seconds| from now or later.
    void collectDataFor(double seconds, Handler handler);

    // Each out-parameter may be null. False when fewer than two times exist or any requested
    // figure cannot be given; the figures that can be given are written.
    bool calculateMeanFPS(double* meanFPS, double* nearestCommonMeanFPS, double* modeCommonFPS) const;
    double fps() const;                // mean rate, or -1
    double nearestCommonFPS() const;   // nearest common rate of the mean, or -1

private:
    void append(const PLTime& time, bool userProvided);

    PLTimeClock clock_;
    mutable std::mutex lock_;   // all fields below
    QList<PLTime> timeVals_;    // oldest first
    bool usingUserProvidedTimes_ = false;
    double handlerExecutionTime_ = 0.0;   // host seconds
    Handler handler_;
};
