#pragma once
// A dictionary guarded by its own reader/writer lock, with the locking of MutLockArray:
// a read or write guard around dict() and the unlocked accessors, self-locking lock*
// operations for single steps. Values that a self-locking operation replaces or removes are
// released after the lock is let go. For values held weakly, store ObjectHolder values
// (zeroing weak holders) and read them with object().
// Any thread. Lock kind: std::shared_mutex (not recursive).
#include "platform/basics/MutLockSupport.h"

#include <QHash>
#include <QList>
#include <QString>
#include <mutex>
#include <shared_mutex>

template <class V, class K = QString>
class MutLockDict : public mirx_detail::Lockable<MutLockDict<V, K>> {
    using Locking = mirx_detail::Lockable<MutLockDict>;
    friend Locking;

public:
    using Locking::readGuard;
    using Locking::writeGuard;   // found unqualified in the self-locking operations

    MutLockDict() { dict_.reserve(1); }
    MutLockDict(const MutLockDict&) = delete;
    MutLockDict& operator=(const MutLockDict&) = delete;

    // The contents; touch only while holding the lock (the write lock to change them).
    QHash<K, V>& dict() { return dict_; }
    const QHash<K, V>& dict() const { return dict_; }

    // Under the caller's lock.
    qsizetype count() const { return dict_.size(); }
    V objectForKey(const K& key) const { return dict_.value(key); }
    QList<K> allKeys() const { return dict_.keys(); }
    void setObject(const V& value, const K& forKey) { dict_.insert(forKey, value); }
    void removeObjectForKey(const K& key) { dict_.remove(key); }
    void removeAllObjects() { dict_.clear(); }

    // Self-locking. A default V (null) for a missing key.
    V lockObjectForKey(const K& key) const
    {
        auto g = readGuard();
        return dict_.value(key);
    }
    void lockSetObject(const V& value, const K& forKey)
    {
        V dropped{};
        auto g = writeGuard();
        auto it = dict_.find(forKey);
        if (it == dict_.end()) {
            dict_.insert(forKey, value);
        } else {
            dropped = std::move(it.value());
            it.value() = value;
        }
    }
    void lockRemoveObjectForKey(const K& key)
    {
        V dropped{};
        auto g = writeGuard();
        dropped = dict_.take(key);
    }
    void lockAddEntriesFromDictionary(const QHash<K, V>& entries)
    {
        QList<V> dropped;
        auto g = writeGuard();
        for (auto in = entries.cbegin(); in != entries.cend(); ++in) {
            auto it = dict_.find(in.key());
            if (it == dict_.end()) {
                dict_.insert(in.key(), in.value());
            } else {
                dropped.append(std::move(it.value()));
                it.value() = in.value();
            }
        }
    }
    void lockRemoveAllObjects()
    {
        QHash<K, V> dropped;
        auto g = writeGuard();
        dropped.swap(dict_);
    }
    qsizetype lockCount() const
    {
        auto g = readGuard();
        return dict_.size();
    }
    QList<K> lockAllKeys() const
    {
        auto g = readGuard();
        return dict_.keys();
    }
    // A plain dictionary of its own, to be used without the lock.
    QHash<K, V> lockCreateDictCopy() const
    {
        auto g = readGuard();
        return mirx_detail::privateCopy(dict_);
    }

private:
    void beforeWriterUnlocks() const { mirx_detail::keepPrivate(dict_); }

    mutable QHash<K, V> dict_;
};
