// Counter movies played through a real movie player and the backend classes it is set up with,
// on a host clock that moves only when the test says: the frame pulled for the display after
// each transport change is the one the clock points at.
#include "media/playback/avf/PLMoviePlayerBackendsSetUp.h"

#include "media/playback/avf/PLAVFPlayerBackend.h"
#include "media/playback/player/PLMoviePlayer.h"
#include "AVFBarMovies.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace {
using namespace avftest;

struct ManualClock {
    std::atomic<uint64_t> ticks{uint64_t(1000) * 1000000000};
    void advance(double seconds) { ticks += uint64_t(std::llround(seconds * 1e9)); }
    double seconds() const { return PLPlaybackClock::hostSecondsForHostTime(ticks.load()); }
};

struct Playback {
    ManualClock clock;
    std::shared_ptr<PLMoviePlayer> player;

    bool load(const QString& path)
    {
        PLMoviePlayer::Settings s;
        s.hostTicks = [this] { return clock.ticks.load(); };
        s.backendClasses = PLMoviePlayerBackendClassesMake({[this] { return clock.seconds(); }});
        player = PLMoviePlayer::create(s);
        PLError error;
        return player->loadURLError(path, &error);
    }
    // The frame the display pulls at the clock's now, once the backend has caught up with the
    // transport (a loop is realigned off the display thread); the last one seen otherwise.
    int shown(int expected)
    {
        const auto stamp = PLDisplayLinkTimeStamp::make(clock.ticks.load(), 16666667);
        int last = -1;
        PLWaitFor([&] {
            if (auto frame = player->videoFrameForHostTime(stamp))
                last = barIndexOf(frame);
            return last == expected;
        });
        return last;
    }
};

class PLMoviePlayerPlaybackGL : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gpu()) << "OpenGL 4.5 core is not available";
        path = barMovie(GetParam());
        ASSERT_FALSE(path.isEmpty()) << "the ffmpeg tool could not make the movie";
    }
    QString path;
};

} // namespace

