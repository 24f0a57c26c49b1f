#pragma once
// An ordered set of indexes behind its own reader/writer lock. Receiver threads add with
// lockAddIndex(); a reader takes lockCreateIndexSetCopy() and then clears with
// lockRemoveAllIndexes(). The unlocked operations touch the set directly: call them only between
// rdlock()/wrlock() and unlock() (the write lock for changes), e.g. wrlock, removeAllIndexes,
// addIndexes, unlock replaces the contents in one step.
// Any thread. Lock kind: std::shared_mutex (not recursive: while holding it, never call lock*).
#include "platform/basics/MutLockSupport.h"

#include <QtGlobal>
#include <memory>
#include <set>

class MutLockIndexSet {
public:
    using IndexSet = std::set<qsizetype>;

    static std::shared_ptr<MutLockIndexSet> create() { return std::make_shared<MutLockIndexSet>(); }
    MutLockIndexSet() = default;
    MutLockIndexSet(const MutLockIndexSet&) = delete;
    MutLockIndexSet& operator=(const MutLockIndexSet&) = delete;
    ~MutLockIndexSet()
    {
        wrlock();
        set_.clear();
        unlock();
    }

    void rdlock() const { lock_.rdlock(); }
    // Takes the read lock only when it is free at once; never waits.
    bool tryRdLock() const { return lock_.tryRdlock(); }
    void wrlock() const { lock_.wrlock(); }
    void unlock() const { lock_.unlock(); }

    // Under the caller's lock.
    IndexSet& indexSet() { return set_; }
    const IndexSet& indexSet() const { return set_; }
    IndexSet createIndexSetCopy() const { return set_; }
    bool containsIndex(qsizetype i) const { return set_.count(i) != 0; }
    qsizetype count() const { return qsizetype(set_.size()); }
    void addIndex(qsizetype i) { set_.insert(i); }
    void addIndexes(const IndexSet& s) { set_.insert(s.begin(), s.end()); }
    void removeAllIndexes() { set_.clear(); }
    void removeIndex(qsizetype i) { set_.erase(i); }
    void removeIndexes(const IndexSet& s)
    {
        for (qsizetype i : s)
            set_.erase(i);
    }

    // Self-locking.
    IndexSet lockCreateIndexSetCopy() const { Read r(*this); return set_; }
    bool lockContainsIndex(qsizetype i) const { Read r(*this); return containsIndex(i); }
    qsizetype lockCount() const { Read r(*this); return count(); }
    void lockAddIndex(qsizetype i) { Write w(*this); addIndex(i); }
    void lockAddIndexes(const IndexSet& s) { Write w(*this); addIndexes(s); }
    void lockRemoveAllIndexes() { Write w(*this); removeAllIndexes(); }
    void lockRemoveIndex(qsizetype i) { Write w(*this); removeIndex(i); }
    void lockRemoveIndexes(const IndexSet& s) { Write w(*this); removeIndexes(s); }

private:
    struct Read {
        explicit Read(const MutLockIndexSet& s) : s(s) { s.rdlock(); }
        ~Read() { s.unlock(); }
        const MutLockIndexSet& s;
    };
    struct Write {
        explicit Write(const MutLockIndexSet& s) : s(s) { s.wrlock(); }
        ~Write() { s.unlock(); }
        const MutLockIndexSet& s;
    };

    IndexSet set_;
    mirx_detail::RWLock lock_;
};
