#pragma once
// A stopwatch on a clock's time base: the steady clock, or the clock the engine's settings give.
//
// Threads: any; start and time are atomic.
#include "platform/basics/PLTime.h"

#include <atomic>
#include <utility>

class ClockDSWatch {
public:
    explicit ClockDSWatch(PLSecondsClock clock = {}) : clock_(std::move(clock)) { start(); }
    void start() { start_.store(raw()); }
    double time() const { return raw() - start_.load(); }

private:
    double raw() const { return clock_ ? clock_() : PLHostTimeSecondsNow(); }
    PLSecondsClock clock_;
    std::atomic<double> start_{0.0};
};
