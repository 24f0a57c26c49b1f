/*
 * Checks the meter's figures, its history and its delayed handler without sleeping. Caller-given
 * times are exact fractions, so many rates can be compared for equality, and a clock moved by hand
 * supplies host times and the handler's deadline.
 */
#include "platform/basics/PLFPSCalc.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
// Host clock that moves only when told to. The function from fn() keeps a pointer to this object,
// so a Clock must outlive the meter that uses it; the tests declare it first.
struct Clock {
    PLTime now = PLTime::make(0, 1000);
    PLTimeClock fn() { return [this] { return now; }; }
    void advance(qint64 ms) { now = now + PLTime::make(ms, 1000); }
};
} // namespace

TEST(PLFPSCalc, NearestCommonRate)
{
    // 2.25 and 12.25 lie halfway between two table rates and take the earlier one.
    struct Row { double in, out; } rows[] = {
        {29.95, 30000.0 / 1001.0}, {2.25, 2}, {0, -1}, {-5, -1}, {double(NAN), -1}, {0.3, 1},
        {59.9, 60000.0 / 1001.0},  {24, 24},  {1000, 120}, {26, 25}, {12.25, 12},
    };
    for (const Row& r : rows)
        EXPECT_EQ(NearestCommonFPS(r.in), r.out) << r.in;
}

TEST(PLFPSCalc, TimeArithmeticIsExactAcrossTimescales)
{
    const PLTime sum = PLTime::make(1, 30) + PLTime::make(1, 25);   // 11/150
    EXPECT_EQ(sum.timescale, 150);
    EXPECT_EQ(sum.value, 11);
    const PLTime diff = PLTime::make(1001, 30000) - PLTime::make(1, 30);
    // 1/30 is 1000/30000, so the difference is 1/30000; scaling it to 30000ths spares the test
    // from fixing the timescale of the result.
    EXPECT_EQ(diff.value * 30000 / diff.timescale, 1);
    EXPECT_FALSE((PLTime::make(1, 30) - PLTime::invalid()).isValid());
}

TEST(PLFPSCalc, EvenFramesHaveAMeanButNoMode)
{
    PLFPSCalc calc;
    for (int i = 0; i < 10; ++i)
        calc.addFrameTime(PLTime::make(i, 30));
    double mean = 0, nearest = 0, mode = 123;
    // Nine equal intervals have no spread, so the mode is missing, and that alone makes the call
    // fail while the other two figures are still written.
    EXPECT_FALSE(calc.calculateMeanFPS(&mean, &nearest, &mode));
    EXPECT_EQ(mean, 30);
    EXPECT_EQ(nearest, 30);
    EXPECT_EQ(mode, 123) << "an unavailable figure is not written";
    EXPECT_TRUE(calc.calculateMeanFPS(&mean, &nearest, nullptr));
    EXPECT_EQ(calc.fps(), 30);
    EXPECT_EQ(calc.nearestCommonFPS(), 30);
}

TEST(PLFPSCalc, JitteredFramesNameTheirCommonRate)
{
    // Intervals in ms around 1/25 s, with one outlier that lies outside a standard deviation.
    const int intervals[] = {40, 40, 39, 41, 40, 40, 39, 41, 40, 120, 40, 40};
    PLFPSCalc calc;
    qint64 t = 0;
    calc.addFrameTime(PLTime::make(t, 1000));
    for (int dt : intervals)
        calc.addFrameTime(PLTime::make(t += dt, 1000));
    double mean = 0, nearest = 0, mode = 0;
    // The mean is 12 / 0.56 = 21.43 with a deviation of about 5.1, so rates between roughly 16.3
    // and 26.5 count; the 120 ms interval, at 8.33, does not.
    ASSERT_TRUE(calc.calculateMeanFPS(&mean, &nearest, &mode));
    EXPECT_NEAR(mean, 12.0 / 0.560, 1e-9);
    EXPECT_EQ(nearest, 20) << "the outlier pulls the mean down";
    // The 40 ms and 39 ms intervals (25 and 25.64) go to 25 and the 41 ms ones (24.39) to 24: nine
    // against two.
    EXPECT_EQ(mode, 25) << "but not the most frequent rate";
}

TEST(PLFPSCalc, HistoryKeepsTheLastSixtyAndRestartsWhenTheSourceChanges)
{
    Clock clock;
    PLFPSCalc calc(clock.fn());
    // If it stayed, 60 intervals over 4.18 s would give about 14.4 instead of 50.
    calc.addFrameTime(PLTime::make(-3000, 1000));   // pushed out by the 61st
    for (int i = 0; i < 60; ++i)
        calc.addFrameTime(PLTime::make(i, 50));
    EXPECT_EQ(calc.fps(), 50);

    calc.addFrameTimeNow();   // host time after caller times: a new history of one
    EXPECT_EQ(calc.fps(), -1);
    clock.advance(100);
    calc.addFrameTimeNow();
    EXPECT_EQ(calc.fps(), 10);
    // Drops both host times and leaves a single caller time, which makes no interval.
    calc.addFrameTime(PLTime::make(5, 1));
    EXPECT_EQ(calc.fps(), -1);

    calc.addFrameTime(PLTime::invalid());
    calc.addFrameTime(PLTime::make(5, 1));   // same instant twice: no rate rather than an infinite one
    EXPECT_EQ(calc.fps(), -1);
    calc.resetTimes();
    double mean = 7;
    EXPECT_FALSE(calc.calculateMeanFPS(&mean, nullptr, nullptr));
    EXPECT_EQ(mean, 7);
}

TEST(PLFPSCalc, HandlerRunsOnceAtTheFirstFrameAfterItsTime)
{
    Clock clock;
    PLFPSCalc calc(clock.fn());
    int runs = 0;
    double seen = 0;
    calc.collectDataFor(-3, [&](PLFPSCalc& c) {   // the absolute value counts
        ++runs;
        seen = c.fps();   // may call back into the meter
    });
    // Frames fall at 0.0 to 2.9 s. The last advance puts the clock at 3.0 s, but the deadline is
    // only looked at when a frame is added.
    for (int i = 0; i < 30; ++i) {
        calc.addFrameTimeNow();
        clock.advance(100);
    }
    EXPECT_EQ(runs, 0) << "2.9 s in";
    // This frame is recorded before the handler runs, so the handler sees 31 times: 30 intervals
    // in 3 s, a rate of 10.
    calc.addFrameTimeNow();   // 3.0 s
    calc.addFrameTimeNow();
    EXPECT_EQ(runs, 1);
    EXPECT_NEAR(seen, 10, 1e-9);

    calc.collectDataFor(0, [&](PLFPSCalc&) { ++runs; });
    calc.resetTimes();   // drops the pending handler
    calc.addFrameTimeNow();
    EXPECT_EQ(runs, 1);
}
