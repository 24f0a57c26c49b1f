#include "media/playback/audio/PLAudioSampleCache.h"

#include "libs/dsp/tests/DSPRealTimeCounter.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#if DSP_COUNTS_REAL_TIME
// A yielding spin lock takes no pthread lock; its yields are the waits it makes, so they count.
extern "C" int sched_yield()
{
    static int (*real)() = nullptr;
    dsptest::detail::noteLock();
    return dsptest::detail::next(real, "sched_yield")();
}
#endif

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

// The audio thread's lookups go on while a writer is parked in the middle of each kind of change:
// they see the cache as it was, take no lock, never yield and allocate nothing; once the writer
// is let go they see the change. Counted by the writer: it must still be parked when they finish.
// The segment count and resident bytes never fall short of what a lookup can find, so a reader
// that sees a segment also sees it counted against the budget.
TEST(PLAudioSampleCache, LookupsGoOnPastAWriterParkedMidChange)
{
    const struct Case {
        const char* what;
        std::function<void(PLAudioSampleCache&)> write;
        int64_t frame;
        int64_t startWhileParked;   // -1: a miss
        int64_t startAfter;
        int64_t countWhileParked, bytesWhileParked, countAfter, bytesAfter;
    } cases[] = {
        {"adding", [](PLAudioSampleCache& c) { c.addSegment(samples(200, 100)); }, 250, -1, 200, 3, 2400, 3, 2400},
        {"replacing", [](PLAudioSampleCache& c) { c.addSegment(samples(100, 10)); }, 150, 100, -1, 2, 1600, 2, 880},
        {"evicting", [](PLAudioSampleCache& c) { c.evictLeastRecentlyUsedSegmentProtectingFrames(0, 100); }, 150, 100,
         -1, 2, 1600, 1, 800},
        {"resetting", [](PLAudioSampleCache& c) { c.reset(); }, 50, 0, -1, 2, 1600, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PLAudioSampleCache cache;
        cache.setTotalFrames(1000);
        cache.addSegment(samples(0, 100));
        cache.addSegment(samples(100, 100));
        std::atomic<bool> parked{false}, letGo{false}, leftOnItsOwn{false};
        cache.setWriterPauseForTesting([&] {
            parked.store(true);
            // Bounded so that a reader stuck behind the writer fails the case instead of hanging it.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!letGo.load() && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            leftOnItsOwn.store(!letGo.load());
        });
        std::thread writer([&] { c.write(cache); });
        ASSERT_TRUE(PLWaitFor([&] { return parked.load(); }));
        int64_t wrong = 0;
        const auto counts = dsptest::realTimeCountsDuring([&] {
            for (int i = 0; i < 1000; ++i) {
                const auto segment = cache.segmentContainingFrame(c.frame);
                wrong += (segment ? segment->startFrame() : -1) != c.startWhileParked;
                wrong += cache.totalFrames() != 1000;
            }
        });
        const bool stillParked = !leftOnItsOwn.load();
        EXPECT_EQ(cache.segmentCount(), c.countWhileParked);
        EXPECT_EQ(cache.residentBytes(), c.bytesWhileParked);
        letGo.store(true);
        writer.join();
        EXPECT_EQ(cache.segmentCount(), c.countAfter);
        EXPECT_EQ(cache.residentBytes(), c.bytesAfter);
        EXPECT_TRUE(stillParked) << "the lookups waited for the writer";
        EXPECT_EQ(wrong, 0) << "lookups saw the change before it was published";
        EXPECT_EQ(counts.locks, 0);
        EXPECT_EQ(counts.allocations, 0);
        const auto after = cache.segmentContainingFrame(c.frame);
        EXPECT_EQ(after ? after->startFrame() : -1, c.startAfter);
    }
}

// A reader racing a writer that adds, replaces and evicts only ever gets a segment that holds the
// frame it asked for, and always the one segment no change touches.
TEST(PLAudioSampleCache, LookupsRacingChangesFindWhatTheyAskFor)
{
    PLAudioSampleCache cache;
    const auto kept = samples(0, 100);
    cache.addSegment(kept);
    std::atomic<bool> done{false};
    std::atomic<int64_t> lookups{0};
    std::thread writer([&] {
        // Enough rounds for the reader to meet every kind of change many times over.
        for (int round = 0; round < 300 || lookups.load() < 200000; ++round) {
            for (int64_t k = 1; k <= 20; ++k)
                cache.addSegment(samples(k * 100, uint32_t(round % 2 ? 100 : 50)));
            // The reader looks while they are there: on a busy machine a whole round could
            // otherwise pass inside one of the writer's time slices.
            for (const int64_t at = lookups.load(); lookups.load() < at + 64;)
                std::this_thread::yield();
            while (cache.evictLeastRecentlyUsedSegmentProtectingFrames(0, 100))
                ;
        }
        done.store(true);
    });
    int64_t wrong = 0, hits = 0;
    while (!done.load()) {
        const int64_t frame = lookups.fetch_add(1) * 37 % 2100;
        const auto segment = cache.segmentContainingFrame(frame);
        if (frame < 100)
            wrong += segment != kept;
        else if (segment)
            wrong += frame < segment->startFrame() || frame >= segment->startFrame() + int64_t(segment->frameCount());
        hits += segment && frame >= 100;
    }
    writer.join();
    EXPECT_EQ(wrong, 0) << "of " << lookups.load() << " lookups";
    EXPECT_EQ(cache.segmentCount(), 1);
    EXPECT_EQ(cache.residentBytes(), kept->byteSize());
    EXPECT_GT(hits, 0) << "the reader met the writer's segments";
}

// A segment the audio thread still holds when a change drops it from the cache is not freed by
// that thread letting go of it (a free there may unmap and wait on the address space's lock): the
// next writer frees it.
TEST(PLAudioSampleCache, ASegmentDroppedWhileHeldIsFreedByTheNextWriter)
{
    const struct Case {
        const char* what;
        std::function<void(PLAudioSampleCache&)> drop;
    } cases[] = {
        {"evicted", [](PLAudioSampleCache& c) { c.evictLeastRecentlyUsedSegmentProtectingFrames(100, 200); }},
        {"replaced", [](PLAudioSampleCache& c) { c.addSegment(samples(0, 10)); }},
        {"reset", [](PLAudioSampleCache& c) { c.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<bool> freed{false};
        std::thread::id freedOn;
        {
            // Samples whose release notes where it happened.
            auto pcm = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(48000, 2), 100);
            pcm->setFrameLength(100);
            std::shared_ptr<PLAudioPCMBuffer> watched(pcm.get(), [pcm, &freed, &freedOn](PLAudioPCMBuffer*) mutable {
                freedOn = std::this_thread::get_id();
                freed.store(true);
                pcm.reset();
            });
            PLAudioSampleCache cache;
            cache.addSegment(PLAudioPCMSegment::createWithStartFrame(0, watched));
            watched.reset();
            cache.addSegment(samples(100, 100));
            std::shared_ptr<PLAudioPCMSegment> held;
            std::thread([&] { held = cache.segmentContainingFrame(5); }).join();
            ASSERT_NE(held, nullptr);
            c.drop(cache);
            std::thread audio([&] { held.reset(); });
            const std::thread::id audioId = audio.get_id();
            audio.join();
            EXPECT_FALSE(freed.load()) << "freed by the thread that let go of it";
            cache.addSegment(samples(500, 10));
            EXPECT_TRUE(freed.load()) << "the next writer frees it";
            EXPECT_NE(freedOn, audioId);
            EXPECT_EQ(freedOn, std::this_thread::get_id());
        }
    }
}
