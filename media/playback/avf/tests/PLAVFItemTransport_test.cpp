#include "media/playback/avf/PLAVFItemTransport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
using Mode = PLAVFItemTransport::LoopMode;
constexpr double kDuration = 10, kFrame = 0.1;

PLAVFItemTransport transport(double rate, double anchorTime, Mode mode = Mode::None, double in = 2, double out = 4)
{
    PLAVFItemTransport t(kDuration, kFrame);
    t.setAnchor(rate, anchorTime, 0);
    t.setLoop(in, out, mode);
    return t;
}
}

// The playhead at a host second, anchored at host second 0: a loop wraps, a palindrome turns,
// an anchor outside the points runs on, and the time stays within the movie.
TEST(PLAVFItemTransport, ItemTimeWrapsAndTurnsWithinTheMovie)
{
    struct Case {
        const char* name;
        PLAVFItemTransport t;
        double host, expected;
    };
    const Case cases[] = {
        {"plays on", transport(1, 2), 3, 5},
        {"held at the end", transport(1, 2), 20, kDuration},
        {"held at the start in reverse", transport(-2, 2), 5, 0},
        {"still", transport(0, 2), 5, 2},
        {"loop wraps to the in point", transport(1, 3, Mode::Loop), 1, 2},
        {"loop wraps forward", transport(1, 3, Mode::Loop), 2, 3},
        {"loop wraps many times", transport(1, 3, Mode::Loop), 10.5, 3.5},
        {"loop wraps in reverse", transport(-1, 3, Mode::Loop), 2, 3},
        {"loop anchored past the out point runs on", transport(1, 5, Mode::Loop), 1, 6},
        {"loop shorter than two frames does not wrap", transport(1, 2.05, Mode::Loop, 2, 2.15), 1, 3.05},
        {"palindrome turns at the out point", transport(1, 3, Mode::Palindrome), 1.5, 3.5},
        {"palindrome turns again at the in point", transport(1, 3, Mode::Palindrome), 3.5, 2.5},
        {"palindrome turns at the in point in reverse", transport(-1, 3, Mode::Palindrome), 1.5, 2.5},
        {"palindrome before the turn", transport(1, 3, Mode::Palindrome), 0.5, 3.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.t.itemTime(c.host), c.expected, 1e-9);
    }
}

// What the decoder readies near a wrap or a turn, and how far cached frames lie in the order of
// play (the cache drops the farthest first).
TEST(PLAVFItemTransport, FramesPastTheWrapLieAheadInPlay)
{
    double lo = 0, hi = 0;
    ASSERT_TRUE(transport(1, 3.8, Mode::Loop).pastWrap(3.8, 0.5, &lo, &hi));
    EXPECT_NEAR(lo, 2, 1e-9);
    EXPECT_NEAR(hi, 2.3, 1e-9);
    EXPECT_FALSE(transport(1, 3.0, Mode::Loop).pastWrap(3.0, 0.5, &lo, &hi)) << "the wrap is out of reach";
    ASSERT_TRUE(transport(-1, 2.2, Mode::Loop).pastWrap(2.2, 0.5, &lo, &hi));
    EXPECT_NEAR(lo, 3.7, 1e-9);
    EXPECT_NEAR(hi, 3.95, 1e-9);
    EXPECT_FALSE(transport(1, 3.8).pastWrap(3.8, 0.5, &lo, &hi)) << "no loop";

    ASSERT_TRUE(transport(1, 3.5, Mode::Palindrome).pastTurn(3.5, 20, &lo, &hi));
    EXPECT_NEAR(lo, 3.2, 1e-9);
    EXPECT_NEAR(hi, 4, 1e-9);
    ASSERT_TRUE(transport(-1, 3.5, Mode::Palindrome).pastTurn(3.5, 20, &lo, &hi));
    EXPECT_NEAR(lo, 2, 1e-9);
    EXPECT_NEAR(hi, 2.8, 1e-9);

    struct Case {
        const char* name;
        PLAVFItemTransport t;
        double playhead, pts, expected;
    };
    const Case cases[] = {
        {"ahead", transport(1, 3.8, Mode::Loop), 3.8, 3.9, 0.1},
        {"past the wrap", transport(1, 3.8, Mode::Loop), 3.8, 2.1, 0.3},
        {"just behind is a lap ahead", transport(1, 3.8, Mode::Loop), 3.8, 3.5, 1.7},
        {"past the wrap in reverse", transport(-1, 2.2, Mode::Loop), 2.2, 3.9, 0.3},
        {"behind without a loop", transport(1, 3.8), 3.8, 3.5, 0.3},
        {"shown before the turn", transport(1, 3.8, Mode::Palindrome), 3.8, 3.5, 0.7},
        {"below the turn's reach", transport(1, 3.8, Mode::Palindrome), 3.8, 2.5, 1.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.t.playDistance(c.playhead, c.pts, 20), c.expected, 1e-9);
    }
}

