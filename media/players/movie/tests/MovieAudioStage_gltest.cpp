// A layer's file player loads a generated movie with a tone: the movie source player hands its
// holder to the layer's audio stage, which plays it on its host-clocked output and meters it;
// tearing the file player down lets the stage go of the holder.
#include "media/players/movie/MediaPlayerAVF.h"

#include "app/outputs/PLDisplayLinkTimeStamp.h"
#include "media/library/PLFile.h"
#include "media/playback/avf/PLAVFPlayerBackend.h"
#include "media/playback/avf/tests/AVFTestMovies.h"
#include "media/playback/player/PLMoviePlayerBackendRegistry.h"
#include "media/players/FilePlayer.h"
#include "media/players/MediaPlayerAudioController.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <chrono>

TEST(MovieAudioStage, ALayerPlayingAMovieSoundsOnItsStageOutput)
{
    ASSERT_TRUE(avftest::gpu()) << "OpenGL 4.5 core is not available";
    const QString movie = avftest::movieDir().filePath("tone.mov");
    ASSERT_TRUE(avftest::runFFmpeg({"-f", "lavfi", "-i", "color=gray:size=64x48:rate=30:duration=4", "-f", "lavfi",
                                    "-i", "sine=frequency=440:duration=4", "-c:v", "libx264", "-c:a", "pcm_s16le",
                                    movie}));
    PLMoviePlayerBackendRegistry::global().setFallback(
        {QStringLiteral("PLAVFPlayerBackend"), {}, [] { return std::make_shared<PLAVFPlayerBackend>(); }});

    std::shared_ptr<MediaPlayerAVF> avf;
    FilePlayerSetup setup;
    setup.makePlayer = [&avf](qint64 type) -> std::shared_ptr<MediaPlayer> {
        if (type == MediaSourceType::movie)
            return avf = MediaPlayerAVF::create();
        return DefaultMediaPlayerFactory(type);
    };
    const auto fp = FilePlayer::create(setup);
    const auto stage = fp->audioController();
    stage->setLayerMode(true);
    stage->setAudioOutputName(MediaPlayerAudioController::kInternalOnlyTitle);
    auto file = std::make_shared<PLFile>();
    file->setFilePath(movie);
    file->setFileName(QStringLiteral("tone"));
    file->setType(PLFile::typeMovie);
    fp->loadFile(file);
    ASSERT_TRUE(PLWaitFor([&] { return fp->currentMediaSourceType() == MediaSourceType::movie && !fp->busy(); }));
    ASSERT_TRUE(avf);
    ASSERT_TRUE(PLWaitFor([&] { return stage->audioProvider() != nullptr; }));
    const auto holder = avf->playerHolder();
    EXPECT_EQ(stage->audioProvider(), holder);
    EXPECT_TRUE(stage->outputRunning());
    holder->setRate(1.0);

    // The tone (-20 dBFS sine, peak 0.1) reaches the stage's meter, before and after the fader.
    float post[3] = {}, pre[3] = {};
    EXPECT_TRUE(PLWaitFor([&] {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch()).count();
        setLastDisplayLinkOutputTime(PLDisplayLinkTimeStamp::make(uint64_t(ns), 16666667));
        fp->allocAndRenderFrameInCommandBuffer(nullptr);
        fp->renderUpkeep();
        stage->readAudioLevelsPostFader(post, pre);
        return post[0] > 0.01f && pre[0] > 0.01f;
    })) << "post-fader " << post[0] << ", pre-fader " << pre[0];

    fp->prepareToBeDeleted();
    EXPECT_EQ(stage->audioProvider(), nullptr);
}
