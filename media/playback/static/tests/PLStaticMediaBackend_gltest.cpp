/*
 * Checks the base's refresh rules with a fake backend, then the GIF and PDF backends with files
 * made on the spot. Mostly, loads run inline and decodes or renders wait in a manual queue, so a
 * test can look at the state between a request and its result. Host seconds are plain numbers put
 * into the time stamps, which makes each media time plain arithmetic on the last setRate. Some
 * tests use the backend's own queues instead and poll with PLWaitFor. Solid colours tell which
 * frame or page was shown.
 */
#include "media/playback/static/PLGIFPlayerBackend.h"
#include "media/playback/static/PLPDFPlayerBackend.h"
#include "media/playback/static/PLStaticMediaItemSources.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"
#include "platform/gpu/tests/GpuTestSupport.h"
#include "platform/testing/PLWaitFor.h"
#include "tests/StaticMediaTestFiles.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace {

// Loads run on the calling thread, so their outcome is known when loadURL returns. The clock is
// left empty because the tests stamp their refreshes themselves.
PLStaticMediaBackend::Settings inlineLoads()
{
    return {{}, [](std::function<void()> w) { w(); }};
}

// Needs a backend whose loadQueue runs the work inline: the handler writes to locals of this
// function, which are gone once it returns.
std::optional<PLError> loadSync(const std::shared_ptr<PLStaticMediaBackend>& backend, const QString& path,
                                std::shared_ptr<PLMoviePlayerStaticMediaSource> source = nullptr)
{
    bool called = false;
    std::optional<PLError> error;
    backend->loadURL(path, std::move(source), [&](const std::optional<PLError>& e) {
        called = true;
        error = e;
    });
    EXPECT_TRUE(called);
    return error;
}

PLDisplayLinkTimeStamp stampAt(double hostSeconds)
{
    // Rounded rather than cut off, as a product such as 10.15 * 1e9 may land just below the whole
    // nanosecond.
    return PLDisplayLinkTimeStamp::make(uint64_t(std::llround(hostSeconds * 1e9)), 0);
}

// The colour at the middle of the picture; invalid for no frame.
QColor middleColor(const std::shared_ptr<PLMTLTextureImage>& frame)
{
    if (!frame)
        return {};
    const QImage back = CreateCGImageRefFromPLMTLTextureImage(frame);
    return back.isNull() ? QColor() : back.pixelColor(back.width() / 2, back.height() / 2);
}

// Allows 8 levels of difference per channel. An invalid colour matches nothing, so a missing frame
// cannot pass as the right one.
bool near(const QColor& a, const QColor& b)
{
    return a.isValid() && b.isValid() && std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 &&
           std::abs(a.blue() - b.blue()) <= 8;
}

// One second per frame; frame 2 has no picture the first time it is asked for.
class FakeFrames : public PLStaticMediaBackend {
public:
    using PLStaticMediaBackend::PLStaticMediaBackend;
    std::optional<PLError> _loadMediaAtURL(const QString&) override { return std::nullopt; }
    qint64 _frameIndexForMediaTime(double t) override { return qint64(std::floor(t)); }
    std::shared_ptr<PLMTLTextureImage> _textureForFrameIndex(qint64 i) override
    {
        // Records the requests that reach the hook, which tells a refresh stopped as a repeat from
        // one that asked and got nothing.
        asked.append(i);
        if (i == 2 && !failedOnce) {
            failedOnce = true;
            return nullptr;
        }
        return textureForCGImage(gputest::solid(4, 4, statictest::gifColor(int(i))));
    }
    double durationSeconds() const override { return 4.0; }
    QList<qint64> asked;
    bool failedOnce = false;
};

// rate and anchorTime are read only when anchorHost is a number.
struct Step {
    double rate, anchorTime, anchorHost;   // anchorHost NaN: keep the anchor
    double refreshHost;
    int expectedColor;   // index of statictest::gifColor; -1: no new frame
};

