/*
 * Drives the nudge gesture with made-up times, so no clock or timer is involved, and checks how
 * far it moves in total. A push is added with its seconds and a start time; advanceToTime then
 * returns the movement since the previous call, so the calls must go forward in time and their
 * results be summed.
 */
#include "media/players/movie/MediaPlayerAVFNudgeGesture.h"

#include "media/players/movie/MediaPlayerAVF.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(ScratchNudgeGesture, APushDeliversItsSecondsAlongTheEasedCurve)
{
    EXPECT_DOUBLE_EQ(ScratchNudgeGesture::easedPosition(-1), 0);
    EXPECT_NEAR(ScratchNudgeGesture::easedPosition(0.25), 0.25, 1e-12) << "the two pieces meet";
    EXPECT_DOUBLE_EQ(ScratchNudgeGesture::easedPosition(2), 1);
    // A push of 0.1 s would halve to 0.05 and is raised to 0.12; 3 s halves to 1.5 and is cut to
    // 0.85; for 30 s the first term wins with 60 / 30 = 2.
    struct Case {
        double seconds;
        double duration;
    };
    // max(|s| x 2 / 30, clamp(|s| / 2, 0.12, 0.85))
    for (const Case c : {Case{0.1, 0.12}, Case{0.5, 0.25}, Case{-1.0, 0.5}, Case{3.0, 0.85}, Case{30.0, 2.0}}) {
        SCOPED_TRACE(c.seconds);
        ScratchNudgeGesture g;
        g.addPushOfSeconds(c.seconds, 10.0);
        double moved = 0, integrated = 0;
        const double dt = c.duration / 1000;
        for (int i = 1; i <= 1000; ++i) {
            // The speed is sampled in the middle of each step, which keeps the summing error
            // within the looser tolerance below.
            integrated += g.speedAtTime(10.0 + (i - 0.5) * dt) * dt;
            moved += g.advanceToTime(10.0 + i * dt);
        }
        // One step just past the end, so rounding in the summed times cannot leave the push
        // unfinished.
        moved += g.advanceToTime(10.0 + c.duration * 1.0001);
        EXPECT_NEAR(moved, c.seconds, 1e-9);
        EXPECT_NEAR(integrated, c.seconds, 1e-3 * std::abs(c.seconds)) << "the speed is the displacement's rate";
        EXPECT_TRUE(g.finished()) << "done once its duration is over";
    }
}

TEST(ScratchNudgeGesture, BadAmountsAreIgnoredAndANinthPushFoldsIntoTheLast)
{
    ScratchNudgeGesture g;
    for (double bad : {0.0, std::nan(""), double(INFINITY), -double(INFINITY)})
        g.addPushOfSeconds(bad, 0);
    EXPECT_TRUE(g.finished());
    // Nine pushes of 0.1 s at the same moment must still add up to 0.9.
    for (int i = 0; i < 9; ++i)
        g.addPushOfSeconds(0.1, 0);
    double moved = 0;
    for (int i = 1; i <= 100; ++i)
        moved += g.advanceToTime(i * 0.01);
    EXPECT_NEAR(moved, 0.9, 1e-9) << "nothing lost while the last push had most of itself left";
    g.reset();
    EXPECT_TRUE(g.finished());
}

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
