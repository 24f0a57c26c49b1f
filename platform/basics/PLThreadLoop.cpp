/*
 * Pairs a run loop with the thread that runs it, making both anew at each start and giving both up
 * at stop. The lock guards the interval, loop and thread handle, and loop_ being set is what
 * counts as running.
 */
#include "platform/basics/PLThreadLoop.h"

#include "platform/foundation/PLLog.h"

#include <cmath>

namespace {
bool validInterval(double s) { return s >= 0; }   // false for NaN too
} // namespace

PLThreadLoop::PLThreadLoop(double interval, std::function<void()> callback)
    : callback_(std::move(callback))
{
    if (validInterval(interval))
        interval_ = interval;
    else
        PLLog("ERR: PLThreadLoop interval %f refused in %s", interval, __func__);
}

PLThreadLoop::~PLThreadLoop() { stopAndWaitUntilDone(); }

void PLThreadLoop::start()
{
    std::lock_guard g(lock_);
    if (loop_)
        return;
    loop_ = std::shared_ptr<PLRunLoop>(new PLRunLoop(interval_, callback_));
    // The thread holds its own share of the loop, so the loop outlives stopAndWaitUntilDone
    // dropping loop_ while run() is still returning.
    thread_ = std::thread([loop = loop_] { loop->run(); });
}

void PLThreadLoop::setInterval(double seconds)
{
    if (!validInterval(seconds)) {
        PLLog("ERR: PLThreadLoop interval %f refused in %s", seconds, __func__);
        return;
    }
    std::lock_guard g(lock_);
    interval_ = seconds;
    if (loop_)
        loop_->setInterval(seconds);
}

double PLThreadLoop::interval() const
{
    std::lock_guard g(lock_);
    return interval_;
}

bool PLThreadLoop::isRunning() const
{
    std::lock_guard g(lock_);
    return loop_ != nullptr;
}

std::shared_ptr<PLRunLoop> PLThreadLoop::runLoop() const
{
    std::lock_guard g(lock_);
    return loop_;
}

void PLThreadLoop::stopAndWaitUntilDone()
{
    std::shared_ptr<PLRunLoop> loop;
    std::thread thread;
    {
        // Both handles are moved out under the lock, but the join comes after it is released: a
        // callback that calls interval() or isRunning() would otherwise block on lock_ while this
        // waits for it.
        std::lock_guard g(lock_);
        loop = std::move(loop_);
        thread = std::move(thread_);
    }
    if (loop)
        loop->requestStop();
    if (!thread.joinable())
        return;
    if (thread.get_id() == std::this_thread::get_id()) {
        // Its own call stops it: the thread ends when that call returns, holding its own loop.
        thread.detach();
        return;
    }
    thread.join();
}