// beforeRefresh stands for the time between refreshes (a decode queue running, say).
template <class Backend>
void runSteps(Backend& backend, const QList<Step>& steps, const std::function<void()>& beforeRefresh = {})
{
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "step " << n++ << " at host " << s.refreshHost);
        if (!std::isnan(s.anchorHost))
            backend.setRate(s.rate, PLTime::fromSeconds(s.anchorTime), PLTime::fromSeconds(s.anchorHost));
        // Runs after the new anchor is set but before the refresh, so work queued by the previous
        // step is done by then while this step's is not yet queued.
        if (beforeRefresh)
            beforeRefresh();
        const auto frame = backend.videoFrameForHostTime(stampAt(s.refreshHost));
        if (s.expectedColor < 0) {
            EXPECT_EQ(frame, nullptr);
        } else {
            // A failure here leaves runSteps, not the test: the remaining steps are skipped and
            // the caller goes on.
            ASSERT_NE(frame, nullptr);
            EXPECT_TRUE(near(middleColor(frame), QColor(statictest::gifColor(s.expectedColor))));
        }
    }
}

} // namespace

TEST(PLStaticMediaBackendGL, RefreshesHandOutOnlyNewFrames)
{
    REQUIRE_GPU();
    auto backend = std::make_shared<FakeFrames>(inlineLoads());
    // The base answers before it reaches the hooks, so this refresh leaves no entry in `asked`.
    EXPECT_EQ(backend->videoFrameForHostTime(stampAt(1)), nullptr);   // not loaded
    ASSERT_FALSE(loadSync(backend, QStringLiteral("x")).has_value());
    const double keep = NAN;
    // Anchored at host 100, host 101 gives media time 1 and so frame 1; 101.5 is still inside that
    // frame; 102 and 102.2 both fall in frame 2.
    runSteps(*backend, {
                           {0, 0, keep, 5, 0},        // no anchor: frame 0
                           {0, 0, keep, 6, -1},       // the same frame again: nothing new
                           {1, 0, 100, 101, 1},
                           {0, 0, keep, 101.5, -1},
                           {0, 0, keep, 102, -1},     // frame 2 has no picture yet
                           {0, 0, keep, 102.2, 2},    // asked again, and now it has
                           {1, 0, 200, 200.5, 0},     // a loop re-anchors at the start
                       });
    // Seven refreshes but five requests: those at 6 and 101.5 were repeats. Frame 2 appears twice
    // because its first request gave no picture.
    EXPECT_EQ(backend->asked, (QList<qint64>{0, 1, 2, 2, 0}));
    // A new load shows its first frame again.
    ASSERT_FALSE(loadSync(backend, QStringLiteral("y")).has_value());
    // Frame 0 was also the last one handed out before this load; it shows again because the load
    // reset that memory along with the anchor.
    EXPECT_NE(backend->videoFrameForHostTime(stampAt(300)), nullptr);
}

TEST(PLGIFPlayerBackendGL, ShowsTheFrameOfTheMediaTime)
{
    REQUIRE_GPU();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rgb.gif"));
    // GIF delays count hundredths of a second, so the three frames start at 0, 0.1 and 0.2 and the
    // picture ends at 0.3.
    ASSERT_TRUE(statictest::writeFile(path, statictest::makeGIF(QSize(8, 6), {{0, 10}, {1, 10}, {2, 10}})));
    statictest::ManualQueue decodes;
    auto backend = PLGIFPlayerBackend::create({inlineLoads(), decodes.dispatch()});
    ASSERT_FALSE(loadSync(backend, path).has_value());
    // The load decoded the first frame: it shows before the queue ran.
    EXPECT_EQ(backend->cachedFrames(), (QList<qint64>{0}));
    EXPECT_TRUE(near(middleColor(backend->videoFrameForHostTime(stampAt(1))), QColor(statictest::gifColor(0))));
    const double keep = NAN;
    // setRate does not forget the frame last shown, so host 10.05, still in frame 0, gives
    // nothing. At rate 2, host 30.05 is media time 0.1, the start of frame 1. In reverse from 0.25
    // at host 40, host 40.1 gives 0.15 (frame 1), and host 41 gives -0.75, which is clamped to 0.
    runSteps(*backend,
             {
                 {0, 0, keep, 2, -1},         // no anchor: still the first frame
                 {1, 0, 10, 10.05, -1},
                 {0, 0, keep, 10.1, 1},
                 {0, 0, keep, 10.25, 2},
                 {0, 0, keep, 11, -1},        // past the end holds the last frame
                 {1, 0, 20, 20.01, 0},        // looped: re-anchored at 0
                 {2, 0, 30, 30.05, 1},        // rate 2
                 {-1, 0.25, 40, 40.01, 2},    // reverse
                 {0, 0, keep, 40.1, 1},
                 {0, 0, keep, 41, 0},         // reversed past the start holds frame 0
                 {0, 0.2, 50, 60, 2},         // rate 0 holds its time
             },
             [&] { decodes.runAll(); });
    // 70 / 600 is about 0.117 s, inside frame 1.
    const auto frame = backend->videoFrameForItemTime(PLTime::make(70, 600));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->size(), QSizeF(8, 6));
    EXPECT_TRUE(near(middleColor(frame), QColor(statictest::gifColor(1))));
}

