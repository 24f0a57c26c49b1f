// Counter movies on a real layer: media library nodes, the layer's file player, the movie source
// player, its holder and the FFmpeg backend, registered as the shell does. The frame number is
// read back from the layer's output tap.
#include "tests/LayerTestFixture.h"

#include "app/outputs/PLDisplayLinkTimeStamp.h"
#include "media/library/PLFileManager.h"
#include "media/playback/avf/PLMoviePlayerBackendsSetUp.h"
#include "media/playback/avf/tests/AVFBarMovies.h"
#include "media/players/movie/MediaPlayerAVF.h"
#include "platform/hap/PLMTLHapDecoderFrame.h"
#include "platform/testing/PLLogCapture.h"

#include <QFile>

#include <chrono>

namespace {
using namespace avftest;

class LayerMovie : public LayerFixture {
protected:
    static void SetUpTestSuite() { PLMoviePlayerBackendsSetUp(); }

    void SetUp() override
    {
        LayerFixture::SetUp();
        if (HasFatalFailure())
            return;
        freshLayer();
    }

    static std::shared_ptr<PLFile> nodeFor(const QString& path)
    {
        return path.isEmpty() ? nullptr : PLFileManager::defaultManager()->fileAtPath(path);
    }
    std::shared_ptr<MediaPlayerAVF> movie() const
    {
        return std::dynamic_pointer_cast<MediaPlayerAVF>(player->srcAVF());
    }
    // Loads through the layer and waits until the movie player has the file loaded.
    bool loadMovie(const std::shared_ptr<PLFile>& file)
    {
        layer->loadFile(file);
        return settleOn(player, file) && player->currentMediaSourceType() == MediaSourceType::movie
               && PLWaitFor([&] { return movie()->currentFile() == file && !movie()->isLoading(); });
    }
    // One pass of the layer as the render loop runs it, with the display stamped now; the
    // layer's output afterwards.
    std::shared_ptr<PLMTLTextureImage> pass()
    {
        std::thread([this] {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count();
            setLastDisplayLinkOutputTime(PLDisplayLinkTimeStamp::make(uint64_t(ns), 16666667));
            layer->renderCallback();
            layer->renderUpkeep();
        }).join();
        return layer->allocAndSafelyGetBuffer();
    }
    // The frame the output shows once it shows `expected`; the last one read otherwise.
    int shown(int expected)
    {
        int last = -1;
        PLWaitFor([&] {
            last = barIndexOf(pass());
            return last == expected;
        });
        return last;
    }
    // Pauses the transport and seeks to the middle of frame `n`.
    void pausedAt(int n)
    {
        const auto holder = movie()->playerHolder();
        ASSERT_NE(holder, nullptr);
        holder->setRate(0);
        holder->seekToTime((n + 0.5) / kFps);
    }

    // A new layer (and so a new movie player with an empty pool) in place of the current one.
    void freshLayer()
    {
        canvas->deleteAllLayers();
        layer = makeLayer(QString());
        ASSERT_NE(layer, nullptr);
        layer->setLayerName(QStringLiteral("Movie %1").arg(made.size()));
        canvas->insertLayers({layer}, 0, nullptr);
        player = playerOf(layer);
        ASSERT_NE(player, nullptr);
        player->setPlayerSize(QSizeF(kBarW, kBarH));
    }

    std::shared_ptr<Layer> layer;
    std::shared_ptr<FilePlayer> player;
};

class LayerMovieCodec : public LayerMovie, public testing::WithParamInterface<const char*> {};

} // namespace

