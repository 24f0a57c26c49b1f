/*
 * Turns byte limits into frame counts for one item's cache, and splits a shared budget among the
 * items that name the same number of bytes. The constructor fixes the item's own bounds and takes
 * a seat; capacity then divides the budget anew at each call, so it shrinks and grows as others
 * come and leave. Destroying the object does not give the seat back, only leave does.
 */
#include "media/playback/avf/PLAVFCacheBudget.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

struct PLAVFCacheBudget::Pool {
    qint64 budget = 0;
    std::atomic<int> items{0};
    std::atomic<qint64> bytes{0};

    static std::shared_ptr<Pool> forBudget(qint64 budget)
    {
        static std::mutex lock;
        static auto* pools = new std::map<qint64, std::weak_ptr<Pool>>;   // never destroyed: items may outlive statics
        std::lock_guard g(lock);
        // Weak entries let a pool go with its last holder; the next request for that budget starts
        // again from zero counts.
        auto& weak = (*pools)[budget];
        auto pool = weak.lock();
        if (!pool) {
            pool = std::make_shared<Pool>();
            pool->budget = budget;
            weak = pool;
        }
        return pool;
    }
};

PLAVFCacheBudget::PLAVFCacheBudget(qint64 frameBytes, qint64 ownBytes, int ownFrames, int minFrames, qint64 sharedBytes)
    : frameBytes_(frameBytes), minFrames_(minFrames)
{
    capacity_ = int(std::clamp<qint64>(ownBytes / frameBytes, minFrames, std::max(minFrames, ownFrames)));
    reverseCapacity_ = int(std::clamp<qint64>(3 * ownBytes / frameBytes, capacity_, std::max(capacity_, ownFrames)));
    if (sharedBytes > 0) {
        pool_ = Pool::forBudget(sharedBytes);
        ++pool_->items;
    }
}

int PLAVFCacheBudget::capacity(bool reverse) const
{
    const int own = reverse ? reverseCapacity_ : capacity_;
    if (!pool_ || frameBytes_ <= 0)
        return own;
    const qint64 live = std::max(1, pool_->items.load());
    // With a budget of 240 MB, 4 items and frames of 8 MB this gives 7 frames, if the item's own
    // bounds allow it.
    return int(std::clamp<qint64>(pool_->budget / (live * frameBytes_), minFrames_, own));
}

int PLAVFCacheBudget::itemsSharing() const
{
    return pool_ ? pool_->items.load() : 1;
}

void PLAVFCacheBudget::framesAdded(int count)
{
    if (pool_ && !left_)
        pool_->bytes += qint64(count) * frameBytes_;
}

void PLAVFCacheBudget::framesDropped(int count)
{
    if (pool_ && !left_)
        pool_->bytes -= qint64(count) * frameBytes_;
}

bool PLAVFCacheBudget::leave(int held)
{
    if (!pool_ || left_)
        return false;
    // Must come before left_ is set, or framesDropped would ignore the call and the bytes would
    // stay counted.
    framesDropped(held);
    left_ = true;
    --pool_->items;
    return true;
}

qint64 PLAVFCacheBudget::bytesInUse(qint64 sharedBytes)
{
    return Pool::forBudget(sharedBytes)->bytes.load();
}
