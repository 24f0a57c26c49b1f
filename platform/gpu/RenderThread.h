#pragma once
// A thread that, once started, calls its callback every `interval` seconds with its own GL
// context of the share group current. The period is kept by absolute deadlines: a late tick
// does not shift the ones after it, and a tick missed by more than a whole period is dropped
// rather than run in a burst. An interval of 0 (or not a number) makes the thread idle.
// After each tick the thread deletes GL names waiting for deletion.
// start/pause/stop/setInterval from any thread; stopAndWaitUntilDone from any thread but its
// own; the callback runs on the render thread ("PLRenderThread").
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class RenderThread {
public:
    RenderThread(double interval, std::function<void()> callback);
    ~RenderThread();   // stops and waits
    RenderThread(const RenderThread&) = delete;
    RenderThread& operator=(const RenderThread&) = delete;

    // Starts the thread, or resumes it after pause(); restarts it after stop().
    void start();
    // Stops calling the callback; the thread and its context stay.
    void pause();
    // Asks the thread to end after the tick in progress; returns at once.
    void stop();
    // Returns when the thread has ended. From the render thread itself it only asks it to end.
    void stopAndWaitUntilDone();

    double interval() const;   // any thread, the render pass too: no lock
    void setInterval(double seconds);
    bool isRunning() const;
    bool isPaused() const;
    bool isRenderThread() const;

private:
    void run();

    using Clock = std::chrono::steady_clock;
    const std::function<void()> callback_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::atomic<double> interval_;   // changed under lock_, read without it
    bool paused_ = false;
    bool stopRequested_ = false;
    bool running_ = false;
    unsigned long generation_ = 0;   // bumped by setInterval and resume, to re-plan the deadline
    std::thread thread_;
};
