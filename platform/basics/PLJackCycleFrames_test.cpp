#include "platform/basics/PLJackCycleFrames.h"

#include <gtest/gtest.h>

#include <vector>

// What the server reads as each callback of 256 frames begins, the first frames the count gives,
// and the cycles in which it says it jumped: a bare client reads the server's start and is on the
// server's frames again in the first cycle after a loss; the count is so too, with one jump.
TEST(PLJackCycleFrames, ACycleTheServerWentPastIsTakenInTheCycleAfterItAndNothingElseJumps)
{
    const struct Case {
        const char* what;
        std::vector<jack_nframes_t> read;
        std::vector<std::uint64_t> counted;
        std::vector<int> jumps;   // the cycles skipped() is true in
    } cases[] = {
        {"steady", {1000, 1256, 1512, 1768}, {1000, 1256, 1512, 1768}, {}},
        {"the server lost a cycle", {1000, 1256, 1768, 2024, 2280}, {1000, 1256, 1768, 2024, 2280}, {2}},
        {"the server went past two cycles", {1000, 1768, 2024, 2280, 2536}, {1000, 1768, 2024, 2280, 2536}, {1}},
        {"an xrun: we finished late and the next cycle ran without us, twice",
         {1000, 1256, 1768, 2280, 2536, 2792}, {1000, 1256, 1768, 2280, 2536, 2792}, {2, 3}},
        {"lost cycles again after one in step", {1000, 1512, 1768, 2280}, {1000, 1512, 1768, 2280}, {1, 3}},
        {"a callback late in its own cycle still reads that cycle's start", {1000, 1256, 1512, 1768},
         {1000, 1256, 1512, 1768}, {}},
        // A cycle began between our wake-up and the read: the next callback comes at once and reads
        // the same start; it is that cycle's, and the count is on the server's frames after it.
        {"a cycle that began as we were called, read again by the next call",
         {1000, 1256, 1768, 1768, 2024, 2280}, {1000, 1256, 1768, 1768, 2024, 2280}, {2}},
        // Reads behind the count are a call made twice with one start, moving nothing, or the
        // server's frames moved back: taken once four cycles agree.
        {"called twice with one start", {1000, 1256, 1256, 1512}, {1000, 1256, 1512, 1768}, {}},
        {"a server whose frames went back", {5000, 5256, 1000, 1256, 1512, 1768, 2024},
         {5000, 5256, 5512, 5768, 6024, 1768, 2024}, {5}},
        {"past the 32-bit wrap", {0xFFFFFE00u, 0xFFFFFF00u, 0u, 256u},
         {0xFFFFFE00ull, 0xFFFFFF00ull, 0x100000000ull, 0x100000100ull}, {}},
        {"a cycle lost across the 32-bit wrap", {0xFFFFFE00u, 0xFFFFFF00u, 256u, 512u},
         {0xFFFFFE00ull, 0xFFFFFF00ull, 0x100000100ull, 0x100000200ull}, {2}},
    };
    for (const Case& c : cases) {
        PLJackCycleFrames frames;
        std::vector<std::uint64_t> got;
        std::vector<int> jumps;
        for (jack_nframes_t at : c.read) {
            got.push_back(frames.next(at, 256));
            if (frames.skipped())
                jumps.push_back(int(got.size()) - 1);
            EXPECT_EQ(frames.ahead(), std::int32_t(at - jack_nframes_t(got.back()))) << c.what;
        }
        EXPECT_EQ(got, c.counted) << c.what;
        EXPECT_EQ(jumps, c.jumps) << c.what;
    }
}

TEST(PLJackCycleFrames, APeriodChangedAtALostCycleCountsTheFramesOfBoth)
{
    // 256 frames, one cycle of 256 lost, then cycles of 1024.
    PLJackCycleFrames frames;
    EXPECT_EQ(frames.next(1000, 256), 1000u);
    EXPECT_EQ(frames.next(1256, 256), 1256u);
    EXPECT_EQ(frames.next(1768, 1024), 1768u);
    EXPECT_TRUE(frames.skipped());
    EXPECT_EQ(frames.next(2792, 1024), 2792u);
    EXPECT_FALSE(frames.skipped());
}
