/*
 * Checks that the side is the whole part of the limit's square root, and at least 1: 512 gives 22,
 * since 23² is 529.
 */
#include "render/fx/lut/LUTKernels.h"

#include <gtest/gtest.h>

TEST(LUTKernels, SquareThreadgroupFromThePipelineLimit)
{
    const struct {
        int limit, side;
    } cases[] = {{1024, 32}, {512, 22}, {256, 16}, {255, 15}, {1, 1}, {0, 1}, {-4, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(LUTKernels::threadgroupSide(c.limit), c.side) << c.limit;
}
