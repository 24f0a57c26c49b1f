#pragma once
// A thread of its own that calls a callback every interval seconds once started. Calls are
// scheduled by absolute due times, so the average period holds however long each call takes
// (up to the period); a loop that falls more than one period behind skips ahead instead of
// bursting. An interval of 0 (or no callback) gives a bare thread whose only work is the blocks
// performed on its runLoop(). Destroying a running loop stops it and waits for its thread.
// Any thread; the callback and performed blocks run on the loop's thread.
#include "platform/basics/PLRunLoop.h"

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class PLThreadLoop {
public:
    // interval in seconds: 0 for none; a negative or NaN interval is refused (0 is used).
    explicit PLThreadLoop(double interval, std::function<void()> callback = {});
    ~PLThreadLoop();
    PLThreadLoop(const PLThreadLoop&) = delete;
    PLThreadLoop& operator=(const PLThreadLoop&) = delete;

    // Starts the thread; nothing when it already runs.
    void start();
    // Takes effect from the last call's due time; 0 or infinity stop the periodic calls.
    // A negative or NaN interval is refused.
    void setInterval(double seconds);
    double interval() const;
    bool isRunning() const;
    // The run loop of the thread, or null while the loop is not running.
    std::shared_ptr<PLRunLoop> runLoop() const;
    // Stops the loop and waits until its thread has finished the call in progress. Called from
    // the loop's own thread it only stops it (the thread ends when that call returns).
    void stopAndWaitUntilDone();

private:
    std::function<void()> callback_;
    mutable std::mutex lock_;
    double interval_ = 0;
    std::shared_ptr<PLRunLoop> loop_;
    std::thread thread_;
};
