/*
 * Calls a callback at a steady rate from a thread of its own, passing the time one period after
 * the tick's deadline. start and stop share the thread handle and two flags with that thread under
 * lock_, and wake_ cuts its sleep short on a stop. Two helpers stand apart from the ticking: one
 * raises the calling thread's priority, the other runs work on a second thread while events are
 * processed.
 */
#include "app/outputs/CanvasDisplayLink.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <atomic>
#include <memory>
#include <cerrno>
#include <cmath>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

namespace {

// Seconds per tick, or NAN for a rate that is zero, negative or not finite. Rates are held to
// 1..1000, so 5000 gives 0.001 and 0.5 gives 1.
double nominalPeriodFor(double rate)
{
    if (!std::isfinite(rate) || rate <= 0)
        return NAN;
    return 1.0 / std::clamp(rate, 1.0, 1000.0);
}

} // namespace

// An unusable rate still ticks, at 1/60 s, but its time stamps carry a period of 0. tickPeriod_
// reads nominalPeriod_, so that member must stay declared before it.
CanvasDisplayLink::CanvasDisplayLink(double refreshRate, OutputCallback callback)
    : callback_(std::move(callback)),
      nominalPeriod_(nominalPeriodFor(refreshRate)),
      tickPeriod_(std::isfinite(nominalPeriod_) ? nominalPeriod_ : 1.0 / 60.0)
{
}

CanvasDisplayLink::~CanvasDisplayLink()
{
    stop();
    std::lock_guard g(lock_);
    if (thread_.joinable())
        thread_.detach();   // released from its own tick: the thread ends when the tick returns
}

int CanvasDisplayLink::start()
{
    std::lock_guard g(lock_);
    if (running_)
        return 0;
    if (thread_.joinable())
        return 0;   // a stop is still waiting for the old thread
    stopRequested_ = false;
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& e) {
        // A zero code would read as success, so EAGAIN stands in for it.
        return e.code().value() ? e.code().value() : EAGAIN;
    }
    running_ = true;
    return 0;
}

// The handle is moved out under the lock but joined outside it, because run() needs the lock to
// see the request; joining while holding it would deadlock. A call from the tick itself skips the
// join, as a thread cannot wait for itself.
void CanvasDisplayLink::stop()
{
    std::thread t;
    {
        std::lock_guard g(lock_);
        stopRequested_ = true;
        running_ = false;
        if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
            t = std::move(thread_);
    }
    wake_.notify_all();
    if (t.joinable())
        t.join();
}

bool CanvasDisplayLink::isRunning() const
{
    std::lock_guard g(lock_);
    return running_;
}

bool CanvasDisplayLink::isLinkThread() const
{
    std::lock_guard g(lock_);
    return thread_.get_id() == std::this_thread::get_id();
}

void CanvasDisplayLink::raiseThisThreadPriority()
{
    // Real-time scheduling would let a slow pass starve the rest of the machine; a lower nice
    // value is what an ordinary user process may ask for (and it fails quietly otherwise).
    const pid_t tid = pid_t(::syscall(SYS_gettid));
    // -1 is a valid nice value as well as the error result, so only errno tells them apart and it
    // has to be cleared first.
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, id_t(tid));
    if (errno == 0 && current > -10)
        (void)::setpriority(PRIO_PROCESS, id_t(tid), -10);
}

// Returns true only if the work finished within the limit. After a timeout the work goes on in a
// detached thread, so whatever it refers to must outlive this call; the done flag is shared for
// that reason. False can also mean the thread never started.
bool CanvasDisplayLink::runWhileMainRuns(std::function<void()> work, std::chrono::milliseconds limit)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread worker;
    try {
        worker = std::thread([work = std::move(work), done] {
            work();
            done->store(true);
        });
    } catch (const std::system_error&) {
        return false;
    }
    const auto until = Clock::now() + limit;
    while (!done->load() && Clock::now() < until) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!done->load()) {
        worker.detach();
        return false;
    }
    worker.join();
    return true;
}

void CanvasDisplayLink::run()
{
    pthread_setname_np(pthread_self(), "PLDisplayLink");
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(tickPeriod_));
    const int64_t periodNanos =
        std::isfinite(nominalPeriod_) ? int64_t(std::llround(nominalPeriod_ * 1e9)) : 0;
    Clock::time_point deadline = Clock::now();
    for (;;) {
        {
            std::unique_lock g(lock_);
            // The first deadline is the present, so the first tick comes at once. The predicate
            // sends a spurious wake back to sleep.
            wake_.wait_until(g, deadline, [this] { return stopRequested_; });
            if (stopRequested_)
                return;
        }
        const Clock::time_point shown = deadline + period;
        const auto hostNanos =
            std::chrono::duration_cast<std::chrono::nanoseconds>(shown.time_since_epoch()).count();
        // Called without the lock, so the callback may use stop() or isRunning().
        if (callback_)
            callback_(PLDisplayLinkTimeStamp::make(uint64_t(hostNanos), periodNanos));
        deadline += period;
        const Clock::time_point now = Clock::now();
        if (deadline <= now) {
            // Overran: keep the phase, drop the deadlines already gone.
            const auto behind = (now - deadline) / period + 1;
            // With a 10 ms period, a deadline of 110 and a time of 135, behind is 25 / 10 + 1 = 3,
            // so the next tick is at 140.
            deadline += period * behind;
        }
    }
}
