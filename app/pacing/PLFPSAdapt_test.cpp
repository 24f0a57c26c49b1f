#include "app/pacing/PLFPSAdapt.h"
#include "libs/dsp/tests/DSPRealTimeCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {
constexpr double kP30 = 1.0 / 30.0;

struct Clock {
    double now = 100.0;
    PLSecondsClock fn() { return [this] { return now; }; }
};

// A 30 fps pacer whose first frame was accepted exactly on time at t = 100.
struct Paced {
    Clock clock;
    PLFPSAdapt pacer{clock.fn()};
    Paced() { EXPECT_TRUE(pacer.timeForAnotherFrame()); }
};
} // namespace

TEST(PLFPSAdapt, DueWindowAfterAnOnTimeFrame)
{
    struct Row { double periods; bool due; } rows[] = {
        {0.50, false}, {0.84, false}, {0.86, true}, {1.00, true}, {1.90, true},
    };
    for (const Row& r : rows) {
        Paced p;
        p.clock.now += r.periods * kP30;
        EXPECT_EQ(p.pacer.timeForAnotherFrame(), r.due) << r.periods << " periods later";
    }
}

TEST(PLFPSAdapt, FarBehindGivesOneFrameThenRestartsFromThatPoll)
{
    Paced p;
    p.clock.now += 3 * kP30;
    EXPECT_TRUE(p.pacer.timeForAnotherFrame());
    const double poll = p.clock.now;
    p.clock.now = poll + 0.01 * kP30;
    EXPECT_FALSE(p.pacer.timeForAnotherFrame()) << "missed frames are not caught up";
    p.clock.now = poll + 0.84 * kP30;
    EXPECT_FALSE(p.pacer.timeForAnotherFrame());
    p.clock.now = poll + 0.86 * kP30;
    EXPECT_TRUE(p.pacer.timeForAnotherFrame());
}

TEST(PLFPSAdapt, RateChangesAndClamps)
{
    Paced p;
    p.clock.now += 0.5 * kP30;
    p.pacer.setFPS(30);   // same rate: the schedule runs on
    EXPECT_FALSE(p.pacer.timeForAnotherFrame());
    p.pacer.setFPS(25);   // a new rate: due at once
    EXPECT_TRUE(p.pacer.timeForAnotherFrame());

    p.pacer.setFPS(250000);
    EXPECT_EQ(p.pacer.fps(), 100000);
    for (double off : {0.0, -4.0, double(NAN)}) {
        p.pacer.setFPS(off);
        EXPECT_EQ(p.pacer.fps(), 0) << off;
        EXPECT_TRUE(p.pacer.timeForAnotherFrame());
        EXPECT_TRUE(p.pacer.timeForAnotherFrame()) << "pacing is off at rate 0";
        EXPECT_EQ(p.pacer.elapsedTimeSinceLastFrame(), 0);
    }
}

TEST(PLFPSAdapt, PeekDoesNotConsumeTheFrame)
{
    Paced p;
    p.clock.now += kP30;
    EXPECT_TRUE(p.pacer.immutableTimeForAnotherFrame());
    EXPECT_TRUE(p.pacer.immutableTimeForAnotherFrame());
    EXPECT_TRUE(p.pacer.timeForAnotherFrame());
    EXPECT_FALSE(p.pacer.timeForAnotherFrame());
    EXPECT_FALSE(p.pacer.immutableTimeForAnotherFrame());
}

TEST(PLFPSAdapt, ToleranceIsClamped)
{
    struct Row { double tolerance; double early; bool due; } rows[] = {
        {0.9, 0.49, true},  {0.9, 0.51, false},   // clamped to 0.5
        {-1.0, 0.01, false}, {-1.0, 0.0, true},   // clamped to 0
        {0.15, 0.14, true}, {0.15, 0.16, false},
    };
    for (const Row& r : rows) {
        Paced p;   // next frame due at 100 + one period
        p.clock.now = 100.0 + kP30 - r.early * kP30;
        EXPECT_EQ(p.pacer.immutableTimeForAnotherFrameWithTolerance(r.tolerance), r.due)
            << "tolerance " << r.tolerance << ", " << r.early << " of a period early";
    }
}

TEST(PLFPSAdapt, ElapsedTimeAndANonFiniteClock)
{
    Paced p;
    EXPECT_NEAR(p.pacer.elapsedTimeSinceLastFrame(), 0, 1e-12);
    p.clock.now += 0.5 * kP30;
    EXPECT_NEAR(p.pacer.elapsedTimeSinceLastFrame(), 0.5 * kP30, 1e-9);

    p.clock.now = NAN;   // every frame goes through and the schedule stays
    EXPECT_TRUE(p.pacer.timeForAnotherFrame());
    EXPECT_TRUE(p.pacer.timeForAnotherFrame());
    p.clock.now = 100.0 + 0.5 * kP30;
    EXPECT_FALSE(p.pacer.timeForAnotherFrame());
}

TEST(PLFPSAdapt, TwoPollersNeverGetTheSameFrame)
{
    Clock clock;   // time stands still, so exactly one frame is due
    PLFPSAdapt pacer(clock.fn());
    std::atomic<int> granted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i)
                if (pacer.timeForAnotherFrame())
                    ++granted;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(granted.load(), 1);
}

#if DSP_COUNTS_REAL_TIME
// A render pass polls the pacer for every paced layer: neither a due nor a refused frame, a peek
// or the elapsed time may take a lock or allocate, and the answers stay those of the schedule.
TEST(PLFPSAdapt, PollingTakesNoLockAndAllocatesNothing)
{
    Paced p;
    bool refused = true, peeked = false, due = false, after = true;
    double elapsed = -1;
    const auto counts = dsptest::realTimeCountsDuring([&] {
        refused = p.pacer.timeForAnotherFrame();
        elapsed = p.pacer.elapsedTimeSinceLastFrame();
        p.clock.now += kP30;
        peeked = p.pacer.immutableTimeForAnotherFrame();
        due = p.pacer.timeForAnotherFrame();
        after = p.pacer.timeForAnotherFrame();
    });
    EXPECT_TRUE(counts.clean()) << counts.allocations << " allocations, " << counts.locks << " locks";
    EXPECT_FALSE(refused);
    EXPECT_NEAR(elapsed, 0, 1e-12);
    EXPECT_TRUE(peeked);
    EXPECT_TRUE(due);
    EXPECT_FALSE(after) << "the due frame was taken once";
}
#endif
