#pragma once
// An ordered set of indexes behind its own reader/writer lock. Receiver threads add with
// lockAddIndex(); a reader takes lockCreateIndexSetCopy() and then clears with
// lockRemoveAllIndexes(). The unlocked operations touch the set directly: call them only while a
// readGuard() or writeGuard() is held (the write guard for changes), e.g. removeAllIndexes then
// addIndexes under one write guard replaces the contents in one step.
// Any thread. Lock kind: std::shared_mutex (not recursive: while holding it, never call lock*).
#include "platform/basics/MutLockSupport.h"

#include <QtGlobal>
#include <memory>
#include <set>

class MutLockIndexSet : public mirx_detail::Lockable<MutLockIndexSet> {
public:
    using IndexSet = std::set<qsizetype>;

    static std::shared_ptr<MutLockIndexSet> create() { return std::make_shared<MutLockIndexSet>(); }
    MutLockIndexSet() = default;
    MutLockIndexSet(const MutLockIndexSet&) = delete;
    MutLockIndexSet& operator=(const MutLockIndexSet&) = delete;
    ~MutLockIndexSet()
    {
        auto g = writeGuard();
        set_.clear();
    }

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
    IndexSet lockCreateIndexSetCopy() const { auto g = readGuard(); return set_; }
    bool lockContainsIndex(qsizetype i) const { auto g = readGuard(); return containsIndex(i); }
    qsizetype lockCount() const { auto g = readGuard(); return count(); }
    void lockAddIndex(qsizetype i) { auto g = writeGuard(); addIndex(i); }
    void lockAddIndexes(const IndexSet& s) { auto g = writeGuard(); addIndexes(s); }
    void lockRemoveAllIndexes() { auto g = writeGuard(); removeAllIndexes(); }
    void lockRemoveIndex(qsizetype i) { auto g = writeGuard(); removeIndex(i); }
    void lockRemoveIndexes(const IndexSet& s) { auto g = writeGuard(); removeIndexes(s); }

private:
    IndexSet set_;
};
