// A real movie with sound, loaded by the movie source player through the FFmpeg backend: its
// waveform is extracted, kept in the waveform cache and shown behind the time slider; a movie
// without sound shows none.
#include "media/players/movie/MediaPlayerAVF.h"

#include "MoviePlayerTestKit.h"
#include "media/library/PLAVFFile.h"
#include "media/library/PLMovieAsset.h"
#include "media/playback/audio/PLMovieWaveformCache.h"
#include "media/playback/audio/tests/WaveformTestMovies.h"
#include "media/playback/avf/PLAVFPlayerBackend.h"
#include "media/playback/avf/tests/AVFTestMovies.h"
#include "media/playback/player/PLMoviePlayerBackendRegistry.h"
#include "media/players/movie/MovieTimeSliderWaveform.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <future>

using namespace movietest;

namespace {

// Attaches the movie asset up front, which a plain PLFile from the rig's file() does not have.
std::shared_ptr<PLFile> avfFile(const QString& path)
{
    auto file = std::make_shared<PLAVFFile>();
    file->setFilePath(path);
    file->setType(PLFile::typeMovie);
    file->setAvAsset(PLMovieAsset::assetWithPath(path));
    return file;
}

std::optional<QByteArray> cachedDataFor(const QString& path)
{
    // Turns the callback look-up into a blocking call. Waiting on the future also keeps `answer`
    // alive until the callback, which holds it by reference, has set it. No value means the cache
    // has no entry for the file as it is now.
    std::promise<std::optional<QByteArray>> answer;
    MovieWaveformCache::defaultCache().waveformDataForKey(
        MovieWaveformCache::cacheKeyForFilePath(path, MovieTimeSliderWaveform::kBucketCount),
        [&](std::optional<QByteArray> data) { answer.set_value(std::move(data)); });
    return answer.get_future().get();
}

} // namespace

// Both movies go through one player, the silent one second, so the last checks also prove that the
// first movie's waveform is taken down and not merely that none was drawn.
TEST(MovieTimeSliderWaveformMovie, ALoadedMovieWithSoundShowsItsWaveformAndOneWithoutShowsNone)
{
    ASSERT_TRUE(avftest::gpu()) << "OpenGL 4.5 core is not available";
    const QString withSound = wavetest::sineThenSilenceMovie();
    const QString silent = avftest::counterMovie();
    ASSERT_FALSE(withSound.isEmpty() || silent.isEmpty()) << "the ffmpeg tool could not make the test movies";
    // The registry is global, so the fallback goes in before the player loads anything, and it
    // stays set after the test.
    PLMoviePlayerBackendRegistry::global().setFallback(
        {QStringLiteral("PLAVFPlayerBackend"), {}, [] { return std::make_shared<PLAVFPlayerBackend>(); }});

    auto recorder = std::make_shared<Recorder>();
    // makeHolder is left unset, so the player builds its own holder instead of a fake.
    MediaPlayerAVF::Settings s;
    s.fileLink = recorder;
    const auto player = MediaPlayerAVF::create(s);
    player->setLoadCompletion(recorder);
    const auto waveform = player->timeSliderWaveform();
    ASSERT_TRUE(waveform);
    auto play = [&](const QString& path) {
        const auto file = avfFile(path);
        const auto load = MediaLoad::createWithFile(file, file);
        player->performLoad(load);
        // Loads end asynchronously. The wait is for any outcome, so a failed load shows up at once
        // in the next check instead of as a timeout.
        EXPECT_TRUE(PLWaitFor([&] { return recorder->outcomeOf(load) != LoadOutcome::notFinished; }));
        EXPECT_EQ(recorder->outcomeOf(load), LoadOutcome::loaded);
    };

    play(withSound);
    ASSERT_TRUE(player->playerHolder() && player->playerHolder()->hasAudio());
    // The waveform arrives on its own schedule after the load is reported, hence a separate and
    // longer wait.
    ASSERT_TRUE(PLWaitFor([&] { return !waveform->waveformImage().image.isNull(); }, std::chrono::seconds(30)));
    EXPECT_EQ(waveform->waveformImage().image.size(), QSize(2048, 44));
    const auto shown = waveform->currentWaveform();
    ASSERT_TRUE(shown);
    EXPECT_NEAR(shown->durationInSeconds(), 2.0, 0.05);
    // 2048 buckets span 2 s, so bucket 512 lies at 0.5 s and bucket 1536 at 1.5 s.
    EXPECT_GT(shown->rmsValues()[512], 0.3f);    // the sine's half
    EXPECT_LT(shown->rmsValues()[1536], 0.01f);  // the silent half
    // The image can appear before the store has ended, so the cache is polled.
    ASSERT_TRUE(PLWaitFor([&] { return cachedDataFor(withSound).has_value(); }));
    EXPECT_EQ(*cachedDataFor(withSound), shown->dataRepresentation());

    play(silent);
    // No wait here: the old waveform has to be gone by the time the load's outcome is known.
    EXPECT_TRUE(waveform->waveformImage().image.isNull());
    EXPECT_FALSE(waveform->currentWaveform());

    player->eject();
    player->prepareToBeDeleted();
}