TEST(PLGIFPlayerBackendGL, AMissQueuesTheFrameAndDecodesNothingItself)
{
    REQUIRE_GPU();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("twelve.gif"));
    QList<statictest::GIFFrame> frames;
    for (int i = 0; i < 12; ++i)
        frames.append({i % 4, 10});
    ASSERT_TRUE(statictest::writeFile(path, statictest::makeGIF(QSize(4, 4), frames)));
    statictest::ManualQueue decodes;
    auto backend = PLGIFPlayerBackend::create({inlineLoads(), decodes.dispatch()});
    ASSERT_FALSE(loadSync(backend, path).has_value());
    EXPECT_EQ(backend->wantedFrames(), (QList<qint64>{1, 2, 3}));   // read ahead of frame 0
    // Queued but not run: the manual queue holds them until the test takes them.
    EXPECT_EQ(decodes.tasks.size(), 3);

    struct Case {
        const char* name;
        double rate, anchorTime, refreshHost;
        QList<qint64> wanted;   // after the refresh, the next one first
        int queued;             // decodes queued so far
    };
    // The counts add up from the 3 decodes the load queued: frames 5 to 8 make 7, the next two
    // cases want nothing new, and 10 and 11 make 9. Frame 0 is cached, so the wrapped read-ahead
    // goes on to list 1.
    const Case cases[] = {
        {"a jump to frame 5 wants it and the ones after it first", 1, 0.5, 100, {5, 6, 7, 8, 1, 2, 3}, 7},
        {"asked again: nothing is queued twice", 1, 0.5, 100.01, {5, 6, 7, 8, 1, 2, 3}, 7},
        {"reverse at frame 3 moves it and the ones before it up", -1, 0.35, 200, {3, 2, 1, 5, 6, 7, 8}, 7},
        {"near the end the read-ahead wraps; the oldest want drops out", 1, 1.05, 300, {10, 11, 1, 3, 2, 5, 6, 7}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The anchor sits at the refresh's own host second, so the media time is exactly
        // anchorTime: 1.05 means frame 10.
        backend->setRate(c.rate, PLTime::fromSeconds(c.anchorTime), PLTime::fromSeconds(c.refreshHost));
        EXPECT_EQ(backend->videoFrameForHostTime(stampAt(c.refreshHost)), nullptr);
        EXPECT_EQ(backend->wantedFrames(), c.wanted);
        EXPECT_EQ(decodes.tasks.size(), c.queued);
        EXPECT_EQ(backend->cachedFrames(), (QList<qint64>{0}));   // the refresh decoded nothing
    }
    // The queue does the newest want first; the frame shows at the next refresh.
    decodes.tasks.takeFirst()();
    // The first task was queued when the load read ahead of frame 0, yet it decoded 10: a task
    // takes the most urgent want at the time it runs, not the frame it was queued for.
    EXPECT_EQ(backend->cachedFrames(), (QList<qint64>{0, 10}));
    // Frame 10 has colour 10 % 4 = 2.
    EXPECT_TRUE(near(middleColor(backend->videoFrameForHostTime(stampAt(300.02))), QColor(statictest::gifColor(2))));
    decodes.runAll();
    EXPECT_EQ(backend->cachedFrames(), (QList<qint64>{0, 1, 2, 3, 5, 6, 7, 10, 11}));   // not the dropped 8
    EXPECT_TRUE(backend->wantedFrames().isEmpty());

    // Decodes queued before an unload find nothing to do and leave nothing behind.
    backend->setRate(0, PLTime::fromSeconds(0.45), PLTime::fromSeconds(400));
    // 0.45 s falls in frame 4, one the queue has not decoded, so this refresh has to miss and
    // queue work.
    EXPECT_EQ(backend->videoFrameForHostTime(stampAt(400)), nullptr);
    EXPECT_FALSE(decodes.tasks.isEmpty());
    backend->unload();
    decodes.runAll();
    EXPECT_TRUE(backend->cachedFrames().isEmpty());
}