// The cache keeps a loop whole when its frames and one on either side fit; never while still,
// outside the points, or without a loop.
TEST(PLAVFItemTransport, ALoopFitsWhenItsFramesAndTwoMoreDo)
{
    EXPECT_TRUE(transport(1, 3, Mode::Loop).loopFits(3, 22)) << "20 frames and two";
    EXPECT_FALSE(transport(1, 3, Mode::Loop).loopFits(3, 21));
    EXPECT_TRUE(transport(-1, 3, Mode::Palindrome).loopFits(3, 22));
    EXPECT_TRUE(transport(1, 3, Mode::Loop, 2, 3.95).loopFits(3, 22)) << "a part frame counts whole";
    EXPECT_FALSE(transport(1, 3, Mode::Loop, 2, 3.95).loopFits(3, 21));
    EXPECT_FALSE(transport(0, 3, Mode::Loop).loopFits(3, 64)) << "still";
    EXPECT_FALSE(transport(1, 5, Mode::Loop).loopFits(5, 64)) << "past the out point";
    EXPECT_FALSE(transport(1, 3).loopFits(3, 64)) << "no loop";
}

// The way the playhead last went, as a still playhead steps: a moving anchor's rate gives it, a
// still one moved off where play stood gives the way it moved, one left there keeps the last.
TEST(PLAVFItemTransport, AStillAnchorHeadsTheWayItMovedThePlayhead)
{
    struct Anchor {
        double rate, time, host;
    };
    struct Case {
        const char* name;
        std::vector<Anchor> anchors;
        int expected;
    };
    const Case cases[] = {
        {"none yet", {}, 0},
        {"a step forward", {{0, 2, 0}, {0, 2.1, 1}}, 1},
        {"a step back", {{0, 2, 0}, {0, 1.9, 1}}, -1},
        {"a paused seek ahead", {{0, 2, 0}, {0, 7, 1}}, 1},
        {"left where it stood", {{0, 2, 0}, {0, 1.9, 1}, {0, 1.9, 2}}, -1},
        {"a hair off where it stood", {{0, 2, 0}, {0, 2.1, 1}, {0, 2.1 - 1e-6, 2}}, 1},
        {"paused where forward play reached", {{1, 2, 0}, {0, 3, 1}}, 1},
        {"paused where reverse play reached", {{-1, 2, 0}, {0, 1, 1}}, -1},
        {"a step forward after reverse play", {{-1, 2, 0}, {0, 1.1, 1}}, 1},
        {"reverse play", {{0, 2, 0}, {0, 2.1, 1}, {-1, 2.1, 2}}, -1},
        // Past the end the playhead stands at the end: a step back from there goes back.
        {"a step back from past the end", {{1, 9, 0}, {0, 9.9, 5}}, -1},
        {"a step past the end", {{0, 9.95, 0}, {0, 10.05, 1}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PLAVFItemTransport t(kDuration, kFrame);
        for (const Anchor& a : c.anchors)
            t.setAnchor(a.rate, a.time, a.host);
        EXPECT_EQ(t.heading(), c.expected);
    }
}
