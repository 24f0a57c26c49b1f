/*
 * Drives PLAVFFile with real movies and audio files made by PLMediaFixtures, and checks status,
 * descriptions, attributes, icons and the claiming of a preloaded holder. A load has two steps
 * here: a queued status is set, then loadIfNeeded() runs and leaves the final status behind. Icons
 * come later from a queue, so tests wait for hasIcon(), and the fixture waits until no thumbnail
 * job is pending before it goes on. The caching tests put FakeHolder in through a
 * MediaLibrarySeams hook, which TearDown resets.
 */
#include "media/library/PLAVFFile.h"

#include "media/library/MediaLibrarySeams.h"
#include "media/library/PLThumbnailCache.h"
#include "media/library/tests/PLMediaFixtures.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"

#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using S = PLFile::Status;

// A holder that only records what the movie kind asks of it.
class FakeHolder : public PLPreloadedMovieHolder {
public:
    void setDefersAudioDecoding(bool d) override { defers = d; }
    bool loadAsset(const std::shared_ptr<const PLMovieAsset>& a) override
    {
        asset = a;
        return true;
    }
    bool loaded() const override { return isLoaded; }
    double durationSeconds() const override { return 2.0; }
    void setStartTime(double, bool) override {}
    void setEndTime(double, bool) override {}
    bool prerollWithRate(double, double) override { return isLoaded; }
    void prepareToBeDeleted() override { ++retired; }

    bool defers = false;
    // Tests set this to false to act as a holder whose asset is not ready; loadAsset() still
    // succeeds then, so only the later claim is affected.
    bool isLoaded = true;
    // Counts calls rather than keeping a flag, so a test can tell a holder left alone (0) from one
    // retired exactly once (1).
    int retired = 0;
    std::shared_ptr<const PLMovieAsset> asset;
};

// One PLMediaFixtures serves the whole suite, created before the first test and deleted after the
// last, so files in its folder outlive the test that asked for them.
class MovieFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fixtures = new PLMediaFixtures(); }
    static void TearDownTestSuite()
    {
        // The wait comes before the delete so that no thumbnail job is still pending when the
        // fixtures go away.
        PLWaitFor([] { return PLAVFFile::pendingThumbnailCount() == 0; });
        delete fixtures;
        fixtures = nullptr;
    }
    void TearDown() override
    {
        // Icon jobs of this test's files finish before the next test (or the program) goes on.
        EXPECT_TRUE(PLWaitFor([] { return PLAVFFile::pendingThumbnailCount() == 0; }));
        // The hook is global: a maker left in place would hand this test's fake to the next test's
        // files, and the test that runs without a holder maker depends on finding none.
        MediaLibrarySeams::makeMoviePlayerHolder.reset();
    }
    // Creates the file through its class and loads it on the calling thread. The result is null
    // when no PLAVFFile comes back. What loadIfNeeded() answers is dropped, so callers judge the
    // load by the file's status or contents.
    static std::shared_ptr<PLAVFFile> loaded(const QString& path)
    {
        auto file = std::dynamic_pointer_cast<PLAVFFile>(PLAVFFile::fileClass().createWithPath(path));
        if (file) {
            file->setStatus(S::statusLoadQueued);
            file->loadIfNeeded();
        }
        return file;
    }
    static QStringList lines(const PLFile& file) { return file.extendedFileDescription().split('\n'); }
    static PLMediaFixtures* fixtures;
};
PLMediaFixtures* MovieFileTest::fixtures = nullptr;

