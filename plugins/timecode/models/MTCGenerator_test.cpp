#include "plugins/timecode/models/MTCGenerator.h"

#include "platform/midi/PLMIDIClockGridFrames.h"
#include "platform/midi/PLMIDIQuarterFrame.h"
#include "platform/midi/PLMIDITimecode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct Sent {
    QByteArray bytes;
    std::uint64_t stamp;
};

// A generator on a clock the test moves, recording what it sends.
struct Rig {
    std::uint64_t now = 5000000000ull;
    std::vector<Sent> sent;
    MTCGenerator gen{[this](const PLMIDIMessage::Ptr& m, std::uint64_t) { sent.push_back({m->bytes(), m->timestamp()}); }, [this] { return now; }};

    std::vector<Sent> quarterFrames() const
    {
        std::vector<Sent> q;
        for (const Sent& s : sent)
            if (s.bytes.size() == 2 && std::uint8_t(s.bytes[0]) == 0xF1)
                q.push_back(s);
        return q;
    }
    int fullFrames() const
    {
        int n = 0;
        for (const Sent& s : sent)
            n += s.bytes.size() == 10 && std::uint8_t(s.bytes[0]) == 0xF0;
        return n;
    }
};

} // namespace

TEST(MTCGenerator, FormatsRatesAndCodes)
{
    struct Case {
        std::int32_t format;
        double fps;
        int code;
        bool noted;
    } cases[] = {{0, 24, 0, false}, {1, 25, 1, false}, {2, 30, 2, true},      {3, 30, 3, false},
                 {4, 29.97, 3, true}, {5, 29.97, 2, false}, {9, 30, 3, false}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(MTCGenerator::framesPerSecondForFormat(c.format), c.fps) << c.format;
        EXPECT_EQ(MTCGenerator::rateCodeForFormat(c.format), c.code) << c.format;
        EXPECT_EQ(!MTCGenerator::rateCodeNote(c.format).isEmpty(), c.noted) << c.format;
    }
    // 01:02:03:15 at 30 fps, the rate code in the last piece.
    EXPECT_EQ(MTCGenerator::fullFrameMessage(3723.5, 3)->bytes().toHex(), "f07f7f01016102030ff7");
    EXPECT_EQ(MTCGenerator::quarterFrameData(7, 3723.5, 3), 0x76);
    EXPECT_EQ(MTCGenerator::quarterFrameData(0, 3723.5, 3), 0x0F);
    // Negative and huge times stay inside the labels.
    EXPECT_EQ(MTCGenerator::fullFrameMessage(-5, 1)->bytes().toHex(), "f07f7f010120000000f7");
    EXPECT_EQ(MTCGenerator::fullFrameMessage(86400 * 3 + 3600, 0)->bytes().toHex(), "f07f7f010101000000f7");
}

// Running at 30 fps: a full frame on start, then quarter frames every 1/120 s on the host-time grid,
// which a follower assembles into the generator's own time.
TEST(MTCGenerator, QuarterFramesFollowTheGrid)
{
    Rig r;
    r.gen.setFormat(MTCGenerator::Format30);
    r.gen.setCurrentTime(10.0);
    EXPECT_EQ(r.fullFrames(), 1);
    r.gen.start();
    EXPECT_EQ(r.fullFrames(), 2);
    EXPECT_TRUE(r.gen.running());
    PLMIDITimecode follower;
    for (int tick = 0; tick < 60; ++tick) {   // one second of 60 Hz ticks
        r.gen.schedule();
        r.now += 16666667;
    }
    const auto q = r.quarterFrames();
    ASSERT_GE(q.size(), 120u);
    for (size_t i = 1; i < q.size(); ++i) {
        EXPECT_NEAR(double(q[i].stamp - q[i - 1].stamp), 1e9 / 120, 2) << i;
        EXPECT_EQ(std::uint8_t(q[i].bytes[1]) >> 4, ((std::uint8_t(q[i - 1].bytes[1]) >> 4) + 1) % 8) << i;
    }
    // Scheduled ahead, never behind: the stamps lie between now-then and kScheduleAhead later.
    EXPECT_LE(q.back().stamp, r.now - 16666667 + MTCGenerator::kScheduleAhead);
    std::uint64_t lastStamp = 0;
    for (const Sent& s : q) {
        if (follower.addQuarterFrame(std::uint8_t(s.bytes[1])))
            lastStamp = s.stamp;
    }
    ASSERT_TRUE(follower.valid());
    EXPECT_DOUBLE_EQ(follower.fps(), 30.0);
    // Where the follower stands at the last piece against where the generator stood then.
    const double generatorThen = 10.0 + double(lastStamp - 5000000000ull) / 1e9;
    EXPECT_NEAR(follower.seconds(), generatorThen, 1.0 / 30);
}

