#pragma once
// The work a program without the launch table (a test's, a bench's or a fuzzer's main) does
// before its application object goes: such a main may include no subsystem, so each subsystem
// adds its own as it is first made, and the main runs the list. The program's own quit does not
// run it: the launch table's stops do that work, in the order they give.
#include <functional>

namespace PLExitWork {

// The order the work runs in; within one, the last added runs first.
enum class Order {
    StopLoads,              // the media library's queues stop, waited for a bounded time
    EndPasses,              // every pass still drawing (a swapped-out display's link, a render thread)
    EndLoadsOrTheProcess,   // a load that still runs ends the process, before what it uses goes
    CloseDevice,            // the GPU device, before the display connection closes
};

// Any thread.
void add(Order order, std::function<void()> work);

// Runs what was added, in order, once; later additions run at a later call. Main thread,
// while the application object is still whole.
void runBeforeTheApplicationGoes();

// Declared right after the application object, so that every way out of main runs the list.
struct BeforeTheApplicationGoes {
    BeforeTheApplicationGoes() = default;
    BeforeTheApplicationGoes(const BeforeTheApplicationGoes&) = delete;
    BeforeTheApplicationGoes& operator=(const BeforeTheApplicationGoes&) = delete;
    ~BeforeTheApplicationGoes() { runBeforeTheApplicationGoes(); }
};

} // namespace PLExitWork
