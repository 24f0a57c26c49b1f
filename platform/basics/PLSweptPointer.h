#pragma once
// A shared pointer that real-time threads store and read without a lock, an allocation or a wait,
// and whose replaced values none of them releases (std::atomic<std::shared_ptr> spins on a bit a
// preempted thread may hold, and its store releases the old value on the storing thread).
// Values live in N slots made up front: a store fills a free one and points readers at it. The
// value it replaced, when no reader is in and nobody copied it, is handed to a sweeping thread
// (through a ring, woken by a semaphore post) and its slot is free at once. Otherwise the slot is
// retired and that thread asked to sweep: a sweep takes a retired value from its slot once no
// reader can still be copying it (the reader count was seen at 0 after the retirement), and
// releases it once no copy of it is left either, so that a copy is never the last; values still
// copied then go on to the main thread's looks (platform/foundation/PLPublishedSweeps.h). With
// every slot waiting for its sweep, a store hands over the retired values that nobody copied
// itself; with none to hand over it is refused (the last value stays, and it is counted).
// `releasesHere`, when given, tells of a value that a storer may let go of itself (its release
// frees nothing and takes no lock on that thread): such a value is let go at once when no reader
// is in.
#include "platform/basics/PLHandOffRing.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLPublishedSweeps.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The sweeping thread: made on first use, which must not be on a real-time thread. Never
// destroyed: holders released during exit still find it.
namespace PLSweptPointers {
struct Request {
    std::weak_ptr<PLPublishedKept> sweep;
    std::shared_ptr<const void> release;   // let go on the sweeping thread, with the request
};
inline PLHandOffWorker<Request, 1024>& worker()
{
    static auto* w = new PLHandOffWorker<Request, 1024>([](Request& r) {
        if (const auto holder = r.sweep.lock()) {
            PLPublishedKept::Released released;
            // The looks are asked for from the main thread, which owns their timer; without an
            // application none is made.
            if (holder->sweepInto(released) && QCoreApplication::instance())
                runOnMain([kept = r.sweep] { PLPublishedSweeps::keep(kept); });
        }
    }, std::chrono::microseconds(200));   // a node stored many times a millisecond wakes it once
    return *w;
}
inline void start()
{
    worker();
}
// Any thread: false when the sweeping thread is far behind (the request is dropped).
inline bool sweepSoon(std::weak_ptr<PLPublishedKept> holder)
{
    return worker().tryPush(Request{std::move(holder), nullptr});
}
// Any thread: `value` is let go on the sweeping thread; untouched when false (far behind).
inline bool releaseSoon(std::shared_ptr<const void>& value)
{
    Request r{{}, std::move(value)};
    if (worker().tryPush(std::move(r)))
        return true;
    value = std::move(r.release);
    return false;
}
} // namespace PLSweptPointers

template <class T, std::size_t N = 8>
class PLSweptPointer final {
    static_assert(N >= 2, "one slot for the value, others for those it replaced");

public:
    using Ptr = std::shared_ptr<T>;
    using ReleasesHere = bool (*)(const Ptr&);

    explicit PLSweptPointer(ReleasesHere releasesHere = nullptr) : core_(std::make_shared<Core>(releasesHere))
    {
        PLSweptPointers::start();
    }
    PLSweptPointer(const PLSweptPointer&) = delete;
    PLSweptPointer& operator=(const PLSweptPointer&) = delete;

    // Any thread, a real-time one too.
    Ptr load() const
    {
        Core& c = *core_;
        c.readers.fetch_add(1, std::memory_order_seq_cst);
        const int i = c.current.load(std::memory_order_seq_cst);
        Ptr p = i >= 0 ? c.cells[std::size_t(i)].value : nullptr;
        c.readers.fetch_sub(1, std::memory_order_release);
        return p;
    }

    // Any thread, a real-time one too: whether a value is held, without copying it.
    bool holds() const { return core_->current.load(std::memory_order_acquire) >= 0; }

    // Any thread, a real-time one too. Neither releases `v` nor the value it replaces (bar what
    // releasesHere allows). False, keeping the last value, when no slot could be freed.
    bool store(const Ptr& v)
    {
        Core& c = *core_;
        int mine = -1;
        if (v) {
            mine = c.claimFree();
            if (mine < 0 && c.handOffRetired())
                mine = c.claimFree();
            if (mine < 0) {
                c.refused.fetch_add(1, std::memory_order_relaxed);
                askSweep();
                return false;
            }
            c.cells[std::size_t(mine)].value = v;   // into an emptied slot: nothing is released
        }
        const int old = c.current.exchange(mine, std::memory_order_seq_cst);
        if (old < 0)
            return true;
        // Readers that could have come to the old slot came before the exchange: with none in
        // now, the slot is free once its value is handed over.
        if (c.readers.load(std::memory_order_seq_cst) == 0 && c.handOver(std::size_t(old)))
            return true;
        c.cells[std::size_t(old)].state.store(kRetired, std::memory_order_seq_cst);
        askSweep();
        return true;
    }

    // Not on a real-time thread: lets go of what no reader nor copy holds now.
    void sweep()
    {
        PLPublishedKept::Released released;
        if (core_->sweepInto(released))
            PLPublishedSweeps::keep(core_);
    }

    // Stores refused for want of a free slot.
    long refused() const { return core_->refused.load(std::memory_order_relaxed); }

private:
    enum : int { kFree = 0, kLive = 1, kRetired = 2, kSweeping = 3 };

