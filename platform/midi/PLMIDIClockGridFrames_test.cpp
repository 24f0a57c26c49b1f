#include "platform/midi/PLMIDIClockGridFrames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/basics/PLJackCycleFrames.h"
#include "platform/midi/PLMIDITimecode.h"

namespace {

constexpr double kNominalRate = 48000;
constexpr std::uint32_t kCycleFrames = 256;

} // namespace

namespace {

// A clock grid stepped over cycles as the process callback does: each tick sent on the frame it
// is given (its frame on the count and its index kept).
struct ClockRun {
    struct Tick {
        double frame;
        std::uint64_t index;
    };
    PLMIDIClockGridFrames place;
    std::vector<Tick> ticks;

    void cycle(const PLMIDIClockGrid& g, const PLMIDIClockGridFrames::Cycle& c)
    {
        for (std::int64_t at = place.nextTick(g, c); at >= 0; at = place.nextTick(g, c)) {
            ticks.push_back({c.firstFrame + double(at), place.next});
            place.sent(c.firstFrame + double(at));
        }
    }
    // The steps between the ticks heard, in frames.
    std::vector<double> steps(std::size_t from = 0) const
    {
        std::vector<double> out;
        for (std::size_t i = std::max<std::size_t>(from, 1); i < ticks.size(); ++i)
            out.push_back(ticks[i].frame - ticks[i - 1].frame);
        return out;
    }
};

} // namespace

// Ten minutes at 120 BPM on a server whose cycle estimates wobble, wander and drift against host
// time as real ones do: every step between two ticks is the interval in frames within the
// rounding (a receiver on the server hears them as evenly as a bare client's), each tick once and
// in order, and the grid stays near host time on average: within the hold and the wander.
TEST(PLMIDIClockGridFrames, TicksKeepTheirFramesWhateverTheEstimatesDo)
{
    const struct {
        const char* what;
        double ppm;            // the frames' rate against host time, off the nominal one
        double noiseFrames;    // each cycle's estimate off by up to this, at random
        double wanderNs;       // a slow wander of the estimate (falling behind and catching up)
        double nearNs;         // how near host time the ticks stay, past the first ten seconds
    } cases[] = {
        {"exact", 0, 0, 0, 0.1e6},
        {"noisy estimate", 0, 3, 0, 0.3e6},
        {"a very noisy estimate (a loaded machine)", 0, 48, 0, 3e6},
        {"frames 100 ppm fast, noisy", 100, 3, 0, 3e6},
        {"frames 150 ppm slow, noisy", -150, 3, 0, 3e6},
        {"a wandering noisy estimate", 20, 3, 10e6, 14e6},
    };
    for (const auto& c : cases) {
        const double nsPerFrame = 1e9 / (kNominalRate * (1 + c.ppm * 1e-6));
        const std::int64_t t0 = 5000000000000;
        const double cycleNs = kCycleFrames * nsPerFrame;
        const auto steady = [&](std::uint64_t cycle) {   // where the cycle starts in host time
            const double t = double(cycle) * cycleNs;
            return double(t0) + t + c.wanderNs * std::sin(t / 12e9 * 2 * M_PI);
        };
        std::uint32_t seed = 777;
        const auto noise = [&] {
            seed = seed * 1664525u + 1013904223u;
            return (double(seed >> 8) / double(1u << 24) * 2 - 1) * c.noiseFrames * nsPerFrame;
        };
        const std::uint64_t interval = 2000000000ull / 96;
        const PLMIDIClockGrid grid{1, 1, std::uint64_t(t0) + 50000000, interval, ~0ull};
        ClockRun run;
        double worstOff = 0;
        std::int64_t start = std::llround(steady(0) + noise());
        for (std::uint64_t cycle = 0; double(cycle) * cycleNs < 600e9; ++cycle) {
            const std::int64_t end = std::llround(steady(cycle + 1) + noise());
            const std::size_t before = run.ticks.size();
            run.cycle(grid, {double(cycle * kCycleFrames), kCycleFrames, start, end, true, kNominalRate / 1e9});
            for (std::size_t i = before; i < run.ticks.size(); ++i) {
                const double at = run.ticks[i].frame - double(cycle * kCycleFrames);
                const double heardAt = steady(cycle) + at * nsPerFrame;
                if (double(cycle) * cycleNs > 10e9)
                    worstOff = std::max(worstOff, std::fabs(heardAt - double(grid.anchor + run.ticks[i].index * interval)));
            }
            start = end;
        }
        ASSERT_GE(run.ticks.size(), 28700u) << c.what;
        for (std::size_t i = 0; i < run.ticks.size(); ++i)
            ASSERT_EQ(run.ticks[i].index, i) << c.what << ": a tick left out or sent twice";
        double worstStep = 0;
        for (double step : run.steps())
            worstStep = std::max(worstStep, std::fabs(step - 1000));
        EXPECT_LE(worstStep, 1) << c.what << ": a step " << worstStep << " frames off the interval";
        EXPECT_LE(worstOff, c.nearNs) << c.what << ": ns off host time";
    }
}

