/*
 * Table-driven tests run the shared load and timing logic through a fake subclass, then the GIF
 * and PDF backends on files generated in temporary directories or on prepared sources. Where order
 * matters, loads wait on a hand-run queue until the test drains it; elsewhere an inline queue
 * finishes the load before loadURL returns, so results can be read on the next line. Two tests use
 * real threads and wait on atomics for the load handler or a held decode. Media times are checked
 * both in seconds and as counts of 1/600 s.
 */
#include "media/playback/static/PLGIFPlayerBackend.h"
#include "media/playback/static/PLPDFPlayerBackend.h"
#include "media/playback/static/PLStaticMediaItemSources.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"
#include "tests/StaticMediaTestFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

namespace {

using statictest::ManualQueue;

// Keeps the outcome of one load. The handler captures this object's address, so the object must
// stay in place and outlive the load it was handed to.
struct LoadResult {
    bool called = false;
    std::optional<PLError> error;
    PLMoviePlayerBackend::LoadHandler handler()
    {
        return [this](const std::optional<PLError>& e) {
            called = true;
            error = e;
        };
    }
    // Gives -1 both for success and for a handler that never ran; check called first where the
    // difference matters.
    qint64 code() const { return error ? error->code : -1; }
};

// Ten seconds of media; the hook of one load can run a step in the middle of it.
class FakeBackend : public PLStaticMediaBackend {
public:
    using PLStaticMediaBackend::PLStaticMediaBackend;
    std::optional<PLError> _loadMediaAtURL(const QString& url) override
    {
        // Noted before the step runs, so a load started from inside this one is listed after it.
        loads.append(url);
        if (duringLoad) {
            // The step runs from a local, so it may assign duringLoad again without destroying the
            // function being executed.
            auto step = std::move(duringLoad);
            step();
        }
        // Set after the step, even when that step has just unloaded the backend. The empty media
        // expected at the end therefore requires the base class to call _unloadMedia once more for
        // a superseded load.
        media = url;
        // The failure comes after media was set, so a failed load also leaves something behind for
        // _unloadMedia to clear.
        if (url.contains(QLatin1String("bad")))
            return PLError(PLMoviePlayerErrorDomain, 2, QStringLiteral("no"));
        return std::nullopt;
    }
    void _unloadMedia() override { media.clear(); }
    // Independent of any load, so the timing tests can use the backend without loading; it is also
    // the upper bound that media times are held to.
    double durationSeconds() const override { return 10.0; }

    QStringList loads;
    QString media;
    std::function<void()> duringLoad;
};

} // namespace

