/*
 * Keeps two identical sorted indexes of segments, so that lookups search one while a writer
 * changes the other. Each add, eviction or reset works out its edit under the write lock and hands
 * it to _change, which applies it to both copies around a switch of the live one. Dropped segments
 * go through retired_, and lookups stamp ticks that eviction later compares.
 */
#include "media/playback/audio/PLAudioSampleCache.h"

#include <thread>

PLAudioSampleCache::PLAudioSampleCache() = default;

void PLAudioSampleCache::setTotalFrames(int64_t frames)
{
    totalFrames_.store(frames, std::memory_order_release);
}

void PLAudioSampleCache::setFullyDecoded(bool decoded)
{
    fullyDecoded_.store(decoded, std::memory_order_release);
}

// Binary search for the last start not above the frame. With starts 0, 100 and 200, frame 150
// narrows lo and hi to 2 and gives 1; a frame before the first start, or an empty index, gives
// kNotFound.
int64_t PLAudioSampleCache::_indexOfSegmentAtOrBeforeFrame(const Index& index, int64_t frame)
{
    size_t lo = 0;
    size_t hi = index.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (frame < index[mid]->startFrame())
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo == 0 ? kNotFound : int64_t(lo) - 1;
}

void PLAudioSampleCache::_waitUntilNoReadersOn(int version) const
{
    // Readers stay a binary search long; only the writer ever waits here.
    int spins = 0;
    while (readers_[version].count.load(std::memory_order_seq_cst) != 0) {
        if (++spins > 64) {
            std::this_thread::yield();
            spins = 0;
        }
    }
}

void PLAudioSampleCache::_releaseRetired()
{
    // A count of 1 means retired_ holds the last reference. Both index copies have let go by then,
    // so no lookup can hand out a new one.
    std::erase_if(retired_, [](const std::shared_ptr<PLAudioPCMSegment>& s) {
        if (s.use_count() != 1)
            return false;
        // Pairs with the last other holder's release of its reference: its reads are done.
        std::atomic_thread_fence(std::memory_order_acquire);
        return true;
    });
}

// The edit runs twice and must have the same effect on both copies, so callers compute positions
// beforehand rather than inside it. On return the copies are equal again.
template <typename Edit>
void PLAudioSampleCache::_change(const Edit& edit)
{
    const int live = liveIndex_.load(std::memory_order_relaxed);
    edit(indices_[1 - live]);
    if (writerPause_)
        writerPause_();
    liveIndex_.store(1 - live, std::memory_order_seq_cst);
    // Readers that may still search the old copy counted themselves under either version: turn
    // new readers to the other counter, then wait both counters empty in turn.
    const int version = version_.load(std::memory_order_relaxed);
    // This counter can still hold a reader that loaded version_ before the previous change flipped
    // it and counted itself late. Emptying it first lets new readers move there, so the second
    // wait cannot be prolonged by a stream of arrivals.
    _waitUntilNoReadersOn(1 - version);
    version_.store(1 - version, std::memory_order_seq_cst);
    _waitUntilNoReadersOn(version);
    edit(indices_[live]);
}

void PLAudioSampleCache::addSegment(const std::shared_ptr<PLAudioPCMSegment>& segment)
{
    if (!segment)
        return;
    std::lock_guard guard(writeLock_);
    // Stamped before publication, so a fresh segment does not look like the oldest one to
    // eviction.
    segment->setLastAccessTick(nextTick());
    const Index& current = indices_[liveIndex_.load(std::memory_order_relaxed)];
    const int64_t at = _indexOfSegmentAtOrBeforeFrame(current, segment->startFrame());
    const bool replaces = at != kNotFound && current[size_t(at)]->startFrame() == segment->startFrame();
    const int64_t freed = replaces ? current[size_t(at)]->byteSize() : 0;
    // Taken before the edits overwrite both slots, so that neither they nor a reader releasing its
    // copy drops the last reference.
    if (replaces)
        retired_.push_back(current[size_t(at)]);
    // The counts grow before a lookup can find the segment and shrink only after, so they never
    // fall short of what a reader sees.
    const int64_t grown = segment->byteSize() - freed;
    // Replacing 8000 bytes with 12000 adds 4000 here; replacing them with 2000 subtracts 6000
    // after the change.
    if (grown > 0)
        residentBytes_.fetch_add(grown, std::memory_order_acq_rel);
    if (!replaces)
        segmentCount_.fetch_add(1, std::memory_order_acq_rel);
    _change([&](Index& index) {
        // Inserting just after the found position, or at the front when there is none, keeps the
        // starts sorted and unique, as the binary search needs.
        if (replaces)
            index[size_t(at)] = segment;
        else
            index.insert(index.begin() + (at == kNotFound ? 0 : ptrdiff_t(at) + 1), segment);
    });
    if (grown < 0)
        residentBytes_.fetch_add(grown, std::memory_order_acq_rel);
    _releaseRetired();
}