TEST(PLGIFPlayerBackendGL, PlayingOnNeverMissesAndTheCacheStaysBounded)
{
    REQUIRE_GPU();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.gif"));
    QList<statictest::GIFFrame> frames;
    // More frames than the cache may hold, so it must be emptied on the way through.
    for (int i = 0; i < 130; ++i)
        frames.append({i % 4, 1});
    ASSERT_TRUE(statictest::writeFile(path, statictest::makeGIF(QSize(2, 2), frames)));
    statictest::ManualQueue decodes;
    auto backend = PLGIFPlayerBackend::create({inlineLoads(), decodes.dispatch()});
    ASSERT_FALSE(loadSync(backend, path).has_value());
    // Every frame in turn, the queue running between refreshes, then on round the loop.
    qint64 largest = 0;
    // The last five steps wrap round to frames 0 to 4.
    for (qint64 step = 0; step < 135; ++step) {
        const qint64 i = step % 130;
        decodes.runAll();
        const auto frame = backend->_textureForFrameIndex(i);
        ASSERT_NE(frame, nullptr) << i;
        EXPECT_TRUE(near(middleColor(frame), QColor(statictest::gifColor(int(i % 4))))) << i;
        largest = std::max(largest, backend->cachedFrameCount());
        if (i == 126) {   // the 129th frame emptied the cache, but for the one shown and the ones after it
            // Frame 128 was read ahead when 125 was asked for and decoded by this step's runAll,
            // when 125 was still the frame shown; that is why 125 stays.
            EXPECT_EQ(backend->cachedFrames(), (QList<qint64>{125, 126, 127, 128}));
        }
    }
    EXPECT_EQ(largest, PLGIFPlayerBackend::kMaxCachedFrames);
    // Frames already cached are not decoded again.
    decodes.runAll();
    EXPECT_NE(backend->_textureForFrameIndex(3), nullptr);
    EXPECT_TRUE(decodes.tasks.isEmpty());
    EXPECT_EQ(backend->_textureForFrameIndex(130), nullptr);   // no such frame
    // An index past the end must not queue a decode either.
    EXPECT_TRUE(decodes.tasks.isEmpty());
}

TEST(PLGIFPlayerBackendGL, PlaysAGIFMadeByFFmpeg)
{
    REQUIRE_GPU();
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    ASSERT_FALSE(ffmpeg.isEmpty()) << "this test needs the ffmpeg tool";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("testsrc.gif"));
    QProcess p;
    // Five frames at 10 a second: the 0.5 s, 5 frames and 64 x 48 expected below come from these
    // arguments.
    p.start(ffmpeg, {"-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10", "-frames:v", "5", path});
    ASSERT_TRUE(p.waitForFinished(60000) && p.exitCode() == 0) << p.readAllStandardError().constData();

    // Both roads: the file's own bytes, and the library's prepared item; the backend's own queues.
    const std::shared_ptr<PLMoviePlayerStaticMediaSource> sources[] = {
        nullptr, std::make_shared<PLGIFPlayerItemMediaSource>(PLGIFPlayerItem::playerItemWithURL(path))};
    for (const auto& source : sources) {
        SCOPED_TRACE(source ? "item" : "file");
        auto backend = PLGIFPlayerBackend::create();
        // The handler runs on a pool thread while the test thread polls, hence the atomic.
        std::atomic<bool> loaded{false};
        backend->loadURL(path, source, [&](const std::optional<PLError>& e) {
            EXPECT_FALSE(e.has_value());
            loaded.store(true);
        });
        ASSERT_TRUE(PLWaitFor([&] { return loaded.load(); }));
        EXPECT_EQ(backend->frameCount(), 5);
        EXPECT_DOUBLE_EQ(backend->durationSeconds(), 0.5);
        EXPECT_EQ(backend->naturalSize(), QSizeF(64, 48));
        std::shared_ptr<PLMTLTextureImage> first, last;
        // Raised after each picture is stored, so once it reads 2 both pointers can be read here,
        // whichever request finished first.
        std::atomic<int> answered{0};
        backend->videoFrameForItemTime(PLTime::make(0, 600), [&](std::shared_ptr<PLMTLTextureImage> f) {
            first = std::move(f);
            answered.fetch_add(1);
        });
        // 290 / 600 is about 0.483 s, in the fifth and last frame.
        backend->videoFrameForItemTime(PLTime::make(290, 600), [&](std::shared_ptr<PLMTLTextureImage> f) {
            last = std::move(f);
            answered.fetch_add(1);
        });
        ASSERT_TRUE(PLWaitFor([&] { return answered.load() == 2; }));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(first->size(), QSizeF(64, 48));
        // The generated pattern moves, so equal pictures would mean the item time was ignored.
        EXPECT_NE(CreateCGImageRefFromPLMTLTextureImage(first), CreateCGImageRefFromPLMTLTextureImage(last));
        // Played forwards from the start, the frames arrive from the decode queue.
        backend->setRate(1, PLTime::make(0, 600), PLTime::fromSeconds(10));
        std::shared_ptr<PLMTLTextureImage> shown;
        // Polling at one host second works because a miss is not recorded as shown. Media time
        // 0.15 is frame 1, the same frame that 90 / 600 asks for below.
        ASSERT_TRUE(PLWaitFor([&] { return (shown = backend->videoFrameForHostTime(stampAt(10.15))) != nullptr; }));
        EXPECT_EQ(CreateCGImageRefFromPLMTLTextureImage(shown),
                  CreateCGImageRefFromPLMTLTextureImage(backend->videoFrameForItemTime(PLTime::make(90, 600))));
    }
}