TEST_P(PLMoviePlayerPlaybackGL, TheFramePulledIsTheOneTheTransportPointsAt)
{
    using P = PLMoviePlayer;
    using C = PLPlaybackClock;
    struct Case {
        const char* name;
        std::function<void(P&)> transport;
        double advance;
        int frame;   // the clock's time × 30, rounded down
    };
    const Case cases[] = {
        {"loaded, paused at the start", [](P&) {}, 0.5, 0},
        {"play", [](P& p) { p.play(); }, 0.51, 15},
        {"seek while paused", [](P& p) { p.seekToTimeInSeconds(1.01); }, 0.3, 30},
        {"seek, then play", [](P& p) { p.seekToTimeInSeconds(0.5); p.play(); }, 0.31, 24},
        {"rate 2", [](P& p) { p.seekToTimeInSeconds(0.2); p.setRate(2); }, 0.3, 24},
        {"reverse", [](P& p) { p.seekToTimeInSeconds(1.5); p.setRate(-1); }, 0.51, 29},
        {"loop wraps to the start",
         [](P& p) { p.setLoopMode(C::LoopModeLoop); p.seekToTimeInSeconds(1.8); p.play(); }, 0.41, 6},
        {"reverse loop wraps to the end",
         [](P& p) { p.setLoopMode(C::LoopModeLoop); p.seekToTimeInSeconds(0.2); p.setRate(-1); }, 0.41, 53},
        {"palindrome turns back at the end",
         [](P& p) { p.setLoopMode(C::LoopModePalindrome); p.seekToTimeInSeconds(1.8); p.play(); }, 0.41, 53},
        {"stop holds the last frame",
         [](P& p) { p.setLoopMode(C::LoopModeStop); p.seekToTimeInSeconds(1.9); p.play(); }, 0.5, kFrames - 1},
        {"loop between in and out points",
         [](P& p) {
             p.setEndTimeInSeconds(1.0);
             p.setStartTimeInSeconds(0.5);
             p.setLoopMode(C::LoopModeLoop);
             p.seekToTimeInSeconds(0.5);
             p.play();
         },
         0.71, 21},
        {"stop at the out point",
         [](P& p) {
             p.setEndTimeInSeconds(1.0);
             p.setLoopMode(C::LoopModeStop);
             p.seekToTimeInSeconds(0.8);
             p.play();
         },
         0.5, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Playback pb;
        ASSERT_TRUE(pb.load(path));
        EXPECT_NEAR(pb.player->durationInSeconds(), kFrames / kFps, 0.05);
        c.transport(*pb.player);
        pb.clock.advance(c.advance);
        EXPECT_EQ(pb.shown(c.frame), c.frame);
    }
}

TEST_P(PLMoviePlayerPlaybackGL, PlayShowsEveryFrameInTurn)
{
    Playback pb;
    ASSERT_TRUE(pb.load(path));
    pb.player->seekToTimeInSeconds(0.5 / kFps);
    pb.player->play();
    std::vector<int> shown, expected;
    for (int n = 0; n < 20; ++n) {
        shown.push_back(pb.shown(n));
        expected.push_back(n);
        pb.clock.advance(1 / kFps);
    }
    EXPECT_EQ(shown, expected);
}

// The backend runs on linearly past a wrap until the realign reaches it, and the display asks
// for a refresh ahead of now; what it gets must still come from between the in and out points.
TEST_P(PLMoviePlayerPlaybackGL, LoopsHandOutOnlyFramesBetweenTheInAndOutPoints)
{
    using C = PLPlaybackClock;
    const QString longer = barMovie(GetParam(), 90);
    ASSERT_FALSE(longer.isEmpty()) << "the ffmpeg tool could not make the movie";
    struct Case {
        const char* name;
        int64_t loopMode;
        double start, rate;
    };
    const Case cases[] = {
        {"loop forward", C::LoopModeLoop, 1.5, 1},
        {"loop reverse", C::LoopModeLoop, 1.5, -1},
        {"palindrome", C::LoopModePalindrome, 1.5, 1},
        {"loop at rate 2", C::LoopModeLoop, 1.2, 2},
        {"palindrome at rate -1", C::LoopModePalindrome, 1.5, -1},
    };
    constexpr double in = 1.0, out = 2.0, wraps = 3.5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Playback pb;
        ASSERT_TRUE(pb.load(longer));
        pb.player->setEndTimeInSeconds(out);
        pb.player->setStartTimeInSeconds(in);
        pb.player->setLoopMode(c.loopMode);
        pb.player->seekToTimeInSeconds(c.start);
        pb.player->setRate(c.rate);
        std::vector<int> outside;
        int lowest = 1000, highest = -1;
        const int steps = int(wraps * (out - in) / std::abs(c.rate) * 60);
        for (int step = 0; step < steps; ++step) {
            pb.clock.advance(1 / 60.0);
            // A display link stamps the refresh the picture will be shown at, ahead of now.
            const auto stamp = PLDisplayLinkTimeStamp::make(pb.clock.ticks.load() + 2 * 16666667, 16666667);
            // Several pulls per refresh, so that frames the decode thread gets to late are seen too.
            for (int pull = 0; pull < 3; ++pull) {
                const int n = barIndexOf(pb.player->videoFrameForHostTime(stamp));
                if (n >= 0) {
                    lowest = std::min(lowest, n);
                    highest = std::max(highest, n);
                    if (n < in * kFps || n > out * kFps)
                        outside.push_back(n);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        EXPECT_EQ(outside, std::vector<int>{});
        // It did move through the range, not hold one frame. How far depends on how fast the decode
        // thread keeps up on a loaded machine (reverse H.264 re-decodes each group), so only a
        // fifth of the range is asked for.
        EXPECT_GE(highest - lowest, 6) << lowest << " to " << highest;
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, PLMoviePlayerPlaybackGL, testing::Values("h264", "hap", "hap_q"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
