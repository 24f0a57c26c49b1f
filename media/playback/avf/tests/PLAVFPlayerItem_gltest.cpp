#include "media/playback/avf/PLAVFPlayerItem.h"

#include "AVFTestMovies.h"
#include "media/playback/avf/PLAVFNativeVideoOutput.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace avftest;

namespace {

// The counter movie's item on a hand-moved host clock with a 10-frame cache, started and
// attached to a native output; null items when it cannot be.
struct StartedItem {
    std::atomic<double> now{50.0};
    std::shared_ptr<PLAVFPlayerItem> item;
    std::shared_ptr<PLAVFNativeVideoOutput> output = std::make_shared<PLAVFNativeVideoOutput>();
    QString message;

    bool start()
    {
        PLAVFPlayerItem::Settings s;
        s.hostSeconds = [this] { return now.load(); };
        s.maxCacheFrames = 10;
        item = PLAVFPlayerItem::create(counterMovie(), 0, &message, s);
        if (!item || !item->start(output, &message))
            return false;
        output->attachToPlayerItem(item);
        return true;
    }
    // The frame shown at `now` once it is `expected`, else the last one seen in the wait.
    int shownAt(int expected)
    {
        int last = -1;
        PLWaitFor([&] {
            if (auto frame = output->videoFrameForItemTime(output->itemTimeForHostTime(now)))
                last = frameIndexOf(frame);
            return last == expected;
        });
        return last;
    }
};

} // namespace

