#pragma once
// The decoded PCM segments of one movie audio track, indexed by start frame, with a resident-byte
// count and least-recently-used eviction that spares protected frame ranges.
// Thread affinity: written by the track decoder's queue (add, evict, length, fully-decoded flag),
// read by the device audio thread (segmentContainingFrame) and anyone asking for statistics. Every
// operation holds a spin lock only for the index work (one insertion or one eviction scan at
// most), never while samples are copied, and allocates nothing on lookup.
#include "media/playback/audio/PLAudioPCMSegment.h"
#include "platform/foundation/MirxObject.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

class PLAudioSampleCache : public MirxObject {
public:
    static constexpr int64_t kNotFound = std::numeric_limits<int64_t>::max();

    PLAudioSampleCache();

    int64_t totalFrames() const;
    void setTotalFrames(int64_t frames);
    bool fullyDecoded() const;
    void setFullyDecoded(bool decoded);
    int64_t segmentCount() const;
    int64_t residentBytes() const;

    // A segment with the start frame of one held replaces it. Null is ignored.
    void addSegment(const std::shared_ptr<PLAudioPCMSegment>& segment);
    // The segment whose [start, start + frameCount) holds the frame; a hit refreshes its tick.
    std::shared_ptr<PLAudioPCMSegment> segmentContainingFrame(int64_t frame);
    // Removes and returns the least recently used sample segment that overlaps neither half-open
    // range (0, 0 protects nothing); silence segments are never evicted. At most one per call.
    std::shared_ptr<PLAudioPCMSegment> evictLeastRecentlyUsedSegmentProtectingFrames(int64_t start1, int64_t end1,
                                                                                     int64_t start2 = 0,
                                                                                     int64_t end2 = 0);
    // Empties the cache; the access counter keeps counting, so later ticks stay larger.
    void reset();

private:
    // The platform's unfair lock: a bare spin that yields, fair to nobody and cheap to take.
    class IndexLock {
    public:
        void lock();
        void unlock() { flag_.clear(std::memory_order_release); }

    private:
        std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
    };

    // With the lock held.
    int64_t _indexOfSegmentAtOrBeforeFrame(int64_t frame) const;
    uint64_t nextTick() { return ++accessCounter_; }

    mutable IndexLock indexLock_;
    std::vector<std::shared_ptr<PLAudioPCMSegment>> segments_;
    int64_t totalFrames_ = 0;
    bool fullyDecoded_ = false;
    int64_t residentBytes_ = 0;
    uint64_t accessCounter_ = 0;
};
