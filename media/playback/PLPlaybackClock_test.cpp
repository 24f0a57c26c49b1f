/*
 * Checks the clock's closed formula by moving host time by hand instead of waiting. Most tests put
 * the clock in a known state at host second 100, set a later host second, and read position,
 * direction, rate or loop count there. Because one host time always gives one position, the
 * expected values are plain arithmetic on the seconds elapsed. The last test instead runs a real
 * second thread, to show that a reader never mixes two changes.
 */
#include "PLPlaybackClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <atomic>
#include <memory>
#include <thread>

namespace {

// Rounds to the nearest nanosecond, because a product such as 102.9 * 1e9 need not be a whole
// number and a plain cast would cut it down. The argument must not be negative: the unsigned cast
// would wrap.
uint64_t ticks(double seconds) { return uint64_t(std::llround(seconds * 1e9)); }

// A clock read against a hand-moved host time.
struct ManualClock {
    // The tick source holds its own reference to this counter, so writing through `now` moves the
    // clock's time. It must stay declared before `clock`, whose initializer copies it.
    std::shared_ptr<uint64_t> now = std::make_shared<uint64_t>(ticks(100));
    PLPlaybackClock clock{[n = now] { return *n; }};
    void at(double seconds) { *now = ticks(seconds); }
};

// Range [0, 10] anchored at host 100 with the given rate, time and mode.
void anchor(ManualClock& m, int64_t mode, double rate, double time, bool reverse = false)
{
    // The range and the mode go first because the anchor is computed from them. The explicit host
    // time then makes the placement independent of where the manual time stands.
    m.clock.setEndTime(10);
    m.clock.setLoopMode(mode);
    m.clock.setRate(rate, time, reverse, ticks(100));
}

TEST(PLPlaybackClock, NewClockReadsZeroUntilAnchored)
{
    ManualClock m;
    // Host second 5000 is far from zero, so a clock that worked out a position without an anchor
    // would show it here.
    m.at(5000);
    EXPECT_EQ(m.clock.calculateCurrentTimeInSeconds(), 0);
    EXPECT_EQ(m.clock.effectiveRateAtHostTime(ticks(5000)), 0);
    EXPECT_EQ(m.clock.calculateLoopCount(), 0u);
    EXPECT_FALSE(m.clock.calculateLoopReverseFlag());
    EXPECT_EQ(m.clock.rate(), 0);
    EXPECT_EQ(m.clock.loopMode(), PLPlaybackClock::LoopModeLoop);
    EXPECT_EQ(m.clock.endTime(), 1.0);
}

// One anchor placed at host second 100, and what the four queries must give at host second `at`.
// `loopCount` counts completed passes, and goes on counting in the modes that stop at an end.
struct EvalCase {
    const char* name;
    int64_t mode;
    double rate;
    double anchorTime;
    bool anchorReverse;
    double at;   // host second
    double time;
    double effectiveRate;
    bool reverse;
    uint64_t loopCount;
};

TEST(PLPlaybackClock, EvaluatesEndsOfEveryLoopMode)
{
    // Worked on the 10 s range: 25 s from 0 is two passes and 5 s. In palindrome mode 15 s is one
    // pass out and 5 s back, so the time is 5 and the effective rate is negated. Time 6 anchored
    // reversed is 14 s into the out-and-back trip, so a second later it is 15, again time 5. At
    // rate 2 from 4, 400 s make 804 s of travel, hence 80 passes while the time stays at 10.
    const EvalCase cases[] = {
        {"loop forward", 2, 1, 0, false, 125, 5, 1, false, 2},
        {"loop backward", 2, -1, 10, false, 125, 5, -1, false, 2},
        {"before the travel began reads the in point", 2, 1, 3, false, 90, 0, 1, false, 0},
        {"palindrome first bounce", 3, 1, 0, false, 115, 5, -1, true, 1},
        {"palindrome second pass", 3, 1, 0, false, 125, 5, 1, false, 2},
        {"palindrome backward start", 3, -1, 10, false, 115, 5, 1, true, 1},
        {"palindrome anchored reversed", 3, 1, 6, true, 101, 5, -1, true, 1},
        {"once rate 2 just before end", 1, 2, 4, false, 102.9, 9.8, 2, false, 0},
        {"once rate 2 at end clamps", 1, 2, 4, false, 103, 10, 0, false, 1},
        {"once rate 2 long after end", 0, 2, 4, false, 500, 10, 0, false, 80},
        {"once backward clamps at in point", 1, -1, 3, false, 110, 0, 0, false, 1},
        {"unknown mode reads 0", 7, 1, 3, false, 101, 0, 1, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock m;
        anchor(m, c.mode, c.rate, c.anchorTime, c.anchorReverse);
        const uint64_t h = ticks(c.at);
        EXPECT_NEAR(m.clock.timeInSecondsAtHostTime(h), c.time, 1e-9);
        // Compared exactly, since the effective rate is the set rate, its negative, or 0 once a
        // non-looping mode has reached its end.
        EXPECT_EQ(m.clock.effectiveRateAtHostTime(h), c.effectiveRate);
        EXPECT_EQ(m.clock.loopReverseFlagAtHostTime(h), c.reverse);
        EXPECT_EQ(m.clock.loopCountAtHostTime(h), c.loopCount);
    }
}

TEST(PLPlaybackClock, EmptyRangeReadsInPoint)
{
    ManualClock m;
    // The out point must move first: it starts at 1, and an in point of 4 above it would be
    // refused.
    m.clock.setEndTime(4);
    m.clock.setStartTime(4);
    m.clock.setRate(1, 2, false, ticks(100));
    EXPECT_EQ(m.clock.timeInSecondsAtHostTime(ticks(150)), 4);
    // An empty range pins the time to the in point but does not count as an end reached, so the
    // rate still reads 1.
    EXPECT_EQ(m.clock.effectiveRateAtHostTime(ticks(150)), 1);
    m.at(150);
    EXPECT_EQ(m.clock.calculateNormalizedCurrentTime(), 0);
    EXPECT_EQ(m.clock.calculateLoopDurationInSeconds(), 0);
}

TEST(PLPlaybackClock, PauseAndUnpauseKeepPositionAndDirection)
{
    ManualClock m;
    anchor(m, 3, 1, 0);
    m.at(113);   // backward pass at 7
    m.clock.pause();
    EXPECT_EQ(m.clock.rate(), 0);
    // 87 s pass while paused; the time must stay at 7, and the direction with it, or the resumed
    // pass would run the wrong way.
    m.at(200);
    EXPECT_NEAR(m.clock.currentTime(), 7, 1e-9);
    EXPECT_TRUE(m.clock.calculateLoopReverseFlag());
    m.clock.unpause();
    EXPECT_EQ(m.clock.rate(), 1);
    m.at(201);
    EXPECT_NEAR(m.clock.currentTime(), 6, 1e-9);
    EXPECT_TRUE(m.clock.calculateLoopReverseFlag());

    // A clock that was never running starts at rate 1.
    ManualClock fresh;
    fresh.clock.play();
    EXPECT_EQ(fresh.clock.rate(), 1);
}

TEST(PLPlaybackClock, RateChangeCarriesPositionOver)
{
    ManualClock m;
    anchor(m, 2, 1, 0);
    m.at(104);
    // Position 4 is carried into the new rate: 4 - 2 * 1 = 2 at 105, and 4 - 2 * 3 = -2 at 107,
    // which wraps to 8.
    m.clock.setRate(-2);
    EXPECT_NEAR(m.clock.currentTime(), 4, 1e-9);
    m.at(105);
    EXPECT_NEAR(m.clock.currentTime(), 2, 1e-9);
    m.at(107);   // wraps from the in point to the out point
    EXPECT_NEAR(m.clock.currentTime(), 8, 1e-9);
    m.clock.setRate(-2);   // same rate: nothing moves
    EXPECT_NEAR(m.clock.currentTime(), 8, 1e-9);
}

TEST(PLPlaybackClock, SeekOutsideTheRange)
{
    struct Case {
        const char* name;
        int64_t mode;
        double seekTo;
        double timeAfter1s;
        bool reverse;
    };
    const Case cases[] = {
        {"loop restarts at in point", 2, 12, 1, false},
        {"palindrome forward continues backwards from out point", 3, 12, 9, true},
        {"palindrome below in point goes forward", 3, -3, 1, false},
        {"inside the range", 2, 6, 7, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock m;
        anchor(m, c.mode, 1, 2);
        // The playhead stands at 5 here, so the expected times can only come from the seek.
        m.at(103);
        m.clock.seekToTime(c.seekTo);
        m.at(104);
        EXPECT_NEAR(m.clock.currentTime(), c.timeAfter1s, 1e-9);
        EXPECT_EQ(m.clock.calculateLoopReverseFlag(), c.reverse);
    }
}

TEST(PLPlaybackClock, SeekWhileStoppedKeepsTheExactTime)
{
    ManualClock m;
    // Rate 0 leaves the remembered rate at its default of 1, which the later unpause uses.
    anchor(m, 2, 0, 1);
    m.clock.setCurrentTime(12);
    EXPECT_EQ(m.clock.currentTime(), 12);
    m.clock.unpause();
    m.at(101);
    EXPECT_NEAR(m.clock.currentTime(), 1, 1e-9);   // the start brings it to the in point
}

TEST(PLPlaybackClock, RangeChangesWhileStopped)
{
    struct Case {
        const char* name;
        int64_t mode;
        double resumeRate;
        double start, end;   // the new range, set in this order when not negative
        double frozen;       // time read while stopped
        double afterStart;   // time 1 s after starting again
        bool reverseAfter;
    };
    // In each case the playhead is paused at 5 in [0, 10]. An out point of 4 caps the stored time
    // at 4, and a forward loop started at its out point begins again from 0. An in point of 7
    // leaves 5 as it is until the start, which enters from the end that the rate's sign calls for:
    // 7 going forward, 10 going backward.
    const Case cases[] = {
        {"out point below pulls time", 2, 1, -1, 4, 4, 1, false},
        {"in point above leaves time, forward start at in point", 2, 1, 7, -1, 5, 8, false},
        {"in point above, backward start at out point", 1, -1, 7, -1, 5, 9, false},
        {"palindrome backward below in point flips", 3, -1, 7, -1, 5, 8, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock m;
        anchor(m, c.mode, c.resumeRate, 5);
        m.clock.pause();
        if (c.start >= 0)
            m.clock.setStartTime(c.start);
        if (c.end >= 0)
            m.clock.setEndTime(c.end);
        EXPECT_EQ(m.clock.currentTime(), c.frozen);
        m.clock.unpause();
        EXPECT_EQ(m.clock.rate(), c.resumeRate);
        m.at(101);
        EXPECT_NEAR(m.clock.currentTime(), c.afterStart, 1e-9);
        EXPECT_EQ(m.clock.calculateLoopReverseFlag(), c.reverseAfter);
    }
}

TEST(PLPlaybackClock, RefusedInputLeavesStateUnchanged)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ManualClock m;
    anchor(m, 2, 1, 3);
    m.at(101);
    // The bounds are 0 <= in point <= out point, so -1 and 11 both fail against [0, 10].
    m.clock.setStartTime(-1);
    m.clock.setStartTime(11);
    m.clock.setStartTime(nan);
    m.clock.setEndTime(-0.5);
    m.clock.setEndTime(inf);
    m.clock.setEndTime(nan);
    m.clock.setCurrentTime(nan);
    m.clock.setCurrentTime(-inf);
    m.clock.setRate(nan);
    m.clock.setRate(inf);
    m.clock.setRate(1, nan, false, ticks(100));
    m.clock.setRate(nan, 1, false, ticks(100));
    EXPECT_EQ(m.clock.startTime(), 0);
    EXPECT_EQ(m.clock.endTime(), 10);
    EXPECT_EQ(m.clock.rate(), 1);
    // Time 3 at host 100 plus one second at rate 1: none of the refused calls moved the anchor.
    EXPECT_NEAR(m.clock.currentTime(), 4, 1e-9);
    m.clock.setEndTime(0);   // equal to the in point is accepted
    EXPECT_EQ(m.clock.endTime(), 0);
}

TEST(PLPlaybackClock, HugeInputsStayFinite)
{
    ManualClock m;
    anchor(m, 3, 1e300, 0);
    const uint64_t far = std::numeric_limits<uint64_t>::max();
    // The pass count is far beyond 64 bits here and must saturate, as converting such a double to
    // an integer is undefined.
    EXPECT_EQ(m.clock.loopCountAtHostTime(far), std::numeric_limits<uint64_t>::max());
    const double t = m.clock.timeInSecondsAtHostTime(far);
    EXPECT_TRUE(t >= 0 && t <= 10) << t;

    ManualClock loop;
    anchor(loop, 2, 1, 0);
    const uint64_t n = loop.clock.loopCountAtHostTime(far);
    // The largest tick value is about 1.8e10 seconds, which makes about 1.8e9 passes of 10 s.
    EXPECT_GT(n, 1000000000u);
    const double lt = loop.clock.timeInSecondsAtHostTime(far);
    EXPECT_TRUE(lt >= 0 && lt <= 10) << lt;

    // A host time before the anchor does not run backwards.
    EXPECT_EQ(loop.clock.timeInSecondsAtHostTime(0), 0);
}

TEST(PLPlaybackClock, NearestBoundaryAndDirectionAfterIt)
{
    struct Case {
        const char* name;
        int64_t mode;
        double rate;
        double at;
        double boundary;
        bool reverseAfter;
    };
    // At 105 the playhead is at 5, equally far from both ends, and the tie goes to the in point.
    // At 119 it is at 1 on the way back, so the nearest end is 0 and the pass after it runs
    // forward. At 111 it is at 9, having just left 10, and the direction stays backward.
    const Case cases[] = {
        {"middle is the in point", 2, 1, 105, 0, false},
        {"forward near out point", 3, 1, 109, 10, true},
        {"forward near in point (behind)", 3, 1, 101, 0, false},
        {"backward pass near in point flips", 3, 1, 119, 0, false},
        {"backward pass near out point (behind)", 3, 1, 111, 10, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock m;
        anchor(m, c.mode, c.rate, 0);
        m.at(c.at);
        EXPECT_EQ(m.clock.calculateNearestLoopBoundaryTime(), c.boundary);
        EXPECT_EQ(m.clock.calculateLoopReverseFlagAfterNearestLoopTime(), c.reverseAfter);
        m.clock.resetToNearestLoopTime();
        EXPECT_NEAR(m.clock.currentTime(), c.boundary, 1e-9);
        EXPECT_EQ(m.clock.calculateLoopReverseFlag(), c.reverseAfter);
    }
}

TEST(PLPlaybackClock, ResetAndPlayFromStartResumesRememberedRate)
{
    ManualClock m;
    anchor(m, 2, 2, 0);
    m.clock.setStartTime(1);
    m.at(102);
    m.clock.pause();
    m.clock.resetAndPlayFromStart();
    EXPECT_EQ(m.clock.rate(), 2);
    m.at(103);
    // The restart happens at host 102 from the in point, 1, so one second at rate 2 gives 3.
    EXPECT_NEAR(m.clock.currentTime(), 3, 1e-9);
}

TEST(PLPlaybackClock, LoopModeChangeKeepsPosition)
{
    ManualClock m;
    anchor(m, 3, 1, 0);
    m.at(113);   // 7, backward
    m.clock.setLoopMode(2);
    EXPECT_NEAR(m.clock.currentTime(), 7, 1e-9);
    m.at(114);
    EXPECT_NEAR(m.clock.currentTime(), 8, 1e-9);   // the plain loop runs by the rate's sign
}

TEST(PLPlaybackClock, AnchorPlacementIsTheInverseOfEvaluation)
{
    struct Case {
        int64_t mode;
        double rate;
        double time;
        bool reverse;
    };
    const Case cases[] = {{2, 1, 3, false}, {2, -0.5, 3, false}, {3, 1, 3, true}, {3, -1, 3, true},
                          {3, -1, 3, false}, {1, 4, 9.5, false}, {0, -1, 0.5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.rate << " " << c.time << " " << c.reverse);
        ManualClock m;
        anchor(m, c.mode, c.rate, c.time, c.reverse);
        EXPECT_NEAR(m.clock.timeInSecondsAtHostTime(ticks(100)), c.time, 1e-9);
        // Only palindrome mode has a direction flag to carry over; elsewhere the rate's sign alone
        // decides the direction.
        EXPECT_EQ(m.clock.loopReverseFlagAtHostTime(ticks(100)), c.reverse && c.mode == 3);
    }
}

} // namespace

// A reader on another thread (the audio thread's) sees each change whole, never the rate of one
// and the anchor of the next.
TEST(PLPlaybackClock, ReadersSeeEachChangeWhole)
{
    // Both changes are placed at host 100, so a whole one reads exactly 2 or 7. Rate 1 from time 2
    // puts the anchor at 98, rate -1 from time 7 puts it at 97. A mix would show up as 3 (rate 1
    // with 97) or 8 (rate -1 with 98).
    ManualClock m;
    anchor(m, PLPlaybackClock::LoopModeLoop, 1, 2);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop.load(); ++i)
            m.clock.setRate(i % 2 ? -1.0 : 1.0, i % 2 ? 7.0 : 2.0, false, ticks(100));
    });
    int seen[2] = {0, 0};
    // Until both changes were read: on a busy machine the writer may not run for a while, so the
    // reader yields now and then rather than giving up after a fixed count.
    for (long i = 0; i < 200'000'000 && (seen[0] < 100 || seen[1] < 100 || i < 20000); ++i) {
        const double t = m.clock.timeInSecondsAtHostTime(ticks(100));
        ASSERT_TRUE(t == 2.0 || t == 7.0) << "read " << t;
        // The comparison is the index: reads of 2 go to the first counter, reads of 7 to the
        // second.
        ++seen[t == 7.0];
        if (i % 4096 == 4095)
            std::this_thread::yield();
    }
    stop.store(true);
    writer.join();
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
}
