#include "platform/midi/PLMIDIClockGridFrames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/midi/PLMIDITimecode.h"

namespace {

constexpr double kNominalRate = 48000;
constexpr std::uint32_t kCycleFrames = 256;

} // namespace

// A server whose frames run off their nominal rate against host time (a dummy server on a busy
// machine) and whose cycle estimate wobbles: a minute of ticks at 120 BPM, each on the frame of
// its host time within two frames, each once and in order, and never a step between two ticks
// that strays from the one before by more than three frames.
TEST(PLMIDIClockGridFrames, TicksStayOnTheirHostTimeWhenTheFramesRunOffTheirRate)
{
    const struct {
        const char* what;
        double rateOff;        // the frames' real rate against the nominal one
        double wobbleFrames;   // how far each cycle's estimate is off, at most
    } cases[] = {
        {"nominal", 0, 0},
        {"2 % slow", -0.02, 0},
        {"4 % slow", -0.04, 0},
        {"3 % fast", 0.03, 0},
        {"3 % slow, wobbling estimate", -0.03, 1.0},
        {"a few ppm slow, wobbling estimate", -0.00012, 1.0},
    };
    for (const auto& c : cases) {
        const double nsPerFrame = 1e9 / (kNominalRate * (1 + c.rateOff));
        const std::int64_t t0 = 5000000000000;   // any host time
        const auto hostOf = [&](double frame) { return double(t0) + frame * nsPerFrame; };
        // A slow wobble, as of a filtered estimate (over some 120 cycles).
        const auto estimate = [&](std::uint64_t cycle) {
            return std::int64_t(std::llround(hostOf(double(cycle * kCycleFrames)) +
                                             c.wobbleFrames * nsPerFrame * std::sin(double(cycle) * 0.05)));
        };
        const std::uint64_t interval = 2000000000ull / 96;
        const PLMIDIClockGrid grid{1, 1, std::uint64_t(t0) + 50000000, interval, ~0ull};
        PLMIDIClockGridFrames place;
        const double frameNs = 1e9 / kNominalRate;
        std::uint64_t heard = 0, bad = 0;
        double lastFrame = -1, lastStep = 0, worst = 0, worstStep = 0;
        for (std::uint64_t cycle = 0; hostOf(double(cycle * kCycleFrames)) < double(t0) + 60e9; ++cycle) {
            const PLMIDIClockGridFrames::Cycle window{double(cycle * kCycleFrames), kCycleFrames, estimate(cycle),
                                                      estimate(cycle + 1), true, kNominalRate / 1e9};
            for (std::int64_t at = place.nextTick(grid, window); at >= 0; at = place.nextTick(grid, window)) {
                ASSERT_EQ(place.next, heard) << c.what << ": a tick left out or sent twice";
                const double frame = window.firstFrame + double(at);
                // In host time as a receiver in the same cycle reads it (by the cycle's estimate).
                const double heardAt = double(window.start) + double(at) * double(window.end - window.start) / kCycleFrames;
                const double off = heardAt - double(grid.anchor + heard * interval);
                worst = std::max(worst, std::fabs(off) / frameNs);
                bad += std::fabs(off) > 2 * frameNs ? 1 : 0;
                if (heard >= 2)
                    worstStep = std::max(worstStep, std::fabs((frame - lastFrame) - lastStep));
                if (heard >= 1)
                    lastStep = frame - lastFrame;
                lastFrame = frame;
                ++heard;
                ++place.next;
            }
        }
        EXPECT_GE(heard, 2870u) << c.what;
        EXPECT_EQ(bad, 0u) << c.what << ": worst " << worst << " frames off";
        // As a receiver on the server plays them: no step much longer or shorter than the one
        // before (the rounding to frames, and a tick put back on its host time).
        EXPECT_LE(worstStep, 3) << c.what << ": steps " << worstStep << " frames apart";
    }
}

