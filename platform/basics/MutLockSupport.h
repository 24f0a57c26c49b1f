#pragma once
// What the locked containers share: the reader/writer lock with one unlock() for either kind,
// identity of an element, and keeping a Qt container's buffer private to its owner.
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

// std::shared_mutex with the callers' single unlock(). The writer flag is written only while
// the exclusive lock is held and read only by a thread holding the lock, so it needs no atomics.
class RWLock {
public:
    void rdlock() const { lock_.lock_shared(); }
    bool tryRdlock() const { return lock_.try_lock_shared(); }
    void wrlock() const
    {
        lock_.lock();
        writer_ = true;
    }
    bool tryWrlock() const
    {
        if (!lock_.try_lock())
            return false;
        writer_ = true;
        return true;
    }
    // True when the calling thread holds the lock as the writer (call only while holding it).
    bool heldAsWriter() const { return writer_; }
    void unlock() const
    {
        if (writer_) {
            writer_ = false;
            lock_.unlock();
        } else {
            lock_.unlock_shared();
        }
    }
    std::shared_mutex& native() const { return lock_; }

private:
    mutable std::shared_mutex lock_;
    mutable bool writer_ = false;
};

} // namespace mirx_detail
