#include "media/playback/avf/PLAVFDecodePace.h"

#include <gtest/gtest.h>

namespace {
using Clock = PLAVFDecodePace::Clock;
Clock::time_point at(double seconds)
{
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
}
}

// The decoder's speed is judged only after a few pictures, and a wait between pictures is no
// decoding time: a decoder that idles while its cache is full must not read as slow.
TEST(PLAVFDecodePace, JudgesTheDecoderOnItsPicturesOnly)
{
    constexpr double kFrame = 1.0 / 30;
    PLAVFDecodePace pace;
    double t = 100;
    for (int i = 0; i < 8; ++i, t += 0.02) {
        pace.notePicture(at(t));
        EXPECT_EQ(pace.decodeSpeed(kFrame), 0) << "judged after " << i << " pictures";
    }
    pace.notePicture(at(t));
    EXPECT_NEAR(pace.decodeSpeed(kFrame), kFrame / 0.02, 1e-6);

    pace.clearMark();
    t += 1;
    pace.notePicture(at(t));
    EXPECT_NEAR(pace.decodeSpeed(kFrame), kFrame / 0.02, 1e-6) << "the wait was counted";
    pace.notePicture(at(t + 0.12));
    EXPECT_NEAR(pace.decodeSpeed(kFrame), kFrame / (0.9 * 0.02 + 0.1 * 0.12), 1e-6);
}

// A clock moved by hand has its pace measured against the wall; the real clock runs with it.
TEST(PLAVFDecodePace, MeasuresAHandMovedClock)
{
    PLAVFDecodePace real;
    real.noteClock(0, at(0));
    real.noteClock(0, at(1));
    EXPECT_EQ(real.clockPace(), 1);
    EXPECT_FALSE(real.clockStill());

    PLAVFDecodePace hand(true);
    EXPECT_TRUE(hand.clockStill()) << "unmeasured";
    hand.noteClock(5, at(10));
    hand.noteClock(5.1, at(10.1));
    EXPECT_TRUE(hand.clockStill()) << "measured over less than the span";
    hand.noteClock(5.5, at(10.25));
    EXPECT_NEAR(hand.clockPace(), 2, 1e-6);
    EXPECT_FALSE(hand.clockStill());
    hand.noteClock(5.5, at(10.5));
    EXPECT_TRUE(hand.clockStill()) << "held";
    hand.noteClock(1, at(10.75));
    EXPECT_EQ(hand.clockPace(), 0) << "set back";
}