// The grid handed again, stopped, or replaced while it runs (every 1000 frames from frame 0,
// cycles of 256): no tick twice, none closer to the one before than an interval allows (a grid
// started again at its long-past anchor sent it at the cycle's start: steps of 1000, 128, 872).
TEST(PLMIDIClockGridFrames, AGridHandedAgainGoesOnWithItsTicks)
{
    constexpr double nsPerFrame = 1e9 / kNominalRate;
    constexpr std::int64_t t0 = 7000000000000;
    const auto hostOf = [](double frame) { return t0 + std::llround(frame * nsPerFrame); };
    const auto window = [&](double f) {
        return PLMIDIClockGridFrames::Cycle{f, kCycleFrames, hostOf(f), hostOf(f + kCycleFrames), true, kNominalRate / 1e9};
    };
    const std::uint64_t interval = 20833333;   // 1000 frames, as 120 BPM's 2 s / 96 in whole ns
    const PLMIDIClockGrid first{1, 1, std::uint64_t(hostOf(0)), interval, ~0ull};
    const struct {
        const char* what;
        PLMIDIClockGrid then;   // handed from frame 16128 on (the last tick before it at 16000)
        int stoppedCycles;      // stopped for that many cycles first
        bool fresh;             // on a place that forgot everything (a port taken anew)
        double minStep, maxStep;   // of every step
        double firstAfter;      // where the first tick from frame 16128 on is
    } cases[] = {
        {"the same grid, a new serial", {1, 2, first.anchor, interval, ~0ull}, 0, false, 999, 1001, 17000},
        {"stopped and handed again", first, 9, false, 999, 3001, 19000},
        {"a downbeat on the same ticks, passed", {1, 3, first.anchor + 10 * interval, interval, ~0ull}, 0, false, 999, 1001, 17000},
        {"a downbeat on the same ticks, ahead", {1, 4, first.anchor + 25 * interval, interval, ~0ull}, 0, false, 999, 9001, 25000},
        {"a port taken anew", first, 0, true, 999, 1001, 17000},
        {"a new grid 128 frames after a tick", {1, 5, std::uint64_t(hostOf(16128)), interval, ~0ull}, 0, false, 999, 1001, 17000},
        {"a faster grid 128 frames after a tick", {1, 6, std::uint64_t(hostOf(16128)), interval * 4 / 5, ~0ull}, 0, false, 799, 1001, 16800},
        {"a slower grid 700 frames after a tick", {1, 7, std::uint64_t(hostOf(16700)), interval * 5 / 4, ~0ull}, 0, false, 999, 1251, 17000},
    };
    for (const auto& c : cases) {
        ClockRun run;
        double f = 0;
        for (; f < 16128; f += kCycleFrames)
            run.cycle(first, window(f));
        ASSERT_EQ(run.ticks.back().frame, 16000) << c.what;
        if (c.fresh)
            run.place.reset();
        const PLMIDIClockGrid stopped{1, 0};
        for (int i = 0; i < c.stoppedCycles; ++i, f += kCycleFrames)
            run.cycle(stopped, window(f));
        const std::size_t from = run.ticks.size();
        for (; f < 60000; f += kCycleFrames)
            run.cycle(c.then, window(f));
        ASSERT_GT(run.ticks.size(), from + 20) << c.what;
        EXPECT_NEAR(run.ticks[from].frame, c.firstAfter, 1) << c.what;
        const std::vector<double> steps = run.steps();
        for (std::size_t i = 0; i < steps.size(); ++i) {
            EXPECT_GE(steps[i], c.minStep) << c.what << ": the step before tick " << i + 1 << " at " << run.ticks[i + 1].frame;
            EXPECT_LE(steps[i], c.maxStep) << c.what << ": the step before tick " << i + 1 << " at " << run.ticks[i + 1].frame;
        }
    }
}

