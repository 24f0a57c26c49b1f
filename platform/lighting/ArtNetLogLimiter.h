#pragma once
// Keeps a flood of bad packets from flooding the log: at most one line per kind per interval.
// The first event of a quiet kind is logged at once; events within the interval after a line are
// only counted, and the next line reports how many were left out. Any thread (one small lock).
#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>

class ArtNetLogLimiter {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kKinds = 16;

    explicit ArtNetLogLimiter(Clock::duration interval = std::chrono::seconds(1)) : interval_(interval) {}

    // True when a line for `kind` (0 to kKinds-1) may be written at `now`; `suppressed` then gets
    // the number of its events left unlogged since its last line. Other kinds are never admitted.
    bool admit(int kind, Clock::time_point now, std::uint64_t* suppressed);

private:
    struct Kind {
        bool logged = false;
        Clock::time_point last{};
        std::uint64_t suppressed = 0;
    };
    const Clock::duration interval_;
    std::mutex lock_;
    std::array<Kind, kKinds> kinds_{};
};
