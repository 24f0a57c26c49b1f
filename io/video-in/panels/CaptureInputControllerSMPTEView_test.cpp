/*
 * Checks the conversion from seconds to a counter, and from that counter to text, over a table of
 * times that covers dropped part frames, carries into minutes and negative, NaN or infinite input.
 */
#include "io/video-in/panels/CaptureInputControllerSMPTEView.h"

#include <gtest/gtest.h>

#include <limits>

TEST(CaptureInputControllerSMPTEView, RecordingTimeAsHoursMinutesSecondsAndThirtiethFrames)
{
    using V = CaptureInputControllerSMPTEView;
    struct Case {
        double t;
        V::Counter want;
        const char* shown;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {3725.5, {1, 2, 5, 15}, "01:02:05.15"},
        {0, {0, 0, 0, 0}, "00:00:00.00"},
        {59.999, {0, 0, 59, 29}, "00:00:59.29"},
        {61.04, {0, 1, 1, 1}, "00:01:01.01"},
        {3600.0 * 100 + 0.2, {100, 0, 0, 6}, "100:00:00.06"},   // hours do not wrap
        {-0.5, {}, "00:00:00.00"},
        {nan, {}, "00:00:00.00"},
        {inf, {}, "00:00:00.00"},
    };
    for (const auto& c : cases) {
        const auto got = V::counterForSeconds(c.t);
        EXPECT_EQ(got, c.want) << c.t;
        // The text is made from the converted counter, so a wrong conversion fails here too.
        EXPECT_EQ(V::counterText(got), QLatin1String(c.shown)) << c.t;
    }
}
