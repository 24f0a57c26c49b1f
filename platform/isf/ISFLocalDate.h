#pragma once
// The local date a shader's DATE reads, worked out on a render pass without the C library: its
// local-time lookup takes the time-zone lock. The zone's offset from UTC for the current minute
// and the next is taken on a thread of its own at each minute (which also sees a change of zone
// within a minute), published, and the pass turns the wall clock into a date by arithmetic.
#include <QtGlobal>

#include <atomic>

struct ISFLocalDate {
    int year = 0, month = 0, day = 0;
    double seconds = 0;   // into the day
};

// The offsets around one minute's end, as the C library gives them.
struct ISFZoneWindow {
    qint64 boundaryMs = 0;   // the next minute's start, in ms since the Unix epoch
    int offsetBefore = 0;    // seconds east of UTC before it
    int offsetAfter = 0;     // and from it on
};

namespace ISFLocalDateClock {
// Not on a real-time thread: the window around the minute `wallMs` falls in.
ISFZoneWindow windowAt(qint64 wallMs);
// Any thread: the local date at `wallMs` in the window's zone.
ISFLocalDate dateAt(qint64 wallMs, const ISFZoneWindow& window);
// Not on a real-time thread: starts the thread that keeps the window (once; later calls do
// nothing) after taking the first window on the caller's.
void start();
// Any thread, a real-time one too: no lock, no allocation, no call into the C library's local
// time. Before start(), the date in UTC.
ISFLocalDate now(qint64 wallMs);
} // namespace ISFLocalDateClock