TEST_F(MovieFileTest, KindAcceptsItsExtensionsWithoutCase)
{
    const PLFileClass& c = PLAVFFile::fileClass();
    struct Case {
        const char* path;
        bool accepted;
    };
    // The test creates none of these paths, so the name alone decides. "/m.mov/noext" shows that a
    // dot in a folder name does not count as the file's extension.
    const Case cases[] = {{"/m/CLIP.MOV", true}, {"/m/song.mp3", true},  {"/m/a.AIFF", true}, {"/m/noext", false},
                          {"/m/clip.mkv", false}, {"/m.mov/noext", false}, {"", false}};
    for (const Case& k : cases)
        EXPECT_EQ(c.canInitWithPath(k.path), k.accepted) << k.path;
    // The literal pins the number itself; the comparison with PLFile::typeMovie further down ties
    // the enumerator to the class found by path.
    EXPECT_EQ(c.type, 1);
    EXPECT_EQ(c.kind, "Movie");
    EXPECT_EQ(c.mdSearchKindString,
              "((kMDItemContentType = \"com.apple.quicktime-movie\"cd)||(kMDItemContentType = "
              "\"com.apple.protected-mpeg-4-video\"cd)||(kMDItemContentType = \"public.mpeg-4\"cd)||"
              "(kMDItemContentType = \"public.aifc-audio\"cd))");
    // Asserted, not just expected, because the next line dereferences the result.
    ASSERT_TRUE(PLFile::classForFileAtPath("/m/clip.MP4"));
    EXPECT_EQ(PLFile::classForFileAtPath("/m/clip.MP4")->type, PLFile::typeMovie);
}

TEST_F(MovieFileTest, H264WithTwoAacTracksIsDescribed)
{
    const QString path = fixtures->h264WithTwoAacTracks();
    ASSERT_FALSE(path.isEmpty()) << fixtures->lastError().toStdString();
    auto file = loaded(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status(), S::statusLoaded);
    EXPECT_EQ(file->size(), QSizeF(320, 240));
    EXPECT_DOUBLE_EQ(file->fps(), 25.0);
    EXPECT_EQ(file->sizingMode(), -1);
    EXPECT_NEAR(file->durationInSeconds(), 2.0, 0.1);
    const QStringList l = lines(*file);
    // Seven lines are four fixed ones plus three tracks: one video and two audio. Stopping here on
    // a mismatch also keeps the indexing below in range.
    ASSERT_EQ(l.size(), 7) << file->extendedFileDescription().toStdString();
    EXPECT_TRUE(l[0].startsWith("Duration: 2.0"));
    EXPECT_EQ(l.mid(1), (QStringList{"Resolution: 320 x 240", "FPS: 25.00", "Codecs:", "  H.264",
                                     "  MPEG-4 Low Complexity AAC", "  MPEG-4 Low Complexity AAC"}));
    EXPECT_TRUE(file->fileDescription().startsWith("Duration: 2.0"));
    // The short description prints the frame rate with six decimals, while the extended one above
    // uses two.
    EXPECT_TRUE(file->fileDescription().endsWith(", FPS: 25.000000"));
    EXPECT_FALSE(file->attributesCopy().contains("chapters"));
    EXPECT_TRUE(file->attributesCopy().value("movRange").toMap().isEmpty());
    // Its thumbnail is made on the thumbnail queue and cached.
    ASSERT_TRUE(PLWaitFor([&] { return file->hasIcon(); }));
    // The icon is 512 wide and keeps the movie's proportions, enlarging if need be: 320 x 240
    // times 1.6 is 512 x 384.
    EXPECT_EQ(file->image().size(), QSize(512, 384));
    EXPECT_FALSE(PLThumbnailCache::global().cachedThumbForPath(path).isNull());
}