// A newer load or an unload makes the older load finish with code 4, whether the older one is
// still queued or already inside its hook. Its handler is still called, so a caller is never left
// waiting.
TEST(PLStaticMediaBackend, LoadsSupersedeOlderLoads)
{
    enum Step { None, LoadBDuringA, UnloadDuringA };
    struct Case {
        const char* name;
        bool secondBeforeFirstRuns;
        Step step;
        // Code 4 is how the backend reports a superseded load; the fake's own failure uses 2, so
        // the two cannot be confused.
        qint64 firstCode, secondCode;   // -1 success, -2 not called
        // URLs that reached _loadMediaAtURL, in order. A load superseded while still queued must
        // not appear: the first case lists b.gif only.
        QStringList hookLoads;
        const char* url;
        bool loaded;
    };
    const Case cases[] = {
        {"second before first starts", true, None, 4, -1, {"b.gif"}, "b.gif", true},
        {"second while first runs", false, LoadBDuringA, 4, -1, {"a.gif", "b.gif"}, "b.gif", true},
        {"unload while first runs", false, UnloadDuringA, 4, -2, {"a.gif"}, "", false},
        {"one load", false, None, -1, -2, {"a.gif"}, "a.gif", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualQueue queue;
        // The first setting is the clock and the second the load queue; an empty function leaves
        // that setting at its default.
        auto backend = std::make_shared<FakeBackend>(PLStaticMediaBackend::Settings{{}, queue.dispatch()});
        LoadResult first, second;
        // Nothing is loaded yet, only queued. That leaves room to add a second load or install a
        // step before runAll.
        backend->loadURL(QStringLiteral("a.gif"), first.handler());
        if (c.secondBeforeFirstRuns)
            backend->loadURL(QStringLiteral("b.gif"), second.handler());
        if (c.step == LoadBDuringA)
            backend->duringLoad = [&] { backend->loadURL(QStringLiteral("b.gif"), second.handler()); };
        if (c.step == UnloadDuringA)
            backend->duringLoad = [&] { backend->unload(); };
        // One call also has to run work queued meanwhile: in the second case b.gif is added while
        // a.gif is running and must be finished on return.
        queue.runAll();
        // Folds "not called" into -2, since code() alone would report it as -1, the same as
        // success.
        EXPECT_EQ(first.called ? first.code() : -2, c.firstCode);
        EXPECT_EQ(second.called ? second.code() : -2, c.secondCode);
        if (first.error) {
            EXPECT_EQ(first.error->domain, PLMoviePlayerErrorDomain);
        }
        EXPECT_EQ(backend->loads, c.hookLoads);
        EXPECT_EQ(backend->url(), QString::fromLatin1(c.url));
        EXPECT_EQ(backend->media, QString::fromLatin1(c.url));   // a superseded load keeps no media
        EXPECT_EQ(backend->hasVideo(), c.loaded);
    }
}

// The hook's own code 2 has to arrive unchanged rather than be replaced by a general one, and the
// URL and the picture must be gone afterwards.
TEST(PLStaticMediaBackend, AFailedLoadPassesTheHooksErrorAndLeavesNoVideo)
{
    ManualQueue queue;
    auto backend = std::make_shared<FakeBackend>(PLStaticMediaBackend::Settings{{}, queue.dispatch()});
    LoadResult r;
    backend->loadURL(QStringLiteral("bad.gif"), r.handler());
    queue.runAll();
    EXPECT_EQ(r.code(), 2);
    EXPECT_FALSE(backend->hasVideo());
    // Stricter than comparing with an empty string, which a null QString also equals.
    EXPECT_TRUE(backend->url().isNull());
    EXPECT_EQ(backend->videoFrameForHostTime(PLDisplayLinkTimeStamp::make(1000000000, 0)), nullptr);
}

// Media time is anchorTime + rate * (query - anchorHost), held between 0 and the duration. With
// rate 2, time 1 and host 100, a query at 101.5 gives 1 + 2 * 1.5 = 4.
TEST(PLStaticMediaBackend, AnchorTurnsHostSecondsIntoMediaTime)
{
    // The backend's clock reads this variable by reference. It matters only for the row without a
    // host time: anchored at 50, a query at 51 gives 2 + 1 = 3.
    double now = 50.0;
    struct Case {
        double rate, anchorTime, anchorHost;   // anchorHost NaN: an invalid host time
        double queryHost, expected;
    };
    const Case cases[] = {
        {0, 3, 100, 105, 3},        // stopped
        {1, 3, 100, 102.5, 5.5},
        {2, 1, 100, 101.5, 4},
        {2, 1, 100, 200, 10},       // past the end stays at the duration
        {-1, 3, 100, 101, 2},
        {-1, 3, 100, 110, 0},       // before the start stays at 0
        {1, 2, NAN, 51, 3},         // anchored at the clock's now (50)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate << " query " << c.queryHost);
        auto backend = std::make_shared<FakeBackend>(PLStaticMediaBackend::Settings{[&] { return now; }, {}});
        EXPECT_EQ(backend->_mediaTimeForHostSeconds(c.queryHost), 0.0);   // no anchor yet
        // NaN in the table stands for a missing host time; it is turned into an invalid PLTime
        // here and never reaches fromSeconds.
        const PLTime host = std::isnan(c.anchorHost) ? PLTime::invalid() : PLTime::fromSeconds(c.anchorHost);
        backend->setRate(c.rate, PLTime::fromSeconds(c.anchorTime), host);
        EXPECT_DOUBLE_EQ(backend->_mediaTimeForHostSeconds(c.queryHost), c.expected);
        const PLTime item = backend->itemTimeForHostTime(c.queryHost);
        EXPECT_EQ(item.timescale, 600);
        // The same answer in 600ths, rounded to the nearest unit: 5.5 s becomes 3300.
        EXPECT_EQ(item.value, std::llround(c.expected * 600));
    }
}

TEST(PLStaticMediaBackend, InvalidAnchorsAreIgnoredAndCueStops)
{
    double now = 20.0;
    auto backend = std::make_shared<FakeBackend>(PLStaticMediaBackend::Settings{[&] { return now; }, {}});
    // The valid anchor: media second 2 at host second 10. Both calls after it carry a host time of
    // 0, so accepting either would move the result at host 11 away from 3.
    backend->setRate(1, PLTime::fromSeconds(2), PLTime::fromSeconds(10));
    backend->setRate(1, PLTime::invalid(), PLTime::fromSeconds(0));
    backend->setRate(NAN, PLTime::fromSeconds(7), PLTime::fromSeconds(0));
    EXPECT_DOUBLE_EQ(backend->_mediaTimeForHostSeconds(11), 3.0);
    bool cued = false;
    // 3000/600 is 5 s. The completion handler has to run before cueToTime returns, as cued is
    // checked on the next line.
    backend->cueToTime(PLTime::make(3000, 600), [&](bool done) { cued = done; });
    EXPECT_TRUE(cued);
    // A hundred seconds later the time is still 5, so cueing set the rate to 0. Had the old rate
    // of 1 survived, the result would be the 10 s end.
    EXPECT_DOUBLE_EQ(backend->_mediaTimeForHostSeconds(now + 100), 5.0);
    EXPECT_EQ(backend->duration().value, 6000);
    EXPECT_EQ(backend->duration().timescale, 600);
}

// The extension is matched without regard to case, on plain paths and file URLs alike. A file
// merely named "gif", without a dot, does not count, nor does an empty URL.
TEST(PLStaticMediaBackend, ClassesClaimTheirExtensions)
{
    struct Case {
        const char* url;
        bool gif, pdf;
    };
    const Case cases[] = {
        {"/m/a.gif", true, false}, {"/m/A.GIF", true, false}, {"file:///m/x.Gif", true, false},
        {"/m/b.pdf", false, true}, {"/m/B.PDF", false, true}, {"/m/c.mov", false, false},
        {"/m/gif", false, false},  {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(PLGIFPlayerBackend::canPlayURL(QString::fromLatin1(c.url)), c.gif);
        EXPECT_EQ(PLPDFPlayerBackend::canPlayURL(QString::fromLatin1(c.url)), c.pdf);
        // The base class claims nothing, so only a concrete backend can be picked for a URL.
        EXPECT_FALSE(PLStaticMediaBackend::canPlayURL(QString::fromLatin1(c.url)));
    }
}

// A delay becomes whole milliseconds, then 600ths: 0.0333 s is 33 ms, 33 * 0.6 = 19.8, stored as
// 20. Zero, negative and non-finite delays become 60 units, that is 0.1 s.
TEST(PLGIFPlayerBackend, DelaysRoundToMillisecondsInSixHundredths)
{
    const std::pair<double, qint64> cases[] = {{0.0333, 20}, {0.02, 12}, {0.1, 60}, {1.5, 900},
                                               {0, 60},      {-1, 60},   {NAN, 60}, {INFINITY, 60}};
    for (const auto& [seconds, units] : cases)
        EXPECT_EQ(PLGIFPlayerBackend::delayUnitsForSeconds(seconds), units) << seconds;
}

namespace {

// Use only with a backend whose loads run inline. On a real queue the handler could run after r
// has left the stack.
std::optional<PLError> loadSync(const std::shared_ptr<PLStaticMediaBackend>& backend, const QString& path,
                                std::shared_ptr<PLMoviePlayerStaticMediaSource> source = nullptr)
{
    LoadResult r;
    backend->loadURL(path, std::move(source), r.handler());
    EXPECT_TRUE(r.called);
    return r.error;
}

// The load queue runs its work at once on the calling thread; the clock stays at its default.
PLStaticMediaBackend::Settings inline_()
{
    return {{}, [](std::function<void()> w) { w(); }};
}

} // namespace

TEST(PLGIFPlayerBackend, FrameTableFromTheFilesDelays)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("d.gif"));
    // 0.02 s, 0.1 s, 0 (counts as 0.1 s), no delay block (0.1 s)
    ASSERT_TRUE(statictest::writeFile(path, statictest::makeGIF(QSize(4, 2), {{0, 2}, {1, 10}, {2, 0}, {3, -1}})));
    auto backend = PLGIFPlayerBackend::create(inline_());
    ASSERT_FALSE(loadSync(backend, path).has_value());
    EXPECT_EQ(backend->frameCount(), 4);
    // The delays are 12 + 60 + 60 + 60 = 192 units, and 192 / 600 = 0.32 s.
    EXPECT_DOUBLE_EQ(backend->durationSeconds(), 0.32);
    // An average over the whole file, 12.5 here, since the frames do not share one delay.
    EXPECT_DOUBLE_EQ(backend->fps(), 4 / 0.32);
    EXPECT_EQ(backend->naturalSize(), QSizeF(4, 2));
    EXPECT_EQ(backend->duration().value, 192);

    // The frame shown is the last one whose start is not after t, so a start belongs to the new
    // frame: 12/600 = 0.02 already gives 1. Times before the first start give 0, times past the
    // end the last frame.
    const std::pair<double, qint64> lookups[] = {{-1, 0},     {0, 0},     {0.0199, 0}, {0.02, 1}, {0.1199, 1},
                                                 {0.12, 2},   {0.2199, 2}, {0.22, 3},  {5, 3}};
    for (const auto& [t, index] : lookups)
        EXPECT_EQ(backend->_frameIndexForMediaTime(t), index) << t;

    QList<qint64> units;
    backend->loadVideoSyncSampleTimes([&](const QList<PLTime>& times) {
        for (const PLTime& t : times)
            units.append(t.value);
    });
    // The sync times are the frame starts, each the sum of the delays before it, so the final 60
    // units show up only in the duration.
    EXPECT_EQ(units, (QList<qint64>{0, 12, 72, 132}));
}