// A cache smaller than a group of pictures: reverse play must seek back to each key frame and
// decode forward again, and forward play must keep within the bound too.
TEST(PLAVFPlayerItemGL, PlaysBothWaysWithinASmallCache)
{
    ASSERT_TRUE(gpu()) << "OpenGL 4.5 core is not available";
    ASSERT_FALSE(counterMovie().isEmpty()) << "the ffmpeg tool could not make the counter movie";
    struct Case {
        const char* name;
        double rate;
        int first, step;
    };
    const Case cases[] = {{"forward", 1, 0, 1}, {"reverse", -1, kFrames - 1, -1}, {"reverse at rate 2", -2, kFrames - 1, -2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartedItem started;
        ASSERT_TRUE(started.start()) << started.message.toStdString();
        auto& now = started.now;
        auto& item = started.item;
        auto& output = started.output;
        item->setRate(c.rate, (c.first + 0.5) / kFps, 50.0);
        std::vector<int> shown, expected;
        for (int n = c.first; n >= 0 && n < kFrames; n += c.step) {
            now = 50.0 + (n - c.first) / kFps / c.rate;
            std::shared_ptr<PLMTLTextureImage> frame;
            PLWaitFor([&] { return (frame = output->videoFrameForItemTime(output->itemTimeForHostTime(now))) != nullptr; });
            shown.push_back(frameIndexOf(frame));
            expected.push_back(n);
            EXPECT_LE(item->cachedFrameCount(), 10);
        }
        EXPECT_EQ(shown, expected);
        item->stop();
    }
}

// A movie of a picture every two minutes: each picture shows for its whole span, also when the
// first decode comes after the playhead has left the first 30th of a second.
TEST(PLAVFPlayerItemGL, ASlowMovieShowsEachPictureForItsWholeSpan)
{
    ASSERT_TRUE(gpu()) << "OpenGL 4.5 core is not available";
    const QString movie = movieDir().filePath("two minutes a frame.mp4");
    ASSERT_TRUE(runFFmpeg({"-f", "lavfi", "-i", "color=black:size=64x48:rate=1/120,format=rgb24,geq=r='N*4':g='N*4':b='N*4'",
                           "-frames:v", "2", "-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv420p", movie}));
    std::atomic<double> now{50.0};
    PLAVFPlayerItem::Settings s;
    s.hostSeconds = [&now] { return now.load(); };
    QString message;
    auto item = PLAVFPlayerItem::create(movie, 0, &message, s);
    auto output = std::make_shared<PLAVFNativeVideoOutput>();
    ASSERT_TRUE(item && item->start(output, &message)) << message.toStdString();
    output->attachToPlayerItem(item);
    const auto shown = [&] {
        int last = -1;
        PLWaitFor([&] {
            if (auto frame = output->videoFrameForItemTime(output->itemTimeForHostTime(now)))
                last = frameIndexOf(frame);
            return last >= 0;
        });
        return last;
    };
    item->setRate(1, 5.0, now);
    EXPECT_EQ(shown(), 0) << "five seconds in";
    now = 50.0 + 120.0;
    EXPECT_EQ(shown(), 1) << "two minutes later";
    item->stop();
}

// The decode thread is made with the item: one that is never started, or stopped first, ends
// with it, and a stopped item does not start.
TEST(PLAVFPlayerItemGL, AnItemNotStartedEndsWithIt)
{
    ASSERT_TRUE(gpu()) << "OpenGL 4.5 core is not available";
    ASSERT_FALSE(counterMovie().isEmpty()) << "the ffmpeg tool could not make the counter movie";
    for (const bool stopFirst : {false, true}) {
        SCOPED_TRACE(stopFirst ? "stopped first" : "dropped");
        QString message;
        auto item = PLAVFPlayerItem::create(counterMovie(), 0, &message);
        ASSERT_TRUE(item) << message.toStdString();
        if (stopFirst) {
            item->stop();
            EXPECT_FALSE(item->start(std::make_shared<PLAVFNativeVideoOutput>(), &message));
        }
        std::weak_ptr<PLAVFPlayerItem> weak = item;
        item.reset();
        EXPECT_TRUE(weak.expired());
    }
}

// Seeking back to a time sought before, after play has decoded past it and the cache has let its
// frame go: the frame must be decoded again, not taken for one the file lacks.
TEST(PLAVFPlayerItemGL, ASeekBackToAnEarlierSeekTargetShowsItsFrameAgain)
{
    ASSERT_TRUE(gpu()) << "OpenGL 4.5 core is not available";
    ASSERT_FALSE(counterMovie().isEmpty()) << "the ffmpeg tool could not make the counter movie";
    StartedItem started;
    ASSERT_TRUE(started.start()) << started.message.toStdString();
    auto& now = started.now;
    auto& item = started.item;
    const auto shownAt = [&](int expected) { return started.shownAt(expected); };
    const auto at = [](int frame) { return (frame + 0.5) / kFps; };
    item->setRate(0, at(20), now);
    EXPECT_EQ(shownAt(20), 20);
    item->setRate(1, at(20), now);
    for (int n = 21; n <= 45; ++n) {
        now = 50.0 + (n - 20) / kFps;
        EXPECT_EQ(shownAt(n), n);
    }
    item->setRate(0, at(20), now);
    EXPECT_EQ(shownAt(20), 20);
    item->stop();
}

// A time on a frame's first instant asks that frame: while it is not decoded yet, the one before
// (whose time plus a frame's length may lie a hair past it) is never handed out for it.
TEST(PLAVFPlayerItemGL, AFrameIsNeverHandedOutForTheNextOnesFirstInstant)
{
    ASSERT_TRUE(gpu()) << "OpenGL 4.5 core is not available";
    ASSERT_FALSE(counterMovie().isEmpty()) << "the ffmpeg tool could not make the counter movie";
    StartedItem started;
    ASSERT_TRUE(started.start()) << started.message.toStdString();
    auto& now = started.now;
    auto& item = started.item;
    const auto shownAt = [&](int expected) { return started.shownAt(expected); };
    const auto at = [](int frame) { return (frame + 0.5) / kFps; };
    item->setRate(0, at(0), now);
    EXPECT_EQ(shownAt(0), 0);
    // Paused frame by frame: the decoder stops at n, before n + 1.
    for (int n = 1; n < kFrames - 1; ++n) {
        SCOPED_TRACE(n);
        item->setRate(0, at(n), now);
        EXPECT_EQ(shownAt(n), n);
        EXPECT_EQ(frameIndexOf(item->newFrameForItemTime(at(n - 1)).image), n - 1);
        const int next = frameIndexOf(item->newFrameForItemTime((n + 1) / kFps).image);
        EXPECT_TRUE(next == -1 || next == n + 1) << next;
    }
    item->stop();
}

// Many items share one cache budget: each keeps its equal part (never below the fewest frames),
// so that twenty layers of a large movie do not each keep a full cache. Reverse play fills the
// most a cache holds.
TEST(PLAVFPlayerItemGL, ItemsTogetherKeepWithinTheSharedBudget)
{
    ASSERT_TRUE(gpu()) << "OpenGL 4.5 core is not available";
    ASSERT_FALSE(counterMovie().isEmpty()) << "the ffmpeg tool could not make the counter movie";
    constexpr int kItems = 6, kShareFrames = 8;
    constexpr qint64 kFrameBytes = 64 * 48 * 4;
    constexpr qint64 kBudget = kItems * kShareFrames * kFrameBytes;
    std::atomic<double> now{50.0};
    std::vector<std::shared_ptr<PLAVFPlayerItem>> items;
    std::vector<std::shared_ptr<PLAVFNativeVideoOutput>> outputs;
    for (int i = 0; i < kItems; ++i) {
        PLAVFPlayerItem::Settings s;
        s.hostSeconds = [&now] { return now.load(); };
        s.sharedCacheBytes = kBudget;
        QString message;
        auto item = PLAVFPlayerItem::create(counterMovie(), 0, &message, s);
        auto output = std::make_shared<PLAVFNativeVideoOutput>();
        ASSERT_TRUE(item && item->start(output, &message)) << message.toStdString();
        output->attachToPlayerItem(item);
        item->setRate(-1, (kFrames - 0.5) / kFps, 50.0);
        items.push_back(item);
        outputs.push_back(output);
    }
    for (const auto& item : items)
        EXPECT_EQ(item->cacheCapacity(), kShareFrames);
    // Every item fills its part below the playhead, and no more.
    ASSERT_TRUE(PLWaitFor([&] {
        for (const auto& item : items)
            if (item->cachedFrameCount() < kShareFrames - 4)
                return false;
        return true;
    }));
    PLWaitFor([] { return false; }, std::chrono::milliseconds(200));
    for (const auto& item : items)
        EXPECT_LE(item->cachedFrameCount(), kShareFrames);
    EXPECT_LE(PLAVFPlayerItem::sharedCacheBytesInUse(kBudget), kBudget);
    EXPECT_GT(PLAVFPlayerItem::sharedCacheBytesInUse(kBudget), 0);
    // As items stop, the others may keep more; the last one's stop leaves nothing counted.
    for (int i = 2; i < kItems; ++i)
        items[i]->stop();
    EXPECT_EQ(items[0]->cacheCapacity(), kItems * kShareFrames / 2);
    for (const auto& item : items)
        item->stop();
    EXPECT_EQ(PLAVFPlayerItem::sharedCacheBytesInUse(kBudget), 0);
}

// Reverse play may hold more frames than forward play; a palindrome plays in reverse every other
// leg, so its forward legs keep the reverse bound too (or they would drop what the next leg shows).
TEST(PLAVFPlayerItemGL, APalindromeKeepsTheReverseBoundOnItsForwardLegs)
{
    ASSERT_TRUE(gpu()) << "OpenGL 4.5 core is not available";
    ASSERT_FALSE(counterMovie().isEmpty()) << "the ffmpeg tool could not make the counter movie";
    using Mode = PLAVFPlayerItem::LoopMode;
    constexpr qint64 kFrameBytes = 64 * 48 * 4;
    PLAVFPlayerItem::Settings s;
    s.hostSeconds = [] { return 50.0; };
    s.maxCacheBytes = 10 * kFrameBytes;   // forward 10 frames, reverse three times that
    s.sharedCacheBytes = 0;
    QString message;
    auto item = PLAVFPlayerItem::create(counterMovie(), 0, &message, s);
    ASSERT_TRUE(item) << message.toStdString();
    const struct {
        const char* name;
        Mode mode;
        double rate, time;
        int capacity;
    } cases[] = {
        {"forward", Mode::None, 1, 0.5, 10},
        {"reverse", Mode::None, -1, 0.5, 30},
        {"forward in a loop", Mode::Loop, 1, 0.5, 10},
        {"forward in a palindrome", Mode::Palindrome, 1, 0.5, 30},
        {"reverse in a palindrome", Mode::Palindrome, -1, 0.5, 30},
        {"forward outside a palindrome", Mode::Palindrome, 1, 1.5, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        item->setLoop(0.2, 1.0, c.mode);
        item->setRate(c.rate, c.time, 50.0);
        EXPECT_EQ(item->cacheCapacity(), c.capacity);
    }
    item->stop();
}