// A cycle lost (or a sender's lapse) drops the ticks past rather than sending
// them late, and the grid goes on at its phase; the anchor of a new grid goes out when just past,
// but not when the grid began more than an interval ago.
TEST(PLMIDIClockGridFrames, PastTicksAreDroppedAndTheAnchorOfANewGridGoesOut)
{
    const double nsPerFrame = 1e9 / kNominalRate;
    const std::int64_t t0 = 7000000000000;
    const auto window = [&](double firstFrame) {
        return PLMIDIClockGridFrames::Cycle{firstFrame, kCycleFrames, t0 + std::llround(firstFrame * nsPerFrame),
                                            t0 + std::llround((firstFrame + kCycleFrames) * nsPerFrame), true,
                                            kNominalRate / 1e9};
    };
    {
        const PLMIDIClockGrid justPast{1, 1, std::uint64_t(t0) - 2000000, 20833333, ~0ull};
        PLMIDIClockGridFrames place;
        EXPECT_EQ(place.nextTick(justPast, window(0)), 0) << "the anchor, just past, at once";
        EXPECT_EQ(place.next, 0u);
    }
    // A tick every 1000 frames from frame -3000.
    PLMIDIClockGrid grid{1, 1, std::uint64_t(t0) - 62500000, 20833333, ~0ull};
    PLMIDIClockGridFrames place;
    EXPECT_EQ(place.nextTick(grid, window(0)), 0) << "tick 3 on frame 0: the anchor long past is not sent";
    EXPECT_EQ(place.next, 3u);
    place.sent(0);
    EXPECT_EQ(place.nextTick(grid, window(20480)), -1) << "ticks 4-23 are past";
    EXPECT_EQ(place.next, 24u);
    EXPECT_EQ(place.nextTick(grid, window(20736)), -1);
    EXPECT_EQ(place.nextTick(grid, window(20992)), 8) << "tick 24 on frame 21000";
    grid.until = std::uint64_t(t0) + std::uint64_t(std::llround(20999 * nsPerFrame));
    EXPECT_EQ(place.nextTick(grid, window(20992)), -1) << "the grid's end";
    grid.until = ~0ull;
    grid.serial = 0;
    EXPECT_EQ(place.nextTick(grid, window(20992)), -1) << "a stopped grid";
}

// One cycle's estimate far off (a server's filter caught on one bad period) while the cycles around
// it are exact: no tick is lost or moved; an estimate that stays off by more than kResyncNs moves
// the grid, dropping only the ticks it puts in the past.
TEST(PLMIDIClockGridFrames, OneBadCycleEstimateLosesNoTick)
{
    const double nsPerFrame = 1e9 / kNominalRate;
    const std::int64_t t0 = 8000000000000;
    const struct {
        const char* what;
        double jumpNs;             // how far the estimate of the cycles in [from, to) is off
        std::uint64_t from, to;
        bool lost;                 // ticks may be dropped
    } cases[] = {
        {"one cycle 15 ms late", 15e6, 400, 401, false},
        {"one cycle 40 ms late", 40e6, 400, 401, false},
        {"one cycle 15 ms early", -15e6, 400, 401, false},
        {"one cycle 40 ms early", -40e6, 400, 401, false},
        {"for good 100 ms late", 100e6, 400, ~0ull, true},
    };
    const std::uint64_t interval = 2000000000ull / 96;
    for (const auto& c : cases) {
        const auto estimate = [&](std::uint64_t cycle) {
            const bool off = cycle >= c.from && cycle < c.to;
            return t0 + std::llround(double(cycle * kCycleFrames) * nsPerFrame + (off ? c.jumpNs : 0));
        };
        const PLMIDIClockGrid grid{1, 1, std::uint64_t(t0) + 50000000, interval, ~0ull};
        PLMIDIClockGridFrames place;
        std::uint64_t heard = 0, dropped = 0;
        for (std::uint64_t cycle = 0; cycle < 1000; ++cycle) {
            // A cycle's window is its own start and the next one's (as JACK reports them).
            const PLMIDIClockGridFrames::Cycle window{double(cycle * kCycleFrames), kCycleFrames, estimate(cycle),
                                                      estimate(cycle) + std::llround(kCycleFrames * nsPerFrame), true,
                                                      kNominalRate / 1e9};
            for (std::int64_t at = place.nextTick(grid, window); at >= 0; at = place.nextTick(grid, window)) {
                ASSERT_GE(place.next, heard) << c.what << ": a tick sent twice";
                dropped += place.next - heard;
                heard = place.next;
                if (!c.lost) {
                    EXPECT_NEAR(window.firstFrame + double(at), (50e6 + double(heard * interval)) / nsPerFrame, 1.5)
                        << c.what << ": tick " << heard;
                }
                ++heard;
                place.sent(window.firstFrame + double(at));
            }
        }
        if (c.lost)
            EXPECT_GT(dropped, 0u) << c.what;
        else
            EXPECT_EQ(dropped, 0u) << c.what;
        EXPECT_GE(heard, 220u) << c.what;
    }
}

