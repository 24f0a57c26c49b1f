#include "platform/lighting/ArtNetLogLimiter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(ArtNetLogLimiter, OneLinePerKindPerIntervalCountingTheRest)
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
        {ArtNetLogLimiter::kKinds, 20000ms, false, 0},   // no such kind
        {-1, 20000ms, false, 0},
    };
    ArtNetLogLimiter limiter(1s);
    const auto t0 = ArtNetLogLimiter::Clock::time_point{} + 1h;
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
