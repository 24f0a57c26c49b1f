#pragma once
// When to try a peer that does not answer again: 1, 2, 4, 8, 16 s after the first failures, then
// every 30 s; a success starts over. Times are seconds on a clock the owner gives (so tests can
// inject one). Not locked: the owner serialises calls.
#include <functional>

class DIZAZQueryRetrySchedule {
public:
    using Clock = std::function<double()>;   // seconds, monotonic
    // Seconds between attempt n (0-based, after n failures) and the next.
    static double delayAfterFailures(int failures);
    // A monotonic clock in seconds.
    static Clock steadyClock();

    explicit DIZAZQueryRetrySchedule(Clock clock = steadyClock());

    void failed();      // an attempt failed now
    void succeeded();   // forget the failures
    // Whether an attempt is due now: always after a success or before the first failure.
    bool isDue() const;
    double nextAttemptTime() const { return next_; }
    int failures() const { return failures_; }

private:
    Clock clock_;
    int failures_ = 0;
    double next_ = 0;
};
