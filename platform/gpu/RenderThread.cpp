/*
 * Runs a callback periodically on a dedicated thread that sleeps on a condition variable until the
 * next deadline. The control methods change flags under lock_ and notify; run() reads them under
 * the same lock and releases it only while waiting or ticking. A change of generation_ tells the
 * loop that its planned deadline is out of date. The std::thread is moved out under the lock and
 * joined outside it, because run() needs the lock to finish.
 */
#include "platform/gpu/RenderThread.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogRepeats.h"
#include "platform/gpu/PLGLThreadContext.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/RenderProperties.h"

#include <pthread.h>

#include <cmath>
#include <exception>

namespace {
// Negative, infinite and NaN values become 0, the one value run() has to recognise as idle.
double cleanInterval(double seconds)
{
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
}
}

RenderThread::RenderThread(double interval, std::function<void()> callback)
    : callback_(std::move(callback)), interval_(cleanInterval(interval))
{
}

RenderThread::~RenderThread()
{
    stopAndWaitUntilDone();
}

void RenderThread::start()
{
    std::thread finished;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (running_ && !stopRequested_) {
            if (paused_) {
                paused_ = false;
                // Makes run() plan anew instead of keeping a deadline from before the pause.
                ++generation_;
                wake_.notify_all();
            }
            return;
        }
        finished = std::move(thread_);   // ended, or ending after stop()
    }
    if (finished.joinable()) {
        if (finished.get_id() == std::this_thread::get_id()) {
            finished.detach();
        } else {
            finished.join();
        }
    }
    // The thread's context needs a surface made on the main thread: keep some ready.
    if (isMainThread())
        if (auto device = RenderProperties::global().device())
            device->reserveSurfaces(PLMTLDevice::defaultSpareSurfaces);
    std::lock_guard<std::mutex> g(lock_);
    // The lock was free during the join, so another caller may have started the thread meanwhile.
    if (running_)
        return;
    stopRequested_ = false;
    paused_ = false;
    running_ = true;
    ++generation_;
    thread_ = std::thread([this] { run(); });
}

void RenderThread::pause()
{
    std::lock_guard<std::mutex> g(lock_);
    paused_ = true;
    wake_.notify_all();
}

void RenderThread::stop()
{
    // The ended thread stays in thread_, to be joined by a later start() or
    // stopAndWaitUntilDone().
    std::lock_guard<std::mutex> g(lock_);
    stopRequested_ = true;
    wake_.notify_all();
}

void RenderThread::stopAndWaitUntilDone()
{
    std::thread t;
    {
        std::lock_guard<std::mutex> g(lock_);
        stopRequested_ = true;
        wake_.notify_all();
        // A thread cannot join itself. thread_ is left in place so that another thread can still
        // join it.
        if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id())
            return;   // the loop ends after this tick
        t = std::move(thread_);
    }
    if (t.joinable())
        t.join();
}

double RenderThread::interval() const
{
    // Every pass asks: no lock.
    return interval_.load(std::memory_order_relaxed);
}

void RenderThread::setInterval(double seconds)
{
    std::lock_guard<std::mutex> g(lock_);
    interval_.store(cleanInterval(seconds), std::memory_order_relaxed);
    // Ends the wait in progress, so a long old interval does not delay the new one.
    ++generation_;
    wake_.notify_all();
}

bool RenderThread::isRunning() const
{
    std::lock_guard<std::mutex> g(lock_);
    return running_ && !stopRequested_;
}

bool RenderThread::isPaused() const
{
    std::lock_guard<std::mutex> g(lock_);
    return paused_;
}

bool RenderThread::isRenderThread() const
{
    std::lock_guard<std::mutex> g(lock_);
    return thread_.get_id() == std::this_thread::get_id();
}

void RenderThread::run()
{
    pthread_setname_np(pthread_self(), "PLRenderThread");
    const bool haveContext = PLGLThreadContext::makeCurrentForThisThread();
    if (!haveContext)
        PLLog("ERR: render thread runs without a GL context");
    std::unique_lock<std::mutex> g(lock_);
    Clock::time_point last = Clock::now();
    Clock::time_point deadline = last;
    // Stands for no plan yet: the first tick comes a full period after the start, not at once.
    unsigned long planned = ~0ul;
    while (!stopRequested_) {
        if (paused_ || interval_ <= 0) {
            wake_.wait(g, [this] { return stopRequested_ || (!paused_ && interval_ > 0); });
            planned = ~0ul;   // re-plan from now
            continue;
        }
        const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(interval_.load()));
        if (planned != generation_) {
            // A new interval counts from the last tick; a resumed thread from now.
            const Clock::time_point now = Clock::now();
            // With the last tick at 100 ms and a new period of 10 ms, a change at 105 gives 110; a
            // change at 130 gives 130, an immediate tick, not one in the past.
            deadline = std::max(last + period, now);
            if (planned == ~0ul)
                deadline = now + period;
            planned = generation_;
        }
        const unsigned long gen = generation_;
        wake_.wait_until(g, deadline, [&] { return stopRequested_ || paused_ || generation_ != gen; });
        if (stopRequested_)
            break;
        if (paused_ || generation_ != gen || Clock::now() < deadline)
            continue;
        // The callback may call pause(), stop() or setInterval(), which take this lock.
        g.unlock();
        if (haveContext)
            PLGLThreadContext::makeCurrentForThisThread();   // a callback may have switched it
        // An exception leaving the thread's function would end the process.
        try {
            callback_();
        } catch (const std::exception& e) {
            PLLogRepeats::shared().log("ERR: render callback threw: %s", e.what());   // on every frame
        } catch (...) {
            PLLogRepeats::shared().log("ERR: render callback threw");
        }
        // Deleting GL names needs a current context, so the queue is left alone without one.
        if (haveContext)
            if (auto device = RenderProperties::global().device())
                device->deletionQueue().drain();
        g.lock();
        // Counts from the planned time, not the actual one, so lateness does not add up. With a
        // period of 10 ms and a tick due at 100, finishing at 118 keeps the deadline 110, so the
        // next tick runs at once and the one after is due at 120. Finishing at 125 is 15 ms
        // behind, so the deadline moves to 125.
        last = deadline;
        deadline += period;
        const Clock::time_point now = Clock::now();
        if (now - deadline > period)
            deadline = now;   // more than a period behind: drop the missed ticks
    }
    // Set under the lock before the context is released, so isRunning() can be false slightly
    // before the thread has ended; only a join waits for that.
    running_ = false;
    g.unlock();
    PLGLThreadContext::releaseForThisThread();
}
