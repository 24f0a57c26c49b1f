// A real movie through a real holder and the FFmpeg backend: frames reach the player's render
// call, and a re-trigger after eject plays through the parked holder without an engine load.
#include "media/players/movie/MediaPlayerAVF.h"

#include "MoviePlayerTestKit.h"
#include "app/canvas/PLFrame.h"
#include "app/outputs/PLDisplayLinkTimeStamp.h"
#include "media/playback/avf/PLAVFPlayerBackend.h"
#include "media/playback/avf/tests/AVFTestMovies.h"
#include "media/playback/player/PLMoviePlayerBackendRegistry.h"
#include "media/players/FilePlayer.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace movietest;

namespace {

// Gives the player the steady clock's present time, in nanoseconds, as the last display link
// output time. The polling loops call it before each render request, and since the steady clock
// never runs backward, no request is stamped earlier than the one before it.
void stampDisplayNow()
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    setLastDisplayLinkOutputTime(PLDisplayLinkTimeStamp::make(uint64_t(ns), 16666667));
}

// Polls the player until a frame with a texture comes back. The wait's own result is dropped, so
// after a timeout the caller gets whatever the last attempt returned, which may be null or have no
// texture; callers must check both before they read the frame.
std::shared_ptr<PLFrame> nextFrame(MediaPlayerAVF& player)
{
    std::shared_ptr<PLFrame> frame;
    PLWaitFor([&] {
        stampDisplayNow();
        frame = player.allocAndRenderFrameInCommandBuffer(nullptr);
        // Upkeep follows each render request, also one that brought no frame, so the player is
        // driven in the same order on each pass.
        player.renderUpkeep();
        return frame && frame->texture();
    });
    return frame;
}

// Changes the process-wide registry and does not put it back, so the fallback outlives the test
// that set it. The factory makes a new backend on each call.
void useFFmpegBackend()
{
    PLMoviePlayerBackendRegistry::global().setFallback(
        {QStringLiteral("PLAVFPlayerBackend"), {}, [] { return std::make_shared<PLAVFPlayerBackend>(); }});
}

std::shared_ptr<PLFile> movieFile(const QString& path)
{
    auto file = std::make_shared<PLFile>();
    file->setFilePath(path);
    file->setFileName(QStringLiteral("counter"));
    file->setType(PLFile::typeMovie);
    return file;
}

} // namespace

TEST(MediaPlayerAVFMovie, FramesOfARealMovieReachTheRenderCall)
{
    ASSERT_TRUE(avftest::gpu()) << "OpenGL 4.5 core is not available";
    const QString movie = avftest::counterMovie();
    ASSERT_FALSE(movie.isEmpty()) << "the ffmpeg tool could not make the counter movie";
    useFFmpegBackend();

    auto recorder = std::make_shared<Recorder>();
    MediaPlayerAVF::Settings s;
    s.fileLink = recorder;
    const auto player = MediaPlayerAVF::create(s);
    player->setLoadCompletion(recorder);
    const auto file = movieFile(movie);
    const auto load = MediaLoad::createWithFile(file, file);
    player->performLoad(load);
    // Waits for either outcome, so a load that fails is reported by the next assertion and not as
    // a timeout.
    ASSERT_TRUE(PLWaitFor([&] { return recorder->outcomeOf(load) != LoadOutcome::notFinished; }));
    ASSERT_EQ(recorder->outcomeOf(load), LoadOutcome::loaded);
    EXPECT_NEAR(player->durationInSeconds(), avftest::kFrames / avftest::kFps, 0.05);
    EXPECT_NEAR(player->nativeFPS(), avftest::kFps, 0.01);
    EXPECT_EQ(player->timeSliderSMPTEFPS(), 30);

    const auto frame = nextFrame(*player);
    ASSERT_TRUE(frame && frame->texture()) << "no frame reached the render call";
    EXPECT_TRUE(player->renderedFirstFrame());
    // The index is read back from the texture's picture. Where playback stands at this moment
    // depends on timing, so only the range 0 to kFrames - 1 is required and not an exact frame.
    const int index = avftest::frameIndexOf(frame->texture());
    EXPECT_GE(index, 0);
    EXPECT_LT(index, avftest::kFrames);

    // Eject parks the loaded holder; the re-trigger plays at once through it.
    const auto holder = player->playerHolder();
    player->eject();
    EXPECT_EQ(player->pooledHolderForPath(movie), holder);
    const auto again = MediaLoad::createWithFile(file, file);
    player->performLoad(again);
    // There is no wait between performLoad and this check: with the holder parked, the load must
    // have finished by the time the call returns.
    EXPECT_EQ(recorder->outcomeOf(again), LoadOutcome::loaded);
    EXPECT_EQ(player->playerHolder(), holder);
    const auto after = nextFrame(*player);
    ASSERT_TRUE(after && after->texture());

    player->eject();
    player->prepareToBeDeleted();
}

TEST(MediaPlayerAVFMovie, AFilePlayerShowsTheMovieThroughThisPlayer)
{
    ASSERT_TRUE(avftest::gpu()) << "OpenGL 4.5 core is not available";
    const QString movie = avftest::counterMovie();
    ASSERT_FALSE(movie.isEmpty()) << "the ffmpeg tool could not make the counter movie";
    useFFmpegBackend();

    FilePlayerSetup setup;
    // Only the movie type is overridden; other types still go to the default factory.
    setup.makePlayer = [](qint64 type) -> std::shared_ptr<MediaPlayer> {
        if (type == MediaSourceType::movie)
            return MediaPlayerAVF::create();
        return DefaultMediaPlayerFactory(type);
    };
    const auto fp = FilePlayer::create(setup);
    fp->setCleanApertureSettings(QRectF(0, 0, 0, 0));
    fp->loadFile(movieFile(movie));
    // The source type and the busy flag are waited for together, so the checks below run on a file
    // player that has settled on the movie.
    ASSERT_TRUE(PLWaitFor([&] { return fp->currentMediaSourceType() == MediaSourceType::movie && !fp->busy(); }));
    // The empty rectangle set before the load reads back as the full unit rectangle.
    EXPECT_EQ(fp->cleanApertureSettings(), QRectF(0, 0, 1, 1));

    std::shared_ptr<PLFrame> frame;
    PLWaitFor([&] {
        stampDisplayNow();
        frame = fp->allocAndRenderFrameInCommandBuffer(nullptr);
        fp->renderUpkeep();
        return frame && frame->texture();
    });
    ASSERT_TRUE(frame && frame->texture()) << "no frame reached the file player";
    const int index = avftest::frameIndexOf(frame->texture());
    EXPECT_GE(index, 0);
    EXPECT_LT(index, avftest::kFrames);
    fp->prepareToBeDeleted();
}