TEST_F(MovieFileTest, HapOnlyMoviesTakeTheHapTrackAndAHapThumbnail)
{
    struct Case {
        const char* format;
        double seconds;
        const char* codecLine;
    };
    // At 30 frames per second the 0.2 s movie has only about six frames, so a thumbnail must also
    // come out of a very short clip.
    const Case cases[] = {{"hap_q", 1.0, "  HAP Q"}, {"hap", 1.0, "  HAP"}, {"hap_alpha", 0.2, "  HAP Alpha"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const QString path = fixtures->hap(c.format, c.seconds);
        ASSERT_FALSE(path.isEmpty()) << fixtures->lastError().toStdString();
        auto file = loaded(path);
        EXPECT_EQ(file->size(), QSizeF(256, 128));
        EXPECT_DOUBLE_EQ(file->fps(), 30.0);
        const QStringList l = lines(*file);
        // value() answers an empty string when the line is not there, so a short description fails
        // the comparison instead of indexing out of range.
        EXPECT_EQ(l.value(1), "Resolution: 256 x 128");
        EXPECT_EQ(l.value(4), c.codecLine);
        ASSERT_TRUE(PLWaitFor([&] { return file->hasIcon(); }));
        EXPECT_EQ(file->image().size(), QSize(512, 256));
    }
}

TEST_F(MovieFileTest, AudioOnlyFilesHaveNoPictureSizeAndAWaveformIcon)
{
    const QString path = fixtures->audioOnlyWav();
    ASSERT_FALSE(path.isEmpty()) << fixtures->lastError().toStdString();
    auto file = loaded(path);
    const QStringList l = lines(*file);
    EXPECT_EQ(l.value(1), "Resolution: 0 x 0");
    EXPECT_EQ(l.last(), "  Linear PCM");
    EXPECT_DOUBLE_EQ(file->fps(), 0.0);
    ASSERT_TRUE(PLWaitFor([&] { return file->hasIcon(); }));
    // With no picture to take proportions from, the size is the fixed one of the waveform icon,
    // PLAudioWaveformIcon::kIconSize.
    EXPECT_EQ(file->image().size(), QSize(512, 288));

    // Once cached, a later load takes the icon from the thumbnail cache at once, without drawing.
    auto again = loaded(path);
    // Checked without waiting: an icon that arrived later from the thumbnail queue would fail
    // here. The wait on the first file above is what guarantees that the cache is filled.
    EXPECT_TRUE(again->hasIcon());
    EXPECT_EQ(again->image().size(), QSize(512, 288));
}

TEST_F(MovieFileTest, ChaptersBecomeTheChaptersAttribute)
{
    const QString path = fixtures->withChapters();
    ASSERT_FALSE(path.isEmpty()) << fixtures->lastError().toStdString();
    auto file = loaded(path);
    // The attribute is a list of maps, one per chapter, with a "title" and a "time" in seconds.
    const QVariantList chapters = file->attributesCopy().value("chapters").toList();
    ASSERT_EQ(chapters.size(), 2);
    EXPECT_EQ(chapters[0].toMap().value("title").toString(), "Intro");
    EXPECT_NEAR(chapters[1].toMap().value("time").toDouble(), 0.5, 0.01);
}

TEST_F(MovieFileTest, AMovieFFmpegCannotOpenEndsMissingWithItsReason)
{
    const QString good = fixtures->h264WithTwoAacTracks();
    ASSERT_FALSE(good.isEmpty()) << fixtures->lastError().toStdString();
    QFile source(good);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray movie = source.readAll();
    // The encoder writes the index after the media: half the file has none.
    const QByteArray truncated = movie.left(movie.size() / 2);

    enum Make { Bytes, Fifo, RemovedBeforeLoad };
    struct Case {
        const char* name;
        Make make;
        QByteArray bytes;
        const char* reasonHas;   // what FFmpeg (or the check before it) said
    };
    const Case cases[] = {
        {"zero.mov", Bytes, QByteArray(), "Invalid data"},
        {"garbage.mov", Bytes, QByteArray(2048, '\x07'), "Invalid data"},
        {"truncated.mp4", Bytes, truncated, "Invalid data"},
        {"fifo.mov", Fifo, QByteArray(), "no file at"},
        {"removed.mov", RemovedBeforeLoad, movie, "no file at"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = fixtures->folder() + "/" + c.name;
        // A FIFO has an entry in the folder but is no regular file, and a plain open for reading
        // would block until a writer came. It has to be turned away before that, with the same
        // reason as a file that is gone.
        if (c.make == Fifo) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        auto file = std::dynamic_pointer_cast<PLAVFFile>(PLAVFFile::fileClass().createWithPath(path));
        ASSERT_TRUE(file);
        // Removed only after the file object exists, so it is the load that meets the missing file
        // and not createWithPath().
        if (c.make == RemovedBeforeLoad) {
            ASSERT_TRUE(QFile::remove(path));
        }
        // The capture starts after creation, so the message looked for below can only come from
        // the load.
        PLLogCapture log;
        file->setStatus(S::statusLoadQueued);
        EXPECT_FALSE(file->loadIfNeeded());
        EXPECT_TRUE(log.has("couldn't open"));
        EXPECT_EQ(file->status(), S::statusMissing);
        EXPECT_TRUE(file->errorDescription().contains(c.reasonHas)) << file->errorDescription().toStdString();
        EXPECT_EQ(file->size(), QSizeF(0, 0));
        EXPECT_EQ(file->durationInSeconds(), 0.0);
        EXPECT_TRUE(file->extendedFileDescription().isEmpty());
        EXPECT_FALSE(file->avAsset());
        // Asked again to load and pre-load, it fails the same way and caches nothing.
        file->setStatus(S::statusLoadAndCacheQueued);
        EXPECT_FALSE(file->loadIfNeeded());
        EXPECT_EQ(file->status(), S::statusMissing);
        // Unloading forgets the reason; a good load has none.
        {
            // unload() runs with the file's write guard held; the inner block gives the guard back
            // before the description is read again.
            auto g = file->writeGuard();
            file->unload();
        }
        EXPECT_TRUE(file->errorDescription().isNull());
        QFile::remove(path);
    }
    auto ok = loaded(good);
    EXPECT_EQ(ok->status(), S::statusLoaded);
    EXPECT_TRUE(ok->errorDescription().isNull());
}

TEST_F(MovieFileTest, PrerollPointsFollowTheClipsAttributes)
{
    // Seconds are value divided by timescale: 1 s is stored as 600/600 and 4 s as 2400/600.
    auto timeDict = [](double seconds) {
        return QVariantMap{{"value", qint64(seconds * 600)}, {"timescale", qint64(600)}, {"flags", qint64(1)}};
    };
    // A start of 1 s and a length of 4 s, which puts the end at 5 s.
    const QVariantMap range{{"timeDict", timeDict(1)}, {"durationDict", timeDict(4)}};
    struct Case {
        const char* name;
        QVariantMap attributes;
        double start, end, rate, startTime;
    };
    // The movie lasts 10 s in every row, so the time control's fractions turn into seconds: val
    // 0.5 starts at 5 and maxEnv 0.8 ends at 8. A start that lies at the very end playback runs
    // towards moves to the opposite end: 0 becomes 10 at rate -2, and 10 becomes 0 at rate 1. A
    // range whose time has no timescale is ignored.
    const Case cases[] = {
        {"nothing stored", {}, 0, 10, 1, 0},
        {"stored start and rate", {{"start", 3.0}, {"rate", 2.0}}, 0, 10, 2, 3},
        {"reverse from the start begins at the end", {{"rateControl", QVariantMap{{"val", 0.3}}}}, 0, 10, -2, 10},
        {"forward from the end begins at the start", {{"start", 10.0}}, 0, 10, 1, 0},
        {"a range moves start and end", {{"movRange", range}}, 1, 5, 1, 1},
        {"an invalid range is the whole movie", {{"movRange", QVariantMap{{"timeDict", QVariantMap{{"value", 1}}}}}}, 0, 10, 1, 0},
        {"time control by fraction", {{"timeControl", QVariantMap{{"val", 0.5}, {"maxEnv", 0.8}}}}, 0, 8, 1, 5},
        {"time control envelope start", {{"timeControl", QVariantMap{{"minEnv", 0.2}}}, {"rate", -1.0}}, 0, 10, -1, 10},
        {"a rate control without a value plays forward", {{"rateControl", QVariantMap{}}}, 0, 10, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A static call that needs only the attributes and the duration, so no movie is opened
        // here.
        const PLAVFFile::Preroll p = PLAVFFile::prerollForClipAttributes(c.attributes, 10);
        EXPECT_DOUBLE_EQ(p.start, c.start);
        EXPECT_DOUBLE_EQ(p.end, c.end);
        EXPECT_DOUBLE_EQ(p.rate, c.rate);
        EXPECT_DOUBLE_EQ(p.startTime, c.startTime);
    }
}

TEST_F(MovieFileTest, OneClaimantAtATimeHoldsTheCachedHolder)
{
    const QString path = fixtures->h264WithTwoAacTracks();
    ASSERT_FALSE(path.isEmpty());
    auto holder = std::make_shared<FakeHolder>();
    // The lambda shares the one fake, so whatever the file is given is the object this test
    // watches.
    MediaLibrarySeams::makeMoviePlayerHolder.set([holder] { return holder; });
    auto file = loaded(path);
    // The file is already loaded at this point; a second pass with the cache status is what makes
    // the holder and hands it the asset.
    file->setStatus(S::statusCacheQueued);
    file->loadIfNeeded();
    ASSERT_EQ(file->status(), S::statusCached);
    EXPECT_TRUE(holder->defers);
    // Compares pointers: the holder must share the file's open asset, not get one of its own.
    EXPECT_EQ(holder->asset, file->avAsset());

    // Only the identity of a claimant matters, so two plain ints will do. Both stay alive to the
    // end of the test, so no claim can change because its claimant went away.
    auto a = std::make_shared<int>(1);
    auto b = std::make_shared<int>(2);
    std::shared_ptr<PLPreloadedMovieHolder> got;
    EXPECT_TRUE(file->trySetPreloadDelegate(a, &got));
    EXPECT_EQ(got, holder);
    EXPECT_FALSE(file->trySetPreloadDelegate(b, &got));
    // A refused claim also empties the out pointer, which still held the holder from the
    // successful claim above.
    EXPECT_FALSE(got);
    // The present claimant may ask again and is still granted the holder.
    EXPECT_TRUE(file->trySetPreloadDelegate(a, &got));
    EXPECT_FALSE(file->trySetPreloadDelegate(nullptr));   // releases the claim
    EXPECT_TRUE(file->trySetPreloadDelegate(b, &got));
    EXPECT_EQ(got, holder);

    // Clearing the cache while claimed leaves the holder to its claimant.
    file->clearCache();
    EXPECT_FALSE(file->playerHolder());
    EXPECT_EQ(holder->retired, 0);
}

TEST_F(MovieFileTest, ClaimingAHolderStillLoadingIsRefusedAndAnUnclaimedOneIsRetired)
{
    const QString path = fixtures->h264WithTwoAacTracks();
    ASSERT_FALSE(path.isEmpty());
    auto holder = std::make_shared<FakeHolder>();
    // Set before caching: the file reaches for its holder at the claim below and finds it not
    // loaded.
    holder->isLoaded = false;
    MediaLibrarySeams::makeMoviePlayerHolder.set([holder] { return holder; });
    auto file = loaded(path);
    file->setStatus(S::statusCacheQueued);
    file->loadIfNeeded();
    PLLogCapture log;
    EXPECT_FALSE(file->trySetPreloadDelegate(std::make_shared<int>(1)));
    EXPECT_TRUE(log.has("attempted to use cached file before it was ready"));
    // Nobody holds a claim after the refusal, so here clearing the cache has to retire the holder
    // itself, unlike in the claimed case of the previous test.
    file->clearCache();
    EXPECT_EQ(holder->retired, 1);
}

// No holder maker is set, so the cache request ends at statusLoaded instead of statusCached, and a
// claim is refused because there is no holder to give.
TEST_F(MovieFileTest, WithoutThePlaybackEngineAMovieIsOnlyLoaded)
{
    const QString path = fixtures->h264WithTwoAacTracks();
    ASSERT_FALSE(path.isEmpty());
    auto file = loaded(path);
    file->setStatus(S::statusCacheQueued);
    file->loadIfNeeded();
    EXPECT_EQ(file->status(), S::statusLoaded);
    EXPECT_FALSE(file->trySetPreloadDelegate(std::make_shared<int>(1)));
}

} // namespace
