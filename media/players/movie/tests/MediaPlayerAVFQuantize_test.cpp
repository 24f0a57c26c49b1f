/*
 * Checks that a measure count goes to 1 or the nearest even number, with 3.0 going up to 4 and
 * NaN, infinity or negatives giving 1.
 */
#include "media/players/movie/MediaPlayerAVF.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(MediaPlayerAVF, MeasureCountsAreOneOrEven)
{
    struct Case {
        double x;
        double count;
    };
    for (const Case c : {Case{1.2, 1}, Case{1.5, 2}, Case{2.9, 2}, Case{3.0, 4}, Case{5.0, 6}, Case{6.9, 6}, Case{std::nan(""), 1},
                         Case{double(INFINITY), 1}, Case{-3, 1}}) {
        EXPECT_EQ(MediaPlayerAVF::quantizedMeasureCountForMeasures(c.x), c.count) << c.x;
    }
}