// A dummy server on a busy machine with no real-time scheduling: its frames fall behind host time
// by up to 20 ms and catch up over seconds, each cycle's estimate is off by up to three frames
// either way, and twice it jumps (by 5 ms, then 30 ms). A receiver playing the frames hears no
// step stray from the one before by more than two frames, but in the first quarter second of the
// grid and after a jump: the 5 ms one is followed over several ticks (steps strayed by at most 16
// frames, not 240 at once), the 30 ms one puts the grid back on host time at once, dropping the
// tick it passed. Past a second after those, the ticks stay within a millisecond of host time.
TEST(PLMIDIClockGridFrames, AWanderingNoisyEstimateMovesTheTicksSmoothly)
{
    const double nsPerFrame = 1e9 / kNominalRate;
    const std::int64_t t0 = 6000000000000;
    const double cycleNs = kCycleFrames * nsPerFrame;
    const auto steadyEstimate = [&](std::uint64_t cycle) {   // where the estimate wanders, without noise
        const double t = double(cycle) * cycleNs;
        return double(t0) + t + 20e6 * std::sin(t / 12e9 * 2 * M_PI) + (t > 20e9 ? 5e6 : 0) + (t > 40e9 ? 30e6 : 0);
    };
    std::uint32_t seed = 12345;
    const auto noise = [&] {
        seed = seed * 1664525u + 1013904223u;
        return (double(seed >> 8) / double(1u << 24) * 2 - 1) * 3 * nsPerFrame;
    };
    const auto since = [](double t, double from, double seconds) { return t >= from && t < from + seconds; };
    const std::uint64_t interval = 2000000000ull / 96;
    const PLMIDIClockGrid grid{1, 1, std::uint64_t(t0) + 50000000, interval, ~0ull};
    PLMIDIClockGridFrames place;
    std::uint64_t heard = 0;
    double lastFrame = -1, lastStep = 0, worstSteady = 0, worstAfterSmallJump = 0, worstOff = 0;
    std::int64_t start = std::llround(steadyEstimate(0) + noise());
    for (std::uint64_t cycle = 0; double(cycle) * cycleNs < 60e9; ++cycle) {
        const std::int64_t end = std::llround(steadyEstimate(cycle + 1) + noise());
        const PLMIDIClockGridFrames::Cycle window{double(cycle * kCycleFrames), kCycleFrames, start, end, true,
                                                  kNominalRate / 1e9};
        const double t = double(cycle) * cycleNs;
        for (std::int64_t at = place.nextTick(grid, window); at >= 0; at = place.nextTick(grid, window)) {
            ASSERT_GE(place.next, heard) << "a tick sent twice";
            if (place.next != heard) {   // the estimate jumped ahead: the ticks it passed are dropped
                EXPECT_TRUE(since(t, 40e9, 0.1e9)) << "a tick left out at " << t / 1e9 << " s";
                heard = place.next;
            }
            const double frame = window.firstFrame + double(at);
            if (heard >= 2) {
                const double stray = std::fabs((frame - lastFrame) - lastStep);
                if (since(t, 20e9, 0.25e9))
                    worstAfterSmallJump = std::max(worstAfterSmallJump, stray);
                else if (!since(t, 0, 0.25e9) && !since(t, 40e9, 0.25e9))
                    worstSteady = std::max(worstSteady, stray);
            }
            if (heard >= 1)
                lastStep = frame - lastFrame;
            lastFrame = frame;
            const double heardAt = steadyEstimate(cycle) + double(at) * nsPerFrame;   // less the noise
            if (!since(t, 0, 1e9) && !since(t, 20e9, 1e9) && !since(t, 40e9, 1e9))
                worstOff = std::max(worstOff, std::fabs(heardAt - double(grid.anchor + heard * interval)));
            ++heard;
            ++place.next;
        }
        start = end;
    }
    EXPECT_GE(heard, 2870u);
    EXPECT_LE(worstSteady, 2) << "frames between a step and the one before";
    EXPECT_GT(worstAfterSmallJump, 2) << "the 5 ms jump is followed";
    EXPECT_LE(worstAfterSmallJump, 16) << "frames between a step and the one before, after the 5 ms jump";
    EXPECT_LT(worstOff, 1e6) << "ns off host time";
}

