#include "platform/basics/PLJackCycleFrames.h"

#include <gtest/gtest.h>

#include <vector>

// What the server reads for each cycle of 256 frames, and the first frames the count gives.
TEST(PLJackCycleFrames, LateReadsOfLaterCyclesMoveNothingAndSkippedFramesAreTakenOnceFourCyclesAgree)
{
    const struct Case {
        const char* what;
        std::vector<jack_nframes_t> read;
        std::vector<std::uint64_t> counted;
    } cases[] = {
        {"steady", {1000, 1256, 1512, 1768}, {1000, 1256, 1512, 1768}},
        {"a late callback reads the next cycle's start, the next the same again",
         {1000, 1256, 1768, 1768, 2024}, {1000, 1256, 1512, 1768, 2024}},
        {"two late callbacks in a row, then caught up", {1000, 1256, 1768, 2024, 2024, 2280, 2536},
         {1000, 1256, 1512, 1768, 2024, 2280, 2536}},
        {"three cycles behind the server, then caught up", {1000, 2024, 2024, 2024, 2024, 2280},
         {1000, 1256, 1512, 1768, 2024, 2280}},
        {"the server went past two cycles", {1000, 1768, 2024, 2280, 2536, 2792},
         {1000, 1256, 1512, 1768, 2536, 2792}},
        {"past the 32-bit wrap", {0xFFFFFE00u, 0xFFFFFF00u, 0u, 256u},
         {0xFFFFFE00ull, 0xFFFFFF00ull, 0x100000000ull, 0x100000100ull}},
    };
    for (const Case& c : cases) {
        PLJackCycleFrames frames;
        std::vector<std::uint64_t> got;
        for (jack_nframes_t at : c.read)
            got.push_back(frames.next(at, 256));
        EXPECT_EQ(got, c.counted) << c.what;
    }
}
