#pragma once
// A rectangle that readers copy without a lock and without ever waiting for a writer (a render
// pass reads it many times per frame, and a writer may be preempted mid-store). It lives in two
// slots: a writer fills the one readers are not sent to, then sends them there. A reader reads the
// current slot and looks again only when that slot was rewritten meanwhile, which takes a whole
// other store to have finished. Writers take turns; a store is four stores of doubles.
#include <QRectF>

#include <atomic>

class PLAtomicRect {
public:
    explicit PLAtomicRect(const QRectF& r = QRectF()) { store(r); }
    PLAtomicRect(const PLAtomicRect&) = delete;
    PLAtomicRect& operator=(const PLAtomicRect&) = delete;

    // Any thread, a real-time one too.
    QRectF load() const
    {
        for (;;) {
            const Slot& slot = slots_[current_.load(std::memory_order_acquire)];
            const unsigned before = slot.seq.load(std::memory_order_acquire);
            const QRectF r(slot.v[0].load(std::memory_order_relaxed), slot.v[1].load(std::memory_order_relaxed),
                           slot.v[2].load(std::memory_order_relaxed), slot.v[3].load(std::memory_order_relaxed));
            std::atomic_thread_fence(std::memory_order_acquire);
            if (!(before & 1u) && slot.seq.load(std::memory_order_relaxed) == before)
                return r;
        }
    }

    // Any thread but a real-time one (a writer may wait for another's four stores).
    void store(const QRectF& r)
    {
        bool expected = false;
        while (!writing_.compare_exchange_weak(expected, true, std::memory_order_acquire, std::memory_order_relaxed))
            expected = false;
        const unsigned next = current_.load(std::memory_order_relaxed) ^ 1u;
        Slot& slot = slots_[next];
        // Odd while it changes, for a reader still on it from before the last flip.
        const unsigned seq = slot.seq.load(std::memory_order_relaxed);
        slot.seq.store(seq + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        slot.v[0].store(r.x(), std::memory_order_relaxed);
        slot.v[1].store(r.y(), std::memory_order_relaxed);
        slot.v[2].store(r.width(), std::memory_order_relaxed);
        slot.v[3].store(r.height(), std::memory_order_relaxed);
        slot.seq.store(seq + 2, std::memory_order_release);
        current_.store(next, std::memory_order_release);
        writing_.store(false, std::memory_order_release);
    }

private:
    struct Slot {
        std::atomic<unsigned> seq{0};   // odd while a writer changes v
        std::atomic<double> v[4] = {0.0, 0.0, 0.0, 0.0};   // x, y, width, height
    };
    Slot slots_[2];
    std::atomic<unsigned> current_{0};   // the slot that holds the last whole rectangle
    std::atomic<bool> writing_{false};   // a writer's turn
};
