#pragma once
// An array guarded by its own reader/writer lock. Scoped guards for loops (readGuard / writeGuard,
// or tryReadGuard / tryWriteGuard where waiting is not allowed, then array() while held);
// self-locking lock* operations for single steps. "IdenticalPtr" operations compare by identity
// (the pointer), not by equality; a null pointer is never found. Count, removal by index and the
// identity operations come from LockedListOps (MutLockSupport.h), shared with MutNRLockArray.
// Call out to other objects only on a copy (lockCreateArrayCopy), never while holding the lock,
// except through lockBruteForceMakeObjectsPerform, which exists to do exactly that.
// Elements that the self-locking removals drop are released after the lock is let go, so an
// element whose destructor touches this array cannot deadlock on it.
// Any thread. Lock kind: std::shared_mutex (not recursive: never lock twice on one thread).
#include "platform/basics/MutLockSupport.h"

#include <QList>
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>

template <class T>
class MutLockArray : public mirx_detail::Lockable<MutLockArray<T>>,
                     public mirx_detail::LockedListOps<MutLockArray<T>> {
    using Locking = mirx_detail::Lockable<MutLockArray>;
    using Ops = mirx_detail::LockedListOps<MutLockArray>;
    friend Locking;
    friend Ops;

public:
    // Found unqualified in the operations below.
    using Locking::readGuard;
    using Locking::writeGuard;
    using Ops::NotFound;
    using Ops::indexOfIdenticalPtr;

    MutLockArray() { array_.reserve(1); }
    explicit MutLockArray(const QList<T>& initial) : array_(mirx_detail::privateCopy(initial)) {}
    MutLockArray(const MutLockArray&) = delete;
    MutLockArray& operator=(const MutLockArray&) = delete;

    // The contents; touch only while holding the lock (the write lock to change them).
    QList<T>& array() { return array_; }
    const QList<T>& array() const { return array_; }

    // Under the caller's lock (with count(), removeObjectAtIndex() and the IdenticalPtr forms).
    T objectAtIndex(qsizetype i) const { return (i >= 0 && i < array_.size()) ? array_.at(i) : T{}; }
    T lastObject() const { return array_.isEmpty() ? T{} : array_.last(); }
    void addObject(const T& v) { array_.append(v); }
    void insertObject(const T& v, qsizetype index) { array_.insert(std::clamp<qsizetype>(index, 0, array_.size()), v); }

    // Self-locking.
    void lockAddObject(const T& v)
    {
        auto g = writeGuard();
        array_.append(v);
    }
    void lockAddObjectsFromArray(const QList<T>& objects)
    {
        auto g = writeGuard();
        for (const T& v : objects)
            array_.append(v);
    }
    void lockInsertObject(const T& v, qsizetype index)
    {
        auto g = writeGuard();
        insertObject(v, index);
    }
    void lockRemoveObjectAtIndex(qsizetype i)
    {
        T dropped{};
        auto g = writeGuard();
        if (i >= 0 && i < array_.size())
            dropped = array_.takeAt(i);
    }
    // Indexes outside the array are skipped; duplicates count once.
    void lockRemoveObjectsAtIndexes(QList<qsizetype> indexes)
    {
        std::sort(indexes.begin(), indexes.end(), std::greater<>());
        indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
        QList<T> dropped;
        auto g = writeGuard();
        for (qsizetype i : indexes)
            if (i >= 0 && i < array_.size())
                dropped.append(array_.takeAt(i));
    }
    template <class P> bool lockRemoveIdenticalPtr(const P& p)
    {
        T dropped{};
        auto g = writeGuard();
        const qsizetype i = indexOfIdenticalPtr(p);
        if (i == NotFound)
            return false;
        dropped = array_.takeAt(i);
        return true;
    }
    // By equality (operator==), unlike the IdenticalPtr forms.
    qsizetype lockIndexOfObject(const T& v) const
    {
        auto g = readGuard();
        return array_.indexOf(v);
    }
    bool lockContainsObject(const T& v) const { return lockIndexOfObject(v) != NotFound; }
    void lockRemoveAllObjects()
    {
        QList<T> dropped;
        auto g = writeGuard();
        dropped.swap(array_);
    }
    void lockReplaceWithObjectsFromArray(const QList<T>& objects)
    {
        QList<T> dropped = mirx_detail::privateCopy(objects);
        auto g = writeGuard();
        dropped.swap(array_);
    }
    // A default T (null) when out of range.
    T lockObjectAtIndex(qsizetype i) const
    {
        auto g = readGuard();
        return objectAtIndex(i);
    }
    T lockLastObject() const
    {
        auto g = readGuard();
        return lastObject();
    }
    // Stable sort by a "less than" comparison, which must not touch this array.
    void lockSortUsing(const std::function<bool(const T&, const T&)>& less)
    {
        if (!less)
            return;
        auto g = writeGuard();
        std::stable_sort(array_.begin(), array_.end(), less);
    }
    // Calls fn on each element of a copy, outside the lock.
    void lockMakeObjectsPerform(const std::function<void(const T&)>& fn) const
    {
        if (!fn)
            return;
        const QList<T> copy = lockCreateArrayCopy();
        for (const T& v : copy)
            fn(v);
    }
    // Calls fn on each element while holding the read lock, so that no element is removed
    // (and released) during the call. fn may read this array but must not change it.
    void lockBruteForceMakeObjectsPerform(const std::function<void(const T&)>& fn) const
    {
        if (!fn)
            return;
        auto g = readGuard();
        for (const T& v : array_)
            fn(v);
    }
    // A plain array of its own, to be used without the lock.
    QList<T> lockCreateArrayCopy() const
    {
        auto g = readGuard();
        return mirx_detail::privateCopy(array_);
    }

private:
    void beforeWriterUnlocks() const { mirx_detail::keepPrivate(array_); }
    static bool elementIs(const T& v, const void* id) { return mirx_detail::identityOf(v) == id; }

    mutable QList<T> array_;
};
