#pragma once
// Records stalls of the main thread: the main thread beats every second (a timer of its event
// loop); a thread of the watchdog's own looks every second and, once no beat came for the
// threshold (20 s), writes "hang-<pid>-<n>.txt" (0600) to the reports folder: the stall's length,
// the main thread's frames and /proc/self/maps, in the crash record's form (PLCrashRecord reads
// it). One record per stall; the main thread's return is logged; only the newest
// kKeptHangReports hang records stay. Never touches the render or JACK threads.
// The frames are a stack scan, not an unwinding: a signal to the main thread copies its program
// counter and the top of its stack (no lock taken, so a main thread holding the unwinder's lock
// stays merely slow), and the watchdog's thread lists the copied words that point into executable
// mappings. They may include stale return addresses.
// start and stop on the main thread, with its event loop running or about to run.
#include <QString>

#include <memory>

class PLHangWatchdog {
public:
    static constexpr int kThresholdSeconds = 20;
    static constexpr int kKeptHangReports = 20;

    // False when one runs already.
    static bool start(const QString& reportsFolder, int thresholdSeconds = kThresholdSeconds);
    static void stop();
    static bool running();
    // Stalls recorded since start.
    static int hangsRecorded();

    // Removes all but the newest `keep` "hang-*.txt" in the folder.
    static void pruneHangReports(const QString& folder, int keep = kKeptHangReports);
    // Called inside the frames signal's handler after it claimed the copy; tests make it slow.
    static void setHandlerHookForTesting(void (*hook)());
};
