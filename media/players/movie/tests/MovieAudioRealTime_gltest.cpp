// The road a movie layer's sound takes on the audio thread, through the real holder, player, FFmpeg
// backend, track mixer and track sources of a playing movie (no stand-in), neither allocates nor
// takes a lock once warm: pulled buffer after buffer at each buffer's host time, as the layer's
// stage pulls it, with the counter armed. With two tracks the second is mixed in through the
// mixer's scratch buffer.
#include "libs/dsp/tests/DSPRealTimeCounter.h"
#include "media/playback/audio/PLAudioTrackMixer.h"
#include "media/playback/audio/PLAudioTrackSource.h"
#include "media/playback/avf/PLAVFPlayerBackend.h"
#include "media/playback/avf/tests/AVFTestMovies.h"
#include "media/playback/holder/PLMoviePlayerHolder.h"
#include "media/players/movie/tests/ManualHostHolder.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioTime.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>

namespace {

constexpr double kOutputRate = 48000;
constexpr uint32_t kBlockFrames = 256;

void expectAQuietAudioThread(const QString& movie, size_t tracks)
{
    movietest::ManualHost host;
    const auto holder = movietest::holderOnManualHost(host);
    ASSERT_TRUE(holder->loadFileAtPath(movie));
    ASSERT_TRUE(PLWaitFor([&] { return holder->loaded(); }));
    ASSERT_TRUE(holder->hasAudio());
    const auto backend = holder->player()->backend();
    const auto mixer = backend ? std::dynamic_pointer_cast<PLAudioTrackMixer>(backend->audioSource()) : nullptr;
    ASSERT_TRUE(mixer) << "the movie's sound does not go through the track mixer";
    ASSERT_EQ(mixer->entries().size(), tracks);
    for (const auto& entry : mixer->entries())
        ASSERT_TRUE(entry->enabled.load()) << "a track is off";

    const PLAudioFormat format = PLAudioPCMBuffer::standardFormat(kOutputRate, 2);
    holder->setAudioOutputFormat(format);
    holder->setAudioOutputRouting(nullptr);
    holder->seekToTime(0);
    holder->setRate(1.0);
    const double start = host.seconds();
    auto buffer = PLAudioPCMBuffer::create(format, kBlockFrames);
    buffer->setFrameLength(kBlockFrames);
    int64_t block = 0;
    float peak = 0;
    const auto pull = [&] {
        const double at = start + double(block * kBlockFrames) / kOutputRate;
        host.setSeconds(at);
        const PLAudioTime time = PLAudioTime::timeWithHostTime(at, block * kBlockFrames, kOutputRate);
        const bool rendered = holder->renderAudioToBuffer(*buffer, &time);
        ++block;
        if (rendered)
            for (uint32_t i = 0; i < kBlockFrames; ++i)
                peak = std::max(peak, std::fabs(buffer->floatChannelData()[0][i]));
    };
    // Warm: the decoder has filled ahead, every cache the road reads is made.
    for (int i = 0; i < 200; ++i) {
        pull();
        if (i % 20 == 0)
            PLWaitFor([] { return false; }, std::chrono::milliseconds(10));   // the decoder's thread runs between
    }
    ASSERT_GT(peak, 0.05f) << "the tone is not heard";

    dsptest::RealTimeCounts total;
    for (int i = 0; i < 1000; ++i) {
        const dsptest::RealTimeCounts once = dsptest::realTimeCountsDuring(pull);
        total.allocations += once.allocations;
        total.locks += once.locks;
        if (i % 50 == 0)
            PLWaitFor([] { return false; }, std::chrono::milliseconds(5));
    }
    EXPECT_EQ(total.allocations, 0) << "allocations in 1,000 buffers";
    EXPECT_EQ(total.locks, 0) << "locks taken in 1,000 buffers";
    holder->prepareToBeDeleted();
}

} // namespace

TEST(MovieAudioRealTime, APlayingMoviesSoundNeitherAllocatesNorLocksOnTheAudioThread)
{
    if (!DSP_COUNTS_REAL_TIME)
        GTEST_SKIP() << "allocations and locks are not counted under a sanitizer";
    ASSERT_TRUE(avftest::gpu()) << "OpenGL 4.5 core is not available";
    const QString video = QStringLiteral("color=gray:size=64x48:rate=30:duration=12");
    const QString tone = QStringLiteral("sine=frequency=440:duration=12:sample_rate=48000");
    const QString one = avftest::movieDir().filePath("realtime_one_track.mov");
    const QString two = avftest::movieDir().filePath("realtime_two_tracks.mov");
    ASSERT_TRUE(avftest::runFFmpeg({"-f", "lavfi", "-i", video, "-f", "lavfi", "-i", tone, "-c:v", "libx264", "-c:a",
                                    "pcm_s16le", one}));
    ASSERT_TRUE(avftest::runFFmpeg({"-f", "lavfi", "-i", video, "-f", "lavfi", "-i", tone, "-f", "lavfi", "-i",
                                    "sine=frequency=660:duration=12:sample_rate=48000", "-map", "0:v", "-map", "1:a",
                                    "-map", "2:a", "-c:v", "libx264", "-c:a", "pcm_s16le", two}));
    const struct {
        QString path;
        size_t tracks;
    } movies[] = {{one, 1}, {two, 2}};
    for (const auto& m : movies) {
        SCOPED_TRACE(m.path.toStdString());
        expectAQuietAudioThread(m.path, m.tracks);
    }
}