namespace {

const QList<QColor> kPageColors = {Qt::red, Qt::green, Qt::blue};

// Colours repeat every three pages, as makePDF lays them out: page 5 is 5 % 3 = 2, blue.
QColor pageColor(qint64 page)
{
    return kPageColors[page % kPageColors.size()];
}


} // namespace

TEST(PLPDFPlayerBackendGL, ShowsPagesRenderedAtTwiceTheirSize)
{
    REQUIRE_GPU();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ten.pdf"));
    ASSERT_TRUE(statictest::makePDF(path, QSizeF(72, 48), kPageColors, 10));
    // Both roads: the file, and the bytes of the library's item.
    const std::shared_ptr<PLMoviePlayerStaticMediaSource> sources[] = {
        nullptr, std::make_shared<PLPDFPlayerItemMediaSource>(PLPDFPlayerItem::playerItemWithURL(path))};
    for (const auto& source : sources) {
        SCOPED_TRACE(source ? "item" : "file");
        statictest::ManualQueue renders;
        auto backend = PLPDFPlayerBackend::create({inlineLoads(), renders.dispatch()});
        // With an item the path names no real file, so the load can succeed only through the
        // source's bytes.
        ASSERT_FALSE(loadSync(backend, source ? QStringLiteral("/nowhere/ten.pdf") : path, source).has_value());
        EXPECT_EQ(backend->cachedPages(), (QList<qint64>{0}));   // page 0 was rendered by the load

        const auto first = backend->videoFrameForHostTime(stampAt(1));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->size(), QSizeF(144, 96));
        EXPECT_TRUE(near(middleColor(first), pageColor(0)));
        // Page 0 has no page before it, so only the one after it is queued.
        EXPECT_EQ(backend->pagesInFlight(), (QList<qint64>{1}));   // the next page is prepared
        renders.runAll();
        EXPECT_EQ(backend->cachedPages(), (QList<qint64>{0, 1}));

        // Page 5 right after: nothing yet, its neighbours and itself are queued.
        backend->setRate(0, PLTime::make(375, 600), PLTime::fromSeconds(10));
        // 375 / 600 is 0.625 s, and at 8 pages a second that is page 5.
        EXPECT_EQ(backend->videoFrameForHostTime(stampAt(11)), nullptr);
        EXPECT_EQ(backend->pagesInFlight(), (QList<qint64>{4, 5, 6}));
        EXPECT_EQ(backend->videoFrameForHostTime(stampAt(11.1)), nullptr);
        // The second refresh did reach the backend again, as the first gave no picture; the pages
        // already in flight kept it from adding tasks.
        EXPECT_EQ(renders.tasks.size(), 3);   // nothing is queued twice
        renders.runAll();
        EXPECT_TRUE(backend->pagesInFlight().isEmpty());
        const auto five = backend->videoFrameForHostTime(stampAt(12));
        ASSERT_NE(five, nullptr);
        EXPECT_TRUE(near(middleColor(five), pageColor(5)));
        EXPECT_EQ(backend->cachedPages(), (QList<qint64>{1, 4, 5, 6}));   // page 0 was farthest from 6

        // Rendering a fifth page evicts the one farthest from it.
        backend->_renderPageIntoCache(9);
        // Pages 1, 4, 5 and 6 lie 8, 5, 4 and 3 away from page 9, so 1 goes. Seen from page 0
        // below, 9 is the farthest.
        EXPECT_EQ(backend->cachedPages(), (QList<qint64>{4, 5, 6, 9}));
        backend->_renderPageIntoCache(0);
        EXPECT_EQ(backend->cachedPages(), (QList<qint64>{0, 4, 5, 6}));
    }
}

