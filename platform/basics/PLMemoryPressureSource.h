#pragma once
// The system's memory-pressure signal: on Linux a pressure-stall trigger on
// /proc/pressure/memory (some task stalled 200 ms within 2 s), watched by a socket notifier on
// the main thread. Where the kernel offers no such trigger there is no signal, and nothing fires.
// Main thread only: start() once; the handler runs on the main thread, at most once per window.
#include <functional>

class QObject;

namespace PLMemoryPressureSource {
// True when a source was armed; `owner` parents the notifier and so bounds its life.
bool start(QObject* owner, std::function<void()> handler);
}