namespace {

// A quarter-frame grid stepped over exact cycles, as the process callback does: each tick's frame
// and bytes.
struct QuarterFrameRun {
    struct Tick {
        double frame;
        std::uint64_t index;
        std::uint8_t data;
    };
    static constexpr std::int64_t kT0 = 9000000000000;
    PLMIDIClockGridFrames place;
    std::vector<Tick> ticks;

    static std::uint64_t hostOf(double frame) { return std::uint64_t(kT0 + std::llround(frame * 1e9 / kNominalRate)); }
    void run(const PLMIDIClockGrid& g, double fromFrame, double toFrame)
    {
        for (double f = fromFrame; f < toFrame; f += kCycleFrames) {
            const PLMIDIClockGridFrames::Cycle c{f, kCycleFrames, std::int64_t(hostOf(f)), std::int64_t(hostOf(f + kCycleFrames)),
                                                 true, kNominalRate / 1e9};
            for (std::int64_t at = place.nextTick(g, c); at >= 0; at = place.nextTick(g, c)) {
                std::uint8_t bytes[2] = {};
                EXPECT_EQ(PLMIDIClockGridFrames::tickBytes(g, place.next, bytes), 2u);
                EXPECT_EQ(bytes[0], 0xF1);
                ticks.push_back({f + double(at), place.next, bytes[1]});
                place.sent(f + double(at));
            }
        }
    }
};

PLMIDIClockGrid quarterFrames(std::uint64_t serial, double anchorFrame, double fps, int frames, int code, double start,
                              double untilFrame)
{
    PLMIDIClockGrid g;
    g.owner = 7;
    g.serial = serial;
    g.anchor = QuarterFrameRun::hostOf(anchorFrame);
    g.interval = std::uint64_t(std::llround(1e9 / (4 * fps)));
    g.exactInterval = 1e9 / (4 * fps);
    g.until = QuarterFrameRun::hostOf(untilFrame);
    g.kind = PLMIDIClockGrid::QuarterFrames;
    g.frames = std::uint8_t(frames);
    g.rateCode = std::uint8_t(code);
    g.startSeconds = start;
    return g;
}

} // namespace