// With a single start in the table, times before the start and past the end must both fall on
// index 0. The rate still follows from the delay: 25 hundredths give 4 frames a second.
TEST(PLGIFPlayerBackend, OneFrameShowsFrameZeroEverywhere)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("one.gif"));
    ASSERT_TRUE(statictest::writeFile(path, statictest::makeGIF(QSize(2, 2), {{0, 25}})));
    auto backend = PLGIFPlayerBackend::create(inline_());
    ASSERT_FALSE(loadSync(backend, path).has_value());
    for (const double t : {-3.0, 0.0, 0.1, 100.0})
        EXPECT_EQ(backend->_frameIndexForMediaTime(t), 0);
    EXPECT_DOUBLE_EQ(backend->fps(), 1 / 0.25);
}

namespace {

// Prepared frames without any bytes behind them.
struct FakeSource : PLMoviePlayerStaticMediaSource {
    QList<double> starts;
    double duration = 0;
    bool images = true;
    // No bytes to fall back on, so a load can succeed only through the frame table or the file at
    // the URL.
    QByteArray mediaData() override { return {}; }
    std::optional<double> durationSeconds() override { return duration; }
    QSizeF size{7, 5};
    std::optional<QSizeF> naturalSize() override { return size; }
    std::optional<QList<double>> frameStartTimesSeconds() override { return starts; }
    bool answersNewImageForFrameIndex() const override { return images; }
};

} // namespace

