#pragma once
// How many frames a movie item's cache may hold: the item's own bounds in bytes and frames, and
// its seat in the budget that the live items of one setting share. Every seated item gets an
// equal part of that budget in frames, and the bytes of the frames each holds are counted against
// it, so that many layers of large movies do not each keep a full cache.
// Each item holds its budget under its own lock; the shared counts are atomic (any thread).
#include <QtGlobal>

#include <memory>

class PLAVFCacheBudget {
public:
    PLAVFCacheBudget() = default;
    // Bounds frames of `frameBytes` by `ownBytes` and `ownFrames` (never below `minFrames`), and
    // takes a seat in the budget of `sharedBytes` (none when zero).
    PLAVFCacheBudget(qint64 frameBytes, qint64 ownBytes, int ownFrames, int minFrames, qint64 sharedBytes);

    // The most frames the item may hold in its direction of play, within its part of the shared
    // budget as the seated items stand (never below the fewest frames).
    int capacity(bool reverse) const;
    int itemsSharing() const;   // one without a budget
    void framesAdded(int count);
    void framesDropped(int count);
    // Leaves the budget, with the `held` frames the item drops; false when not seated (any more).
    bool leave(int held);

    // The bytes of frames held by the seated items of that budget.
    static qint64 bytesInUse(qint64 sharedBytes);

private:
    struct Pool;
    std::shared_ptr<Pool> pool_;   // null for none
    qint64 frameBytes_ = 0;
    int minFrames_ = 0;
    int capacity_ = 8;   // the item's own bound
    // The bound in reverse play, which climbs a group of pictures for each block it decodes:
    // more frames a block, fewer climbs (past the item's bytes, within its frames and the
    // shared budget).
    int reverseCapacity_ = 8;
    bool left_ = false;   // its frames no longer counted
};
