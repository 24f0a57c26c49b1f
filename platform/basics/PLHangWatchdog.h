#pragma once
// Records stalls of the main thread: the main thread beats every second (a timer of its event
// loop); a thread of the watchdog's own looks every second and, once no beat came for the
// threshold (20 s), writes "hang-<pid>-<n>.txt" (0600) to the reports folder: the stall's length,
// the main thread's frames (taken by a signal sent to the main thread alone) and /proc/self/maps,
// in the crash record's form (PLCrashRecord reads it). One record per stall; the main thread's
// return is logged. Never touches the render or JACK threads.
// start and stop on the main thread, with its event loop running or about to run.
#include <QString>

#include <memory>

class PLHangWatchdog {
public:
    static constexpr int kThresholdSeconds = 20;

    // False when one runs already.
    static bool start(const QString& reportsFolder, int thresholdSeconds = kThresholdSeconds);
    static void stop();
    static bool running();
    // Stalls recorded since start.
    static int hangsRecorded();
};