// Quarter frames stepped on the frames: each piece in turn on its frame, whose labels a follower
// reads as the grid's time; a new grid (another rate, a seek) starts at its own anchor with its
// own labels; cycles lost step on to the next whole group; past the lease nothing goes out.
TEST(PLMIDIClockGridFrames, QuarterFramesFollowTheirGrid)
{
    const struct {
        const char* what;
        double fps;
        int frames, code;
        double start;
    } rates[] = {
        {"30", 30, 30, 3, 3600},
        {"25", 25, 25, 1, 61.5},
        {"24", 24, 24, 0, 0},
        {"29.97 drop", 29.97, 30, 2, 7200},
    };
    for (const auto& r : rates) {
        QuarterFrameRun run;
        // A second of the grid, then (a rate change or a seek) a new one at 30 fps from 10:00:00:00.
        run.run(quarterFrames(1, 1000, r.fps, r.frames, r.code, r.start, 1e9), 0, 49000);
        const double per = kNominalRate / (4 * r.fps);
        PLMIDITimecode follower;
        for (std::size_t i = 0; i < run.ticks.size(); ++i) {
            ASSERT_EQ(run.ticks[i].index, i) << r.what << ": each quarter frame once, in turn";
            EXPECT_NEAR(run.ticks[i].frame, 1000 + double(i) * per, 1) << r.what << ": quarter frame " << i;
            EXPECT_EQ(run.ticks[i].data >> 4, int(i % 8)) << r.what;
            follower.addQuarterFrame(run.ticks[i].data);
        }
        ASSERT_GE(run.ticks.size(), 96u) << r.what;
        EXPECT_EQ(follower.fps(), PLMIDITimecode::fpsForRateCode(r.code)) << r.what;
        // The last whole group: its labels are the grid's time at its first piece.
        const std::size_t last = run.ticks.size() / 8 * 8 - 8;
        const double at = r.start + double(last / 4) / r.fps;   // the exact time of its frame
        const PLMIDIQuarterFrame::Labels l = PLMIDIQuarterFrame::labels(at, r.frames);
        int f = 0, s = 0;
        for (std::size_t i = last; i < last + 8; ++i) {
            const int piece = run.ticks[i].data >> 4, nibble = run.ticks[i].data & 15;
            f |= piece == 0 ? nibble : piece == 1 ? nibble << 4 : 0;
            s |= piece == 2 ? nibble : piece == 3 ? nibble << 4 : 0;
        }
        EXPECT_EQ(f, l.frames) << r.what;
        EXPECT_EQ(s, l.seconds) << r.what;

        run.ticks.clear();
        run.run(quarterFrames(2, 49400, 30, 30, 3, 36000, 1e9), 49000, 60000);
        ASSERT_FALSE(run.ticks.empty()) << r.what;
        EXPECT_EQ(run.ticks[0].index, 0u) << r.what << ": a new grid starts at its first piece";
        EXPECT_NEAR(run.ticks[0].frame, 49400, 1) << r.what;
        EXPECT_EQ(run.ticks[0].data, 0x00) << r.what << ": frame 0 of 10:00:00:00";
        EXPECT_EQ(run.ticks[6].data, 0x6A) << r.what << ": hours 10";
    }

    // Lost cycles (a server's lapse): the quarter frames past are dropped, on to
    // the next group of eight.
    QuarterFrameRun run;
    const PLMIDIClockGrid g = quarterFrames(1, 0, 30, 30, 3, 3600, 1e9);
    run.run(g, 0, 4096);
    const std::uint64_t before = run.ticks.back().index;
    run.run(g, 4096 + 10 * kCycleFrames, 20000);
    const std::uint64_t after = run.ticks[std::size_t(before + 1)].index;
    EXPECT_GT(after, before + 1);
    EXPECT_EQ(after % 8, 0u) << "resumed at the first piece of a group";
    EXPECT_NEAR(run.ticks[std::size_t(before + 1)].frame, double(after) * 400, 1) << "on its frame";

    // The lease: a grid handed up to frame 29900 and not renewed sends nothing past it.
    QuarterFrameRun leased;
    leased.run(quarterFrames(1, 0, 30, 30, 3, 3600, 29900), 0, 60000);
    ASSERT_FALSE(leased.ticks.empty());
    EXPECT_LT(leased.ticks.back().frame, 29900);
    EXPECT_GT(leased.ticks.back().frame, 29900 - 401);
}

