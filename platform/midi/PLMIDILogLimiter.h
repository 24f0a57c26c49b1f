#pragma once
// At most one log line per burst of bad input: a kind's first event after a quiet gap is logged,
// later events of the burst are only counted, and the next line says how many were left out. A
// burst that never pauses gets one more line per `longBurst`. Any thread (one small lock).
#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>

class PLMIDILogLimiter {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kKinds = 8;

    explicit PLMIDILogLimiter(Clock::duration quietGap = std::chrono::seconds(1),
                              Clock::duration longBurst = std::chrono::seconds(60))
        : quietGap_(quietGap), longBurst_(longBurst)
    {
    }

    // True when a line for `kind` (0 to kKinds-1) may be written for an event at `now`;
    // `suppressed` then gets the number of events of that kind left unlogged before it.
    bool admit(int kind, Clock::time_point now, std::uint64_t* suppressed = nullptr);

private:
    struct Kind {
        bool seen = false;
        Clock::time_point lastEvent{}, lastLine{};
        std::uint64_t suppressed = 0;
    };
    const Clock::duration quietGap_, longBurst_;
    std::mutex lock_;
    std::array<Kind, kKinds> kinds_{};
};
