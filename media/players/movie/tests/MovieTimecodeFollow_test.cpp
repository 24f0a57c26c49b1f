/*
 * These tests drive a timecode follow with hand-fed values and an injected clock, so each outcome
 * depends on numbers in the test and not on real time. A fixture numbers and stamps each value,
 * passes it to consume, and a recording holder takes the resulting cue and reports its position
 * back as the current time. The tests then read the last cue's position, host time and velocity,
 * along with the follow's own speed and direction. State carries over from one feed to the next
 * inside a test, so the order of the feeds matters, while a new fixture starts afresh.
 */
#include "media/players/movie/MovieTimecodeFollow.h"

#include "libs/dsp/tests/DSPRealTimeCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Host times are in nanoseconds, so 40000000 further down is a 40 ms step, the spacing of 25
// values a second.
constexpr uint64_t kSec = 1000000000ull;

struct Cue {
    double seconds;
    uint64_t host;
    double velocity;
};

// Stands in for the movie player: it keeps what it is told and never advances time by itself, so
// currentTime is the last cued position unless a test overwrites it.
class RecordingHolder : public MovieTimecodeFollowHolder {
public:
    double currentTime() const override { return time; }
    bool isScratching() const override { return scratching; }
    void beginScratching() override
    {
        scratching = true;
        ++begins;
    }
    // Setting time here closes the loop: the follow sees its own cue as the playhead on the next
    // value.
    void cueScratchToTimeInSeconds(double seconds, uint64_t atHostTime, double velocity) override
    {
        time = seconds;
        cues[cueCount % cues.size()] = {seconds, atHostTime, velocity};   // no allocation while counted
        ++cueCount;
    }
    // Valid once something has been cued. With cueCount at 0 the subtraction wraps to the largest
    // size_t, and modulo 64 that picks slot 63, which is still zero-filled.
    const Cue& last() const { return cues[(cueCount - 1) % cues.size()]; }

    double time = 0;
    bool scratching = false;
    int begins = 0;
    size_t cueCount = 0;
    // A ring of 64 slots sized up front: the 65th cue overwrites slot 0, while cueCount keeps the
    // true total.
    std::vector<Cue> cues = std::vector<Cue>(64);
};

// A follow fed values at an injected clock.
struct Rig {
    // Following is switched on here because consume returns false and cues nothing without it.
    Rig() { follow.following = true; }
    // Arrival and now are separate so that a test can make a value old. The sequence number goes
    // up on every call, so even a repeated timecode counts as newly delivered.
    bool feed(double value, uint64_t arrival, uint64_t now)
    {
        input = {value, arrival, input.seq + 1};
        return follow.consume(input, now, controls, holder);
    }
    // A value consumed at the instant it arrives, with an age of zero.
    bool feed(double value, uint64_t at) { return feed(value, at, at); }
    MovieTimecodeFollow follow;
    MovieTimecodeFollow::Controls controls;
    MovieTimecodeFollow::Input input;
    RecordingHolder holder;
};

} // namespace

// With the offset at 3600, timecode 3605 is 5 s into the movie, which from an in point of 10 gives
// 15. The same sum for 3665 gives 75, 5 s past the out point of 70, and looping brings it back to
// 15.
TEST(MovieTimecodeFollow, AbsolutePlacesTheTimecodeOnTheSpan)
{
    struct Case {
        const char* name;
        double rate, in, out;
        int64_t loop;
        double tc, expected;
        int direction;
    };
    // In reverse the placement starts from the out point, so timecode 3600 means 70; holding keeps
    // 70, while looping treats it as the in point, 10. On the reversing loop 13 s into a 10 s span
    // is 3 s into the way back, hence 7 with direction -1.
    const Case cases[] = {
        {"start", 1, 10, 70, MovieTimecodeFollow::Loop, 3605, 15, 1},
        {"loops round", 1, 10, 70, MovieTimecodeFollow::Loop, 3665, 15, 1},
        {"reverse holds the out point", -1, 10, 70, MovieTimecodeFollow::HoldOnEnd, 3600, 70, 1},
        {"reverse loops to the in point", -1, 10, 70, MovieTimecodeFollow::Loop, 3600, 10, 1},
        {"backward leg", 1, 0, 10, MovieTimecodeFollow::ReversingLoop, 3613, 7, -1},
        {"empty span pins in", 1, 10, 10, MovieTimecodeFollow::Loop, 3605, 10, 1},
        {"inverted span pins in", 1, 10, 5, MovieTimecodeFollow::Loop, 3605, 10, 1},
    };
    for (const Case& c : cases) {
        // A new rig for each case, so no direction or earlier value leaks into the next one.
        Rig rig;
        rig.controls = {false, c.rate, c.in, c.out, c.loop, MovieTimecodeFollow::Absolute, 3600, false};
        EXPECT_TRUE(rig.feed(c.tc, 5 * kSec)) << c.name;
        EXPECT_DOUBLE_EQ(rig.holder.last().seconds, c.expected) << c.name;
        EXPECT_EQ(rig.follow.direction, c.direction) << c.name;
        EXPECT_TRUE(rig.holder.scratching) << c.name;
    }
}

