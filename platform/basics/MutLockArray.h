#pragma once
// An array guarded by its own reader/writer lock. Explicit locking (rdlock / wrlock / unlock, then
// array() while locked) for loops; self-locking lock* operations for single steps. "IdenticalPtr"
// operations compare by identity (the pointer), not by equality. Call out to other objects only on
// a copy (lockCreateArrayCopy), never while holding the lock.
// Any thread. Lock kind: std::shared_mutex (not recursive: never lock twice on one thread).
#include <QList>
#include <algorithm>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <type_traits>

namespace mirx_detail {
template <class T> const void* identityOf(const T& v)
{
    if constexpr (std::is_pointer_v<T>)
        return static_cast<const void*>(v);
    else
        return static_cast<const void*>(v.get());   // shared_ptr, unique_ptr, QPointer-like
}
} // namespace mirx_detail

template <class T>
class MutLockArray {
public:
    static constexpr qsizetype NotFound = -1;

    MutLockArray() = default;
    explicit MutLockArray(QList<T> initial) : array_(std::move(initial)) {}
    MutLockArray(const MutLockArray&) = delete;
    MutLockArray& operator=(const MutLockArray&) = delete;

    // Explicit locking.
    void rdlock() const { lock_.lock_shared(); }
    void wrlock() const { lock_.lock(); writer_ = true; }
    void unlock() const
    {
        // One unlock() for either kind, as the callers are written.
        if (writer_) { writer_ = false; lock_.unlock(); }
        else { lock_.unlock_shared(); }
    }
    // The contents; touch only while holding the lock.
    QList<T>& array() { return array_; }
    const QList<T>& array() const { return array_; }

    // Under the caller's lock.
    qsizetype count() const { return array_.size(); }
    void addObject(const T& v) { array_.append(v); }
    void insertObject(const T& v, qsizetype index) { array_.insert(std::clamp<qsizetype>(index, 0, array_.size()), v); }
    void removeObjectAtIndex(qsizetype i) { if (i >= 0 && i < array_.size()) array_.removeAt(i); }
    void removeAllObjects() { array_.clear(); }
    qsizetype indexOfIdenticalPtr(const void* p) const
    {
        for (qsizetype i = 0; i < array_.size(); ++i)
            if (mirx_detail::identityOf(array_[i]) == p) return i;
        return NotFound;
    }
    void removeIdenticalPtr(const void* p) { removeObjectAtIndex(indexOfIdenticalPtr(p)); }

    // Self-locking.
    void lockAddObject(const T& v) { std::unique_lock g(lock_); array_.append(v); }
    void lockInsertObject(const T& v, qsizetype index) { std::unique_lock g(lock_); insertObject(v, index); }
    void lockRemoveObjectAtIndex(qsizetype i) { std::unique_lock g(lock_); removeObjectAtIndex(i); }
    void lockRemoveIdenticalPtr(const void* p) { std::unique_lock g(lock_); removeIdenticalPtr(p); }
    template <class P> void lockRemoveIdenticalPtr(const P& p) { lockRemoveIdenticalPtr(mirx_detail::identityOf(p)); }
    qsizetype lockIndexOfIdenticalPtr(const void* p) const { std::shared_lock g(lock_); return indexOfIdenticalPtr(p); }
    template <class P> qsizetype lockIndexOfIdenticalPtr(const P& p) const { return lockIndexOfIdenticalPtr(mirx_detail::identityOf(p)); }
    bool lockContainsIdenticalPtr(const void* p) const { return lockIndexOfIdenticalPtr(p) != NotFound; }
    template <class P> bool lockContainsIdenticalPtr(const P& p) const { return lockContainsIdenticalPtr(mirx_detail::identityOf(p)); }
    void lockRemoveAllObjects() { std::unique_lock g(lock_); array_.clear(); }
    void lockReplaceWithObjectsFromArray(QList<T> objects) { std::unique_lock g(lock_); array_ = std::move(objects); }
    // A default T (null) when out of range.
    T lockObjectAtIndex(qsizetype i) const
    {
        std::shared_lock g(lock_);
        return (i >= 0 && i < array_.size()) ? array_[i] : T{};
    }
    T lockLastObject() const { std::shared_lock g(lock_); return array_.isEmpty() ? T{} : array_.last(); }
    qsizetype lockCount() const { std::shared_lock g(lock_); return array_.size(); }
    // Stable sort by a "less than" comparison.
    void lockSortUsing(const std::function<bool(const T&, const T&)>& less)
    {
        std::unique_lock g(lock_);
        std::stable_sort(array_.begin(), array_.end(), less);
    }
    // Calls fn on each element of a copy, outside the lock.
    void lockMakeObjectsPerform(const std::function<void(const T&)>& fn) const
    {
        const QList<T> copy = lockCreateArrayCopy();
        for (const T& v : copy) fn(v);
    }
    QList<T> lockCreateArrayCopy() const { std::shared_lock g(lock_); return array_; }

private:
    mutable std::shared_mutex lock_;
    mutable bool writer_ = false;    // set only while the write lock is held
    QList<T> array_;
};
