#pragma once
// Coalesces bursts of work: for each (instance, type) pair the block runs at most once per
// interval. The first call of a burst schedules one run `interval` seconds later (trailing
// edge); calls before that run only replace the block, so the run does the latest request.
// A call after the run starts the next burst. The instance is only a key; blocks that outlive
// their object must hold it weakly.
// Any thread. The block runs on the main thread (Queue::Main), or on the throttle's own timer
// thread (Queue::Timer); without a queue it runs on the main thread when called from the main
// thread and on the timer thread otherwise. Blocks on the timer thread must be short: they
// delay the other throttled runs.
#include <functional>

class GCDThrottle {
public:
    enum class Queue { Main, Timer };

    static void throttle(double interval, const void* instance, int type, std::function<void()> block);
    static void throttle(double interval, const void* instance, int type, Queue queue,
                         std::function<void()> block);
};
