#include "media/playback/avf/PLAVFPlayerItem.h"

#include "AVFTestMovies.h"
#include "media/playback/avf/PLAVFNativeVideoOutput.h"
#include "media/playback/avf/PLAVFPlayerBackend.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <QHash>

#include <atomic>
#include <optional>

using namespace avftest;

namespace {

// 10 s, 30 fps, 160 x 90 H.264 movies with B-frames and one key frame every `gop` frames (no
// scene cuts), whose frame N shows N in binary as ten 16-pixel bars across the top 16 rows.
constexpr int kLongFrames = 300;
constexpr int kW = 160, kH = 90, kBits = 10;

QString gopMovie(int gop)
{
    static std::mutex lock;
    static QHash<int, QString> made;
    std::lock_guard g(lock);
    if (made.contains(gop))
        return made.value(gop);
    const QString bit = QStringLiteral("255*mod(floor(N/pow(2,floor(X/16))),2)");
    const QString src = QStringLiteral("color=black:size=%1x%2:rate=30,format=rgb24,geq="
                                       "r='if(lt(Y,16),%3,X)':g='if(lt(Y,16),%3,Y+N)':b='if(lt(Y,16),%3,128)'")
                            .arg(kW)
                            .arg(kH)
                            .arg(bit);
    QString out = movieDir().filePath(QStringLiteral("gop-%1.mp4").arg(gop));
    if (!runFFmpeg({"-f", "lavfi", "-i", src, "-frames:v", QString::number(kLongFrames), "-c:v", "libx264", "-qp",
                    "0", "-g", QString::number(gop), "-keyint_min", QString::number(gop), "-sc_threshold", "0",
                    "-bf", gop > 2 ? "2" : "0", "-pix_fmt", "yuv420p", out}))
        out.clear();
    made.insert(gop, out);
    return out;
}

// The frame number the bars of a texture show; -1 for no texture, -2 when unreadable.
int barFrameOf(const std::shared_ptr<PLMTLTextureImage>& image)
{
    if (!image)
        return -1;
    const int w = image->width(), h = image->height();
    if (w < kW || h < 16)
        return -2;
    std::vector<unsigned char> px(size_t(w) * h * 4);
    if (!image->texture()->getBytes(px.data(), w * 4, QRect(0, 0, w, h)))
        return -2;
    int n = 0;
    for (int b = 0; b < kBits; ++b)
        if (px[(size_t(8) * w + b * 16 + 8) * 4 + 1] > 127)
            n |= 1 << b;
    return n;
}

// An item of a long-GOP movie on a hand-moved host clock, with the default cache.
struct LongGOPItem {
    std::atomic<double> now{50.0};
    std::shared_ptr<PLAVFPlayerItem> item;
    std::shared_ptr<PLAVFNativeVideoOutput> output = std::make_shared<PLAVFNativeVideoOutput>();
    QString message;

    bool start(const QString& path)
    {
        PLAVFPlayerItem::Settings s;
        s.hostSeconds = [this] { return now.load(); };
        item = PLAVFPlayerItem::create(path, 0, &message, s);
        if (!item || !item->start(output, &message))
            return false;
        output->attachToPlayerItem(item);
        return true;
    }
    static double at(int frame) { return (frame + 0.5) / 30.0; }
    // The frame shown at the clock's now, waiting until it is `expected` or the wait runs out.
    int shown(int expected)
    {
        int last = -1;
        PLWaitFor([&] {
            if (auto frame = output->videoFrameForItemTime(output->itemTimeForHostTime(now)))
                last = barFrameOf(frame);
            return last == expected;
        });
        return last;
    }
    // Plays frames [first, last] in steps of `step` at that rate from the anchor at `first`;
    // the frames shown, in order.
    std::vector<int> play(int first, int last, int step, double rate)
    {
        const double start = now;
        item->setRate(rate, at(first), start);
        std::vector<int> seen;
        for (int n = first; step > 0 ? n <= last : n >= last; n += step) {
            now = start + (n - first) / 30.0 / rate;
            seen.push_back(shown(n));
        }
        return seen;
    }
};

std::vector<int> range(int first, int last, int step)
{
    std::vector<int> r;
    for (int n = first; step > 0 ? n <= last : n >= last; n += step)
        r.push_back(n);
    return r;
}

} // namespace

