#pragma once
// What lets curves (PLWaveform) be evaluated on any thread with no lock and no atomic
// read-modify-write per evaluation: each thread that evaluates takes a record of its own from a
// fixed pool at its first evaluation and gives it back when it ends. A record holds
//   pins   the published node lists the thread may be reading. A pin stays after the evaluation
//          (most threads read the same few curves again and again), so reading an unchanged list
//          costs a pointer comparison; a list that changed is pinned with one store and a fence.
//          Editors free a retired list only when no record pins it (pinned()).
//   cells  the thread's cached evaluations (key, revision, time, value), read and written by the
//          record's holder alone (plain fields: no other thread looks at them), one place a key
//          (its low bits): a key that takes over another's place reads as a miss for the other.
//   tag    what the holding is known by (the record's index and a serial, never 0); 0 while the
//          record is free. Another thread that finds a record's tag changed knows that the holder
//          it named is done with whatever it held exclusively (an expression's lane).
// Records are never freed, so a stale pointer to one is always safe to read.
// Threads: any. Nothing here allocates or waits; claiming a record is a scan of the pool, once
// per thread (the release at thread exit is registered then). When the pool is used up, threads
// share one spare record, one at a time (Reader).
#include <atomic>
#include <cstdint>

class PLWaveformReaders {
public:
    static constexpr int kPins = 4;
    static constexpr int kCells = 32;
    static constexpr int kRecords = 128;

    // Holder only.
    struct Cell {
        std::uint64_t key = 0;  // 0: none
        std::uint64_t revision = 0;
        double time = 0.0;
        double value = 0.0;

        void write(std::uint64_t k, std::uint64_t rev, double t, double v)
        {
            key = k;
            revision = rev;
            time = t;
            // Not one wide store of time and value: the next evaluation's check of the time would
            // wait for this value, and evaluations one after another could not overlap.
            std::atomic_signal_fence(std::memory_order_seq_cst);
            value = v;
        }
    };

    struct Record {
        std::atomic<bool> used{false};
        std::atomic<std::uint64_t> tag{0};
        std::atomic<const void*> pins[kPins]{};
        Cell cells[kCells];
        unsigned nextPin = 0;  // holder only
        // The list pin() answered last (holder only): always in a slot, so it cannot be freed.
        const void* lastPinned = nullptr;

        // The list `published` points at, pinned: it stays alive until this record pins kPins
        // other lists (or is given back). The holder only.
        template <class T> const T* pin(const std::atomic<const T*>& published)
        {
            const T* list = published.load(std::memory_order_acquire);
            if (list == lastPinned) [[likely]] {
                // The pointer just loaded, not lastPinned (equal, but a chain of three loads
                // through the thread's record): the caller's reads of the list wait for one load.
                asm("" : "+r"(list));
                return list;
            }
            for (const auto& p : pins)
                if (p.load(std::memory_order_relaxed) == list) {
                    lastPinned = list;
                    return list;
                }
            std::atomic<const void*>& slot = pins[nextPin++ % kPins];
            for (;;) {
                // Against the editor's store of a new list and its scan of the pins: one of
                // the two sees the other.
                slot.store(list, std::memory_order_seq_cst);
                const T* again = published.load(std::memory_order_seq_cst);
                if (again == list) {
                    lastPinned = list;
                    return list;
                }
                list = again;
            }
        }
        // The place of key's evaluations (holder only).
        Cell& cellFor(std::uint64_t key) { return cells[key % kCells]; }
    };

    // The calling thread's record for the length of one evaluation: its own, else the spare
    // when no other thread holds it, else none (the caller then gives its last value).
    class Reader {
    public:
        Reader() : record_(tRecord)
        {
            if (!record_) [[unlikely]] {
                const Taken taken = acquireSlowly();
                record_ = taken.record;
                spare_ = taken.spare;
            }
        }
        ~Reader()
        {
            if (spare_) [[unlikely]]
                releaseSpare();
        }
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;
        Record* record() const { return record_; }

    private:
        // Static, so that the reader never leaves its caller's registers.
        struct Taken {
            Record* record;
            bool spare;
        };
        static Taken acquireSlowly();
        static void releaseSpare();
        Record* record_ = nullptr;
        bool spare_ = false;
    };

    // The calling thread's own record, or null before its first Reader claimed one (or when the
    // pool was used up): a Reader is then what gives one.
    static Record* ownRecord() { return tRecord; }

    // Whether any record pins p. Editors call it after publishing the list that replaces p.
    static bool pinned(const void* p);
    // Whether the holding a record's tag named still holds it (any thread). Acquire: when it does
    // not, everything its holder did before giving the record back is visible.
    static bool holds(std::uint64_t tag);

private:
    struct Releaser;  // gives a thread's record back when the thread ends
    static thread_local Releaser tReleaser;
    // The calling thread's own record once claimed (constant-initialised: read without a call).
    // Initial-exec: this library is linked into programs, not loaded later, so the record sits at
    // a fixed offset from the thread pointer; the default model of position-independent code reads
    // it through a call (relaxed away only when linking), around which the compiler had already
    // saved the caller's floating-point registers, the evaluated time among them.
    [[gnu::tls_model("initial-exec")]] static inline thread_local constinit Record* tRecord = nullptr;
};