// A cycle lost (or a sender's lapse) drops the ticks more than a cycle past rather than sending
// them late, and the grid goes on at its phase; the anchor of a new grid goes out even when past.
TEST(PLMIDIClockGridFrames, PastTicksAreDroppedAndTheAnchorOfANewGridGoesOut)
{
    const double nsPerFrame = 1e9 / kNominalRate;
    const std::int64_t t0 = 7000000000000;
    const auto window = [&](double firstFrame) {
        return PLMIDIClockGridFrames::Cycle{firstFrame, kCycleFrames, t0 + std::llround(firstFrame * nsPerFrame),
                                            t0 + std::llround((firstFrame + kCycleFrames) * nsPerFrame), true,
                                            kNominalRate / 1e9};
    };
    // A tick every 1000 frames from frame -3000.
    PLMIDIClockGrid grid{1, 1, std::uint64_t(t0) - 62500000, 20833333, ~0ull};
    PLMIDIClockGridFrames place;
    EXPECT_EQ(place.nextTick(grid, window(0)), 0) << "the anchor, though past, at once";
    ++place.next;
    EXPECT_EQ(place.nextTick(grid, window(20480)), -1) << "ticks 1-23 are more than a cycle past";
    EXPECT_EQ(place.next, 24u);
    EXPECT_EQ(place.nextTick(grid, window(20736)), -1);
    EXPECT_EQ(place.nextTick(grid, window(20992)), 8) << "tick 24 on frame 21000";
    grid.until = std::uint64_t(t0) + std::uint64_t(std::llround(20999 * nsPerFrame));
    EXPECT_EQ(place.nextTick(grid, window(20992)), -1) << "the grid's end";
    grid.until = ~0ull;
    grid.serial = 0;
    EXPECT_EQ(place.nextTick(grid, window(20992)), -1) << "a stopped grid";
}

// One cycle's estimate off by more than kResyncNs (a server's filter caught on one bad period)
// while the cycles around it are exact: no tick is lost (a jump that would drop one moves the
// grid only once two cycles in a row see it; one that would not is followed at once); an
// estimate that stays off moves the grid, dropping only the ticks it puts more than a cycle past.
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
        {"for good 40 ms late", 40e6, 400, ~0ull, true},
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
                    const double frame = window.firstFrame + double(at);
                    // A tick the bad estimate puts earlier goes there (that is no loss); the rest are exact.
                    const bool nearJump = cycle >= c.from && cycle <= c.to + 1;
                    EXPECT_NEAR(frame, (50e6 + double(heard * interval)) / nsPerFrame,
                                nearJump ? std::fabs(c.jumpNs) / nsPerFrame + 1.5 : 1.5)
                        << c.what << ": tick " << heard;
                }
                ++heard;
                ++place.next;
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

// A quarter-frame grid stepped over exact cycles, as the process callback does (a new serial
// starts it at its anchor): each tick's frame and bytes.
struct QuarterFrameRun {
    struct Tick {
        double frame;
        std::uint64_t index;
        std::uint8_t data;
    };
    static constexpr std::int64_t kT0 = 9000000000000;
    PLMIDIClockGridFrames place;
    std::uint64_t serial = 0;
    std::vector<Tick> ticks;

    static std::uint64_t hostOf(double frame) { return std::uint64_t(kT0 + std::llround(frame * 1e9 / kNominalRate)); }
    void run(const PLMIDIClockGrid& g, double fromFrame, double toFrame)
    {
        if (g.serial != serial)
            place.next = 0;
        serial = g.serial;
        for (double f = fromFrame; f < toFrame; f += kCycleFrames) {
            const PLMIDIClockGridFrames::Cycle c{f, kCycleFrames, std::int64_t(hostOf(f)), std::int64_t(hostOf(f + kCycleFrames)),
                                                 true, kNominalRate / 1e9};
            for (std::int64_t at = place.nextTick(g, c); at >= 0; at = place.nextTick(g, c)) {
                std::uint8_t bytes[2] = {};
                EXPECT_EQ(PLMIDIClockGridFrames::tickBytes(g, place.next, bytes), 2u);
                EXPECT_EQ(bytes[0], 0xF1);
                ticks.push_back({f + double(at), place.next, bytes[1]});
                ++place.next;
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

    // Lost cycles (a server's lapse): the quarter frames more than a cycle past are dropped, on to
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