// However far a target lies past its key frame, the decoder climbs to it from there instead of
// seeking back to the key frame again: paused seeks, play from a seek, a loop's re-anchoring and
// reverse play all show their frames, for every key frame spacing.
TEST(PLAVFPlayerItemGL, LongGroupsOfPicturesShowEveryTarget)
{
    ASSERT_TRUE(gpu()) << "OpenGL 4.5 core is not available";
    for (const int gop : {1, 30, 120, 250}) {
        SCOPED_TRACE(testing::Message() << "key frame every " << gop);
        const QString path = gopMovie(gop);
        ASSERT_FALSE(path.isEmpty()) << "the ffmpeg tool could not make the movie";
        {
            SCOPED_TRACE("paused seeks");
            LongGOPItem f;
            ASSERT_TRUE(f.start(path)) << f.message.toStdString();
            // Forward and backward jumps, within a group and across groups, to its last frame.
            for (const int target : {37, 91, 119, 245, 3, 200, 249, 121, kLongFrames - 1}) {
                SCOPED_TRACE(target);
                f.item->setRate(0, LongGOPItem::at(target), f.now);
                EXPECT_EQ(f.shown(target), target);
            }
            f.item->stop();
        }
        {
            SCOPED_TRACE("play from 2 s, then a loop over [2, 3] s");
            LongGOPItem f;
            ASSERT_TRUE(f.start(path)) << f.message.toStdString();
            for (int pass = 0; pass < 3; ++pass) {
                SCOPED_TRACE(pass);
                EXPECT_EQ(f.play(60, 89, 1, 1), range(60, 89, 1));
            }
            f.item->stop();
        }
        {
            SCOPED_TRACE("reverse");
            LongGOPItem f;
            ASSERT_TRUE(f.start(path)) << f.message.toStdString();
            EXPECT_EQ(f.play(280, 180, -1, -1), range(280, 180, -1));
            EXPECT_EQ(f.play(150, 60, -3, -3), range(150, 60, -3));
            f.item->stop();
        }
    }
}

// The backend's frame for an item time, which waits only a moment for the decoder, gets a
// target far past its key frame.
TEST(PLAVFPlayerItemGL, TheBackendHandsOutAFrameFarPastItsKeyFrame)
{
    ASSERT_TRUE(gpu()) << "OpenGL 4.5 core is not available";
    const QString path = gopMovie(250);
    ASSERT_FALSE(path.isEmpty()) << "the ffmpeg tool could not make the movie";
    auto backend = std::make_shared<PLAVFPlayerBackend>();
    std::atomic<bool> loaded{false};
    std::optional<PLError> error;
    backend->loadURL(path, [&](const std::optional<PLError>& e) {
        error = e;
        loaded = true;
    });
    ASSERT_TRUE(PLWaitFor([&] { return loaded.load(); }));
    ASSERT_FALSE(error);
    for (const int target : {119, 249, 37, 200}) {
        SCOPED_TRACE(target);
        std::atomic<bool> done{false};
        std::shared_ptr<PLMTLTextureImage> frame;
        backend->videoFrameForItemTime(PLTime::fromSeconds(LongGOPItem::at(target)),
                                       [&](std::shared_ptr<PLMTLTextureImage> f) {
                                           frame = std::move(f);
                                           done = true;
                                       });
        ASSERT_TRUE(PLWaitFor([&] { return done.load(); }));
        EXPECT_EQ(barFrameOf(frame), target);
    }
    backend->prepareToBeDeleted();
}
