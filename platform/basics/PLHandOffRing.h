#pragma once
// A bounded hand-off from producers that must not wait (a render pass, a tap's producer thread) to
// one worker thread. The slots are made up front, so a push neither locks, allocates nor waits: a
// full ring refuses the value and counts it. The worker is woken by a semaphore post, which takes
// no lock. Values are moved out on the worker and the slot emptied there, so whatever a value
// holds is released by the worker, never by a producer.
// Any number of producers (each slot carries a sequence number), one consumer.
#include "platform/basics/PLWakeSemaphore.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

template <class T, std::size_t N>
class PLHandOffRing {
    static_assert(N >= 2 && (N & (N - 1)) == 0, "a power of two");

public:
    PLHandOffRing()
    {
        for (std::size_t i = 0; i < N; ++i)
            slots_[i].seq.store(i, std::memory_order_relaxed);
    }
    PLHandOffRing(const PLHandOffRing&) = delete;
    PLHandOffRing& operator=(const PLHandOffRing&) = delete;

    static constexpr std::size_t capacity() { return N; }

    // Any producer. False (and counted) when every slot is taken.
    bool tryPush(const T& value) { return push(value); }
    // Moved in only when taken, so a refused value stays with the caller; a taken one is never
    // released by the producer (its copy could be the last one once the worker let go of its own).
    bool tryPush(T&& value) { return push(std::move(value)); }

private:
    template <class V>
    bool push(V&& value)
    {
        std::size_t pos = tail_.load(std::memory_order_relaxed);
        for (;;) {
            Slot& s = slots_[pos & (N - 1)];
            const std::size_t seq = s.seq.load(std::memory_order_acquire);
            const auto dif = std::intptr_t(seq) - std::intptr_t(pos);
            if (dif == 0) {
                if (tail_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed))
                    break;
            } else if (dif < 0) {
                dropped_.fetch_add(1, std::memory_order_relaxed);
                return false;
            } else {
                pos = tail_.load(std::memory_order_relaxed);
            }
        }
        Slot& s = slots_[pos & (N - 1)];
        s.value = std::forward<V>(value);   // into an emptied slot: nothing is released here
        s.seq.store(pos + 1, std::memory_order_release);
        wake_.signal();
        return true;
    }

public:
    // The consumer only. False when nothing is waiting.
    bool tryPop(T& out)
    {
        const std::size_t pos = head_.load(std::memory_order_relaxed);
        Slot& s = slots_[pos & (N - 1)];
        if (s.seq.load(std::memory_order_acquire) != pos + 1)
            return false;
        out = std::move(s.value);
        s.value = T();
        head_.store(pos + 1, std::memory_order_release);   // a reader that sees it sees the tail past it
        s.seq.store(pos + N, std::memory_order_release);
        return true;
    }

    // The consumer: blocks until a push or wake() since the last wait.
    void wait() { wake_.waitForever(); }
    // The same, giving up after `ms` milliseconds; false then.
    bool waitFor(long ms) { return wake_.wait(double(ms) / 1000.0); }
    void wake() { wake_.signal(); }

    long dropped() const { return dropped_.load(std::memory_order_relaxed); }
    // Values pushed and not yet taken (a moment's view). The head first: read after the tail, takes
    // between the two reads could put it past the tail read and wrap the count round. Many may pass
    // between them either way: never more than the ring holds.
    std::size_t waiting() const
    {
        const std::size_t head = head_.load(std::memory_order_acquire);
        return std::min(tail_.load(std::memory_order_acquire) - head, N);
    }

private:
    struct Slot {
        std::atomic<std::size_t> seq{0};
        T value{};
    };
    std::array<Slot, N> slots_;
    alignas(64) std::atomic<std::size_t> tail_{0};
    alignas(64) std::atomic<std::size_t> head_{0};
    std::atomic<long> dropped_{0};
    PLWakeSemaphore wake_;
};

// A ring with its worker thread: `handle` runs on the worker for every value, in push order. The
// destructor (or stop) ends the worker after the value in hand; values still waiting are dropped
// (released on the worker). From the worker itself (its handler let go of the ring's owner) the
// thread is left to end alone.
// `gather`, when given, is how long a woken worker lets values gather before it takes them: the
// pushes meanwhile find it awake and cost no wake-up of a thread each (a worker that only releases
// what producers let go of, at a high rate). Keep it short against the ring's size.
template <class T, std::size_t N>
class PLHandOffWorker {
public:
    explicit PLHandOffWorker(std::function<void(T&)> handle, std::chrono::microseconds gather = {})
        : state_(std::make_shared<State>())
    {
        state_->handle = std::move(handle);
        thread_ = std::thread([s = state_, gather] {
            for (;;) {
                s->ring.wait();
                if (gather.count() > 0 && !s->stopping.load(std::memory_order_acquire))
                    std::this_thread::sleep_for(gather);
                T value;
                for (;;) {
                    s->busy.store(1, std::memory_order_release);
                    if (!s->ring.tryPop(value))
                        break;
                    if (!s->stopping.load(std::memory_order_acquire))
                        s->handle(value);
                    value = T();
                }
                s->busy.store(0, std::memory_order_release);
                if (s->stopping.load(std::memory_order_acquire))
                    return;
            }
        });
    }
    ~PLHandOffWorker() { stop(); }
    PLHandOffWorker(const PLHandOffWorker&) = delete;
    PLHandOffWorker& operator=(const PLHandOffWorker&) = delete;

    bool tryPush(const T& value) { return !state_->stopping.load(std::memory_order_relaxed) && state_->ring.tryPush(value); }
    bool tryPush(T&& value) { return !state_->stopping.load(std::memory_order_relaxed) && state_->ring.tryPush(std::move(value)); }
    long dropped() const { return state_->ring.dropped(); }
    // Pushed and not yet handled.
    std::size_t waiting() const { return state_->ring.waiting() + std::size_t(state_->busy.load(std::memory_order_acquire)); }

    void stop()
    {
        if (!thread_.joinable())
            return;
        state_->stopping.store(true, std::memory_order_release);
        state_->ring.wake();
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }

private:
    struct State {
        PLHandOffRing<T, N> ring;
        std::function<void(T&)> handle;
        std::atomic<bool> stopping{false};
        std::atomic<int> busy{0};
    };
    std::shared_ptr<State> state_;
    std::thread thread_;
};
