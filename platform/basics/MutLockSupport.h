#pragma once
// What the locked containers share: the reader/writer lock and its scoped guards, identity of an
// element, and keeping a Qt container's buffer private to its owner.
//
// Why the last one matters: a Qt container's non-const begin(), operator[] and find() detach
// first, and detaching an empty (never allocated) or shared container writes to it. Readers
// that iterate array() under the read lock on a non-const container would then write
// concurrently. The containers therefore keep their contents allocated and unshared at every
// unlock, and hand out deep copies, so that a detach under the read lock never writes.
// Any thread.
#include <QHash>
#include <QList>
#include <QtGlobal>
#include <algorithm>
#include <memory>
#include <shared_mutex>
#include <type_traits>
#include <utility>

namespace mirx_detail {

template <class T> const void* identityOf(const T& v)
{
    if constexpr (std::is_null_pointer_v<T>)
        return nullptr;
    else if constexpr (std::is_pointer_v<T>)
        return static_cast<const void*>(v);
    else
        return static_cast<const void*>(v.get());   // shared_ptr, unique_ptr, QPointer
}

// A copy with a buffer of its own, never empty-and-unallocated.
template <class T> QList<T> privateCopy(const QList<T>& src)
{
    QList<T> out;
    out.reserve(std::max<qsizetype>(src.size(), 1));
    for (const T& v : src)
        out.append(v);
    return out;
}

template <class K, class V> QHash<K, V> privateCopy(const QHash<K, V>& src)
{
    QHash<K, V> out;
    out.reserve(std::max<qsizetype>(src.size(), 1));
    for (auto it = src.cbegin(); it != src.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

// Makes c allocated and unshared; call under the write lock.
template <class C> void keepPrivate(C& c)
{
    if (!c.isDetached()) {
        C fresh = privateCopy(std::as_const(c));
        c.swap(fresh);
    }
}

template <class Owner, bool Exclusive> class LockGuard;

// The reader/writer lock of a locked container (Derived), taken through scoped guards:
// readGuard()/writeGuard() wait for the lock; tryReadGuard()/tryWriteGuard() never wait and hand
// back an empty guard when the lock is busy (test it: `if (auto g = c.tryReadGuard())`).
// A container that must tidy its contents before a writer lets go defines a private
// beforeWriterUnlocks() and befriends Lockable<Derived>.
// The raw rdlock/wrlock/unlock are for a hold that must span a call boundary (none does today;
// use a guard); one unlock() serves either kind. The writer flag is written only while the exclusive lock is held and read only by a
// thread holding the lock, so it needs no atomics.
template <class Derived>
class Lockable {
public:
    using ReadGuard = LockGuard<Lockable, false>;
    using WriteGuard = LockGuard<Lockable, true>;

    ReadGuard readGuard() const
    {
        lock_.lock_shared();
        return ReadGuard(this);
    }
    WriteGuard writeGuard() const
    {
        lockExclusive();
        return WriteGuard(this);
    }
    ReadGuard tryReadGuard() const { return lock_.try_lock_shared() ? ReadGuard(this) : ReadGuard(); }
    WriteGuard tryWriteGuard() const { return tryLockExclusive() ? WriteGuard(this) : WriteGuard(); }

    void rdlock() const { lock_.lock_shared(); }
    bool tryRdlock() const { return lock_.try_lock_shared(); }
    void wrlock() const { lockExclusive(); }
    bool tryWrlock() const { return tryLockExclusive(); }
    void unlock() const
    {
        if (writer_)
            unlockExclusive();
        else
            lock_.unlock_shared();
    }

protected:
    Lockable() = default;
    ~Lockable() = default;
    void beforeWriterUnlocks() const {}

private:
    friend ReadGuard;
    friend WriteGuard;

    void lockExclusive() const
    {
        lock_.lock();
        writer_ = true;
    }
    bool tryLockExclusive() const
    {
        if (!lock_.try_lock())
            return false;
        writer_ = true;
        return true;
    }
    void unlockExclusive() const
    {
        static_cast<const Derived*>(this)->beforeWriterUnlocks();
        writer_ = false;
        lock_.unlock();
    }
    void release(bool exclusive) const
    {
        if (exclusive)
            unlockExclusive();
        else
            lock_.unlock_shared();
    }

    mutable std::shared_mutex lock_;
    mutable bool writer_ = false;
};

// What the two locked arrays share: the unlocked index and identity operations (under the caller's
// lock, the write lock for removals) and their self-locking look-ups. Derived gives array(),
// readGuard() and a private static elementIs(element, identity), and befriends LockedListOps.
template <class Derived>
class LockedListOps {
public:
    static constexpr qsizetype NotFound = -1;

    qsizetype count() const { return self().array().size(); }
    void removeObjectAtIndex(qsizetype i)
    {
        if (i >= 0 && i < count())
            self().array().removeAt(i);
    }
    void removeAllObjects() { self().array().clear(); }
    // A null pointer is never found.
    template <class P> qsizetype indexOfIdenticalPtr(const P& p) const
    {
        const void* id = identityOf(p);
        if (!id)
            return NotFound;
        const auto& list = self().array();
        for (qsizetype i = 0; i < list.size(); ++i)
            if (Derived::elementIs(list.at(i), id))
                return i;
        return NotFound;
    }
    template <class P> bool containsIdenticalPtr(const P& p) const { return indexOfIdenticalPtr(p) != NotFound; }
    // True when an element was removed.
    template <class P> bool removeIdenticalPtr(const P& p)
    {
        const qsizetype i = indexOfIdenticalPtr(p);
        if (i == NotFound)
            return false;
        self().array().removeAt(i);
        return true;
    }

    template <class P> qsizetype lockIndexOfIdenticalPtr(const P& p) const
    {
        auto g = self().readGuard();
        return indexOfIdenticalPtr(p);
    }
    template <class P> bool lockContainsIdenticalPtr(const P& p) const { return lockIndexOfIdenticalPtr(p) != NotFound; }
    qsizetype lockCount() const
    {
        auto g = self().readGuard();
        return count();
    }

protected:
    LockedListOps() = default;
    ~LockedListOps() = default;

private:
    const Derived& self() const { return static_cast<const Derived&>(*this); }
    Derived& self() { return static_cast<Derived&>(*this); }
};

// A hold of a Lockable's lock, let go when the guard goes out of scope or on reset(). Movable, so
// a hold can be handed on or kept across calls in a member; an empty guard (a try that failed,
// moved from, default-made) lets go of nothing. Let go on the thread that took it.
template <class Owner, bool Exclusive>
class [[nodiscard]] LockGuard {
public:
    LockGuard() = default;
    LockGuard(LockGuard&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
    LockGuard& operator=(LockGuard&& other) noexcept
    {
        if (this != &other) {
            reset();
            owner_ = std::exchange(other.owner_, nullptr);
        }
        return *this;
    }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;
    ~LockGuard() { reset(); }

    bool ownsLock() const { return owner_ != nullptr; }
    explicit operator bool() const { return ownsLock(); }
    // Lets go of the lock now (nothing when empty).
    void reset()
    {
        if (const Owner* o = std::exchange(owner_, nullptr))
            o->release(Exclusive);
    }

private:
    friend Owner;
    explicit LockGuard(const Owner* held) : owner_(held) {}

    const Owner* owner_ = nullptr;
};

} // namespace mirx_detail
