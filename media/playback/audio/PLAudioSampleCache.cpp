#include "media/playback/audio/PLAudioSampleCache.h"

#include <mutex>
#include <thread>

void PLAudioSampleCache::IndexLock::lock()
{
    int spins = 0;
    while (flag_.test_and_set(std::memory_order_acquire)) {
        if (++spins > 64) {
            std::this_thread::yield();
            spins = 0;
        }
    }
}

PLAudioSampleCache::PLAudioSampleCache() = default;

int64_t PLAudioSampleCache::totalFrames() const
{
    std::lock_guard guard(indexLock_);
    return totalFrames_;
}

void PLAudioSampleCache::setTotalFrames(int64_t frames)
{
    std::lock_guard guard(indexLock_);
    totalFrames_ = frames;
}

bool PLAudioSampleCache::fullyDecoded() const
{
    std::lock_guard guard(indexLock_);
    return fullyDecoded_;
}

void PLAudioSampleCache::setFullyDecoded(bool decoded)
{
    std::lock_guard guard(indexLock_);
    fullyDecoded_ = decoded;
}

int64_t PLAudioSampleCache::segmentCount() const
{
    std::lock_guard guard(indexLock_);
    return int64_t(segments_.size());
}

int64_t PLAudioSampleCache::residentBytes() const
{
    std::lock_guard guard(indexLock_);
    return residentBytes_;
}

int64_t PLAudioSampleCache::_indexOfSegmentAtOrBeforeFrame(int64_t frame) const
{
    size_t lo = 0;
    size_t hi = segments_.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (frame < segments_[mid]->startFrame())
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo == 0 ? kNotFound : int64_t(lo) - 1;
}

void PLAudioSampleCache::addSegment(const std::shared_ptr<PLAudioPCMSegment>& segment)
{
    if (!segment)
        return;
    std::lock_guard guard(indexLock_);
    segment->setLastAccessTick(nextTick());
    const int64_t index = _indexOfSegmentAtOrBeforeFrame(segment->startFrame());
    if (index != kNotFound && segments_[size_t(index)]->startFrame() == segment->startFrame()) {
        residentBytes_ -= segments_[size_t(index)]->byteSize();
        segments_[size_t(index)] = segment;
    } else {
        const size_t at = index == kNotFound ? 0 : size_t(index) + 1;
        segments_.insert(segments_.begin() + ptrdiff_t(at), segment);
    }
    residentBytes_ += segment->byteSize();
}

std::shared_ptr<PLAudioPCMSegment> PLAudioSampleCache::segmentContainingFrame(int64_t frame)
{
    std::lock_guard guard(indexLock_);
    const int64_t index = _indexOfSegmentAtOrBeforeFrame(frame);
    if (index == kNotFound)
        return nullptr;
    const auto& segment = segments_[size_t(index)];
    if (frame - segment->startFrame() >= int64_t(segment->frameCount()))
        return nullptr;
    segment->setLastAccessTick(nextTick());
    return segment;
}

std::shared_ptr<PLAudioPCMSegment> PLAudioSampleCache::evictLeastRecentlyUsedSegmentProtectingFrames(
    int64_t start1, int64_t end1, int64_t start2, int64_t end2)
{
    std::lock_guard guard(indexLock_);
    auto overlaps = [](const PLAudioPCMSegment& s, int64_t start, int64_t end) {
        return s.startFrame() + int64_t(s.frameCount()) > start && s.startFrame() < end;
    };
    size_t chosen = segments_.size();
    for (size_t i = 0; i < segments_.size(); ++i) {
        const auto& s = *segments_[i];
        if (s.isSilence() || overlaps(s, start1, end1) || overlaps(s, start2, end2))
            continue;
        if (chosen == segments_.size() || s.lastAccessTick() < segments_[chosen]->lastAccessTick())
            chosen = i;
    }
    if (chosen == segments_.size())
        return nullptr;
    auto segment = std::move(segments_[chosen]);
    segments_.erase(segments_.begin() + ptrdiff_t(chosen));
    residentBytes_ -= segment->byteSize();
    return segment;
}

void PLAudioSampleCache::reset()
{
    std::vector<std::shared_ptr<PLAudioPCMSegment>> dropped;
    {
        std::lock_guard guard(indexLock_);
        dropped.swap(segments_);
        totalFrames_ = 0;
        fullyDecoded_ = false;
        residentBytes_ = 0;
    }
}