// Whole frames of a time, the tolerance on the whole count: a time a hair below a whole second is
// that second's frame 0, not the old second's last frame.
TEST(PLMIDIQuarterFrame, LabelsAreTheWholeFramesOfTheTime)
{
    const struct {
        double t;
        int frames;
        PLMIDIQuarterFrame::Labels want;
    } cases[] = {
        {0, 30, {0, 0, 0, 0}},
        {-1, 30, {0, 0, 0, 0}},
        {NAN, 30, {0, 0, 0, 0}},
        {3600 + 29.0 / 30, 30, {1, 0, 0, 29}},
        {3600.99999999997, 30, {1, 0, 1, 0}},
        {59.99999999997, 25, {0, 1, 0, 0}},
        {3599.999999999, 24, {1, 0, 0, 0}},
        {86399.9999999999, 30, {0, 0, 0, 0}},   // hours wrap at 24
        {12.5 - 1e-10, 24, {0, 0, 12, 12}},
        {12.5 - 1e-4, 24, {0, 0, 12, 11}},
        {7384.2, 25, {2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        const PLMIDIQuarterFrame::Labels l = PLMIDIQuarterFrame::labels(c.t, c.frames);
        EXPECT_EQ(l.hours, c.want.hours) << c.t;
        EXPECT_EQ(l.minutes, c.want.minutes) << c.t;
        EXPECT_EQ(l.seconds, c.want.seconds) << c.t;
        EXPECT_EQ(l.frames, c.want.frames) << c.t;
    }
}

// The grid through the count a late callback gets (PLJackCycleFrames, as the JACK process callback
// steps it): a callback held over cycles, one that read the next cycle's start and then that
// cycle's own, one called twice on one start, and a grid handed again by the control tick that
// ran after the hold. No tick goes out twice or between two: every step is at least an interval,
// and every tick is on the grid's frames.
TEST(PLMIDIClockGridFrames, ALateCallbackSendsNoTickTwice)
{
    constexpr double nsPerFrame = 1e9 / kNominalRate;
    constexpr std::int64_t t0 = 6000000000000;
    const auto hostOf = [](double frame) { return t0 + std::llround(frame * nsPerFrame); };
    const std::uint64_t interval = 20833333;   // 1000 frames
    const PLMIDIClockGrid first{1, 1, std::uint64_t(hostOf(300)), interval, ~0ull};
    PLMIDIClockGrid again = first;
    again.serial = 2;
    PLMIDIClockGrid onTheTicks = first;   // a downbeat passed, on the same ticks
    onTheTicks.serial = 3;
    onTheTicks.anchor += 10 * interval;
    PLMIDIClockGrid offTheTicks = first;   // 10 intervals of the exact tempo on: 3 ns off the ticks, a new grid
    offTheTicks.serial = 4;
    offTheTicks.anchor += 208333333;
    const struct {
        const char* what;
        std::vector<std::uint32_t> reads;   // the server cycle each callback after cycle 99 reads
        const PLMIDIClockGrid* then;        // handed from the second of them on
    } cases[] = {
        {"held for three cycles", {100, 104, 105, 106}, &first},
        {"read the next cycle's start, then that cycle's own", {100, 102, 102, 103}, &first},
        {"held, read the next cycle's start, then its own", {104, 106, 106, 107}, &first},
        {"called twice on one start", {100, 100, 101, 102}, &first},
        {"held, then the same grid handed again", {104, 106, 106, 107}, &again},
        {"held, then a downbeat on the same ticks", {104, 106, 106, 107}, &onTheTicks},
        {"held, then a downbeat just off the ticks", {104, 106, 106, 107}, &offTheTicks},
    };
    for (const auto& c : cases) {
        for (std::uint32_t to : {0u, 90u, 101u, 200u}) {   // where the hold falls against the ticks
            PLJackCycleFrames count;
            ClockRun run;
            std::vector<std::uint32_t> reads;
            for (std::uint32_t k = 0; k < 100 + to / 10; ++k)
                reads.push_back(k);
            for (std::uint32_t r : c.reads)
                reads.push_back(r + to / 10);
            for (std::uint32_t k = c.reads.back() + to / 10 + 1; reads.size() < 400; ++k)
                reads.push_back(k);
            for (std::size_t i = 0; i < reads.size(); ++i) {
                const double firstFrame = double(count.next(reads[i] * kCycleFrames, kCycleFrames));
                const bool handedAgain = i > 100 + to / 10;
                run.cycle(handedAgain ? *c.then : first,
                          {firstFrame, kCycleFrames, hostOf(firstFrame), hostOf(firstFrame + kCycleFrames), true,
                           kNominalRate / 1e9});
            }
            ASSERT_GT(run.ticks.size(), 80u) << c.what;
            for (std::size_t i = 0; i < run.ticks.size(); ++i) {
                const double frame = run.ticks[i].frame;
                EXPECT_NEAR(std::remainder(frame - 300, 1000), 0, 1) << c.what << ", at " << to << ": tick at " << frame;
                if (i) {
                    EXPECT_GE(frame - run.ticks[i - 1].frame, 999) << c.what << ", at " << to << ": tick at " << frame;
                }
            }
        }
    }
}