// Infinities and NaN have no place in a span, yet the result must still be a finite time from 10
// to 70 in each of the four loop modes, since it is used as a playhead position.
TEST(MovieTimecodeFollow, WrapKeepsHugeAndBrokenTimesInTheSpan)
{
    MovieTimecodeFollow f;
    for (int64_t loop : {0, 1, 2, 3}) {
        for (double t : {1e300, -1e300, double(INFINITY), -double(INFINITY), std::nan("")}) {
            const double w = f.wrap(t, 10, 70, loop);
            EXPECT_TRUE(std::isfinite(w)) << loop << " " << t;
            EXPECT_GE(w, 10) << loop << " " << t;
            EXPECT_LE(w, 70) << loop << " " << t;
        }
    }
}

// The first value, 13 on a 10 s span, lands on the backward leg at 7. The next is 0.04 s of
// timecode later and must lower the playhead to 6.96, so the leg found by the first value has to
// be remembered in direction.
TEST(MovieTimecodeFollow, ReversingLoopThenMovesBackwardRelatively)
{
    Rig rig;
    rig.controls = {false, 1, 0, 10, MovieTimecodeFollow::ReversingLoop, MovieTimecodeFollow::Relative, 0, false};
    rig.feed(13, 1 * kSec);
    EXPECT_DOUBLE_EQ(rig.holder.last().seconds, 7);
    rig.feed(13.04, 1 * kSec + 40000000);
    EXPECT_NEAR(rig.holder.last().seconds, 6.96, 1e-9);
    EXPECT_EQ(rig.follow.direction, -1);
    EXPECT_LT(rig.holder.last().velocity, 0) << "plays backward between values";
}

// Timecode 3590 is 10 s before the offset, which would be movie time 0, ahead of the in point at
// 10. The cue is held at 10 with no velocity and the black flag set; 3620 then maps to 30 and
// clears it.
TEST(MovieTimecodeFollow, CutToBlackBeforeTheInPointStandsOnIt)
{
    Rig rig;
    rig.controls = {false, 1, 10, 70, MovieTimecodeFollow::CutToBlack, MovieTimecodeFollow::Absolute, 3600, false};
    rig.feed(3590, 1 * kSec);
    EXPECT_DOUBLE_EQ(rig.holder.last().seconds, 10);
    EXPECT_EQ(rig.holder.last().velocity, 0);
    EXPECT_TRUE(rig.follow.clampedBlack);
    rig.feed(3620, 2 * kSec);
    EXPECT_FALSE(rig.follow.clampedBlack) << "inside the span the movie shows again";
    EXPECT_DOUBLE_EQ(rig.holder.last().seconds, 30);
}

TEST(MovieTimecodeFollow, MeasuredSpeedSnapsToWholeSpeeds)
{
    // Spelling out std::pair on the first entry gives the braced list its element type; the others
    // convert to it. The entry at 0.5 shows that a speed far from a whole number is left as it is.
    for (const auto& [speed, snapped] : {std::pair{1.03, 1.0}, {-0.97, -1.0}, {0.04, 0.0}, {0.5, 0.5}}) {
        MovieTimecodeFollow f;
        f.srcSpeed = speed;
        EXPECT_EQ(f.snappedSpeed(), snapped) << speed;
    }
    // Fed at 1.03 timecode seconds per second for a while, the cue plays at exactly rate 1.
    Rig rig;
    rig.controls = {false, 1, 0, 100, MovieTimecodeFollow::Loop, MovieTimecodeFollow::Absolute, 0, false};
    for (int i = 0; i < 100; ++i)
        rig.feed(1.03 * i * 0.04, uint64_t(i) * 40000000 + kSec);
    // The measured speed itself stays near 1.03; only the velocity handed to the holder is
    // snapped. The comparison after this is therefore exact, where this one needs a tolerance.
    EXPECT_NEAR(rig.follow.srcSpeed, 1.03, 0.01);
    EXPECT_EQ(rig.holder.last().velocity, 1.0);
}

// A leap of 20 s of timecode within 40 ms is a relocation and not a playing speed, so srcSpeed
// must keep its starting value of 1.
TEST(MovieTimecodeFollow, JumpsAndGapsLeaveTheSpeedAlone)
{
    Rig rig;
    rig.controls = {false, 1, 0, 100, MovieTimecodeFollow::Loop, MovieTimecodeFollow::Absolute, 0, false};
    rig.feed(10, 1 * kSec);
    rig.feed(30, 1 * kSec + 40000000);   // 500 s a second
    EXPECT_EQ(rig.follow.srcSpeed, 1);
    rig.feed(30.5, 1 * kSec + 540000000);   // half a second later
    EXPECT_EQ(rig.follow.srcSpeed, 1);
}

