#include "media/playback/audio/PLAudioSampleCache.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<PLAudioPCMSegment> samples(int64_t start, uint32_t frames, uint32_t capacity = 0, uint32_t channels = 2)
{
    auto pcm = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(48000, channels), capacity ? capacity : frames);
    pcm->setFrameLength(frames);
    return PLAudioPCMSegment::createWithStartFrame(start, pcm);
}

} // namespace

TEST(PLAudioPCMSegment, FactoriesAndByteSize)
{
    auto seg = samples(100, 10, 64, 2);
    EXPECT_FALSE(seg->isSilence());
    EXPECT_EQ(seg->startFrame(), 100);
    EXPECT_EQ(seg->frameCount(), 10u);
    EXPECT_EQ(seg->byteSize(), 64 * 2 * 4); // capacity, not valid length
    EXPECT_EQ(seg->lastAccessTick(), 0u);

    auto silence = PLAudioPCMSegment::createSilenceWithStartFrame(5, 1000);
    EXPECT_TRUE(silence->isSilence());
    EXPECT_EQ(silence->frameCount(), 1000u);
    EXPECT_EQ(silence->pcm(), nullptr);
    EXPECT_EQ(silence->byteSize(), 0);
    EXPECT_EQ(PLAudioPCMSegment::createWithStartFrame(0, nullptr), nullptr);
}

TEST(PLAudioSampleCache, LookupRanges)
{
    PLAudioSampleCache cache;
    cache.addSegment(samples(100, 50));
    cache.addSegment(samples(200, 50));
    struct Case { int64_t frame; int64_t expectedStart; } cases[] = {
        {-1, -1}, {0, -1}, {99, -1}, {100, 100}, {149, 100}, {150, -1}, {199, -1}, {200, 200}, {249, 200}, {250, -1},
    };
    for (const auto& c : cases) {
        auto seg = cache.segmentContainingFrame(c.frame);
        EXPECT_EQ(seg ? seg->startFrame() : -1, c.expectedStart) << "frame " << c.frame;
    }
    EXPECT_EQ(PLAudioSampleCache().segmentContainingFrame(0), nullptr);
}

TEST(PLAudioSampleCache, AddReplacesAndInsertsInOrder)
{
    PLAudioSampleCache cache;
    cache.addSegment(nullptr);
    EXPECT_EQ(cache.segmentCount(), 0);
    cache.addSegment(samples(1000, 10, 100));
    cache.addSegment(samples(0, 10, 100)); // lower than all: index 0
    cache.addSegment(samples(500, 10, 100));
    EXPECT_EQ(cache.segmentCount(), 3);
    EXPECT_EQ(cache.residentBytes(), 3 * 100 * 2 * 4);
    EXPECT_EQ(cache.segmentContainingFrame(5)->startFrame(), 0);
    EXPECT_EQ(cache.segmentContainingFrame(505)->startFrame(), 500);

    auto replacement = samples(500, 20, 40, 1);
    cache.addSegment(replacement);
    EXPECT_EQ(cache.segmentCount(), 3);
    EXPECT_EQ(cache.residentBytes(), 2 * 100 * 2 * 4 + 40 * 1 * 4);
    EXPECT_EQ(cache.segmentContainingFrame(515), replacement);
}

TEST(PLAudioSampleCache, TicksRefreshOnAddAndHitOnly)
{
    PLAudioSampleCache cache;
    auto a = samples(0, 10);
    auto b = samples(10, 10);
    cache.addSegment(a);
    cache.addSegment(b);
    EXPECT_EQ(a->lastAccessTick(), 1u);
    EXPECT_EQ(b->lastAccessTick(), 2u);
    cache.segmentContainingFrame(5);
    EXPECT_EQ(a->lastAccessTick(), 3u);
    cache.segmentContainingFrame(50); // miss
    cache.segmentContainingFrame(15);
    EXPECT_EQ(b->lastAccessTick(), 4u);
}

TEST(PLAudioSampleCache, EvictionOrderAndProtection)
{
    PLAudioSampleCache cache;
    auto a = samples(0, 100);
    auto b = samples(100, 100);
    auto c = samples(200, 100);
    auto silence = PLAudioPCMSegment::createSilenceWithStartFrame(300, 100);
    cache.addSegment(silence); // oldest tick, still never evicted
    cache.addSegment(c);
    cache.addSegment(b);
    cache.addSegment(a);
    cache.segmentContainingFrame(250); // c is now the newest

    // b is least recently used, but protected by the second range.
    EXPECT_EQ(cache.evictLeastRecentlyUsedSegmentProtectingFrames(500, 600, 150, 151), a);
    EXPECT_EQ(cache.residentBytes(), 2 * 100 * 2 * 4);
    // Half-open ranges: [200, 300) does not touch b's [100, 200).
    EXPECT_EQ(cache.evictLeastRecentlyUsedSegmentProtectingFrames(200, 300), b);
    // Everything left is protected or silent: nothing changes.
    EXPECT_EQ(cache.evictLeastRecentlyUsedSegmentProtectingFrames(299, 1000), nullptr);
    EXPECT_EQ(cache.segmentCount(), 2);
    EXPECT_EQ(cache.evictLeastRecentlyUsedSegmentProtectingFrames(0, 0), c);
    EXPECT_EQ(cache.evictLeastRecentlyUsedSegmentProtectingFrames(0, 0), nullptr);
    EXPECT_EQ(cache.segmentCount(), 1);
    EXPECT_EQ(cache.residentBytes(), 0);
}

TEST(PLAudioSampleCache, EqualTicksEvictLowestStartFirst)
{
    PLAudioSampleCache cache;
    auto a = samples(0, 10);
    auto b = samples(10, 10);
    cache.addSegment(b);
    cache.addSegment(a);
    a->setLastAccessTick(7);
    b->setLastAccessTick(7);
    EXPECT_EQ(cache.evictLeastRecentlyUsedSegmentProtectingFrames(0, 0), a);
}

TEST(PLAudioSampleCache, ResetKeepsCounting)
{
    PLAudioSampleCache cache;
    cache.setTotalFrames(12345);
    cache.setFullyDecoded(true);
    auto a = samples(0, 10);
    cache.addSegment(a);
    cache.segmentContainingFrame(0);
    const uint64_t before = a->lastAccessTick();
    cache.reset();
    EXPECT_EQ(cache.totalFrames(), 0);
    EXPECT_FALSE(cache.fullyDecoded());
    EXPECT_EQ(cache.residentBytes(), 0);
    EXPECT_EQ(cache.segmentCount(), 0);
    auto b = samples(0, 10);
    cache.addSegment(b);
    EXPECT_GT(b->lastAccessTick(), before);
    EXPECT_EQ(a->frameCount(), 10u); // a reader still holding it keeps it
}
