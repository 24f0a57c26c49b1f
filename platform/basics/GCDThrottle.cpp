/*
 * Runs throttled blocks from one background thread, started by the first request, that sleeps
 * until the earliest deadline. Both throttle() forms end in Scheduler::add(), which files the
 * block under its key and wakes the thread; run() takes the due entries out of the map and hands
 * each to the main thread or calls it in place. Callers, run() and stop() share the map and the
 * stop flag under one mutex, which is let go before a block runs. Once stop() has run at exit, new
 * requests are dropped.
 */
#include "platform/basics/GCDThrottle.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"

#include <QCoreApplication>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Longest accepted interval: keeps the due-time arithmetic far from overflow.
constexpr double maxInterval = 1.0e6;

struct Pending {
    Clock::time_point due;
    GCDThrottle::Queue queue;
    std::function<void()> block;
};

class Scheduler {
public:
    // Never destroyed: threads that outlive the statics (a file watcher stopped at exit) may still
    // ask for a throttle, and then find it stopped rather than a lock already gone. Its own thread
    // stops at exit, so that no block runs while the statics go.
    static Scheduler& shared()
    {
        static Scheduler* s = [] {
            auto* made = new Scheduler;
            std::atexit([] { shared().stop(); });
            return made;
        }();
        return *s;
    }

    void stop()
    {
        {
            std::lock_guard g(lock_);
            stopping_ = true;
        }
        cv_.notify_one();
        // A block on the timer thread may itself call exit(), and a thread cannot join itself, so
        // the join is skipped there. Reading thread_ without the lock works because add() no
        // longer assigns it once stopping_ is set.
        if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
            thread_.join();
    }

    void add(double interval, const void* instance, int type, GCDThrottle::Queue queue,
             std::function<void()> block)
    {
        std::function<void()> replaced;   // released outside the lock
        {
            std::lock_guard g(lock_);
            if (stopping_)
                return;
            if (!thread_.joinable())
                thread_ = std::thread([this] { run(); });
            auto [it, fresh] = pending_.try_emplace(Key{instance, type});
            if (fresh) {
                it->second.due = Clock::now()
                    + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(interval));
            } else {
                // The deadline stays that of the burst's first call: with 0.2 s, calls at 0 and
                // 0.15 give one run at 0.2 with the second block. Moving it on each call would let
                // a steady stream postpone the run for good.
                replaced = std::move(it->second.block);
            }
            it->second.queue = queue;
            it->second.block = std::move(block);
        }
        cv_.notify_one();
    }

private:
    using Key = std::pair<const void*, int>;

    static void runGuarded(const std::function<void()>& fn)
    {
        // An exception that left the thread function would end the program through std::terminate.
        try {
            fn();
        } catch (const std::exception& ex) {
            PLLog("ERR: throttled block threw: %s", ex.what());
        } catch (...) {
            PLLog("ERR: throttled block threw");
        }
    }

    void run()
    {
        pthread_setname_np(pthread_self(), "GCDThrottle");
        std::unique_lock l(lock_);
        while (!stopping_) {
            if (pending_.empty()) {
                cv_.wait(l);
                continue;
            }
            const Clock::time_point now = Clock::now();
            Clock::time_point next = Clock::time_point::max();
            std::vector<Pending> due;
            for (auto it = pending_.begin(); it != pending_.end();) {
                if (it->second.due <= now) {
                    // Entries leave the map before their blocks run, so a throttle() call made
                    // during a run opens a new burst with its own deadline.
                    due.push_back(std::move(it->second));
                    it = pending_.erase(it);
                } else {
                    next = std::min(next, it->second.due);
                    ++it;
                }
            }
            if (due.empty()) {
                // A new entry may fall due sooner than next; add() notifies, and the loop then
                // scans again. A spurious wake-up costs one more scan.
                cv_.wait_until(l, next);
                continue;
            }
            l.unlock();
            for (Pending& p : due) {
                if (p.queue == GCDThrottle::Queue::Main) {
                    // Once the application is gone, main-thread work would run here instead.
                    if (QCoreApplication::instance())
                        runOnMain(std::move(p.block));
                } else {
                    runGuarded(p.block);
                }
            }
            // Blocks run here release their captures now, while the lock is free, so a destructor
            // that calls throttle() does not lock it twice.
            due.clear();
            l.lock();
        }
    }

    std::mutex lock_;
    std::condition_variable cv_;
    std::map<Key, Pending> pending_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace

void GCDThrottle::throttle(double interval, const void* instance, int type, std::function<void()> block)
{
    throttle(interval, instance, type, isMainThread() ? Queue::Main : Queue::Timer, std::move(block));
}

void GCDThrottle::throttle(double interval, const void* instance, int type, Queue queue,
                           std::function<void()> block)
{
    if (!block)
        return;
    if (!(interval > 0))   // NaN and negative intervals run as soon as possible
        interval = 0;
    if (interval > maxInterval)
        interval = maxInterval;
    Scheduler::shared().add(interval, instance, type, queue, std::move(block));
}
