#pragma once
// Work sent to the main (Qt GUI) thread. Callable from any thread; work runs in the order sent.
// Without an application object there is no event loop, so work runs at once on the caller (logged
// once); once the application object has gone, work sent from another thread than the program's
// first is dropped instead (logged once). Exceptions thrown by the work are caught and logged on
// the main thread.
#include <functional>

// The application object's thread; before one exists, the thread that started the program.
bool isMainThread();
// Queues fn on the main thread's event loop; runs it at once when called on the main thread and
// `inlineIfMain` is set.
void runOnMain(std::function<void()> fn, bool inlineIfMain = false);
// Runs fn on the main thread and waits for it; inline when already on main. Never call it from a
// thread the main thread may be waiting on, nor from the render or audio threads.
void runOnMainSync(const std::function<void()>& fn);