// The prepared table is used only as a whole: it needs pictures on offer, a positive duration, at
// least one frame, ascending starts and a size a texture can hold. If one of these is missing, the
// backend turns to the file.
TEST(PLGIFPlayerBackend, APreparedSourceGivesTheTableWhenItListsFrames)
{
    struct Case {
        const char* name;
        QList<double> starts;
        double duration;
        bool images;
        bool used;
        QSizeF size = QSizeF(7, 5);
    };
    const Case cases[] = {
        {"frames and a duration", {0, 0.5, 0.75}, 1.0, true, true},
        {"no pictures offered", {0, 0.5}, 1.0, false, false},
        {"no duration", {0, 0.5}, 0.0, true, false},
        {"no frames", {}, 1.0, true, false},
        {"starts out of order", {0, 0.5, 0.25}, 1.0, true, false},
        {"a picture no texture holds", {0, 0.5}, 1.0, true, false, QSizeF(30000, 30000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PLLogCapture log;
        auto source = std::make_shared<FakeSource>();
        source->starts = c.starts;
        source->duration = c.duration;
        source->images = c.images;
        source->size = c.size;
        auto backend = PLGIFPlayerBackend::create(inline_());
        // Without the table the backend reads the (missing) file and fails.
        const std::optional<PLError> error = loadSync(backend, QStringLiteral("/nowhere/p.gif"), source);
        // The path does not exist, so success by itself shows that the table was taken.
        EXPECT_EQ(!error.has_value(), c.used);
        if (c.used) {
            EXPECT_EQ(backend->frameCount(), c.starts.size());
            EXPECT_EQ(backend->durationSeconds(), c.duration);
            EXPECT_EQ(backend->naturalSize(), QSizeF(7, 5));
            // 0.6 lies between the starts 0.5 and 0.75, hence frame 1.
            EXPECT_EQ(backend->_frameIndexForMediaTime(0.6), 1);
        }
    }

    // The library's item, seen through its adapter.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.gif"));
    ASSERT_TRUE(statictest::writeFile(path, statictest::makeGIF(QSize(3, 3), {{0, 5}, {1, 5}, {2, 20}})));
    // Three frames of 5, 5 and 20 hundredths start at 0, 0.05 and 0.1 s and end at 0.3 s.
    PLGIFPlayerItemMediaSource adapter(PLGIFPlayerItem::playerItemWithURL(path));
    EXPECT_EQ(adapter.frameStartTimesSeconds(), (QList<double>{0, 0.05, 0.1}));
    EXPECT_DOUBLE_EQ(adapter.durationSeconds().value_or(0), 0.3);
    EXPECT_TRUE(adapter.answersNewImageForFrameIndex());
    EXPECT_FALSE(adapter.mediaData().isEmpty());
}

namespace {

// Pictures that note the thread that made them; a decode can be held until the test lets it go.
struct ThreadNotingSource : FakeSource {
    // Guards decodes, which the decoding thread appends to while the test thread reads it.
    std::mutex lock;
    QList<std::pair<qint64, std::thread::id>> decodes;
    // Each hold is a round of its own: a decode held in one round goes on once that round ends,
    // even when it looks again only after the next round has begun (a busy machine).
    std::atomic<int> holdRound{0};   // 0: decodes run
    // A running total that release() does not reset, so the test waits for 1 in the first round
    // and 2 in the second.
    std::atomic<int> heldDecodes{0};
    // Plain int because only hold() touches it, so hold() must be called from one thread. It only
    // grows, which gives each round a number of its own.
    int rounds = 0;
    void hold() { holdRound.store(++rounds); }
    void release() { holdRound.store(0); }
    QImage newImageForFrameIndex(qint64 index) override
    {
        // The round is read once and then compared, so both 0 and a later round's number let this
        // decode go on. The wait ends after 60 seconds at the latest, so a forgotten release
        // cannot hang the run.
        if (const int round = holdRound.load()) {
            heldDecodes.fetch_add(1);
            PLWaitFor([&] { return holdRound.load() != round; }, std::chrono::seconds(60));
        }
        {
            // Taken only after the hold, so the test can still call decodedFrames() and anyOn()
            // while a decode is held.
            std::lock_guard g(lock);
            decodes.append({index, std::this_thread::get_id()});
        }
        QImage image(2, 2, QImage::Format_ARGB32);
        image.fill(Qt::red);
        return image;
    }
    // Sorted and without repeats, so a comparison depends neither on the order of decoding nor on
    // a frame being decoded twice.
    QList<qint64> decodedFrames()
    {
        std::lock_guard g(lock);
        QList<qint64> out;
        for (const auto& d : decodes)
            if (!out.contains(d.first))
                out.append(d.first);
        std::sort(out.begin(), out.end());
        return out;
    }
    bool anyOn(std::thread::id thread)
    {
        std::lock_guard g(lock);
        return std::any_of(decodes.cbegin(), decodes.cend(), [&](const auto& d) { return d.second == thread; });
    }
};

} // namespace

// Asking for a frame only queues decodes. The checks go by the thread that made each picture, and
// by holding a decode open while the backend is unloaded or destroyed.
TEST(PLGIFPlayerBackend, FramesAreDecodedOffTheDisplayThreadAndUnloadsDoNotWait)
{
    auto source = std::make_shared<ThreadNotingSource>();
    for (int i = 0; i < 10; ++i)
        source->starts.append(i * 0.1);
    source->duration = 1.0;
    // Loads on a queue of the test's own: the sanitizer cannot see the hand-over inside Qt's pool.
    SerialQueue loads(QStringLiteral("test loads"));
    PLStaticMediaBackend::Settings settings;
    // Holds a reference to loads, which is therefore declared before the backend and outlives it.
    settings.loadQueue = [&loads](std::function<void()> w) { loads.async(std::move(w)); };
    auto backend = PLGIFPlayerBackend::create(settings);   // decodes on its own queue
    std::atomic<bool> loaded{false};
    backend->loadURL(QStringLiteral("/nowhere/t.gif"), source, [&](const std::optional<PLError>& e) {
        EXPECT_FALSE(e.has_value());
        loaded.store(true);
    });
    ASSERT_TRUE(PLWaitFor([&] { return loaded.load(); }));

    // This thread stands for the display thread: its refreshes only ask.
    backend->setRate(0, PLTime::fromSeconds(0.55), PLTime::fromSeconds(10));
    // At rate 0 the host time has no influence: media time stays at 0.55, which is frame 5. Frame
    // 5 and the three after it are decoded, as are frame 0 and the three after it, so 4 is the one
    // skipped in between.
    backend->videoFrameForHostTime(PLDisplayLinkTimeStamp::make(uint64_t(11e9), 0));
    // Frame 0 by the load, the ones after it and the frame asked for with the ones after it by the queue.
    EXPECT_TRUE(PLWaitFor([&] { return source->decodedFrames() == QList<qint64>{0, 1, 2, 3, 5, 6, 7, 8}; }));
    EXPECT_FALSE(source->anyOn(std::this_thread::get_id()));

    // An unload while a decode runs returns at once; the decode's picture is not kept.
    source->hold();
    backend->setRate(0, PLTime::fromSeconds(0.95), PLTime::fromSeconds(20));
    backend->videoFrameForHostTime(PLDisplayLinkTimeStamp::make(uint64_t(21e9), 0));
    ASSERT_TRUE(PLWaitFor([&] { return source->heldDecodes.load() == 1; }));
    // The decode is still held here; an unload that waited for it would sit until the hold's 60
    // second limit.
    backend->unload();
    EXPECT_EQ(backend->frameCount(), 0);
    source->release();

    // Dropping the backend while a decode runs waits for that decode only.
    loaded.store(false);
    backend->loadURL(QStringLiteral("/nowhere/t.gif"), source, [&](const std::optional<PLError>&) { loaded.store(true); });
    ASSERT_TRUE(PLWaitFor([&] { return loaded.load(); }));
    source->hold();
    backend->setRate(0, PLTime::fromSeconds(0.75), PLTime::fromSeconds(30));
    backend->videoFrameForHostTime(PLDisplayLinkTimeStamp::make(uint64_t(31e9), 0));
    ASSERT_TRUE(PLWaitFor([&] { return source->heldDecodes.load() == 2; }));
    // Released from another thread because reset() blocks this one until the held decode ends. A
    // release placed after reset() would come too late to free it.
    std::thread release([&] { source->release(); });
    backend.reset();
    release.join();
    // The test shares ownership of the source, so its notes can still be read after the backend is
    // gone.
    EXPECT_FALSE(source->anyOn(std::this_thread::get_id()));
}

// Each kind of unreadable input must end in the same domain and code 2, with its own description
// and exactly one error line in the log, and leave a backend that returns no frame.
TEST(PLStaticMediaBackend, UnreadableFilesFailTheirLoadWithOneLine)
{
    QTemporaryDir dir;
    const QString junk = dir.filePath(QStringLiteral("junk.gif"));
    ASSERT_TRUE(statictest::writeFile(junk, QByteArray("this is not a picture at all")));
    const QString empty = dir.filePath(QStringLiteral("empty.gif"));
    ASSERT_TRUE(statictest::writeFile(empty, statictest::makeGIF(QSize(2, 2), {})));
    // One 1 x 1 frame on a logical screen that declares 30000 x 30000.
    const QString huge = dir.filePath(QStringLiteral("huge.gif"));
    ASSERT_TRUE(statictest::writeFile(huge, QByteArray::fromHex("474946383961" "3075" "3075" "800000" "000000ffffff"
                                                                "2c" "0000" "0000" "0100" "0100" "00"
                                                                "02" "024401" "00" "3b")));
    const QString junkPDF = dir.filePath(QStringLiteral("junk.pdf"));
    ASSERT_TRUE(statictest::writeFile(junkPDF, QByteArray("%PDF-1.4 truncated")));
    struct Case {
        QString path;
        bool pdf;
        const char* description;
    };
    const Case cases[] = {
        {junk, false, "couldn't open GIF"},
        {dir.filePath(QStringLiteral("missing.gif")), false, "couldn't open GIF"},
        {empty, false, "GIF has no frames"},
        {huge, false, "couldn't open GIF"},
        {junkPDF, true, "couldn't open PDF"},
        {dir.filePath(QStringLiteral("missing.pdf")), true, "couldn't open PDF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.path));
        // Created anew for each case, before the load, so the count below covers that load alone.
        PLLogCapture log;
        std::shared_ptr<PLStaticMediaBackend> backend;
        if (c.pdf)
            backend = PLPDFPlayerBackend::create({inline_(), {}});
        else
            backend = PLGIFPlayerBackend::create(inline_());
        const std::optional<PLError> error = loadSync(backend, c.path);
        // Stops the test here, since the lines below dereference the optional.
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->domain, PLMoviePlayerErrorDomain);
        EXPECT_EQ(error->code, 2);
        EXPECT_EQ(error->localizedDescription(), QString::fromLatin1(c.description));
        EXPECT_EQ(log.count("err:"), 1);
        EXPECT_FALSE(backend->hasVideo());
        EXPECT_EQ(backend->videoFrameForHostTime(PLDisplayLinkTimeStamp::make(1000000000, 0)), nullptr);
    }
}

// Each page lasts 1/8 s, or 75 units of 1/600 s, so ten pages take 1.25 s. The natural size is
// twice the page's size in points.
TEST(PLPDFPlayerBackend, PagesAtEightASecond)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ten.pdf"));
    ASSERT_TRUE(statictest::makePDF(path, QSizeF(72, 48), {Qt::red, Qt::green}, 10));
    auto backend = PLPDFPlayerBackend::create({inline_(), {}});
    ASSERT_FALSE(loadSync(backend, path).has_value());
    EXPECT_EQ(backend->pageCount(), 10);
    EXPECT_DOUBLE_EQ(backend->durationSeconds(), 1.25);
    EXPECT_EQ(backend->fps(), 8.0);
    EXPECT_EQ(backend->naturalSize(), QSizeF(144, 96));
    // The page is the whole part of t * 8, held to the existing pages: 0.3 gives 2.4, so page 2,
    // while 5 s stays on page 9.
    const std::pair<double, qint64> lookups[] = {{-1, 0}, {0, 0}, {0.1249, 0}, {0.125, 1}, {0.3, 2}, {1.2, 9}, {5, 9}};
    for (const auto& [t, index] : lookups)
        EXPECT_EQ(backend->_frameIndexForMediaTime(t), index) << t;
    QList<qint64> units;
    backend->loadVideoSyncSampleTimes([&](const QList<PLTime>& times) {
        for (const PLTime& t : times)
            units.append(t.value);
    });
    ASSERT_EQ(units.size(), 10);
    // Page 3 starts at 3 * 75 = 225 units.
    EXPECT_EQ(units[3], 225);

    // The item gives only the bytes.
    auto item = PLPDFPlayerItem::playerItemWithURL(path);
    auto fromItem = PLPDFPlayerBackend::create({inline_(), {}});
    // Nothing exists at this path, so the ten pages can only have come from the item's bytes.
    ASSERT_FALSE(loadSync(fromItem, QStringLiteral("/nowhere/ten.pdf"), std::make_shared<PLPDFPlayerItemMediaSource>(item)).has_value());
    EXPECT_EQ(fromItem->pageCount(), 10);
}

// A page is drawn at twice its point size unless the largest side or the pixel count forces a
// smaller scale, which then applies to both sides. Sizes that are zero, negative or not finite, or
// a largest side of 0, give no size.
TEST(PLPDFPlayerBackend, PagesTooBigForATextureAreScaledDownWhole)
{
    const qint64 maxPixels = PLPDFPlayerBackend::kMaxPagePixels;
    struct Case {
        QSizeF points;
        int largestSide;
        QSize pixels;
    };
    const double nan = std::nan("");
    // At full scale the sides round to the nearest pixel, 144.6 to 145. When scaled down to fit,
    // the short side is cut instead: 8192 * 720 / 14400 = 409.6 gives 409.
    const Case cases[] = {
        {{612, 792}, 16384, {1224, 1584}},          // twice the point size when it fits
        {{72.3, 48.2}, 16384, {145, 96}},           // rounded
        {{4096, 2048}, 8192, {8192, 4096}},         // exactly the largest side
        {{14400, 720}, 16384, {16384, 819}},        // the long side fits, the short one follows
        {{720, 14400}, 8192, {409, 8192}},
        {{14400, 14400}, 16384, {8192, 8192}},      // held to the pixel count
        {{14400, 1}, 8192, {8192, 1}},              // never thinner than a pixel
        {{0, 100}, 16384, {}},
        {{-5, 100}, 16384, {}},
        {{nan, 100}, 16384, {}},
        {{qInf(), 100}, 16384, {}},
        {{100, 100}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.points.width() << " x " << c.points.height() << " in " << c.largestSide);
        const QSize got = PLPDFPlayerBackend::pixelSizeForPage(c.points, c.largestSide);
        // The rows with {} expect a default QSize, which is -1 x -1 and not 0 x 0.
        EXPECT_EQ(got, c.pixels);
        // Empty sizes are left out because the shape check divides by the height and by the
        // smaller side.
        if (!got.isEmpty()) {
            // Widened before multiplying, so an oversized result is reported as such instead of
            // overflowing int.
            EXPECT_LE(qint64(got.width()) * got.height(), maxPixels);
            const double shape = c.points.width() / c.points.height();
            // The shape may be off by about one pixel of the shorter side. For 409 x 8192 the
            // relative error is about 0.0015, within 1/409 = 0.0024.
            EXPECT_LE(std::fabs(double(got.width()) / got.height() - shape) / shape, 1.0 / std::min(got.width(), got.height()));
        }
    }
}

TEST(PLStaticMediaBackend, LoadsRunOffTheCallersThreadByDefault)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.gif"));
    ASSERT_TRUE(statictest::writeFile(path, statictest::makeGIF(QSize(2, 2), {{0, 10}, {1, 10}})));
    // With no settings given, the load goes to the backend's default queue, so the handler has to
    // be waited for.
    auto backend = PLGIFPlayerBackend::create();
    std::atomic<bool> done{false};
    // These two are plain variables: the handler writes them before it stores done, and this
    // thread reads them only after seeing done as true. Moving the store up would make those reads
    // a data race.
    std::thread::id loadThread;
    bool failed = true;
    backend->loadURL(path, [&](const std::optional<PLError>& e) {
        loadThread = std::this_thread::get_id();
        failed = e.has_value();
        done.store(true);
    });
    ASSERT_TRUE(PLWaitFor([&] { return done.load(); }));
    EXPECT_NE(loadThread, std::this_thread::get_id());
    EXPECT_FALSE(failed);
    // The media must be in place by the time the handler reports success, since nothing else is
    // waited for before this read.
    EXPECT_EQ(backend->frameCount(), 2);
    EXPECT_TRUE(backend->hasVideo());
}
