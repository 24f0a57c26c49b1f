#include "platform/foundation/SerialQueue.h"

#include "platform/foundation/PLLog.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

namespace {
thread_local const void* currentQueue = nullptr;   // the State of the queue running here

// Heap order: the earliest due (then the earliest submitted) on top.
template <class Item>
bool later(const Item& a, const Item& b)
{
    return a.due != b.due ? a.due > b.due : a.seq > b.seq;
}
} // namespace

SerialQueue::SerialQueue(QString label) : state_(std::make_shared<State>())
{
    state_->label = std::move(label);
    worker_ = std::thread([state = state_] { run(state); });
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard<std::mutex> g(state_->lock);
        state_->stopping = true;
    }
    state_->cv.notify_all();
    if (worker_.joinable()) {
        if (isCurrent()) {
            // Destroyed by one of its own blocks (its last owner let go there): the worker cannot
            // join itself; it ends on its own once the blocks due are done, holding the state it needs.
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
    push(Item{std::chrono::steady_clock::now(), 0, std::move(fn)});
}

void SerialQueue::push(Item item)
{
    {
        std::lock_guard<std::mutex> g(state_->lock);
        item.seq = state_->seq++;
        state_->items.push_back(std::move(item));
        std::push_heap(state_->items.begin(), state_->items.end(), later<Item>);
    }
    state_->cv.notify_one();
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
    push(Item{std::chrono::steady_clock::now() + delay, 0, std::move(fn)});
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
    return currentQueue == state_.get();
}

void SerialQueue::run(const std::shared_ptr<State>& state)
{
    State& q = *state;
    currentQueue = &q;
    std::unique_lock<std::mutex> g(q.lock);
    std::chrono::steady_clock::time_point stopAt{};
    for (;;) {
        if (q.stopping && stopAt == std::chrono::steady_clock::time_point{})
            stopAt = std::chrono::steady_clock::now();
        if (q.items.empty()) {
            if (q.stopping)
                break;
            q.cv.wait(g);
            continue;
        }
        const auto due = q.items.front().due;
        if (q.stopping) {
            // Finish what was due when teardown began; drop later delayed blocks.
            if (due > stopAt)
                break;
        } else if (due > std::chrono::steady_clock::now()) {
            q.cv.wait_until(g, due);
            continue;
        }
        std::pop_heap(q.items.begin(), q.items.end(), later<Item>);
        std::function<void()> fn = std::move(q.items.back().fn);
        q.items.pop_back();
        g.unlock();
        try {
            fn();
        } catch (const std::exception& ex) {
            PLLog("ERR: block on queue %s threw: %s", qPrintable(q.label), ex.what());
        } catch (...) {
            PLLog("ERR: block on queue %s threw", qPrintable(q.label));
        }
        fn = nullptr;   // release captures before taking the lock again
        g.lock();
    }
    std::vector<Item> dropped;
    dropped.swap(q.items);
    g.unlock();
    dropped.clear();   // outside the lock: a capture's destructor may touch the queue
    currentQueue = nullptr;
}
