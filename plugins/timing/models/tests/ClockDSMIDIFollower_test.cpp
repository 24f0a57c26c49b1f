#include "plugins/timing/models/ClockDSMIDIFollower.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A sender's clocks, handled `lag` after they came when the MIDI system stamps them.
struct Sender {
    ClockDSMIDIFollower follower;
    ClockDSMIDIFollower::Clock clock;
    double at = 1.0;   // seconds
    bool stamped = true;
    bool tempoChanged = false;

    void clocks(int count, double spacing, double lag = 0.0)
    {
        for (int i = 0; i < count; ++i) {
            at += spacing;
            const auto step = follower.clock(clock, at + lag, stamped ? std::uint64_t(std::llround(at * 1e9)) : 0);
            tempoChanged = tempoChanged || step.tempoChanged;
        }
    }
};

constexpr double k120 = 60.0 / 120.0 / 24.0;   // seconds between clocks at 120 BPM

} // namespace

// Every beat count's shortest and longest measure read back as a tempo within the range; a few
// counts' 999 BPM measure rounds to a hair over 999 unless the bound is nudged.
TEST(ClockDSMIDIFollowerTest, ClampedMeasuresReadBackWithinTheTempoRange)
{
    for (int beats = 1; beats <= 64; ++beats) {
        for (double seconds : {1e-300, 0.0, 1e-9, 1e9, std::numeric_limits<double>::infinity()}) {
            const double length = ClockDSTempo::clampedMeasureDuration(seconds, beats);
            const double bpm = beats * 60.0 / length;
            EXPECT_GE(bpm, ClockDSTempo::kMinBPM) << beats << " beats, " << seconds << " s";
            EXPECT_LE(bpm, ClockDSTempo::kMaxBPM) << beats << " beats, " << seconds << " s";
        }
    }
}

// Streams a sender may send, and the tempo the clock ends on from 100 BPM (0: none measured).
TEST(ClockDSMIDIFollowerTest, MeasuresTheSendersTempoAndNothingAcrossWhatNoClockSends)
{
    struct Case {
        const char* what;
        int beats;
        bool stamped;
        void (*stream)(Sender&);
        double bpm;
    } cases[] = {
        {"a steady 120 stamped", 4, true, [](Sender& s) { s.clocks(400, k120); }, 120.0},
        {"a steady 120 handled on arrival", 4, false, [](Sender& s) { s.clocks(400, k120); }, 120.0},
        {"a steady 120 stamped, every other clock handled late", 4, true,
         [](Sender& s) {
             for (int i = 0; i < 200; ++i) {
                 s.clocks(1, k120);
                 s.clocks(1, k120, 0.004);
             }
         },
         120.0},
        {"only a burst", 4, true, [](Sender& s) { s.clocks(800, 2e-6); }, 0.0},
        {"one clock two hours late", 4, true,
         [](Sender& s) {
             s.clocks(400, k120);
             s.clocks(1, 7200.0);
             s.clocks(11, k120);
         },
         120.0},
        {"past the top at 52 beats", 52, true, [](Sender& s) { s.clocks(2000, 0.0013); }, ClockDSTempo::kMaxBPM},
        {"below the bottom", 1, true, [](Sender& s) { s.clocks(200, 100.0); }, 0.0},
    };
    for (const Case& c : cases) {
        Sender s;
        s.stamped = c.stamped;
        s.clock.beatsPerMeasure = c.beats;
        s.clock.measureDuration = ClockDSTempo::clampedMeasureDuration(c.beats * 60.0 / 100.0, c.beats);
        const double before = s.clock.bpm();
        c.stream(s);
        if (c.bpm == 0.0) {
            EXPECT_DOUBLE_EQ(s.clock.bpm(), before) << c.what;
            EXPECT_FALSE(s.tempoChanged) << c.what;
        } else {
            EXPECT_NEAR(s.clock.bpm(), c.bpm, 0.05) << c.what;
        }
        EXPECT_LE(s.clock.bpm(), ClockDSTempo::kMaxBPM) << c.what;
        EXPECT_TRUE(std::isfinite(s.clock.measurePosition) && s.clock.measurePosition >= 0 && s.clock.measurePosition < 1)
            << c.what;
    }
}

// A song position from outside lands within the 14 bits, and the interval across the jump
// measures nothing.
TEST(ClockDSMIDIFollowerTest, SongPositionsAreClampedAndTheJumpMeasuresNothing)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double sixteenths;
        int value, measures;
        double position;
        int division;   // of 4 beats × 2
    } cases[] = {
        {37, 37, 2, 0.3125, 2},      {37.9, 37, 2, 0.3125, 2},   {-5, 0, 0, 0.0, 0},  {1e9, 16383, 1023, 0.9375, 7},
        {std::nan(""), 0, 0, 0.0, 0}, {inf, 0, 0, 0.0, 0},        {-inf, 0, 0, 0.0, 0},
    };
    for (const Case& c : cases) {
        Sender s;
        s.clocks(400, k120);
        ASSERT_NEAR(s.clock.bpm(), 120.0, 0.05);
        const double settled = s.clock.bpm();
        EXPECT_EQ(s.follower.songPosition(s.clock, c.sixteenths), c.value) << c.sixteenths;
        EXPECT_EQ(s.clock.measuresElapsed, c.measures) << c.sixteenths;
        EXPECT_DOUBLE_EQ(s.clock.measurePosition, c.position) << c.sixteenths;
        EXPECT_EQ(s.clock.currentDivision, c.division) << c.sixteenths;
        s.tempoChanged = false;
        s.clocks(12, 2 * k120);   // half the tempo, across one division line
        EXPECT_FALSE(s.tempoChanged) << c.sixteenths;
        EXPECT_DOUBLE_EQ(s.clock.bpm(), settled) << c.sixteenths;
        s.clocks(400, 2 * k120);
        EXPECT_NEAR(s.clock.bpm(), 60.0, 0.05) << c.sixteenths;
    }
}
