#include "platform/basics/PLLogLimiter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(PLLogLimiter, OneLinePerKindPerIntervalCountingTheRest)
{
    struct Event {
        int kind;
        std::chrono::milliseconds at;
        bool admitted;
        std::uint64_t suppressed;   // reported with an admitted line
    };
    const std::vector<Event> events = {
        {0, 0ms, true, 0},       // the first of a burst is logged at once
        {0, 1ms, false, 0},
        {0, 999ms, false, 0},
        {1, 500ms, true, 0},     // kinds are apart
        {0, 1000ms, true, 2},    // one interval after the line: logged, with the two left out
        {0, 1500ms, false, 0},
        {0, 9000ms, true, 1},    // a later burst
        {1, 9000ms, true, 0},
        {16, 20000ms, false, 0},   // no such kind
        {-1, 20000ms, false, 0},
    };
    PLLogLimiter limiter(16, 1s);
    const auto t0 = PLLogLimiter::Clock::time_point{} + 1h;
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        std::uint64_t suppressed = 12345;
        const bool admitted = limiter.admit(events[i].kind, t0 + events[i].at, &suppressed);
        EXPECT_EQ(admitted, events[i].admitted);
        if (admitted)
            EXPECT_EQ(suppressed, events[i].suppressed);
        else
            EXPECT_EQ(suppressed, 12345u) << "nothing to report without a line";
    }
}

} // namespace

TEST(PLLogLimiter, OneLinePerBurstWithALineAMinuteWhileItGoesOn)
{
    using namespace std::chrono;
    PLLogLimiter limiter(8, seconds(60), seconds(1));
    const auto t0 = PLLogLimiter::Clock::time_point{} + hours(1);
    struct Step {
        milliseconds at;
        bool logged;
        std::uint64_t leftOut;   // reported with a logged line
    } steps[] = {
        {milliseconds(0), true, 0},        // the first event
        {milliseconds(10), false, 0},
        {milliseconds(900), false, 0},
        {milliseconds(1800), false, 0},    // under a second after the last event: the same burst
        {milliseconds(3000), true, 3},     // a quiet gap: a new burst says what was left out
        {milliseconds(3500), false, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.at.count());
        std::uint64_t left = 99;
        EXPECT_EQ(limiter.admit(0, t0 + s.at, &left), s.logged);
        if (s.logged) {
            EXPECT_EQ(left, s.leftOut);
        }
    }
    // A burst that never pauses still gets a line a minute (the last was at 3 s); kinds are apart.
    int lines = 0;
    for (int i = 1; i <= 140; ++i)
        lines += limiter.admit(0, t0 + milliseconds(3500) + milliseconds(500) * i, nullptr) ? 1 : 0;
    EXPECT_EQ(lines, 1);
    EXPECT_TRUE(limiter.admit(1, t0 + seconds(4), nullptr));
    EXPECT_FALSE(limiter.admit(8, t0, nullptr));
    EXPECT_FALSE(limiter.admit(-1, t0, nullptr));
}
