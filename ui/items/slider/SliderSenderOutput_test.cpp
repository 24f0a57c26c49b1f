// The integer an item's OSC or DMX sender sends for a position between its range's ends.
#include "ui/items/slider/SliderSenderOutput.h"

#include <gtest/gtest.h>

#include <limits>

TEST(SliderSenderOutput, IntegerAtAPositionOfTheRange)
{
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    const struct {
        std::int32_t low, high;
        double x;
        std::int32_t want;
    } cases[] = {
        {0, 100, 0.0, 0},
        {0, 100, 0.255, 25},
        {0, 100, 1.0, 100},
        {100, 0, 0.25, 75},   // an inverted range runs down
        {-10, 10, 0.5, 0},
        // Ranges wider than 31 bits: their ends and middle, not a wrapped difference.
        {-2000000000, 2000000000, 1.0, 2000000000},
        {-2000000000, 2000000000, 0.0, -2000000000},
        {-2000000000, 2000000000, 0.75, 1000000000},
        {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), 1.0, std::numeric_limits<std::int32_t>::max()},
        {2000000000, -2000000000, 1.0, -2000000000},
        {0, 100, NaN, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SliderSenderOutput::intInRange(c.low, c.high, c.x), c.want) << c.low << ".." << c.high << " at " << c.x;
}