TEST_P(LayerMovieCodec, ThePausedLayerShowsTheFrameSought)
{
    const auto file = nodeFor(barMovie(GetParam()));
    ASSERT_NE(file, nullptr) << "the ffmpeg tool could not make the movie";
    ASSERT_TRUE(loadMovie(file));
    EXPECT_NEAR(player->duration(), kFrames / kFps, 0.05);
    // Forwards, backwards across key frames, the last frame, the first.
    for (const int n : {30, 7, kFrames - 1, 44, 0}) {
        SCOPED_TRACE(n);
        pausedAt(n);
        EXPECT_EQ(shown(n), n);
        const auto out = layer->allocAndSafelyGetBuffer();
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(QSize(out->width(), out->height()), QSize(kBarW, kBarH));
        // What the blend may copy: a decoded H.264 picture has no alpha; a Hap one is compressed,
        // but on a software rasterizer it is decoded on the CPU, and plain Hap is opaque.
        const bool hap = QByteArray(GetParam()) == "hap";
        EXPECT_EQ(out->opaque(), !hap || PLMTLHapDecoderFrame::decodesOnCPU());
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, LayerMovieCodec, testing::Values("h264", "hap"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST_F(LayerMovie, RapidTriggersEndOnTheLastFile)
{
    const std::shared_ptr<PLFile> files[] = {nodeFor(barMovie("h264")), nodeFor(barMovie("hap")),
                                             nodeFor(barMovie("hap_q"))};
    for (const auto& f : files)
        ASSERT_NE(f, nullptr) << "the ffmpeg tool could not make the movies";
    for (const auto& f : files)
        layer->loadFile(f);
    ASSERT_TRUE(settleOn(player, files[2]));
    ASSERT_TRUE(PLWaitFor([&] { return movie()->currentFile() == files[2] && !movie()->isLoading(); }));
    EXPECT_EQ(player->settledFile(), files[2]);
    EXPECT_EQ(player->currentMediaSourceType(), MediaSourceType::movie);
    pausedAt(12);
    EXPECT_EQ(shown(12), 12);
    EXPECT_EQ(movie()->currentFile(), files[2]) << "an earlier trigger came back after the last";
}

TEST_F(LayerMovie, TheLastPictureIsHeldWhileTheNextMovieLoads)
{
    const auto first = nodeFor(barMovie("h264"));
    const auto next = nodeFor(barMovie("hap"));
    ASSERT_TRUE(first && next) << "the ffmpeg tool could not make the movies";
    ASSERT_TRUE(loadMovie(first));
    pausedAt(40);
    ASSERT_EQ(shown(40), 40);
    // The next file online first, so that the inline load below resolves at once.
    next->loadIfNeeded();
    ASSERT_TRUE(PLWaitFor([&] {
        const qint64 s = next->status();
        return s == PLFile::statusRefreshPending || s == PLFile::statusLoaded || s == PLFile::statusCached;
    }));

    // The selection's inline load: on return the new holder's load is in flight and its result
    // waits for this (the main) thread, so the passes below fall in the gap. The new holder may
    // already decode its first frame there (a fast machine, or a slow main thread); what the
    // output must never show is an empty or black picture.
    player->loadFiles({next});
    ASSERT_EQ(movie()->currentFile(), next);
    ASSERT_TRUE(movie()->isLoading());
    bool sawNext = false;
    for (int i = 0; i < 3; ++i) {
        const auto out = pass();
        const int shownNow = barIndexOf(out);
        const QByteArray px = rgbaOf(out);
        // Below the bars every frame of the counter movie is red X*2; black is 0.
        const bool picture = !px.isEmpty() && uint8_t(px[(qsizetype(40) * out->width() + 100) * 4]) > 100;
        EXPECT_TRUE(picture) << "pass " << i << " in the gap showed no picture";
        if (shownNow != 40)
            sawNext = true;
        else
            EXPECT_FALSE(sawNext) << "pass " << i << ": the held picture came back after the next movie's";
    }

    // Once the result is in, the new movie's frames replace it.
    ASSERT_TRUE(PLWaitFor([&] { return !movie()->isLoading(); }));
    pausedAt(5);
    EXPECT_EQ(shown(5), 5);
}

// A missing file fails in the file player's resolve step and the layer's source empties: with no
// player and no user eject the held picture repeats. A movie FFmpeg cannot open ends missing in
// the library (with its reason on the node), so it fails the same way and the picture stays up.
TEST_F(LayerMovie, ABadFileFailsWithOneLineAndKeepsTheLastPictureOrGoesBlack)
{
    const QString good = barMovie("h264");
    ASSERT_FALSE(good.isEmpty()) << "the ffmpeg tool could not make the movie";
    QFile whole(good);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const struct {
        const char* name;
        QByteArray contents;   // null: no file at the path
        const char* line;      // the file player's line
        int frameAfter;        // -1: black
    } cases[] = {
        {"gone.mp4", QByteArray(), "err: missing ", 20},
        {"truncated.mp4", bytes.left(bytes.size() / 3), "err: missing ", 20},
        {"junk.mov", QByteArray(4096, 'x'), "err: missing ", 20},
    };
    const auto goodFile = nodeFor(good);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshLayer();
        ASSERT_TRUE(loadMovie(goodFile));
        pausedAt(20);
        ASSERT_EQ(shown(20), 20);

        const QString path = movieDir().filePath(QString::fromLatin1(c.name));
        if (!c.contents.isNull()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.contents);
        }
        const auto bad = PLFileManager::defaultManager()->fileAtPath(path, PLFile::typeMovie);
        ASSERT_NE(bad, nullptr);
        PLLogCapture log;
        const QByteArray line = QByteArray(c.line) + path.toUtf8() + ", -[FilePlayer _finishedLoad:withOutcome:]";
        layer->loadFile(bad);
        ASSERT_TRUE(PLWaitFor([&] { return log.count(line.constData()) > 0 && !player->busy() && player->sourceLoadingCount() == 0; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(log.count("-[FilePlayer _finishedLoad:withOutcome:]"), 1) << "the load fails once";
        EXPECT_NE(player->settledFile(), bad);
        EXPECT_EQ(barIndexOf(pass()), c.frameAfter);
        EXPECT_EQ(barIndexOf(pass()), c.frameAfter) << "and stays so";
        // The layer still plays another movie afterwards.
        ASSERT_TRUE(loadMovie(nodeFor(barMovie("hap"))));
        pausedAt(9);
        EXPECT_EQ(shown(9), 9);
    }
}
