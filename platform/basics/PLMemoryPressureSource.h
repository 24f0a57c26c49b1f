#pragma once
// The system's memory-pressure signal: on Linux a pressure-stall trigger on
// /proc/pressure/memory (some task stalled 200 ms within 2 s), watched by a socket notifier on
// the main thread. Where the kernel offers no such trigger there is no signal, and nothing fires.
// An event counts only when the stall read back since the last event (or the start) reaches the
// trigger's own bound: the kernel also fires once soon after the trigger is registered.
// Main thread only: start() once; the handler runs on the main thread, at most once per window.
#include <QByteArrayView>
#include <QtGlobal>

#include <functional>
#include <optional>

class QObject;

namespace PLMemoryPressureSource {
inline constexpr qint64 kStallMicroseconds = 200000;
inline constexpr qint64 kWindowMicroseconds = 2000000;

// True when a source was armed; `owner` parents the notifier and so bounds its life.
bool start(QObject* owner, std::function<void()> handler);
// The "some" line's total stalled time of a pressure file's text.
std::optional<qint64> someStalledMicroseconds(QByteArrayView text);
// Whether an event between two readings of that total is a real stall.
bool stalledEnough(std::optional<qint64> before, std::optional<qint64> now);
}
