// The decoder over the real producers: a generated movie's track ends up in the cache whole, in
// chunk-sized sample segments that hold the track's sine where it belongs.
#include "media/playback/PLAssetTrack.h"
#include "media/playback/audio/PLAVFAudioSampleProducer.h"
#include "media/playback/audio/PLAudioSampleProducer.h"
#include "media/playback/audio/PLAudioTrackDecoder.h"
#include "media/playback/audio/tests/ProducerTestMovies.h"
#include "platform/testing/PLWaitFor.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr int64_t kChunk = PLAudioTrackDecoder::kChunkFrames;
constexpr int kRate = 48000;
constexpr double kSeconds = 3.0;
constexpr double kFrequency = 375.0;   // 128 frames a period at 48 kHz
// The source's 1/8, spread over two channels at -3 dB each by the tool.
constexpr double kAmplitude = 0.125 / std::numbers::sqrt2;

// Writes a stereo sine of kSeconds into dir with the ffmpeg tool and answers the path, or an empty
// string when the tool fails. The codec options stand between the input and the output name
// because ffmpeg applies options to the file that follows them.
QString makeMovie(const QTemporaryDir& dir, const QString& name, const QStringList& codec)
{
    const QString out = dir.filePath(name);
    const QString sine =
        QStringLiteral("sine=frequency=%1:sample_rate=%2:duration=%3").arg(kFrequency).arg(kRate).arg(kSeconds);
    if (!producertest::runFFmpeg(QStringList{"-f", "lavfi", "-i", sine, "-ac", "2"} + codec + QStringList{out}))
        return {};
    return out;
}

// Level of a segment's first channel over whole periods.
double rms(const PLAudioPCMSegment& s)
{
    // Only complete 128-frame periods count, since part of a cycle would pull the level off: 1000
    // frames are measured as 896. A segment under 128 frames gives n = 0, which the return answers
    // with 0 instead of dividing by it.
    const uint32_t n = s.frameCount() / 128 * 128;
    double sum = 0;
    for (uint32_t i = 0; i < n; ++i)
        sum += double(s.pcm()->floatChannelData()[0][i]) * s.pcm()->floatChannelData()[0][i];
    return n ? std::sqrt(sum / n) : 0.0;
}

} // namespace

TEST(PLAudioTrackDecoder, DecodesGeneratedMoviesThroughBothProducers)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* name;
        QString file;
        QStringList codec;
        bool assetReader;   // the fallback producer rather than the choice
        bool exactPhase;    // PCM keeps the sine's phase at frame 0
    } cases[] = {
        {"PCM, chosen producer", "pcm.mov", {"-c:a", "pcm_f32le"}, false, true},
        {"PCM, asset reader", "pcm.mov", {"-c:a", "pcm_f32le"}, true, true},
        {"AAC, chosen producer", "aac.mp4", {"-c:a", "aac", "-b:a", "192k"}, false, false},
        {"AAC, asset reader", "aac.mp4", {"-c:a", "aac", "-b:a", "192k"}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The two cases of a codec share one file, so the second finds the movie the first one
        // made.
        const QString path = QFile::exists(dir.filePath(c.file)) ? dir.filePath(c.file) : makeMovie(dir, c.file, c.codec);
        ASSERT_FALSE(path.isEmpty()) << "the ffmpeg tool could not make " << qPrintable(c.file);
        PLError error;
        const QList<PLAssetTrack> tracks = PLAssetTrack::tracksOfMovieAtPath(path, &error);
        const PLAssetTrack* audio = nullptr;
        // The pointer aims into tracks, so that list has to live as long as audio is used. With
        // several audio tracks the last one wins.
        for (const PLAssetTrack& t : tracks)
            audio = t.mediaType == PLAssetTrack::MediaTypeAudio ? &t : audio;
        ASSERT_NE(audio, nullptr) << qPrintable(error.localizedDescription());
        std::shared_ptr<PLAudioSampleProducer> producer =
            c.assetReader ? std::shared_ptr<PLAudioSampleProducer>(PLAVFAudioSampleProducer::create(*audio, {}, &error))
                          : PLAudioSampleProducerForTrack(*audio, {}, &error);
        ASSERT_NE(producer, nullptr) << qPrintable(error.localizedDescription());

        auto cache = std::make_shared<PLAudioSampleCache>();
        auto decoder = PLAudioTrackDecoder::create(producer, cache, &error);
        ASSERT_NE(decoder, nullptr) << qPrintable(error.localizedDescription());
        EXPECT_EQ(decoder->channelCount(), 2u);
        EXPECT_EQ(decoder->nativeSampleRate(), kRate);
        const int64_t total = cache->totalFrames();
        // 3 s at 48 kHz are 144000 frames. The 2048 allowed either way, about 43 ms, leave room
        // for the padding that AAC's fixed-size packets bring.
        EXPECT_NEAR(double(total), kSeconds * kRate, 2048.0);
        // Set before the start, so that the first decode aims at the second chunk and lands on
        // this very frame.
        decoder->setPlayheadHintFrame(kChunk + 1000, 1);
        decoder->startDecoding();
        ASSERT_TRUE(PLWaitFor([&] { return decoder->stage1Generation() >= 1; }));
        EXPECT_EQ(decoder->stage1LandingFrame(), kChunk + 1000);
        ASSERT_TRUE(PLWaitFor([&] { return cache->fullyDecoded(); }, std::chrono::seconds(30)));
        decoder->cancelAndWait();

        // Rounds up so that a partly filled last chunk counts too. That chunk may be shorter than
        // kChunk, which is why the frame count check in the loop leaves it out.
        const int64_t chunks = (total + kChunk - 1) / kChunk;
        EXPECT_EQ(cache->segmentCount(), chunks);
        for (int64_t k = 0; k < chunks; ++k) {
            auto seg = cache->segmentContainingFrame(k * kChunk);
            ASSERT_NE(seg, nullptr) << k;
            ASSERT_FALSE(seg->isSilence()) << k;
            EXPECT_EQ(seg->startFrame(), k * kChunk);
            if (k + 1 < chunks) {
                EXPECT_EQ(seg->frameCount(), uint32_t(kChunk)) << k;
            }
            // A sine's RMS is its peak over the square root of 2, here 0.0884 / 1.414 = 0.0625.
            EXPECT_NEAR(rms(*seg), kAmplitude / std::numbers::sqrt2, 0.005) << k;
        }
        if (c.exactPhase) {
            auto seg = cache->segmentContainingFrame(kChunk);
            const float* left = seg->pcm()->floatChannelData()[0];
            const float* right = seg->pcm()->floatChannelData()[1];
            // Two periods from the second chunk's first frame, computed from the absolute frame
            // number. A shift by one frame would show: near a zero crossing neighbouring samples
            // differ by about 0.0043, over twice the tolerance.
            for (int i = 0; i < 256; ++i) {
                const double expected = kAmplitude * std::sin(2 * std::numbers::pi * kFrequency * double(kChunk + i) / kRate);
                ASSERT_NEAR(left[i], expected, 2e-3) << i;
                ASSERT_NEAR(right[i], expected, 2e-3) << i;
            }
        }
    }
}
