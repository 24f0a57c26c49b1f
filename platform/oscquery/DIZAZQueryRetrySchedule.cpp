/*
 * Counts failures in a row and turns the count into the clock time before which isDue() is false.
 */
#include "platform/oscquery/DIZAZQueryRetrySchedule.h"

#include <chrono>

double DIZAZQueryRetrySchedule::delayAfterFailures(int failures)
{
    if (failures <= 0)
        return 0;
    // The cap also bounds the shift below: 5 failures give 1 << 4 = 16 s, the sixth gives 30.
    if (failures > 5)
        return 30;
    return double(1 << (failures - 1));
}

DIZAZQueryRetrySchedule::Clock DIZAZQueryRetrySchedule::steadyClock()
{
    return [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
}

DIZAZQueryRetrySchedule::DIZAZQueryRetrySchedule(Clock clock) : clock_(clock ? std::move(clock) : steadyClock()) {}

void DIZAZQueryRetrySchedule::failed()
{
    // Counted before the delay is worked out, so the first failure waits 1 s, not 0.
    ++failures_;
    next_ = clock_() + delayAfterFailures(failures_);
}

void DIZAZQueryRetrySchedule::succeeded()
{
    failures_ = 0;
    next_ = 0;
}

bool DIZAZQueryRetrySchedule::isDue() const
{
    return failures_ == 0 || clock_() >= next_;
}
