// An H.264 and a Hap movie of the same frames, anchored at the same time on one hand-moved host
// clock and pulled at each 60 Hz refresh as the display does (for the refresh ahead): each hands
// out the frame of the display time at the same pull, so that two layers of one time never show
// a tick apart, and a pass where neither has a new frame can reuse the composite.
#include "media/playback/avf/PLAVFHapVideoOutput.h"
#include "media/playback/avf/PLAVFNativeVideoOutput.h"
#include "media/playback/avf/PLAVFPlayerItem.h"

#include "AVFBarMovies.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

using namespace avftest;

namespace {

constexpr double kRefresh = 1 / 60.0;

struct Played {
    std::shared_ptr<PLAVFPlayerItem> item;
    std::shared_ptr<PLAVFVideoOutput> output;
    QString message;

    bool start(const QString& path, std::shared_ptr<PLAVFVideoOutput> out, const std::atomic<double>& now)
    {
        PLAVFPlayerItem::Settings s;
        s.hostSeconds = [&now] { return now.load(); };
        output = std::move(out);
        item = PLAVFPlayerItem::create(path, 0, &message, s);
        if (!item || !item->start(output, &message))
            return false;
        output->attachToPlayerItem(item);
        return true;
    }
};

} // namespace

TEST(PLAVFFrameTimingGL, HapAndNativeOutputsChangeFrameAtTheSamePull)
{
    ASSERT_TRUE(gpu()) << "OpenGL 4.5 core is not available";
    const QString h264 = barMovie(QStringLiteral("h264")), hap = barMovie(QStringLiteral("hap"));
    ASSERT_FALSE(h264.isEmpty() || hap.isEmpty()) << "the ffmpeg tool could not make the movies";
    struct Case {
        const char* name;
        double startFrame;   // the item time the anchor starts at, in frames
        double phase;        // where the anchor falls between two refreshes, in refreshes
    };
    const Case cases[] = {
        {"from the start, on a refresh", 0, 0},
        {"from the start, between refreshes", 0, 0.5},
        {"from the start, just before a refresh", 0, 0.9},
        {"mid-movie on a key frame", 30, 0.25},
        {"mid-movie between key frames", 37.5, 0.75},
    };
    constexpr double kHost = 50.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<double> now{kHost};
        Played native, hapPlayed;
        ASSERT_TRUE(native.start(h264, std::make_shared<PLAVFNativeVideoOutput>(), now)) << native.message.toStdString();
        ASSERT_TRUE(hapPlayed.start(hap, PLAVFHapVideoOutput::create(), now)) << hapPlayed.message.toStdString();
        Played* played[] = {&native, &hapPlayed};
        const double anchorHost = kHost + c.phase * kRefresh, anchorTime = c.startFrame / kFps;
        for (Played* p : played)
            p->item->setRate(1, anchorTime, anchorHost);
        // The clock stands until both have decoded the frames ahead (8 of them), so that every pull
        // below finds its frame in the cache and only the timing of the handing out is compared.
        for (Played* p : played)
            ASSERT_TRUE(PLWaitFor([&] { return p->item->cachedFrameCount() >= 9; }));
        std::vector<int> changes[2], frames[2], expectedChanges, expectedFrames;
        int expectedLast = -1;
        for (int k = 0; (k + 1) * kRefresh < 7.5 / kFps; ++k) {
            now = kHost + k * kRefresh;
            const double stamp = now + kRefresh;   // a display link stamps the refresh ahead
            const double t = anchorTime + std::max(0.0, stamp - anchorHost);
            const int expected = int(std::floor(t * kFps + 0.01));
            if (expected != expectedLast) {
                expectedChanges.push_back(k);
                expectedFrames.push_back(expected);
                expectedLast = expected;
            }
            for (int i = 0; i < 2; ++i) {
                const auto frame = played[i]->output->videoFrameForItemTime(played[i]->output->itemTimeForHostTime(stamp));
                if (!frame)
                    continue;
                changes[i].push_back(k);
                frames[i].push_back(barIndexOf(frame));
                EXPECT_NEAR(frame->time() * kFps, frames[i].back(), 1e-6);
            }
        }
        EXPECT_EQ(changes[0], changes[1]) << "H.264 and Hap hand out new frames at different refreshes";
        EXPECT_EQ(changes[0], expectedChanges);
        EXPECT_EQ(frames[0], expectedFrames);
        EXPECT_EQ(frames[1], expectedFrames);
        for (Played* p : played)
            p->item->stop();
    }
}
