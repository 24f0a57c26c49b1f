#pragma once
// The decoded PCM segments of one movie audio track, indexed by start frame, with a resident-byte
// count and least-recently-used eviction that spares protected frame ranges.
// Thread affinity: written by the track decoder's queue (add, evict, length, fully-decoded flag)
// and by whoever resets it; read by the device audio thread (segmentContainingFrame) and anyone
// asking for statistics. Readers never wait and allocate nothing: the index is kept twice, readers
// search the copy that is live while a writer edits the other, publishes it, waits for the
// readers still on the old one to leave, and edits that too. Writers queue on a mutex among
// themselves; a reader never touches it, so a writer preempted or parked mid-change cannot hold
// up the audio thread. A segment a change drops is kept until no one else holds it and is freed
// by a later writer, so the audio thread letting go of what it looked up frees nothing.
#include "media/playback/audio/PLAudioPCMSegment.h"
#include "platform/foundation/MirxObject.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

class PLAudioSampleCache : public MirxObject {
public:
    static constexpr int64_t kNotFound = std::numeric_limits<int64_t>::max();

    PLAudioSampleCache();

    int64_t totalFrames() const { return totalFrames_.load(std::memory_order_acquire); }
    void setTotalFrames(int64_t frames);
    bool fullyDecoded() const { return fullyDecoded_.load(std::memory_order_acquire); }
    void setFullyDecoded(bool decoded);
    int64_t segmentCount() const { return segmentCount_.load(std::memory_order_acquire); }
    int64_t residentBytes() const { return residentBytes_.load(std::memory_order_acquire); }

    // A segment with the start frame of one held replaces it. Null is ignored.
    void addSegment(const std::shared_ptr<PLAudioPCMSegment>& segment);
    // The segment whose [start, start + frameCount) holds the frame; a hit refreshes its tick.
    // Wait-free: a fixed number of steps whatever the writers do.
    std::shared_ptr<PLAudioPCMSegment> segmentContainingFrame(int64_t frame);
    // Removes and returns the least recently used sample segment that overlaps neither half-open
    // range (0, 0 protects nothing); silence segments are never evicted. At most one per call.
    std::shared_ptr<PLAudioPCMSegment> evictLeastRecentlyUsedSegmentProtectingFrames(int64_t start1, int64_t end1,
                                                                                     int64_t start2 = 0,
                                                                                     int64_t end2 = 0);
    // Empties the cache; the access counter keeps counting, so later ticks stay larger.
    void reset();

    // Tests: runs on a writer that has edited the spare copy of the index and not yet published
    // it, so a test can park a writer mid-change. Set before any writer runs.
    void setWriterPauseForTesting(std::function<void()> pause) { writerPause_ = std::move(pause); }

private:
    using Index = std::vector<std::shared_ptr<PLAudioPCMSegment>>;

    // Applies the same edit to both copies of the index, the spare one first. With writeLock_.
    template <typename Edit>
    void _change(const Edit& edit);
    void _waitUntilNoReadersOn(int version) const;
    // Frees the dropped segments that nobody else holds any more. With writeLock_.
    void _releaseRetired();
    static int64_t _indexOfSegmentAtOrBeforeFrame(const Index& index, int64_t frame);
    uint64_t nextTick() { return accessCounter_.fetch_add(1, std::memory_order_relaxed) + 1; }

    std::mutex writeLock_;
    Index indices_[2];
    std::atomic<int> liveIndex_{0};   // the copy new readers search
    std::atomic<int> version_{0};     // which of readers_ new readers count themselves in
    struct alignas(64) Readers {
        std::atomic<int64_t> count{0};
    };
    mutable Readers readers_[2];
    Index retired_;   // dropped by a change, perhaps still held by a reader

    std::atomic<int64_t> totalFrames_{0};
    std::atomic<bool> fullyDecoded_{false};
    std::atomic<int64_t> residentBytes_{0};
    std::atomic<int64_t> segmentCount_{0};
    alignas(64) std::atomic<uint64_t> accessCounter_{0};
    std::function<void()> writerPause_;
};
