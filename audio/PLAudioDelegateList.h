#pragma once
// A device's list of delegates: strong references, no duplicates (by identity), read as a
// snapshot so that delivery calls delegates outside any lock and a delegate may add or remove
// delegates during a call. Taking a snapshot neither allocates, frees, locks nor waits (the list
// is published to readers): changes build their new list under a lock of their own and swap it
// in; an old list is freed on a later change (or with the list) once no snapshot of it is left.
// So a real-time reader is never the one to release a list or a delegate; a delegate removed
// while a snapshot holding it is out is released by a later change. Delivery borrows the list, so
// no reference count moves per buffer.
// Any thread.
#include "audio/PLAudioPublished.h"

#include <QList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

template <class T>
class PLAudioDelegateList {
public:
    using List = QList<std::shared_ptr<T>>;
    using Snapshot = std::shared_ptr<const List>;

    PLAudioDelegateList() : current_(std::make_shared<const List>()) {}
    PLAudioDelegateList(const PLAudioDelegateList&) = delete;
    PLAudioDelegateList& operator=(const PLAudioDelegateList&) = delete;

    Snapshot snapshot() const { return current_.load(); }
    // Moves after each change (after its list is in): a reader that keeps a snapshot takes a
    // new one only when this moved.
    uint32_t version() const { return version_.load(std::memory_order_acquire); }
    // The list without a reference to it, for delivery on a real-time thread: held for the calls.
    typename PLAudioPublished<const List>::Borrowed borrow() const { return current_.borrow(); }
    qsizetype count() const { return snapshot()->size(); }
    bool isEmpty() const { return count() == 0; }

    // False when null or already listed.
    bool add(const std::shared_ptr<T>& delegate)
    {
        if (!delegate)
            return false;
        std::vector<Snapshot> dropped;   // released after the lock, so delegates' destructors may call in
        std::lock_guard w(changeLock_);
        Snapshot now = current_.load();
        if (now->contains(delegate))
            return false;
        List next = *now;
        now.reset();
        next.append(delegate);
        current_.publish(std::make_shared<const List>(std::move(next)), &dropped);
        version_.fetch_add(1, std::memory_order_release);
        return true;
    }
    // False when not listed.
    bool remove(const std::shared_ptr<T>& delegate)
    {
        if (!delegate)
            return false;
        std::vector<Snapshot> dropped;
        std::lock_guard w(changeLock_);
        Snapshot now = current_.load();
        if (!now->contains(delegate))
            return false;
        List next = *now;
        now.reset();
        next.removeAll(delegate);
        current_.publish(std::make_shared<const List>(std::move(next)), &dropped);
        version_.fetch_add(1, std::memory_order_release);
        return true;
    }
    // Empties the list and gives back what it held.
    List takeAll()
    {
        std::vector<Snapshot> dropped;
        std::lock_guard w(changeLock_);
        List was = *current_.load();
        current_.publish(std::make_shared<const List>(), &dropped);
        version_.fetch_add(1, std::memory_order_release);
        return was;
    }

private:
    std::mutex changeLock_;   // changes, one at a time
    PLAudioPublished<const List> current_;
    std::atomic<uint32_t> version_{1};
};