// Stopped, it sends nothing more; a stall steps over the past instead of sending it late.
TEST(MTCGenerator, StopAndStall)
{
    Rig r;
    r.gen.start();
    r.gen.schedule();
    const size_t before = r.quarterFrames().size();
    EXPECT_GT(before, 0u);
    r.gen.stop();
    const double stoppedAt = r.gen.currentTime();
    r.now += 1000000000;
    r.gen.schedule();
    EXPECT_EQ(r.quarterFrames().size(), before);
    EXPECT_DOUBLE_EQ(r.gen.currentTime(), stoppedAt);

    r.gen.start();
    r.gen.schedule();
    r.now += 2000000000;   // two seconds without a tick
    r.sent.clear();
    const std::uint64_t resumed = r.now;
    for (int tick = 0; tick < 6; ++tick) {   // a whole group lies at most one group (two frames) ahead
        r.gen.schedule();
        r.now += 16666667;
    }
    const auto q = r.quarterFrames();
    ASSERT_FALSE(q.empty());
    EXPECT_GE(q.front().stamp, resumed);
    EXPECT_EQ(std::uint8_t(q.front().bytes[1]) >> 4, 0);   // a whole group starts again
    EXPECT_EQ(r.gen.startCount(), 2u);
}

// A destination that steps the grid itself gets it, leased ahead of each call, and no stamped
// quarter frames; a new time hands a new grid after its full frame; stop ends it. One that keeps
// no grid gets the stamped quarter frames as before.
TEST(MTCGenerator, HandsItsGridToADestinationThatStepsIt)
{
    for (const bool kept : {true, false}) {
        std::uint64_t now = 5000000000ull;
        std::vector<std::string> order;
        std::vector<PLMIDIClockGrid> grids;
        std::vector<Sent> sent;
        MTCGenerator gen{[&](const PLMIDIMessage::Ptr& m, std::uint64_t) {
                             sent.push_back({m->bytes(), m->timestamp()});
                             order.push_back(std::uint8_t(m->bytes()[0]) == 0xF0 ? "full" : "quarter");
                         },
                         [&] { return now; },
                         [&](const PLMIDIClockGrid& g) {
                             grids.push_back(g);
                             order.push_back(g.serial ? "grid" : "stop");
                             return kept;
                         }};
        gen.setFormat(MTCGenerator::Format25);
        gen.setCurrentTime(10.01);
        gen.start();
        ASSERT_FALSE(grids.empty());
        const PLMIDIClockGrid first = grids.back();
        EXPECT_EQ(first.kind, PLMIDIClockGrid::QuarterFrames);
        EXPECT_EQ(first.owner, gen.gridOwner());
        EXPECT_NE(first.serial, 0u);
        EXPECT_EQ(first.interval, 10000000u) << "a quarter of a 25 fps frame";
        EXPECT_EQ(first.anchor, now + 30000000) << "at the next whole frame, 10.04 s";
        EXPECT_DOUBLE_EQ(first.startSeconds, 10.04);
        EXPECT_EQ(first.frames, 25);
        EXPECT_EQ(first.rateCode, 1);
        for (int tick = 0; tick < 10; ++tick, now += 20000000)
            gen.schedule();
        EXPECT_EQ(grids.back().serial, first.serial) << "the same grid, renewed";
        EXPECT_EQ(grids.back().until, now - 20000000 + MTCGenerator::kGridLease);
        const auto quarters = std::count_if(order.begin(), order.end(), [](const std::string& s) { return s == "quarter"; });
        if (kept)
            EXPECT_EQ(quarters, 0) << "the destination sends them";
        else
            EXPECT_GE(quarters, 20) << "stamped, for a destination that keeps no grid";
        order.clear();
        gen.setCurrentTime(100);
        ASSERT_GE(order.size(), 2u);
        EXPECT_EQ(order[0], "full");
        EXPECT_EQ(order[1], "grid") << "the new grid after the full frame";
        EXPECT_NE(grids.back().serial, first.serial);
        EXPECT_DOUBLE_EQ(grids.back().startSeconds, 100);
        gen.stop();
        EXPECT_EQ(grids.back().serial, 0u) << "stopped";
        EXPECT_EQ(grids.back().owner, gen.gridOwner());
    }
}

