#pragma once
// A media time as a rational number (value / timescale seconds), so that frame times and the
// intervals between them add up exactly; and the one monotonic host clock of the program.
// Plain value type: any thread.
#include <QtGlobal>
#include <functional>

struct PLTime {
    qint64 value = 0;
    qint32 timescale = 0;   // > 0 for a valid time

    static PLTime make(qint64 value, qint32 timescale) { return PLTime{value, timescale}; }
    static PLTime invalid() { return PLTime{}; }
    // Rounded to nanoseconds; invalid for a number that is not finite or out of range.
    static PLTime fromSeconds(double seconds);

    bool isValid() const { return timescale > 0; }
    double seconds() const;   // NaN when invalid

    // Exact when the common timescale fits in 32 bits, else at nanosecond resolution. Invalid when
    // either side is invalid or the result does not fit.
    friend PLTime operator-(const PLTime& a, const PLTime& b);
    friend PLTime operator+(const PLTime& a, const PLTime& b);
};

// Host time: the monotonic clock (CLOCK_MONOTONIC) in nanoseconds.
PLTime PLHostTimeNow();
// The same clock in seconds.
double PLHostTimeSecondsNow();

// Where a pacing object reads "now"; tests pass their own timeline.
using PLTimeClock = std::function<PLTime()>;
using PLSecondsClock = std::function<double()>;
