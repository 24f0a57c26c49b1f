#pragma once
// A device's list of delegates: strong references, no duplicates (by identity), read as a
// snapshot taken under a short lock so that delivery calls delegates outside it and a delegate may
// add or remove delegates during a call. Taking a snapshot neither allocates nor frees: changes
// build a new list and keep the old one until no snapshot of it is left, then free it on a later
// change (or with the list), so a real-time reader is never the one to release a list or a
// delegate. A delegate removed while a snapshot holding it is out is released by a later change.
// Any thread. The lock is held only to swap or copy one pointer.
#include <QList>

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
        std::lock_guard g(lock_);
        return current_;
    }
    qsizetype count() const { return snapshot()->size(); }
    bool isEmpty() const { return count() == 0; }

    // False when null or already listed.
    bool add(const std::shared_ptr<T>& delegate)
    {
        if (!delegate)
            return false;
        QList<Snapshot> dropped;   // released after the lock, so delegates' destructors may call in
        std::lock_guard g(lock_);
        if (current_->contains(delegate))
            return false;
        QList<std::shared_ptr<T>> next = *current_;
        next.append(delegate);
        replaceLocked(std::move(next), dropped);
        return true;
    }
    // False when not listed.
    bool remove(const std::shared_ptr<T>& delegate)
    {
        if (!delegate)
            return false;
        QList<Snapshot> dropped;   // released after the lock, so delegates' destructors may call in
        std::lock_guard g(lock_);
        if (!current_->contains(delegate))
            return false;
        QList<std::shared_ptr<T>> next = *current_;
        next.removeAll(delegate);
        replaceLocked(std::move(next), dropped);
        return true;
    }
    // Empties the list and gives back what it held.
    QList<std::shared_ptr<T>> takeAll()
    {
        QList<Snapshot> dropped;
        std::lock_guard g(lock_);
        QList<std::shared_ptr<T>> was = *current_;
        replaceLocked({}, dropped);
        return was;
    }

private:
    void replaceLocked(QList<std::shared_ptr<T>>&& next, QList<Snapshot>& dropped)
    {
        retired_.append(std::move(current_));
        current_ = std::make_shared<const QList<std::shared_ptr<T>>>(std::move(next));
        // A retired list held only here has no reader left, and none can reach it again.
        for (qsizetype i = retired_.size() - 1; i >= 0; --i)
            if (retired_.at(i).use_count() == 1)
                dropped.append(retired_.takeAt(i));
    }

    mutable std::mutex lock_;
    Snapshot current_;
    QList<Snapshot> retired_;
};