// A value 300 ms old no longer says where the source is now, so it is cued at the present time
// with velocity 0. One only 10 ms old keeps its arrival as the host time and plays on.
TEST(MovieTimecodeFollow, StaleValueIsCuedNowStandingStill)
{
    Rig rig;
    rig.controls = {false, 1, 0, 100, MovieTimecodeFollow::Loop, MovieTimecodeFollow::Absolute, 0, false};
    rig.feed(5, 10 * kSec, 10 * kSec + 300000000);
    EXPECT_EQ(rig.holder.last().host, 10 * kSec + 300000000);
    EXPECT_EQ(rig.holder.last().velocity, 0);
    rig.feed(6, 11 * kSec, 11 * kSec + 10000000);
    EXPECT_EQ(rig.holder.last().host, 11 * kSec) << "fresh values are cued at their arrival";
    EXPECT_EQ(rig.holder.last().velocity, 1);
}

TEST(MovieTimecodeFollow, OneCuePerDistinctValueAndPausedPlacesOnlyTheFirst)
{
    Rig rig;
    rig.controls = {false, 1, 0, 100, MovieTimecodeFollow::Loop, MovieTimecodeFollow::Absolute, 0, false};
    EXPECT_TRUE(rig.feed(5, 1 * kSec));
    EXPECT_FALSE(rig.feed(5, 1 * kSec + 40000000)) << "same value again";
    // The same input with an unchanged sequence number, unlike the feed before it, which delivered
    // the same timecode under a new number. Both must be ignored.
    EXPECT_FALSE(rig.follow.consume(rig.input, 2 * kSec, rig.controls, rig.holder)) << "no new value";
    EXPECT_EQ(rig.holder.cueCount, 1u);

    rig.controls.paused = true;
    // Without the relock the input would count as already consumed. Paused, the follow places that
    // one value with velocity 0 and then ignores 7 and 8, leaving the count at 2.
    rig.follow.relock();
    EXPECT_TRUE(rig.follow.consume(rig.input, 2 * kSec, rig.controls, rig.holder)) << "a relock places the newest value again";
    EXPECT_EQ(rig.holder.last().velocity, 0);
    EXPECT_FALSE(rig.feed(7, 3 * kSec));
    EXPECT_FALSE(rig.feed(8, 3 * kSec + 40000000));
    EXPECT_EQ(rig.holder.cueCount, 2u);
}

TEST(MovieTimecodeFollow, GestureTakesThePlayheadAndRelativeResumesThere)
{
    Rig rig;
    rig.controls = {false, 1, 0, 10, MovieTimecodeFollow::Loop, MovieTimecodeFollow::Relative, 3600, false};
    rig.feed(3600, 1 * kSec);
    EXPECT_DOUBLE_EQ(rig.holder.last().seconds, 0);
    rig.controls.yieldToGesture = true;
    rig.holder.time = 2;   // the mouse scratched to 2 s
    // The yielded value cues nothing, but it still becomes the reference for the next difference:
    // 3601.5 - 3600.5 is 1 s, and added to the gesture's 2 s it gives 3. Measured from 3600 the
    // result would be 3.5.
    EXPECT_FALSE(rig.feed(3600.5, 1 * kSec + 500000000 / 10));
    EXPECT_EQ(rig.holder.cueCount, 1u);
    EXPECT_DOUBLE_EQ(rig.follow.followTime, 2);
    rig.controls.yieldToGesture = false;
    rig.feed(3601.5, 1 * kSec + 100000000);
    EXPECT_DOUBLE_EQ(rig.holder.last().seconds, 3) << "+1 s of timecode from where the gesture left it";
}

TEST(MovieTimecodeFollow, NotFollowingOrBadValueCuesNothing)
{
    Rig rig;
    rig.follow.following = false;
    EXPECT_FALSE(rig.feed(5, kSec));
    rig.follow.following = true;
    EXPECT_FALSE(rig.feed(std::nan(""), kSec));
    EXPECT_EQ(rig.holder.cueCount, 0u);
}

// The first feed stays outside the counted stretch, so one-time work on the first value is not
// charged to the steady state. The final count check proves that the loop really cued and did not
// pass by ignoring its input.
TEST(MovieTimecodeFollow, ConsumingNeitherAllocatesNorLocks)
{
    Rig rig;
    rig.controls = {false, 1, 0, 10, MovieTimecodeFollow::ReversingLoop, MovieTimecodeFollow::Relative, 0, false};
    rig.feed(1, kSec);
    const auto counts = dsptest::realTimeCountsDuring([&] {
        for (int i = 0; i < 200; ++i)
            rig.feed(1 + i * 0.04, kSec + uint64_t(i) * 40000000);
    });
    EXPECT_TRUE(counts.clean()) << counts.allocations << " allocations, " << counts.locks << " locks";
    EXPECT_GT(rig.holder.cueCount, 100u);
}
