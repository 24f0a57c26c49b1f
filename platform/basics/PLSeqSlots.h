#pragma once
// A small value that readers copy without a lock and without ever waiting for a writer (a render
// pass or an audio callback reads it, and a writer may be preempted mid-store). It lives in two
// slots: a writer fills the one readers are not sent to, then sends them there. A reader reads the
// current slot and looks again only when that slot was rewritten meanwhile, which takes a whole
// other store to have finished. Writers take turns. T is trivially copyable; it is kept as
// 32-bit words, each an atomic, so no read is a data race.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

template <class T>
class PLSeqSlots {
    static_assert(std::is_trivially_copyable_v<T>, "kept as plain words");

public:
    explicit PLSeqSlots(const T& v = T()) { store(v); }
    PLSeqSlots(const PLSeqSlots&) = delete;
    PLSeqSlots& operator=(const PLSeqSlots&) = delete;

    // Any thread, a real-time one too.
    T load() const
    {
        std::uint32_t words[kWords];
        for (;;) {
            const Slot& slot = slots_[current_.load(std::memory_order_acquire)];
            const unsigned before = slot.seq.load(std::memory_order_acquire);
            for (std::size_t i = 0; i < kWords; ++i)
                words[i] = slot.words[i].load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (!(before & 1u) && slot.seq.load(std::memory_order_relaxed) == before)
                break;
        }
        T v;
        std::memcpy(&v, words, sizeof(T));
        return v;
    }

    // Any thread; a writer waits only for another writer's store.
    void store(const T& v)
    {
        std::uint32_t words[kWords] = {};
        std::memcpy(words, &v, sizeof(T));
        bool expected = false;
        while (!writing_.compare_exchange_weak(expected, true, std::memory_order_acquire, std::memory_order_relaxed))
            expected = false;
        const unsigned next = current_.load(std::memory_order_relaxed) ^ 1u;
        Slot& slot = slots_[next];
        // Odd while it changes, for a reader still on it from before the last flip.
        const unsigned seq = slot.seq.load(std::memory_order_relaxed);
        slot.seq.store(seq + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        for (std::size_t i = 0; i < kWords; ++i)
            slot.words[i].store(words[i], std::memory_order_relaxed);
        slot.seq.store(seq + 2, std::memory_order_release);
        current_.store(next, std::memory_order_release);
        writing_.store(false, std::memory_order_release);
    }

private:
    static constexpr std::size_t kWords = (sizeof(T) + 3) / 4;
    struct Slot {
        std::atomic<unsigned> seq{0};   // odd while a writer changes the words
        std::atomic<std::uint32_t> words[kWords] = {};
    };
    Slot slots_[2];
    std::atomic<unsigned> current_{0};   // the slot that holds the last whole value
    std::atomic<bool> writing_{false};   // a writer's turn
};
