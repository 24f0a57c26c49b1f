#pragma once
// Measures time since start() on the steady clock, so wall-clock changes never move it.
// Made started; start() restarts it. Any thread (start and reads may race harmlessly).
#include <atomic>
#include <cstdint>

class PLStopwatch {
public:
    PLStopwatch();
    void start();
    // Seconds since the last start().
    double timeSinceStart() const;

private:
    std::atomic<std::int64_t> startNs_;
};
