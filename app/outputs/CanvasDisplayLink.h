#pragma once
// The display link of one output display: a thread of its own that calls the output callback
// once per refresh of the display's screen. Ticks are planned by absolute deadlines in phase
// with the first one, so the period holds however long a tick takes; deadlines a tick overran
// are skipped, never run in a burst. Where the driver syncs buffer swaps to the screen (swap
// interval 1), a window's swap inside the tick lines the ticks up with the screen's refresh.
// The callback gets the output time: when a picture drawn in this tick reaches the screen (the
// tick's deadline plus one period).
// start() and stop() from any thread but the link's own; stop() waits for the tick in flight,
// so callers that must not wait hand it to another thread. The callback runs on the link thread.
#include "app/outputs/PLDisplayLinkTimeStamp.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class CanvasDisplayLink {
public:
    using OutputCallback = std::function<void(const PLDisplayLinkTimeStamp& outputTime)>;

    // A link ticking at refreshRate Hz. A rate that is not finite or not above 0 leaves the
    // nominal period indefinite, and the link ticks at 60 Hz; rates are held to 1 ... 1000 Hz.
    CanvasDisplayLink(double refreshRate, OutputCallback callback);
    ~CanvasDisplayLink();   // stops and waits
    CanvasDisplayLink(const CanvasDisplayLink&) = delete;
    CanvasDisplayLink& operator=(const CanvasDisplayLink&) = delete;

    // Starts the thread; 0, or the system's error code when no thread could be made.
    int start();
    void stop();
    bool isRunning() const;
    bool isLinkThread() const;

    // Seconds per refresh; NaN when indefinite.
    double nominalOutputVideoRefreshPeriod() const { return nominalPeriod_; }
    double tickPeriod() const { return tickPeriod_; }

    // Best effort, for the calling thread: the highest priority an unprivileged process may
    // ask for without real-time scheduling.
    static void raiseThisThreadPriority();

    // Main thread: runs `work` on a thread of its own and keeps the main thread's events going
    // until it returns, so that work waiting for a tick that waits on the main thread still ends.
    // False when it had not returned within `limit`; it then goes on alone (and keeps what it holds).
    static bool runWhileMainRuns(std::function<void()> work, std::chrono::milliseconds limit);

private:
    using Clock = std::chrono::steady_clock;
    void run();

    const OutputCallback callback_;
    const double nominalPeriod_;
    const double tickPeriod_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    bool running_ = false;
    bool stopRequested_ = false;
    std::thread thread_;
};
