/*
 * Reads the time through a replaceable atomic function pointer, with the host clock behind it.
 */
#include "control/routing/NumFXClock.h"

#include "platform/basics/PLTime.h"

#include <atomic>

namespace {
std::atomic<NumFXClock::Function> clockFn{nullptr};
} // namespace

double NumFXClock::now()
{
    // Loaded once, so a concurrent reset cannot make the pointer null between the test and the
    // call.
    const Function fn = clockFn.load(std::memory_order_acquire);
    return fn ? fn() : PLHostTimeSecondsNow();
}

void NumFXClock::setClock(Function clock)
{
    clockFn.store(clock, std::memory_order_release);
}