// A destination stepping the handed grid labels each group with its frame's exact time (start +
// n / fps): long runs after a start or seek never drift a frame behind.
TEST(MTCGenerator, HandedGridLabelsStayOnTheirFramesOverLongRuns)
{
    const struct {
        const char* what;
        std::int32_t format;
        double start;
    } rates[] = {
        {"24", MTCGenerator::Format24, 0},
        {"25", MTCGenerator::Format25, 61.5},   // the grid starts at the next whole frame
        {"29.97 drop", MTCGenerator::Format2997Drop, 7200},
        {"30", MTCGenerator::Format30, 3600},
        {"30 drop", MTCGenerator::Format30Drop, 3600},
    };
    for (const auto& r : rates) {
        std::uint64_t now = 5000000000ull;
        std::vector<PLMIDIClockGrid> grids;
        MTCGenerator gen{[](const PLMIDIMessage::Ptr&, std::uint64_t) {}, [&] { return now; },
                         [&](const PLMIDIClockGrid& g) {
                             grids.push_back(g);
                             return true;
                         }};
        gen.setFormat(r.format);
        gen.setCurrentTime(r.start);
        gen.start();
        ASSERT_FALSE(grids.empty()) << r.what;
        const PLMIDIClockGrid g = grids.back();
        const double fps = MTCGenerator::framesPerSecondForFormat(r.format);
        const auto frames = std::int64_t(fps * 600);   // ten minutes
        int wrong = 0;
        for (std::int64_t n = 0; n < frames && wrong < 3; ++n) {
            const PLMIDIQuarterFrame::Labels want = PLMIDIQuarterFrame::labels(g.startSeconds + double(n) / fps, g.frames);
            // A group of eight quarter frames spans two frames: its labels are those of the first.
            if (n % 2)
                continue;
            int f = 0, s = 0, m = 0, h = 0;
            for (int piece = 0; piece < 8; ++piece) {
                std::uint8_t bytes[2] = {};
                PLMIDIClockGridFrames::tickBytes(g, std::uint64_t(n) * 4 + std::uint64_t(piece), bytes);
                const int nibble = bytes[1] & 15;
                switch (piece) {
                case 0: f |= nibble; break;
                case 1: f |= nibble << 4; break;
                case 2: s |= nibble; break;
                case 3: s |= nibble << 4; break;
                case 4: m |= nibble; break;
                case 5: m |= nibble << 4; break;
                case 6: h |= nibble; break;
                default: h |= (nibble & 1) << 4; break;
                }
            }
            const bool same = f == want.frames && s == want.seconds && m == want.minutes && h == want.hours;
            if (!same)
                ++wrong;
            EXPECT_TRUE(same) << r.what << ": frame " << n << " reads " << h << ":" << m << ":" << s << ":" << f << ", not "
                              << want.hours << ":" << want.minutes << ":" << want.seconds << ":" << want.frames;
        }
    }
}
