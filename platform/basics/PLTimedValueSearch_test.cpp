/*
 * Checks the search for the last element at or before a time, on plain numbers and on structs
 * whose time is read through a callable.
 */
#include "platform/basics/PLTimedValueSearch.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

TEST(PLTimedValueSearch, LastValueAtOrBeforeTheTime)
{
    struct Case {
        std::vector<double> times;
        double t;
        std::ptrdiff_t expected;
    };
    // NaN compares false with every number, so its row fixes the answer as not found.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {{}, 1, PLTimedValueNotFound},
        {{0, 10, 10, 10, 20}, 15, 3},                 // the last of the equal starts
        {{0, 10, 10, 10, 10, 10, 20}, 15, 5},
        {{0, 10, 10, 10, 20}, 10, 3},
        {{0, 10, 20}, 25, 2},
        {{0, 10, 20}, 20, 2},
        {{5, 10}, 4, PLTimedValueNotFound},
        {{5, 10}, 5, 0},
        {{5, 5, 10}, 5, 1},
        {{0, 15, 30, 45, 60}, 20, 1},
        {{0, 1}, nan, PLTimedValueNotFound},
        {{0, 1}, -std::numeric_limits<double>::infinity(), PLTimedValueNotFound},
        {{0, 1}, std::numeric_limits<double>::infinity(), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IndexOfTimedValueAtOrBeforeTime(c.times, c.t), c.expected) << c.t;
}

TEST(PLTimedValueSearch, ReadsTheTimeOfEachElement)
{
    struct Sample {
        double at;
        int value;
    };
    // Two samples share time 10, so a search at 12 must give index 2, not 1; the value 3 tells
    // them apart.
    const std::vector<Sample> samples{{0, 1}, {10, 2}, {10, 3}, {20, 4}};
    const auto i = IndexOfTimedValueAtOrBeforeTime(samples, 12, [](const Sample& s) { return s.at; });
    // A wrong index ends the test here, before it is used to read the vector.
    ASSERT_EQ(i, 2);
    EXPECT_EQ(samples[i].value, 3);
}
