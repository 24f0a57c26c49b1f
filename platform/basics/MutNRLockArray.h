#pragma once
// A locked array that never keeps its members alive: each member sits in a zeroing weak
// ObjectHolder, so a member that goes away leaves an empty holder (object() null) that readers
// skip and purgeEmptyHolders drops. Locking as MutLockArray: a read or write guard around
// array() (the holders), self-locking lock* operations for single steps, identity comparison for
// the IdenticalPtr operations.
//
// Members are held weakly whatever the zwr flag says: the only other way not to retain a member
// is a bare pointer, which dangles once the member is freed. The flag is kept for callers that
// set it.
//
// Add objects once a shared_ptr owns them (weak_from_this() is empty inside a constructor).
// Strong references taken while locked are released after unlocking, so a member whose last
// owner lets go during a call is destroyed outside this array's lock.
// Any thread. Lock kind: std::shared_mutex (not recursive).
#include "platform/basics/MutLockSupport.h"
#include "platform/basics/ObjectHolder.h"

#include <QList>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>

template <class T>
class MutNRLockArray : public mirx_detail::Lockable<MutNRLockArray<T>>,
                       public mirx_detail::LockedListOps<MutNRLockArray<T>> {
    using Locking = mirx_detail::Lockable<MutNRLockArray>;
    using Ops = mirx_detail::LockedListOps<MutNRLockArray>;
    friend Locking;
    friend Ops;

public:
    // Found unqualified in the operations below.
    using Locking::readGuard;
    using Locking::writeGuard;
    using Ops::removeIdenticalPtr;
    using Ops::removeObjectAtIndex;
    using Holder = ObjectHolder<T>;

    MutNRLockArray() { array_.reserve(1); }
    MutNRLockArray(const MutNRLockArray&) = delete;
    MutNRLockArray& operator=(const MutNRLockArray&) = delete;

    void setZwrFlag(bool on) { zwrFlag_ = on; }
    bool zwrFlag() const { return zwrFlag_; }

    // The holders; touch only while holding the lock.
    QList<Holder>& array() { return array_; }
    const QList<Holder>& array() const { return array_; }

    // Under the caller's lock. count() includes empty holders.
    std::shared_ptr<T> objectAtIndex(qsizetype i) const
    {
        return (i >= 0 && i < array_.size()) ? array_.at(i).object() : nullptr;
    }
    void addObject(const std::shared_ptr<T>& v) { array_.append(holderFor(v)); }
    void insertObject(const std::shared_ptr<T>& v, qsizetype index)
    {
        array_.insert(std::clamp<qsizetype>(index, 0, array_.size()), holderFor(v));
    }
    // Drops the holders whose object is gone; under the caller's write lock.
    void purgeEmptyHolders()
    {
        array_.removeIf([](const Holder& h) { return h.isEmpty(); });
    }

    // Self-locking.
    void lockAddObject(const std::shared_ptr<T>& v)
    {
        auto g = writeGuard();
        addObject(v);
    }
    void lockInsertObject(const std::shared_ptr<T>& v, qsizetype index)
    {
        auto g = writeGuard();
        insertObject(v, index);
    }
    void lockRemoveObjectAtIndex(qsizetype i)
    {
        auto g = writeGuard();
        removeObjectAtIndex(i);
    }
    template <class P> bool lockRemoveIdenticalPtr(const P& p)
    {
        auto g = writeGuard();
        return removeIdenticalPtr(p);
    }
    void lockRemoveAllObjects()
    {
        auto g = writeGuard();
        array_.clear();
    }
    void lockPurgeEmptyHolders()
    {
        auto g = writeGuard();
        purgeEmptyHolders();
    }
    // Null when out of range or when that member is gone.
    std::shared_ptr<T> lockObjectAtIndex(qsizetype i) const
    {
        auto g = readGuard();
        return objectAtIndex(i);
    }
    std::shared_ptr<T> lockLastObject() const
    {
        auto g = readGuard();
        return array_.isEmpty() ? nullptr : array_.last().object();
    }
    // The holders, copied under the read lock.
    QList<Holder> lockCreateArrayCopy() const
    {
        auto g = readGuard();
        return mirx_detail::privateCopy(array_);
    }
    // The members still alive, strongly held, in order.
    QList<std::shared_ptr<T>> lockCreateArrayCopyFromObjects() const
    {
        QList<std::shared_ptr<T>> out;
        auto g = readGuard();
        out.reserve(array_.size());
        for (const Holder& h : array_)
            if (std::shared_ptr<T> o = h.object())
                out.append(std::move(o));
        return out;
    }
    // Calls fn on each live member of a copy, outside the lock.
    void lockMakeObjectsPerform(const std::function<void(const std::shared_ptr<T>&)>& fn) const
    {
        if (!fn)
            return;
        const QList<std::shared_ptr<T>> live = lockCreateArrayCopyFromObjects();
        for (const auto& o : live)
            fn(o);
    }
    // Calls fn on each live member while holding the read lock (no member leaves the array
    // during the broadcast). fn may read this array but must not change it.
    void lockBruteForceMakeObjectsPerform(const std::function<void(const std::shared_ptr<T>&)>& fn) const
    {
        if (!fn)
            return;
        QList<std::shared_ptr<T>> keep;   // released after the lock
        auto g = readGuard();
        keep.reserve(array_.size());
        for (const Holder& h : array_) {
            if (std::shared_ptr<T> o = h.object()) {
                fn(o);
                keep.append(std::move(o));
            }
        }
    }

private:
    void beforeWriterUnlocks() const { mirx_detail::keepPrivate(array_); }
    static bool elementIs(const Holder& h, const void* id) { return h.isIdenticalTo(id); }
    static Holder holderFor(const std::shared_ptr<T>& v)
    {
        Holder h;
        h.setZWRObject(v);
        return h;
    }

    mutable QList<Holder> array_;
    std::atomic<bool> zwrFlag_{true};
};
