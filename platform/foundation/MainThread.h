#pragma once
// Work sent to the main (Qt GUI) thread.
#include <functional>

bool isMainThread();
// Queues fn on the main thread's event loop; runs it at once when called on the main thread and
// `inlineIfMain` is set.
void runOnMain(std::function<void()> fn, bool inlineIfMain = false);
// Runs fn on the main thread and waits for it; inline when already on main. Never call it from a
// thread the main thread may be waiting on.
void runOnMainSync(const std::function<void()>& fn);
