/*
 * Feeds runs of cycle start frames through PLJackStreamStamps and compares the sample times that
 * come out. The first test goes through PLJackCycleFrames, as a table of whole streams; the second
 * calls stamp() directly, so the count it sees is exactly the number written in the test.
 */
#include "platform/audio/PLJackStreamStamps.h"
#include "platform/basics/PLJackCycleFrames.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Cycle {
    jack_nframes_t read;   // what jack_last_frame_time gives in the callback
    std::uint64_t epoch = 1;
    std::uint32_t frames = 256;
};

// The stamps a stream gets, through the backend's count of the server's frames.
std::vector<std::uint64_t> stampsOf(const std::vector<Cycle>& cycles)
{
    PLJackCycleFrames count;
    std::uint64_t epoch = 0;
    PLJackStreamStamps stamps;
    stamps.restart();
    std::vector<std::uint64_t> out;
    for (const Cycle& c : cycles) {
        // A new epoch gets a fresh count, while the stamps object lives on: it has to carry the
        // stream's times across the change. The local epoch starts at 0 and Cycle's default is 1,
        // so the first cycle takes this path too.
        if (c.epoch != epoch) {
            count = PLJackCycleFrames();
            epoch = c.epoch;
        }
        out.push_back(stamps.stamp(count.next(c.read, c.frames), c.epoch, c.frames));
    }
    return out;
}

} // namespace

TEST(PLJackStreamStamps, StampsFollowTheServersFramesFromZeroAndNeverGoBack)
{
    const struct Case {
        const char* what;
        std::vector<Cycle> cycles;
        std::vector<std::uint64_t> stamps;
    } cases[] = {
        {"steady, from the stream's first cycle", {{5000}, {5256}, {5512}, {5768}}, {0, 256, 512, 768}},
        // The frames of the cycle we missed are a gap, in the cycle after it: the sound breaks once,
        // where the server lost it, and is on the server's frames again.
        {"the server went past one cycle of ours", {{5000}, {5512}, {5768}, {6024}, {6280}, {6536}},
         {0, 512, 768, 1024, 1280, 1536}},
        {"the server went past two cycles, then one", {{5000}, {5256}, {6024}, {6280}, {6792}, {7048}},
         {0, 256, 1024, 1280, 1792, 2048}},
        {"a cycle lost at a new connection's second cycle", {{5000}, {5256}, {17, 2}, {529, 2}, {785, 2}},
         {0, 256, 512, 1024, 1280}},
        {"called twice with one frame time", {{5000}, {5256}, {5256}, {5512}, {5768}}, {0, 256, 512, 768, 1024}},
        {"a new connection whose frames start anywhere", {{5000}, {5256}, {17, 2}, {273, 2}, {529, 2}},
         {0, 256, 512, 768, 1024}},
        {"a connection whose frames lie behind ours", {{900000}, {900256}, {100, 2}, {356, 2}}, {0, 256, 512, 768}},
        {"past the 32-bit wrap of the server's frames", {{0xFFFFFF00u}, {0u}, {256u}}, {0, 256, 512}},
        {"the period changes", {{5000, 1, 256}, {5256, 1, 1024}, {6280, 1, 1024}, {7304, 1, 64}}, {0, 256, 1280, 2304}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stampsOf(c.cycles), c.stamps) << c.what;
}

// At 9000 the next time due is 512, so the offset becomes 512 - 9000, wrapped in unsigned
// arithmetic. 9256 then gives 768 and makes 1024 the next time due; 9768 gives 1280, so the 256
// frames skipped after the step back still show as a gap.
TEST(PLJackStreamStamps, ACountMovedBackGoesOnFromTheLastBuffersEnd)
{
    PLJackStreamStamps stamps;
    stamps.restart();
    EXPECT_EQ(stamps.stamp(10000, 1, 256), 0u);
    EXPECT_EQ(stamps.stamp(10256, 1, 256), 256u);
    EXPECT_EQ(stamps.stamp(9000, 1, 256), 512u) << "a count that went back";
    EXPECT_EQ(stamps.stamp(9256, 1, 256), 768u);
    EXPECT_EQ(stamps.stamp(9768, 1, 256), 1280u) << "a gap after it is kept";
    stamps.restart();
    EXPECT_EQ(stamps.stamp(20000, 1, 256), 0u) << "a new stream starts at 0";
}
