#pragma once
// A device's list of delegates: strong references, no duplicates (by identity), read as a
// snapshot so that delivery calls delegates outside any lock and a delegate may add or remove
// delegates during a call. Taking a snapshot neither allocates nor frees, and waits at most for
// another thread's pointer swap: changes build their new list under a lock of their own, swap it
// in, and keep the old one until no snapshot of it is left, freeing it on a later change (or with
// the list). So a real-time reader is never the one to release a list or a delegate; a delegate
// removed while a snapshot holding it is out is released by a later change.
// Any thread.
#include <QList>

#include <atomic>
#include <memory>
#include <mutex>

template <class T>
class PLAudioDelegateList {
public:
    using Snapshot = std::shared_ptr<const QList<std::shared_ptr<T>>>;

    PLAudioDelegateList() : current_(std::make_shared<const QList<std::shared_ptr<T>>>()) {}
    PLAudioDelegateList(const PLAudioDelegateList&) = delete;
    PLAudioDelegateList& operator=(const PLAudioDelegateList&) = delete;

    Snapshot snapshot() const
    {
        std::lock_guard g(swapLock_);
        return current_;
    }
    qsizetype count() const { return snapshot()->size(); }
    bool isEmpty() const { return count() == 0; }

    // False when null or already listed.
    bool add(const std::shared_ptr<T>& delegate)
    {
        if (!delegate)
            return false;
        QList<Snapshot> dropped;   // released after the locks, so delegates' destructors may call in
        std::lock_guard w(changeLock_);
        if (current_->contains(delegate))
            return false;
        QList<std::shared_ptr<T>> next = *current_;
        next.append(delegate);
        replace(std::move(next), dropped);
        return true;
    }
    // False when not listed.
    bool remove(const std::shared_ptr<T>& delegate)
    {
        if (!delegate)
            return false;
        QList<Snapshot> dropped;
        std::lock_guard w(changeLock_);
        if (!current_->contains(delegate))
            return false;
        QList<std::shared_ptr<T>> next = *current_;
        next.removeAll(delegate);
        replace(std::move(next), dropped);
        return true;
    }
    // Empties the list and gives back what it held.
    QList<std::shared_ptr<T>> takeAll()
    {
        QList<Snapshot> dropped;
        std::lock_guard w(changeLock_);
        QList<std::shared_ptr<T>> was = *current_;
        replace({}, dropped);
        return was;
    }

private:
    // Under changeLock_, which alone writes current_ (readers copy it under swapLock_).
    void replace(QList<std::shared_ptr<T>>&& next, QList<Snapshot>& dropped)
    {
        Snapshot fresh = std::make_shared<const QList<std::shared_ptr<T>>>(std::move(next));
        {
            std::lock_guard g(swapLock_);
            current_.swap(fresh);
        }
        retired_.append(std::move(fresh));
        // A retired list held only here has no reader left, and none can reach it again.
        for (qsizetype i = retired_.size() - 1; i >= 0; --i)
            if (retired_.at(i).use_count() == 1) {
                std::atomic_thread_fence(std::memory_order_acquire);   // after the last reader's release
                dropped.append(retired_.takeAt(i));
            }
    }

    std::mutex changeLock_;        // changes, one at a time; retired_
    mutable std::mutex swapLock_;  // current_ as readers copy it
    Snapshot current_;
    QList<Snapshot> retired_;
};
