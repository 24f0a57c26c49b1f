#include "platform/basics/PLRunLoop.h"

#include "platform/foundation/PLLogRepeats.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <pthread.h>

namespace {

void runGuarded(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const std::exception& ex) {
        PLLogRepeats::shared().log("ERR: thread loop work threw: %s", ex.what());   // on every tick
    } catch (...) {
        PLLogRepeats::shared().log("ERR: thread loop work threw");
    }
}

bool periodic(double interval) { return interval > 0 && std::isfinite(interval); }

} // namespace

PLRunLoop::PLRunLoop(double interval, std::function<void()> callback)
    : callback_(std::move(callback)), interval_(interval)
{
}

bool PLRunLoop::performBlock(std::function<void()> block)
{
    if (!block)
        return false;
    {
        std::lock_guard g(lock_);
        if (stopping_)
            return false;
        blocks_.push_back(std::move(block));
    }
    cv_.notify_one();
    return true;
}

bool PLRunLoop::isCurrent() const { return threadId_.load() == std::this_thread::get_id(); }

void PLRunLoop::setInterval(double seconds)
{
    {
        std::lock_guard g(lock_);
        interval_ = seconds;
        intervalChanged_ = true;
    }
    cv_.notify_one();
}

void PLRunLoop::requestStop()
{
    {
        std::lock_guard g(lock_);
        stopping_ = true;
    }
    cv_.notify_one();
}

void PLRunLoop::run()
{
    using Clock = std::chrono::steady_clock;
    threadId_.store(std::this_thread::get_id());
    pthread_setname_np(pthread_self(), "PLThreadLoop");

    // Periods beyond ~31 years are held at that: converting a larger one to clock ticks would
    // overflow, and the loop would then run flat out instead of hardly ever.
    const auto toDuration = [](double s) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::min(s, 1.0e9)));
    };

    std::unique_lock l(lock_);
    // The due time of the previous call (or of the start): the next one is one period after it.
    Clock::time_point lastDue = Clock::now();
    bool wasTicking = callback_ && periodic(interval_);
    Clock::time_point due = lastDue + (wasTicking ? toDuration(interval_) : Clock::duration::zero());
    while (!stopping_) {
        if (!blocks_.empty()) {
            std::function<void()> block = std::move(blocks_.front());
            blocks_.pop_front();
            l.unlock();
            runGuarded(block);
            block = nullptr;   // its captures are released outside the lock too
            l.lock();
            continue;
        }
        const double interval = interval_;
        const bool ticking = callback_ && periodic(interval);
        if (intervalChanged_) {
            intervalChanged_ = false;
            if (ticking)   // resuming counts from now, a new period from the last call
                due = (wasTicking ? lastDue : Clock::now()) + toDuration(interval);
            if (!wasTicking)
                lastDue = Clock::now();
            wasTicking = ticking;
        }
        if (!ticking) {
            cv_.wait(l);
            continue;
        }
        if (Clock::now() < due) {
            cv_.wait_until(l, due);
            continue;
        }
        l.unlock();
        runGuarded(callback_);
        l.lock();
        const Clock::duration period = toDuration(interval);
        lastDue = due;
        due += period;
        const Clock::time_point after = Clock::now();
        if (after - due > period) {   // far behind: skip ahead rather than burst
            lastDue = after;
            due = after + period;
        }
    }
    // Blocks never run are dropped here, outside the lock.
    std::deque<std::function<void()>> dropped;
    dropped.swap(blocks_);
    l.unlock();
}
