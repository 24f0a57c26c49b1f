#include "media/playback/avf/PLAVFPlayerItem.h"

#include "AVFTestMovies.h"
#include "libs/dsp/tests/DSPRealTimeCounter.h"
#include "media/playback/avf/PLAVFNativeVideoOutput.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace avftest;

namespace {

// The counter movie's item on a hand-moved host clock with a 10-frame cache, started and
// attached to a native output; null items when it cannot be.
struct StartedItem {
    std::atomic<double> now{50.0};
    std::shared_ptr<PLAVFPlayerItem> item;
    std::shared_ptr<PLAVFNativeVideoOutput> output = std::make_shared<PLAVFNativeVideoOutput>();
    QString message;

    bool start(int cacheFrames = 10)
    {
        PLAVFPlayerItem::Settings s;
        s.hostSeconds = [this] { return now.load(); };
        s.maxCacheFrames = cacheFrames;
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

// The native output, counting the seeks the item makes it flush for.
struct SeekCountingOutput : PLAVFNativeVideoOutput {
    std::atomic<int> flushes{0};
    void flushDecoder() override
    {
        ++flushes;
        PLAVFNativeVideoOutput::flushDecoder();
    }
};

} // namespace

// The end of the stream hands out at once every picture the decoder's frame threads hold, further
// ahead than the decoder reads: the cache keeps them, and forward play to the end shows every
// frame without seeking back to decode the last group of pictures again.
TEST(PLAVFPlayerItemGL, ForwardPlayToTheEndDecodesTheLastGroupOnce)
{
    ASSERT_TRUE(gpu()) << "OpenGL 4.5 core is not available";
    ASSERT_FALSE(counterMovie().isEmpty()) << "the ffmpeg tool could not make the counter movie";
    for (const double rate : {1.0, 2.0}) {
        SCOPED_TRACE(rate);
        StartedItem started;
        auto output = std::make_shared<SeekCountingOutput>();
        started.output = output;
        ASSERT_TRUE(started.start(64)) << started.message.toStdString();
        auto& now = started.now;
        const int step = int(rate);
        started.item->setRate(rate, 0.5 / kFps, 50.0);
        ASSERT_EQ(started.shownAt(0), 0);
        const int seeksBefore = output->flushes;
        std::vector<int> shown, expected;
        for (int n = step; n < kFrames; n += step) {
            now = 50.0 + n / kFps / rate;
            shown.push_back(started.shownAt(n));
            expected.push_back(n);
        }
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(output->flushes - seeksBefore, 0) << "seeks after the first frame";
        started.item->stop();
    }
}

// Paused and stepped forward a frame at a time near the end, the pictures the end of the stream
// hands out at once past the playhead stay in the cache: each step shows its frame from there,
// instead of seeking back to the last key frame and decoding the group again. Stepping back
// from the end then still shows every frame.
TEST(PLAVFPlayerItemGL, PausedStepsToTheEndDecodeTheLastGroupOnce)
{
    ASSERT_TRUE(gpu()) << "OpenGL 4.5 core is not available";
    ASSERT_FALSE(counterMovie().isEmpty()) << "the ffmpeg tool could not make the counter movie";
    // A paused player anchors its item at a creeping rate that counts as still.
    constexpr double kPlayerPaused = PLAVFItemTransport::kStillRate;
    struct Case {
        const char* name;
        int cacheFrames;
        std::vector<int> paused;   // the frames shown paused before the steps, the last where they start
        double rate;
    };
    const Case cases[] = {
        {"a cache that keeps the whole last group", 64, {46}, 0},
        {"a cache that keeps only the frames after the first", 10, {54}, 0},
        {"a paused player's rate", 10, {54}, kPlayerPaused},
        // Frames stepped back over are in hand behind the playhead: the end's overfill the cache,
        // and those the steps leave go first.
        {"frames behind in hand", 10, {59, 52, 51, 50, 49, 48, 47, 53}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartedItem started;
        auto output = std::make_shared<SeekCountingOutput>();
        started.output = output;
        ASSERT_TRUE(started.start(c.cacheFrames)) << started.message.toStdString();
        auto& item = started.item;
        const auto at = [](int frame) { return (frame + 0.5) / kFps; };
        for (const int n : c.paused) {
            item->setRate(c.rate, at(n), started.now);
            ASSERT_EQ(started.shownAt(n), n);
        }
        const int first = c.paused.back();
        const int seeksBefore = output->flushes;
        std::vector<int> shown, expected;
        for (int n = first + 1; n < kFrames; ++n) {
            item->setRate(c.rate, at(n), started.now);
            shown.push_back(started.shownAt(n));
            expected.push_back(n);
        }
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(output->flushes - seeksBefore, 0) << "seeks after the first frame";
        shown.clear();
        expected.clear();
        for (int n = kFrames - 2; n >= first - 3; --n) {
            item->setRate(c.rate, at(n), started.now);
            shown.push_back(started.shownAt(n));
            expected.push_back(n);
        }
        EXPECT_EQ(shown, expected) << "stepping back";
        item->stop();
    }
}

// Paused within a loop's points, the frames the end of the stream hands out past its out point
// are never shown by the loop: the cache keeps those the steps up to the out point show, and
// none past it.
TEST(PLAVFPlayerItemGL, PausedInALoopKeepsNoFramePastItsOutPoint)
{
    ASSERT_TRUE(gpu()) << "OpenGL 4.5 core is not available";
    ASSERT_FALSE(counterMovie().isEmpty()) << "the ffmpeg tool could not make the counter movie";
    const auto at = [](int frame) { return (frame + 0.5) / kFps; };
    for (const auto mode : {PLAVFPlayerItem::LoopMode::Loop, PLAVFPlayerItem::LoopMode::Palindrome}) {
        SCOPED_TRACE(int(mode));
        StartedItem started;
        ASSERT_TRUE(started.start(64)) << started.message.toStdString();
        auto& item = started.item;
        item->setLoop(30 / kFps, 54 / kFps, mode);
        std::vector<int> shown, expected;
        for (int n = 48; n < 54; ++n) {
            item->setRate(0, at(n), started.now);
            shown.push_back(started.shownAt(n));
            expected.push_back(n);
        }
        EXPECT_EQ(shown, expected);
        std::vector<int> past;
        for (int n = 54; n < kFrames; ++n)
            past.push_back(frameIndexOf(item->newFrameForItemTime(at(n)).image));
        EXPECT_EQ(past, std::vector<int>(kFrames - 54, -1));
        item->stop();
    }
}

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
        // Near the end n + 1 may be in hand, and is now the frame handed out last, which the next
        // step would not hand out again: n goes out again in its place.
        if (next == n + 1) {
            EXPECT_EQ(frameIndexOf(item->newFrameForItemTime(at(n)).image), n);
        }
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

#if DSP_COUNTS_REAL_TIME
// The display thread's pull of a cached frame, and the item time it asks for, neither lock nor
// allocate (the decode thread fills the cache meanwhile), and still answer each new frame once.
TEST(PLAVFPlayerItemGL, APullOfACachedFrameTakesNoLockAndAllocatesNothing)
{
    ASSERT_TRUE(gpu()) << "OpenGL 4.5 core is not available";
    ASSERT_FALSE(counterMovie().isEmpty()) << "the ffmpeg tool could not make the counter movie";
    StartedItem started;
    ASSERT_TRUE(started.start()) << started.message.toStdString();
    auto& item = started.item;
    auto& output = started.output;
    const auto at = [](int frame) { return PLTime::fromSeconds((frame + 0.5) / kFps); };
    // Paused on 19, then on 20: both are cached.
    item->setRate(0, at(19).seconds(), started.now);
    ASSERT_EQ(started.shownAt(19), 19);
    item->setRate(0, at(20).seconds(), started.now);
    ASSERT_EQ(started.shownAt(20), 20);
    std::shared_ptr<PLMTLTextureImage> first, second, again;
    PLTime shown;
    const auto counts = dsptest::realTimeCountsDuring([&] {
        shown = output->itemTimeForHostTime(started.now);
        first = output->videoFrameForItemTime(at(19));
        second = output->videoFrameForItemTime(at(20));
        again = output->videoFrameForItemTime(at(20));
    });
    EXPECT_TRUE(counts.clean()) << counts.allocations << " allocations, " << counts.locks << " locks";
    EXPECT_NEAR(shown.seconds(), at(20).seconds(), 1e-6);
    EXPECT_EQ(frameIndexOf(first), 19);
    EXPECT_EQ(frameIndexOf(second), 20);
    EXPECT_EQ(again, nullptr) << "the frame handed out last is not new";
    item->stop();
}
#endif

// The display thread pulls without the lock while the decode thread fills and evicts the cache
// and the transport seeks, reverses, loops and stops: every frame it gets is a whole picture of
// the movie, and a stopped item hands out none.
TEST(PLAVFPlayerItemGL, PullsWhileTheDecoderFillsTheCacheGetWholeFrames)
{
    ASSERT_TRUE(gpu()) << "OpenGL 4.5 core is not available";
    ASSERT_FALSE(counterMovie().isEmpty()) << "the ffmpeg tool could not make the counter movie";
    StartedItem started;
    ASSERT_TRUE(started.start()) << started.message.toStdString();
    auto& item = started.item;
    auto& output = started.output;
    std::atomic<bool> done{false};
    std::atomic<int> pulled{0};
    std::vector<std::shared_ptr<PLMTLTextureImage>> frames;
    std::thread display([&] {
        while (!done.load()) {
            // About twice the speed of play, so that the decoder keeps up with most pulls.
            started.now = started.now + 0.002;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (auto frame = output->videoFrameForItemTime(output->itemTimeForHostTime(started.now))) {
                ++pulled;
                if (frames.size() < 64)
                    frames.push_back(std::move(frame));
            }
        }
    });
    const auto host = [&] { return started.now.load(); };
    item->setLoop(0.5, 1.5, PLAVFPlayerItem::LoopMode::Loop);
    item->setRate(1, 0.6, host());
    PLWaitFor([&] { return pulled.load() > 5; });
    item->setRate(-1, 1.4, host());
    PLWaitFor([&] { return pulled.load() > 10; });
    item->setLoop(0.2, 1.8, PLAVFPlayerItem::LoopMode::Palindrome);
    item->setRate(2, 0.3, host());
    PLWaitFor([&] { return pulled.load() > 15; });
    item->setRate(0, 1.0, host());
    PLWaitFor([&] { return pulled.load() > 16; });
    item->stop();
    PLWaitFor([] { return false; }, std::chrono::milliseconds(10));   // a pull that began before it
    const int atStop = pulled.load();
    PLWaitFor([] { return false; }, std::chrono::milliseconds(20));
    done = true;
    display.join();
    EXPECT_GT(atStop, 10);
    EXPECT_EQ(pulled.load(), atStop) << "a stopped item hands out no frame";
    for (const auto& frame : frames) {
        const int n = frameIndexOf(frame);
        EXPECT_TRUE(n >= 0 && n < kFrames) << n;
        EXPECT_NEAR(frame->time(), (n + 0.0) / kFps, 0.5 / kFps);
    }
}
