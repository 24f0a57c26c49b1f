#include "platform/foundation/SerialQueue.h"

#include "platform/foundation/PLLog.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

namespace {
thread_local const SerialQueue* currentQueue = nullptr;

// Heap order: the earliest due (then the earliest submitted) on top.
template <class Item>
bool later(const Item& a, const Item& b)
{
    return a.due != b.due ? a.due > b.due : a.seq > b.seq;
}
} // namespace

SerialQueue::SerialQueue(QString label) : label_(std::move(label)), worker_(&SerialQueue::run, this) {}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard<std::mutex> g(lock_);
        stopping_ = true;
    }
    cv_.notify_all();
    if (worker_.joinable()) {
        if (isCurrent()) {
            // Destroyed by one of its own blocks: the worker cannot join itself.
            PLLog("ERR: SerialQueue %s destroyed from its own block; detaching", qPrintable(label_));
            worker_.detach();
        } else {
            worker_.join();
        }
    }
}

void SerialQueue::async(std::function<void()> fn)
{
    if (!fn)
        return;
    {
        std::lock_guard<std::mutex> g(lock_);
        items_.push_back(Item{std::chrono::steady_clock::now(), seq_++, std::move(fn)});
        std::push_heap(items_.begin(), items_.end(), later<Item>);
    }
    cv_.notify_one();
}

void SerialQueue::asyncAfter(double seconds, std::function<void()> fn)
{
    if (!fn)
        return;
    // NaN and negative delays mean "now"; absurd ones are capped so the time point cannot overflow.
    if (!(seconds > 0))
        seconds = 0;
    seconds = std::min(seconds, 1.0e9);
    const auto delay = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds));
    {
        std::lock_guard<std::mutex> g(lock_);
        items_.push_back(Item{std::chrono::steady_clock::now() + delay, seq_++, std::move(fn)});
        std::push_heap(items_.begin(), items_.end(), later<Item>);
    }
    cv_.notify_one();
}

void SerialQueue::sync(const std::function<void()>& fn)
{
    if (!fn)
        return;
    if (isCurrent()) {
        fn();
        return;
    }
    // The waiter is released when the queued block is destroyed, not when fn returns: a block
    // that throws, or one dropped by a queue being torn down, must not leave the caller waiting.
    struct Waiter {
        std::mutex m;
        std::condition_variable done;
        bool finished = false;
    };
    struct Release {
        explicit Release(std::shared_ptr<Waiter> waiter) : w(std::move(waiter)) {}
        Release(const Release&) = delete;
        Release& operator=(const Release&) = delete;
        std::shared_ptr<Waiter> w;
        ~Release()
        {
            std::lock_guard<std::mutex> g(w->m);
            w->finished = true;
            w->done.notify_one();
        }
    };
    const auto waiter = std::make_shared<Waiter>();
    {
        auto release = std::make_shared<Release>(waiter);
        async([&fn, release] { fn(); });
    }
    std::unique_lock<std::mutex> g(waiter->m);
    waiter->done.wait(g, [&] { return waiter->finished; });
}

bool SerialQueue::isCurrent() const
{
    return currentQueue == this;
}

void SerialQueue::run()
{
    currentQueue = this;
    std::unique_lock<std::mutex> g(lock_);
    std::chrono::steady_clock::time_point stopAt{};
    for (;;) {
        if (stopping_ && stopAt == std::chrono::steady_clock::time_point{})
            stopAt = std::chrono::steady_clock::now();
        if (items_.empty()) {
            if (stopping_)
                break;
            cv_.wait(g);
            continue;
        }
        const auto due = items_.front().due;
        if (stopping_) {
            // Finish what was due when teardown began; drop later delayed blocks.
            if (due > stopAt)
                break;
        } else if (due > std::chrono::steady_clock::now()) {
            cv_.wait_until(g, due);
            continue;
        }
        std::pop_heap(items_.begin(), items_.end(), later<Item>);
        std::function<void()> fn = std::move(items_.back().fn);
        items_.pop_back();
        g.unlock();
        try {
            fn();
        } catch (const std::exception& ex) {
            PLLog("ERR: block on queue %s threw: %s", qPrintable(label_), ex.what());
        } catch (...) {
            PLLog("ERR: block on queue %s threw", qPrintable(label_));
        }
        fn = nullptr;   // release captures before taking the lock again
        g.lock();
    }
    std::vector<Item> dropped;
    dropped.swap(items_);
    g.unlock();
    dropped.clear();   // outside the lock: a capture's destructor may touch the queue
    currentQueue = nullptr;
}
