#pragma once
// A value published to readers that must not wait (real-time threads, input threads under load).
// load() neither locks, allocates nor frees, and never waits: it announces itself in a reader
// count, copies the current pointer and leaves. publish() (any other thread, one at a time under a
// lock of its own) swaps a new value in and keeps the old ones until no reader can still be
// copying them (the count was seen at 0 after the swap) and no copy of them is left. So a reader
// is never the one to release a value. What a publish or sweep had to keep is looked at again on
// the main thread shortly after (platform/foundation/PLPublishedSweeps.h) and let go there once
// free; a later publish or sweep, or the holder's end, lets it go too. hasRetired() tells that
// some are kept. The holder's state lives apart from it, so that its end takes no lock (a
// real-time thread may end it) while a look may still be at that state.
// borrow() is load() without the copy: the value stays alive while the Borrowed is held, so a
// reader that runs every buffer moves no reference count (its own count holds off retirement).
#include "platform/foundation/PLPublishedSweeps.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

template <class T>
class PLPublished final {
public:
    using Ptr = std::shared_ptr<T>;

    explicit PLPublished(Ptr initial = nullptr) : core_(std::make_shared<Core>(std::move(initial))) {}
    PLPublished(const PLPublished&) = delete;
    PLPublished& operator=(const PLPublished&) = delete;

    // Any thread, a real-time one too.
    Ptr load() const
    {
        Core& c = *core_;
        c.readers.fetch_add(1, std::memory_order_seq_cst);
        Ptr p = c.current.load(std::memory_order_seq_cst)->value;
        c.readers.fetch_sub(1, std::memory_order_release);
        return p;
    }

    // A look at the current value that holds no reference: valid while it lives, on the thread
    // that took it. Any thread, a real-time one too; keep it short (it holds off every release).
    class Borrowed {
    public:
        Borrowed(const Borrowed&) = delete;
        Borrowed& operator=(const Borrowed&) = delete;
        ~Borrowed() { readers_.fetch_sub(1, std::memory_order_release); }
        T* get() const { return value_; }
        T* operator->() const { return value_; }
        T& operator*() const { return *value_; }
        explicit operator bool() const { return value_ != nullptr; }

    private:
        friend class PLPublished;
        Borrowed(std::atomic<int>& readers, T* value) : readers_(readers), value_(value) {}
        std::atomic<int>& readers_;
        T* const value_;
    };

    Borrowed borrow() const
    {
        Core& c = *core_;
        c.readers.fetch_add(1, std::memory_order_seq_cst);
        return Borrowed(c.readers, c.current.load(std::memory_order_seq_cst)->value.get());
    }

    // Not on a real-time thread. What it lets go is released after its lock, or handed to
    // `dropped` for the caller to release after its own locks.
    void publish(Ptr next, std::vector<Ptr>* dropped = nullptr)
    {
        std::vector<Ptr> mine;
        Core& c = *core_;
        {
            std::lock_guard g(c.changeLock);
            auto fresh = std::make_unique<Holder>(Holder{std::move(next)});
            c.current.store(fresh.get(), std::memory_order_seq_cst);
            c.retired.push_back(std::move(c.own));
            c.own = std::move(fresh);
            c.collect(dropped ? *dropped : mine);
        }
        lookAgainIfKept();
    }

    // Not on a real-time thread: lets go of what no reader holds now, without a new value (a
    // publish of the current value again would keep two holders of it, each keeping the other).
    void sweep(std::vector<Ptr>* dropped = nullptr)
    {
        std::vector<Ptr> mine;
        Core& c = *core_;
        {
            std::lock_guard g(c.changeLock);
            c.collect(dropped ? *dropped : mine);
        }
        lookAgainIfKept();
    }

    // Any thread: whether a publish or sweep left values kept for a reader or a copy (a sweep
    // later may let them go). A hint only: a publish or sweep may change it at once.
    bool hasRetired() const { return core_->hasRetired.load(std::memory_order_acquire); }

private:
    struct Holder {
        Ptr value;
        bool quiet = false;   // no reader can still be copying it
    };

    struct Core final : PLPublishedKept {
        explicit Core(Ptr initial) : own(std::make_unique<Holder>(Holder{std::move(initial)})) { current.store(own.get()); }

        bool sweepInto(Released& released) override
        {
            std::vector<Ptr> dropped;
            std::lock_guard g(changeLock);
            // A reader that runs without pause leaves the count at 0 only between two reads: a
            // look tries a few times for it rather than wait for the next look.
            for (int i = 0; i < 16 && !quietNow(); ++i)
                std::this_thread::yield();
            collect(dropped);
            for (auto& p : dropped)
                released.push_back(std::move(p));
            return !retired.empty();
        }

        // Under changeLock: whether every retired value is past its readers, marking them so when
        // no reader is in. Readers that come after this saw the new value: one still copying a
        // retired one counts.
        bool quietNow()
        {
            if (readers.load(std::memory_order_seq_cst) == 0) {
                for (auto& r : retired)
                    r->quiet = true;
                return true;
            }
            for (const auto& r : retired)
                if (!r->quiet)
                    return false;
            return true;
        }

        // Under changeLock.
        void collect(std::vector<Ptr>& dropped)
        {
            quietNow();
            for (std::size_t i = retired.size(); i-- > 0;) {
                Holder& r = *retired[i];
                if (!r.quiet || (r.value && r.value.use_count() > 1))
                    continue;
                std::atomic_thread_fence(std::memory_order_acquire);   // after the last reader's release
                dropped.push_back(std::move(r.value));
                retired.erase(retired.begin() + std::ptrdiff_t(i));
            }
            hasRetired.store(!retired.empty(), std::memory_order_release);
        }

        std::atomic<int> readers{0};
        std::atomic<Holder*> current{nullptr};
        std::mutex changeLock;   // own, retired
        std::unique_ptr<Holder> own;
        std::vector<std::unique_ptr<Holder>> retired;
        std::atomic<bool> hasRetired{false};   // !retired.empty(), for a look without the lock
    };

    void lookAgainIfKept()
    {
        if (hasRetired())
            PLPublishedSweeps::keep(core_);
    }

    const std::shared_ptr<Core> core_;
};
