/*
 * Drives the repeat logger with a hand-moved clock and checks the lines that reach PLLog through a
 * capture. Because time passes only in advance(), the counts and seconds in the expected lines are
 * exact. The capture and the clock are declared before the logger, so they are still there when
 * its destructor flushes.
 */
#include "platform/foundation/PLLogRepeats.h"

#include "platform/testing/PLLogCapture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace std::chrono_literals;
using Clock = PLLogRepeats::Clock;

// A clock the test moves by hand.
struct FakeClock {
    // Shared, so that the function given to the logger sees each later advance().
    std::shared_ptr<Clock::time_point> t = std::make_shared<Clock::time_point>(Clock::time_point{} + 1000s);
    PLLogRepeats::Now now() const
    {
        // The closure holds its own reference to the time, not to this FakeClock, and stays valid
        // if the FakeClock goes first.
        auto p = t;
        return [p] { return *p; };
    }
    void advance(Clock::duration d) { *t += d; }
};

TEST(PLLogRepeats, AFailureEverySecondIsLoggedOnceThenAsACountPerInterval)
{
    PLLogCapture log;
    FakeClock clock;
    {
        PLLogRepeats repeats(60s, 8, clock.now());
        // Call 0 is written plain, 1 to 59 are counted, and call 60 writes the count of 60. Calls
        // 61 to 120 do the same, which leaves 121 to 149, 29 repeats, unreported.
        for (int i = 0; i < 150; ++i) {   // 150 s of one failure a second
            repeats.log("ERR: cannot save %s: %s", "/ro/Defaults.plist", "permission denied");
            clock.advance(1s);
        }
        EXPECT_EQ(log.total(), 3);
        EXPECT_TRUE(log.hasLine("ERR: cannot save /ro/Defaults.plist: permission denied"));
        EXPECT_EQ(log.count("[repeated 60 times in 60 s]"), 2);
        // The clock now stands at 155 s and the last count line was written at 120 s, hence the 35
        // s below.
        clock.advance(5s);
    }
    // The 29 after the last count line are reported when the logger goes.
    EXPECT_EQ(log.total(), 4);
    EXPECT_TRUE(log.hasLine("ERR: cannot save /ro/Defaults.plist: permission denied [repeated 29 times in 35 s]"));
}

TEST(PLLogRepeats, ANewMessageIsLoggedAtOnceAndAlternatingMessagesAreEachCounted)
{
    PLLogCapture log;
    FakeClock clock;
    PLLogRepeats repeats(10s, 8, clock.now());
    // The 20 rounds take 2 s, well inside the interval, so each message is written once and
    // counted 19 times.
    for (int i = 0; i < 20; ++i) {
        repeats.log("ERR: decode failed");
        repeats.log("ERR: concealing errors");
        clock.advance(100ms);
    }
    EXPECT_EQ(log.total(), 2);
    repeats.log("ERR: disk full");   // a different failure
    EXPECT_EQ(log.total(), 3);
    EXPECT_TRUE(log.hasLine("ERR: disk full"));
    repeats.flush();
    EXPECT_TRUE(log.hasLine("ERR: decode failed [repeated 19 times in 2 s]"));
    EXPECT_TRUE(log.hasLine("ERR: concealing errors [repeated 19 times in 2 s]"));
    EXPECT_EQ(log.total(), 5);   // nothing to report for "disk full"
    repeats.flush();
    EXPECT_EQ(log.total(), 5);
}

TEST(PLLogRepeats, AMessageBackAfterAQuietSpellIsLoggedPlainAgain)
{
    PLLogCapture log;
    FakeClock clock;
    PLLogRepeats repeats(10s, 8, clock.now());
    repeats.log("ERR: once");
    // The interval has passed without a counted repeat, so there is no count to add to the line.
    clock.advance(30s);
    repeats.log("ERR: once");
    EXPECT_EQ(log.count("ERR: once"), 2);
    EXPECT_EQ(log.count("repeated"), 0);
}

TEST(PLLogRepeats, AKeyCountsLinesThatDifferInTheirNumbersAndTheCountShowsTheNewest)
{
    PLLogCapture log;
    FakeClock clock;
    PLLogRepeats repeats(10s, 8, clock.now());
    for (int i = 0; i < 11; ++i) {
        repeats.logLine("error while decoding MB %d", "FFmpeg: error while decoding MB " + QByteArray::number(i));
        clock.advance(1s);
    }
    EXPECT_EQ(log.total(), 2);
    EXPECT_TRUE(log.hasLine("FFmpeg: error while decoding MB 0"));
    EXPECT_TRUE(log.hasLine("FFmpeg: error while decoding MB 10 [repeated 10 times in 10 s]"));
}

TEST(PLLogRepeats, AMessagePushedOutOfTheSetReportsItsCount)
{
    PLLogCapture log;
    FakeClock clock;
    PLLogRepeats repeats(60s, 2, clock.now());
    repeats.log("ERR: a");
    repeats.log("ERR: a");
    repeats.log("ERR: a");
    clock.advance(1s);
    repeats.log("ERR: b");
    clock.advance(1s);
    repeats.log("ERR: c");   // "a" is the oldest of two
    EXPECT_TRUE(log.hasLine("ERR: a [repeated 2 times in 2 s]"));
    // The four are a, b, the count of a, and c.
    EXPECT_EQ(log.total(), 4);
    repeats.log("ERR: a");   // a newcomer again: logged at once
    // The first line, the count line and this new one. Its return pushes out b, which has no
    // repeats and so writes nothing.
    EXPECT_EQ(log.count("ERR: a"), 3);
}

} // namespace
