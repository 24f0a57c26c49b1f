// The nudge gesture's curves and pushes, with the numbers a performer's nudge relies on.
#include "ui/items/slider/ScratchNudgeGesture.h"

#include <gtest/gtest.h>

#include <cmath>

using G = ScratchNudgeGesture;

TEST(ScratchNudgeGesture, CurvesAndDurations)
{
    struct Row {
        double x, fraction, speed;
    };
    const double nan = std::nan("");
    for (const Row r : {Row{-1, 0, 0}, Row{0, 0, 0}, Row{0.25, 0.25, 2}, Row{1, 1, 0}, Row{2, 1, 0}, Row{nan, 0, 0}}) {
        SCOPED_TRACE(r.x);
        EXPECT_NEAR(G::pushFractionAt(r.x), r.fraction, 1e-12);
        EXPECT_NEAR(G::pushSpeedAt(r.x), r.speed, 1e-12);
    }
    // The speed is the fraction's derivative on both pieces.
    for (const double x : {0.1, 0.2, 0.3, 0.6, 0.9}) {
        const double h = 1e-6;
        EXPECT_NEAR((G::pushFractionAt(x + h) - G::pushFractionAt(x - h)) / (2 * h), G::pushSpeedAt(x), 1e-6) << x;
    }
    struct Dur {
        double seconds, duration;
    };
    for (const Dur d : {Dur{0.25, 0.125}, Dur{1, 0.5}, Dur{-1, 0.5}, Dur{2, 0.85}, Dur{30, 2}, Dur{0.1, 0.12}})
        EXPECT_NEAR(G::pushDurationForSeconds(d.seconds), d.duration, 1e-12) << d.seconds;
}

TEST(ScratchNudgeGesture, APushDeliversItsSecondsAndEnds)
{
    G g;
    g.addPushOfSeconds(1, 10);
    EXPECT_NEAR(g.speedAtTime(10.125), 4, 1e-9) << "2 x 1 s / 0.5 s at a quarter";
    EXPECT_NEAR(g.advanceToTime(10.125), 0.25, 1e-12) << "the first quarter";
    EXPECT_FALSE(g.finished());
    EXPECT_NEAR(g.advanceToTime(10.5), 0.75, 1e-12) << "the rest";
    EXPECT_TRUE(g.finished());
    EXPECT_EQ(g.advanceToTime(11), 0);
    EXPECT_EQ(g.speedAtTime(11), 0);

    // Overlapping pushes add up; a negative one moves back.
    g.addPushOfSeconds(2, 0);
    g.addPushOfSeconds(-0.5, 0.2);
    double moved = 0;
    for (int i = 1; i <= 200; ++i)
        moved += g.advanceToTime(i * 0.01);
    EXPECT_NEAR(moved, 1.5, 1e-12);
    EXPECT_TRUE(g.finished());
}

TEST(ScratchNudgeGesture, BadAmountsAndANinthPush)
{
    G g;
    for (const double bad : {0.0, std::nan(""), double(INFINITY), -double(INFINITY)})
        g.addPushOfSeconds(bad, 0);
    EXPECT_TRUE(g.finished());

    // Eight pushes of 1 s, all half done (by fraction) when a ninth of 1 s comes: the newest's
    // distance grows by 1 / 0.5 = 2 s, so 5 s in all are still to come (7 x 0.5 + 0.5 x 3).
    double lo = 0, hi = 1;
    for (int i = 0; i < 60; ++i)
        (G::pushFractionAt((lo + hi) / 2) < 0.5 ? lo : hi) = (lo + hi) / 2;
    const double halfDone = lo * G::pushDurationForSeconds(1);
    for (int i = 0; i < 8; ++i)
        g.addPushOfSeconds(1, 0);
    EXPECT_NEAR(g.advanceToTime(halfDone), 4, 1e-9);
    g.addPushOfSeconds(1, halfDone);
    EXPECT_EQ(g.pushCount(), 8) << "no ninth push";
    EXPECT_NEAR(g.advanceToTime(1), 5, 1e-9);
    EXPECT_TRUE(g.finished());

    // A push more than 95 % done drops the ninth amount.
    G h;
    for (int i = 0; i < 8; ++i)
        h.addPushOfSeconds(1, 0);
    h.advanceToTime(0.49);   // x = 0.98
    const double left = 1 - G::pushFractionAt(0.98);
    h.addPushOfSeconds(5, 0.49);
    EXPECT_NEAR(h.advanceToTime(1), 8 * left, 1e-9);
}