std::shared_ptr<PLAudioPCMSegment> PLAudioSampleCache::segmentContainingFrame(int64_t frame)
{
    const int version = version_.load(std::memory_order_seq_cst);
    // Counting must come before loading liveIndex_. A writer that finds the counter empty after
    // publishing then knows that anyone counted later will load the new index.
    readers_[version].count.fetch_add(1, std::memory_order_seq_cst);
    const Index& index = indices_[liveIndex_.load(std::memory_order_seq_cst)];
    std::shared_ptr<PLAudioPCMSegment> found;
    const int64_t at = _indexOfSegmentAtOrBeforeFrame(index, frame);
    if (at != kNotFound) {
        const auto& segment = index[size_t(at)];
        // The search ensures the difference is not negative; a frame in a gap after the segment
        // fails here and gives null.
        if (frame - segment->startFrame() < int64_t(segment->frameCount()))
            found = segment;
    }
    // The copied reference keeps the segment alive from here on, so the index is no longer needed
    // and the tick can be stamped outside the counted stretch.
    readers_[version].count.fetch_sub(1, std::memory_order_release);
    if (found)
        found->setLastAccessTick(nextTick());
    return found;
}

std::shared_ptr<PLAudioPCMSegment> PLAudioSampleCache::evictLeastRecentlyUsedSegmentProtectingFrames(
    int64_t start1, int64_t end1, int64_t start2, int64_t end2)
{
    std::lock_guard guard(writeLock_);
    auto overlaps = [](const PLAudioPCMSegment& s, int64_t start, int64_t end) {
        // Half-open on both sides: a segment covering 900 to 1000 does not overlap a range
        // starting at 1000.
        return s.startFrame() + int64_t(s.frameCount()) > start && s.startFrame() < end;
    };
    const Index& current = indices_[liveIndex_.load(std::memory_order_relaxed)];
    size_t chosen = current.size();
    uint64_t chosenTick = 0;
    for (size_t i = 0; i < current.size(); ++i) {
        const auto& s = *current[i];
        if (s.isSilence() || overlaps(s, start1, end1) || overlaps(s, start2, end2))
            continue;
        // Read once: a reader may refresh it meanwhile, which only makes this choice a little stale.
        const uint64_t tick = s.lastAccessTick();
        // A chosen equal to the size means no candidate yet, so the first eligible segment is
        // taken whatever its tick.
        if (chosen == current.size() || tick < chosenTick) {
            chosen = i;
            chosenTick = tick;
        }
    }
    // Done even when nothing can be evicted, so earlier drops still get freed.
    _releaseRetired();
    if (chosen == current.size())
        return nullptr;
    // A copy, since the edits erase the slot that current[chosen] refers to.
    std::shared_ptr<PLAudioPCMSegment> segment = current[chosen];
    retired_.push_back(segment);
    _change([&](Index& index) { index.erase(index.begin() + ptrdiff_t(chosen)); });
    residentBytes_.fetch_sub(segment->byteSize(), std::memory_order_acq_rel);
    segmentCount_.fetch_sub(1, std::memory_order_acq_rel);
    return segment;
}

void PLAudioSampleCache::reset()
{
    Index dropped[2];
    std::lock_guard guard(writeLock_);
    int copy = 0;
    // The first run collects the spare copy into dropped[0], the second the formerly live one into
    // dropped[1].
    _change([&](Index& index) { dropped[copy++].swap(index); });
    totalFrames_.store(0, std::memory_order_release);
    fullyDecoded_.store(false, std::memory_order_release);
    residentBytes_.store(0, std::memory_order_release);
    segmentCount_.store(0, std::memory_order_release);
    retired_.insert(retired_.end(), dropped[0].begin(), dropped[0].end());
    // Both lists must let go first, or their references would keep every use count above 1 and
    // nothing would be released below.
    dropped[0].clear();
    dropped[1].clear();
    _releaseRetired();
}
