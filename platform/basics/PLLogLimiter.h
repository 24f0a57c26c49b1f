#pragma once
// Keeps a flood of bad input from flooding the log: for each kind of event, the first one is
// logged, the ones after it are only counted, and the next line says how many were left out. A
// new line comes when the burst pauses for `quietGap`, and at the latest `maxLineInterval` after
// the last line while it goes on (with kNoQuietGap only the interval counts).
// Any thread (one small lock).
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

class PLLogLimiter {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kNoQuietGap = Clock::duration::max();

    PLLogLimiter(int kinds, Clock::duration maxLineInterval, Clock::duration quietGap = kNoQuietGap);
    PLLogLimiter(const PLLogLimiter&) = delete;
    PLLogLimiter& operator=(const PLLogLimiter&) = delete;

    int kinds() const { return int(kinds_.size()); }
    // True when a line for `kind` (0 to kinds()-1) may be written for an event at `now`;
    // `suppressed` then gets the number of events of that kind left unlogged before it. Other
    // kinds are never admitted.
    bool admit(int kind, Clock::time_point now, std::uint64_t* suppressed = nullptr);

private:
    struct Kind {
        bool seen = false;
        Clock::time_point lastEvent{}, lastLine{};
        std::uint64_t suppressed = 0;
    };
    const Clock::duration maxLineInterval_, quietGap_;
    std::mutex lock_;
    std::vector<Kind> kinds_;
};