TEST(PLPDFPlayerBackendGL, PagesTooBigForATextureShowScaledDown)
{
    REQUIRE_GPU();
    // Asked of the device at run time, so the expected sizes follow the GPU the test runs on.
    const int largest = RenderProperties::global().max2DTextureSize();
    // Doubled, the square page is 28800 x 28800 and exceeds kMaxPagePixels (67108864). The strip
    // is 28800 x 1440, or 41472000 pixels, which fits, so only the side limit can shrink it.
    for (const QSizeF points : {QSizeF(14400, 14400), QSizeF(14400, 720)}) {
        SCOPED_TRACE(testing::Message() << points.width() << " x " << points.height());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.pdf"));
        ASSERT_TRUE(statictest::makePDF(path, points, {Qt::blue}, 1));
        auto backend = PLPDFPlayerBackend::create({inlineLoads(), {}});
        ASSERT_FALSE(loadSync(backend, path).has_value());
        const QSize expected = PLPDFPlayerBackend::pixelSizeForPage(points, largest);
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_LE(std::max(expected.width(), expected.height()), largest);
        // The natural size is the rendered pixel size, not the page's size in points.
        EXPECT_EQ(backend->naturalSize(), QSizeF(expected));
        const auto frame = backend->videoFrameForHostTime(stampAt(1));
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->size(), QSizeF(expected));
        EXPECT_TRUE(near(middleColor(frame), Qt::blue));
    }
}

TEST(PLPDFPlayerBackendGL, EvictionAndRendersAfterUnload)
{
    REQUIRE_GPU();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ten.pdf"));
    ASSERT_TRUE(statictest::makePDF(path, QSizeF(36, 36), kPageColors, 10));
    statictest::ManualQueue renders;
    auto backend = PLPDFPlayerBackend::create({inlineLoads(), [&](std::function<void()> w) { renders.tasks.append(std::move(w)); }});
    ASSERT_FALSE(loadSync(backend, path).has_value());
    // Called directly, these renders run on the test's thread and bypass the queue.
    for (qint64 i : {1, 2, 3})
        backend->_renderPageIntoCache(i);
    EXPECT_EQ(backend->cachedPages(), (QList<qint64>{0, 1, 2, 3}));
    backend->_renderPageIntoCache(7);
    // Page 0 is 7 pages from page 7, farther than 1, 2 and 3.
    EXPECT_EQ(backend->cachedPages(), (QList<qint64>{1, 2, 3, 7}));

    // Renders queued before an unload find no document and leave nothing behind.
    EXPECT_EQ(backend->_textureForFrameIndex(5), nullptr);
    backend->unload();
    renders.runAll();
    EXPECT_TRUE(backend->cachedPages().isEmpty());
    EXPECT_EQ(backend->pageCount(), 0);
    EXPECT_FALSE(backend->hasVideo());
}

TEST(PLPDFPlayerBackendGL, PagesAppearFromTheBackendsOwnQueues)
{
    REQUIRE_GPU();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("three.pdf"));
    ASSERT_TRUE(statictest::makePDF(path, QSizeF(40, 30), kPageColors, 3));
    // No settings: the load goes to the global pool and the renders to the backend's own serial
    // queue.
    auto backend = PLPDFPlayerBackend::create();
    std::atomic<bool> done{false};
    backend->loadURL(path, [&](const std::optional<PLError>& e) {
        EXPECT_FALSE(e.has_value());
        done.store(true);
    });
    ASSERT_TRUE(PLWaitFor([&] { return done.load(); }));
    // Set after the load has finished, because a finishing load clears the anchor. 150 / 600 is
    // 0.25 s, times 8 pages a second.
    backend->setRate(0, PLTime::make(150, 600), PLTime::fromSeconds(1));   // page 2
    std::shared_ptr<PLMTLTextureImage> shown;
    ASSERT_TRUE(PLWaitFor([&] { return (shown = backend->videoFrameForHostTime(stampAt(2))) != nullptr; }));
    EXPECT_TRUE(near(middleColor(shown), pageColor(2)));
    EXPECT_EQ(shown->size(), QSizeF(80, 60));
}
