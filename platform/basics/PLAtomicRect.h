#pragma once
// A rectangle that readers copy without a lock and without waiting on a writer that is not in
// the middle of a store (a render pass reads it every pass). A store bumps a sequence count
// before and after writing; a reader that saw it change, or odd, copies again, so it never sees
// half of one rectangle and half of another. Stores must not overlap: writers keep a lock of
// their own.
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
            const unsigned before = seq_.load(std::memory_order_acquire);
            const double x = v_[0].load(std::memory_order_relaxed), y = v_[1].load(std::memory_order_relaxed);
            const double w = v_[2].load(std::memory_order_relaxed), h = v_[3].load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (!(before & 1u) && seq_.load(std::memory_order_relaxed) == before)
                return QRectF(x, y, w, h);
        }
    }

    // One writer at a time.
    void store(const QRectF& r)
    {
        const unsigned s = seq_.load(std::memory_order_relaxed);
        seq_.store(s + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        v_[0].store(r.x(), std::memory_order_relaxed);
        v_[1].store(r.y(), std::memory_order_relaxed);
        v_[2].store(r.width(), std::memory_order_relaxed);
        v_[3].store(r.height(), std::memory_order_relaxed);
        seq_.store(s + 2, std::memory_order_release);
    }

private:
    std::atomic<unsigned> seq_{0};
    std::atomic<double> v_[4] = {0.0, 0.0, 0.0, 0.0};
};
