/*
 * Keeps the start as one atomic count of steady-clock nanoseconds, which a restart replaces whole.
 */
#include "platform/basics/PLStopwatch.h"

#include <chrono>

namespace {
std::int64_t nowNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

PLStopwatch::PLStopwatch() : startNs_(nowNs()) {}

void PLStopwatch::start() { startNs_.store(nowNs(), std::memory_order_relaxed); }

double PLStopwatch::timeSinceStart() const
{
    // Subtracted as integers before scaling: 1500000000 ns gives 1.5.
    return double(nowNs() - startNs_.load(std::memory_order_relaxed)) * 1e-9;
}