    struct Slot {
        std::atomic<int> state{kFree};
        Ptr value;   // written by the slot's claimer, read by readers while current, moved out by its sweeper
    };

    struct Core final : PLPublishedKept {
        explicit Core(ReleasesHere r) : releasesHere(r) {}

        int claimFree()
        {
            // A slot seen taken is passed over without a locked exchange (the current value's slot
            // comes first half the time); only when none was seen free is each one tried, so that
            // a slot freed just now elsewhere is still found.
            for (std::size_t i = 0; i < N; ++i) {
                int expected = kFree;
                if (cells[i].state.load(std::memory_order_relaxed) == kFree
                    && cells[i].state.compare_exchange_strong(expected, kLive, std::memory_order_acquire))
                    return int(i);
            }
            for (std::size_t i = 0; i < N; ++i) {
                int expected = kFree;
                if (cells[i].state.compare_exchange_strong(expected, kLive, std::memory_order_acquire))
                    return int(i);
            }
            return -1;
        }

        // Claims the retired slots for a sweep; how many.
        std::size_t claimRetired(std::array<std::size_t, N>& claimed)
        {
            std::size_t n = 0;
            for (std::size_t i = 0; i < N; ++i) {
                int expected = kRetired;
                if (cells[i].state.compare_exchange_strong(expected, kSweeping, std::memory_order_seq_cst))
                    claimed[n++] = i;
            }
            return n;
        }

        void unclaim(const std::array<std::size_t, N>& claimed, std::size_t n)
        {
            for (std::size_t k = 0; k < n; ++k)
                cells[claimed[k]].state.store(kRetired, std::memory_order_release);
        }

        // A storer with no free slot, without waiting: when no reader is in, the retired values
        // nobody copied go to the sweeping thread (or are let go here when releasesHere allows).
        bool handOffRetired()
        {
            std::array<std::size_t, N> claimed{};
            const std::size_t n = claimRetired(claimed);
            // Their retirements came before the claims: a reader counted now came after them.
            if (n == 0 || readers.load(std::memory_order_seq_cst) != 0) {
                unclaim(claimed, n);
                return false;
            }
            bool freed = false;
            for (std::size_t k = 0; k < n; ++k) {
                if (handOver(claimed[k]))
                    freed = true;
                else
                    cells[claimed[k]].state.store(kRetired, std::memory_order_release);
            }
            return freed;
        }

        // A slot of the caller's that no reader can be at: its value is let go here (as
        // releasesHere allows) or on the sweeping thread, and the slot freed. Not when the value
        // is copied elsewhere (that copy must not become the last) or the sweeping thread is far
        // behind.
        bool handOver(std::size_t i)
        {
            Slot& s = cells[i];
            if (releasesHere && releasesHere(s.value)) {
                s.value.reset();
            } else {
                if (s.value.use_count() > 1)
                    return false;
                std::shared_ptr<const void> v = std::move(s.value);
                if (!PLSweptPointers::releaseSoon(v)) {
                    s.value = std::const_pointer_cast<T>(std::static_pointer_cast<const T>(std::move(v)));
                    return false;
                }
            }
            s.state.store(kFree, std::memory_order_release);
            return true;
        }

        bool sweepInto(Released& released) override
        {
            sweepAsked.store(false, std::memory_order_seq_cst);   // a store from now on asks again
            std::lock_guard g(sweepLock);
            std::array<std::size_t, N> claimed{};
            const std::size_t n = claimRetired(claimed);
            bool quiet = n == 0;
            // A reader that runs without pause leaves the count at 0 only between two reads.
            for (int i = 0; i < 16 && !quiet; ++i) {
                quiet = readers.load(std::memory_order_seq_cst) == 0;
                if (!quiet)
                    std::this_thread::yield();
            }
            if (quiet) {
                for (std::size_t k = 0; k < n; ++k) {
                    Slot& s = cells[claimed[k]];
                    // A value stored again (a looping picture its player keeps) is kept once: two
                    // copies here would count each other and never be let go.
                    if (std::find(kept.begin(), kept.end(), s.value) == kept.end())
                        kept.push_back(std::move(s.value));
                    else
                        s.value.reset();   // not the last: kept holds it
                    s.state.store(kFree, std::memory_order_release);
                }
            } else {
                unclaim(claimed, n);
            }
            for (std::size_t i = kept.size(); i-- > 0;) {
                if (kept[i].use_count() > 1)
                    continue;
                std::atomic_thread_fence(std::memory_order_acquire);   // after the last copy's release
                released.push_back(std::move(kept[i]));
                kept.erase(kept.begin() + std::ptrdiff_t(i));
            }
            return !kept.empty() || !quiet;
        }

        const ReleasesHere releasesHere;
        std::array<Slot, N> cells;   // not "slots": a Qt keyword
        std::atomic<int> current{-1};   // the slot of the value, -1 for none
        std::atomic<int> readers{0};
        std::atomic<bool> sweepAsked{false};
        std::atomic<long> refused{0};
        std::mutex sweepLock;      // kept; one sweep at a time
        std::vector<Ptr> kept;     // out of their slots, still copied somewhere
    };

    void askSweep()
    {
        Core& c = *core_;
        if (!c.sweepAsked.exchange(true, std::memory_order_seq_cst) && !PLSweptPointers::sweepSoon(core_))
            c.sweepAsked.store(false, std::memory_order_relaxed);
    }

    const std::shared_ptr<Core> core_;
};
