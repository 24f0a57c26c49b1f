#include "plugins/timecode/models/LTCFraming.h"

#include <gtest/gtest.h>

// The sender's bytes as floats come back as the same bytes when the receiver makes them again:
// a change to one side's scale or offset alone breaks every frame on the wire.
TEST(LTCFraming, EveryByteSurvivesTheFloatRoundTripAndTheEndsAreFullScale)
{
    for (int s = 1; s <= 255; ++s) {
        const auto byte = ltcsnd_sample_t(s);
        const float x = LTCFraming::fromLTCSample(byte);
        EXPECT_GE(x, -1.0f);
        EXPECT_LE(x, 1.0f);
        EXPECT_EQ(LTCFraming::toLTCSample(x), byte) << s;
    }
    EXPECT_EQ(LTCFraming::toLTCSample(0.0f), 128);
    EXPECT_EQ(LTCFraming::toLTCSample(1.0f), 255);
    EXPECT_EQ(LTCFraming::toLTCSample(-1.0f), 1);
}

TEST(LTCFraming, SecondsOfTheDayCountFramesOnlyAtARate)
{
    SMPTETimecode t{};
    t.hours = 23;
    t.mins = 59;
    t.secs = 59;
    t.frame = 12;
    const struct {
        double fps;
        double seconds;
    } cases[] = {{25.0, 86399.48}, {24.0, 86399.5}, {0.0, 86399.0}, {-1.0, 86399.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(LTCFraming::secondsOf(t, c.fps), c.seconds) << c.fps;
}
