#pragma once
// The work queue of one PLThreadLoop thread: blocks performed here run on that thread, one at a
// time, in the order queued, between the loop's periodic calls. Answered by
// PLThreadLoop::runLoop() while the thread runs. Blocks still queued when the loop stops are
// dropped, not run.
// Any thread.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class PLRunLoop {
public:
    PLRunLoop(const PLRunLoop&) = delete;
    PLRunLoop& operator=(const PLRunLoop&) = delete;

    // Queues block for the loop's thread; false (block dropped) once the loop has stopped.
    bool performBlock(std::function<void()> block);
    // True on the loop's own thread.
    bool isCurrent() const;

private:
    friend class PLThreadLoop;
    PLRunLoop(double interval, std::function<void()> callback);
    void run();
    void setInterval(double seconds);
    void requestStop();

    const std::function<void()> callback_;
    std::atomic<std::thread::id> threadId_{};
    std::mutex lock_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> blocks_;
    double interval_;             // under lock_
    bool intervalChanged_ = false;
    bool stopping_ = false;
};
