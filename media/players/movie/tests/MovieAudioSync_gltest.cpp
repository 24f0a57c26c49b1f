// A generated movie whose frame 45 carries a click, played through a real holder, the FFmpeg
// backend, its track mixer and track source: pulled the way the layer audio stage pulls it (one
// buffer per output cycle at the buffer's host time), the click must land within one video frame
// of the frame the picture shows at that moment. Host time is a manual clock shared by the
// transport and the backend, so nothing here depends on how fast the machine is.
#include "app/outputs/PLDisplayLinkTimeStamp.h"
#include "media/playback/PLPlaybackClock.h"
#include "media/playback/audio/PLAudioTrackMixer.h"
#include "media/playback/audio/PLAudioTrackSource.h"
#include "media/playback/avf/PLAVFPlayerBackend.h"
#include "media/playback/avf/tests/AVFTestMovies.h"
#include "media/playback/holder/PLMoviePlayerHolder.h"
#include "media/players/movie/tests/ManualHostHolder.h"
#include "media/playback/stretch/PLAudioStretchRendererBuilder.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioTime.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

namespace {

constexpr int kFlashFrame = 45;
constexpr double kFps = 30;
constexpr double kOutputRate = 48000;
constexpr uint32_t kBlockFrames = 512;

// The counter picture (frame N is grey 4 N) over silence with a 2 ms click at frame 45's time.
QString clickMovie(const char* name, const QStringList& audioCodec, int audioRate)
{
    const QString out = avftest::movieDir().filePath(QString::fromLatin1(name));
    const QString video = QStringLiteral("color=black:size=64x48:rate=30,format=rgb24,geq=r='N*4':g='N*4':b='N*4'");
    const QString audio = QStringLiteral("aevalsrc='if(between(t,%1,%2),0.9,0)':s=%3:d=3")
                              .arg(kFlashFrame / kFps)
                              .arg(kFlashFrame / kFps + 0.002)
                              .arg(audioRate);
    const QStringList args = QStringList{"-f", "lavfi", "-i", video, "-f", "lavfi", "-i", audio, "-frames:v", "80",
                                         "-c:v", "libx264", "-qp", "0", "-g", "15", "-bf", "0", "-pix_fmt", "yuv420p"}
                             + audioCodec + QStringList{out};
    return avftest::runFFmpeg(args) ? out : QString();
}

std::shared_ptr<PLAudioTrackSource> firstTrackSource(const PLMoviePlayerHolder& holder)
{
    const auto backend = holder.player()->backend();
    const auto mixer = backend ? std::dynamic_pointer_cast<PLAudioTrackMixer>(backend->audioSource()) : nullptr;
    if (!mixer)
        return nullptr;
    const auto adapted = std::dynamic_pointer_cast<PLAudioMixerSourceFor<PLAudioTrackSource>>(mixer->entries().front()->source);
    return adapted ? adapted->source() : nullptr;
}

// At rates 1, 0.5 and 2 in each pitch mode given, for a PCM track and a primed AAC one.
void expectClicksOnTheirFlash(std::initializer_list<int64_t> pitchModes)
{
    ASSERT_TRUE(avftest::gpu()) << "OpenGL 4.5 core is not available";
    PLAudioStretchRendererBuilder::install();   // as at launch: pitch modes above 0 stretch
    struct Movie {
        const char* name;
        QString path;
    };
    const Movie movies[] = {
        {"PCM at 48 kHz", clickMovie("click_pcm.mov", {"-c:a", "pcm_s16le"}, 48000)},
        {"AAC at 44.1 kHz, primed", clickMovie("click_aac.mp4", {"-c:a", "aac", "-b:a", "128k"}, 44100)},
    };
    struct Case {
        double rate;
        int64_t pitchMode;
    };
    std::vector<Case> cases;
    for (double rate : {1.0, 0.5, 2.0})
        for (int64_t mode : pitchModes)
            cases.push_back({rate, mode});

    for (const Movie& movie : movies) {
        ASSERT_FALSE(movie.path.isEmpty()) << "the ffmpeg tool could not make " << movie.name;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << movie.name << ", rate " << c.rate << ", pitch mode " << c.pitchMode);
            movietest::ManualHost host;
            const auto holder = movietest::holderOnManualHost(host);
            ASSERT_TRUE(holder->loadFileAtPath(movie.path));
            ASSERT_TRUE(PLWaitFor([&] { return holder->loaded(); }));
            ASSERT_TRUE(holder->hasAudio());
            const auto source = firstTrackSource(*holder);
            ASSERT_NE(source, nullptr);
            ASSERT_TRUE(PLWaitFor([&] { return source->fullyDecoded(); }));

            // What the stage does before it starts its output.
            const PLAudioFormat format = PLAudioPCMBuffer::standardFormat(kOutputRate, 2);
            holder->setAudioOutputFormat(format);
            holder->setAudioOutputRouting(nullptr);
            holder->setAudioPitchMode(c.pitchMode);
            ASSERT_EQ(source->hasStretchRendererForMode(c.pitchMode), c.pitchMode > 0);
            holder->setLoopMode(1);
            holder->seekToTime(0);
            const double start = host.seconds();
            holder->setRate(c.rate);
            const auto clock = holder->player()->transportClock();
            const double startMediaTime = clock->timeInSecondsAtHostTime(host.ticks.load());
            const double flashHost = start + (kFlashFrame / kFps - startMediaTime) / c.rate;

            // One output cycle after another from the start, at each buffer's host and sample time.
            auto buffer = PLAudioPCMBuffer::create(format, kBlockFrames);
            buffer->setFrameLength(kBlockFrames);
            const int64_t blocks = int64_t(std::ceil((kFlashFrame / kFps + 0.5) / c.rate * kOutputRate / kBlockFrames));
            std::vector<float> heard;
            for (int64_t b = 0; b < blocks; ++b) {
                const PLAudioTime at =
                    PLAudioTime::timeWithHostTime(start + double(b * kBlockFrames) / kOutputRate, b * kBlockFrames, kOutputRate);
                if (!holder->renderAudioToBuffer(*buffer, &at))
                    for (uint32_t ch = 0; ch < 2; ++ch)
                        std::fill_n(buffer->floatChannelData()[ch], kBlockFrames, 0.0f);
                heard.insert(heard.end(), buffer->floatChannelData()[0], buffer->floatChannelData()[0] + kBlockFrames);
            }
            float peak = 0;
            for (float v : heard)
                peak = std::max(peak, std::fabs(v));
            ASSERT_GT(peak, 0.3f) << "the click was not heard";
            size_t onset = 0;
            while (std::fabs(heard[onset]) < 0.5f * peak)
                ++onset;
            const double clickHost = start + double(onset) / kOutputRate;
            EXPECT_NEAR(clickHost, flashHost, 1.0 / kFps) << "click " << (clickHost - flashHost) * 1000 << " ms off the flash";

            // The picture shown when the click is heard is the flash frame, or one next to it.
            host.setSeconds(clickHost);
            const auto stamp = PLDisplayLinkTimeStamp::make(host.ticks.load(), int64_t(1e9 / 60));
            std::shared_ptr<PLMTLTextureImage> frame;
            PLWaitFor([&] { return (frame = holder->player()->videoFrameForHostTime(stamp)) != nullptr; });
            const int shown = avftest::frameIndexOf(frame);
            EXPECT_LE(std::abs(shown - kFlashFrame), 1) << "frame " << shown << " is up when the click is heard";
            holder->prepareToBeDeleted();
        }
    }
}

} // namespace

TEST(MovieAudioSync, VarispeedClickLandsWithinOneFrameOfItsFlash)
{
    expectClicksOnTheirFlash({0});
}

// Overlap-add and spectral stretch in high quality (the default pitch mode).
TEST(MovieAudioSync, StretchedClickLandsWithinOneFrameOfItsFlash)
{
    expectClicksOnTheirFlash({1, 3});
}
