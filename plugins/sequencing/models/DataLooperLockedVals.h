#pragma once
// A track's sample list behind its own reader/writer lock: the tick reads it (search,
// interpolation) under the read lock and writes it while recording; editors and pastes on main
// replace it whole (a new list built outside the lock, swapped in under it, the old one freed
// after the lock is let go). Lock order: a track model's propLock before this lock.
// Any thread; never call out while holding the lock.
#include "plugins/sequencing/models/DataLooperTrackValue.h"

#include <mutex>
#include <shared_mutex>

class DataLooperLockedVals {
public:
    DataLooperLockedVals() = default;
    DataLooperLockedVals(const DataLooperLockedVals&) = delete;
    DataLooperLockedVals& operator=(const DataLooperLockedVals&) = delete;

    std::shared_lock<std::shared_mutex> readGuard() const { return std::shared_lock(lock_); }
    std::unique_lock<std::shared_mutex> writeGuard() const { return std::unique_lock(lock_); }
    // Touch only while holding a guard (the write guard to change it).
    DataLooperTrackValues& vals() { return vals_; }
    const DataLooperTrackValues& vals() const { return vals_; }

    // Self-locking steps.
    DataLooperTrackValues lockCopy() const
    {
        auto g = readGuard();
        return vals_;
    }
    std::size_t lockCount() const
    {
        auto g = readGuard();
        return vals_.size();
    }
    // The old contents are freed once the lock is let go.
    void lockReplace(DataLooperTrackValues vals)
    {
        {
            auto g = writeGuard();
            vals_.swap(vals);
        }
    }

private:
    mutable std::shared_mutex lock_;
    DataLooperTrackValues vals_;
};
