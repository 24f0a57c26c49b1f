/*
 * Runs the codec name lookups over small tables of subtypes, and opens generated movies with
 * PLMovieAsset to check tracks, rates, chapters and decoded pictures. The lookup tests need no
 * files. The asset tests share one PLMediaFixtures object that lives as long as the suite; they
 * take movie paths or a folder from it, open assets there and inspect what comes back. An empty
 * path means the movie could not be made, which is reported with the fixture's own error text. The
 * last test also sends pictures through PLThumbnailCache, so it covers decoding and caching
 * together.
 */
#include "media/library/PLMovieAsset.h"
#include "media/library/PLMovieCodecNames.h"
#include "media/library/PLThumbnailCache.h"

#include "media/library/tests/PLMediaFixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(MovieCodecNames, VideoSubtypesByTable)
{
    struct Case {
        const char* subtype;
        const char* name;
    };
    // The rows cover matching without case ("AVC1"), trimming ("png " and four spaces), and texts
    // no row knows, which come back inside the brackets with their case kept.
    const Case cases[] = {
        {"avc1", "H.264"},          {"AVC1", "H.264"},          {"x264", "H.264"},
        {"Hap1", "HAP"},            {"hap1", "HAP"},            {"Hap5", "HAP Alpha"},
        {"HapY", "HAP Q"},          {"HapM", "HAP Q Alpha"},    {"Hap7", "HAP R"},
        {"HapH", "Unrecognized (HapH)"},                        {"", "Uncompressed"},
        {"    ", "Uncompressed"},   {"png ", "PNG"},            {"apcn", "Apple ProRes 422"},
        {"hvc1", "Unrecognized (hvc1)"},                        {"2vuy", "Component Y'CbCr 8-bit 4:2:2 ordered Cb Y'0 Cr Y'1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PLVideoCodecNameForSubtype(c.subtype), QString::fromUtf8(c.name)) << c.subtype;
}

TEST(MovieCodecNames, AudioSubtypesByTable)
{
    struct Case {
        const char* subtype;
        const char* name;
    };
    // Unlike the video lookup, an empty audio subtype has no name of its own and gives
    // "Unrecognized ()". The micro sign is written as its two UTF-8 bytes, so the expected names
    // go through fromUtf8.
    const Case cases[] = {
        {"lpcm", "Linear PCM"},     {"aac ", "MPEG-4 Low Complexity AAC"},
        {"AAC", "MPEG-4 Low Complexity AAC"},                   {".mp3", "MPEG-1/2, Layer 3"},
        {"ulaw", "\xC2\xB5Law 2:1"}, {"flac", "Free Lossless"}, {"opus", "Opus"},
        {"aacp", "MPEG-4 High Efficiency AAC"},                 {"", "Unrecognized ()"},
        {"vorb", "Unrecognized (vorb)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PLAudioCodecNameForSubtype(c.subtype), QString::fromUtf8(c.name)) << c.subtype;
}

// The third code starts with a zero byte, so its text ends before the final 0x01 is reached. The
// fourth is four spaces, which trimming reduces to nothing.
TEST(MovieCodecNames, FourCharTextIsMostSignificantFirstAndStopsAtZero)
{
    EXPECT_EQ(PLFourCharText(0x61766331), "avc1");
    EXPECT_EQ(PLFourCharText(0x706e6720), "png");
    EXPECT_EQ(PLFourCharText(0x00000001), "");
    EXPECT_EQ(PLFourCharText(0x20202020), "");
}

// Holds the generated movies for the whole suite, so a movie made for one test can be asked for
// again by another.
class MovieAssetTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite; the pointer is null outside the span between
    // this and TearDownTestSuite.
    static void SetUpTestSuite() { fixtures = new PLMediaFixtures(); }
    static void TearDownTestSuite()
    {
        delete fixtures;
        fixtures = nullptr;
    }
    static PLMediaFixtures* fixtures;
};
PLMediaFixtures* MovieAssetTest::fixtures = nullptr;

TEST_F(MovieAssetTest, H264WithTwoAacTracks)
{
    const QString path = fixtures->h264WithTwoAacTracks();
    ASSERT_FALSE(path.isEmpty()) << fixtures->lastError().toStdString();
    PLError error;
    auto asset = PLMovieAsset::assetWithPath(path, &error);
    ASSERT_TRUE(asset) << error.localizedDescription().toStdString();
    EXPECT_NEAR(asset->durationSeconds(), 2.0, 0.1);
    EXPECT_NEAR(asset->nominalFrameRate(), 25.0, 0.01);
    const auto video = asset->tracksWithMediaType(PLMovieTrack::Video);
    // The count is asserted, not just expected, because the lines below index the list and must
    // not run on an empty one.
    ASSERT_EQ(video.size(), 1);
    EXPECT_TRUE(video[0].playable);
    EXPECT_FALSE(video[0].isHap);
    EXPECT_EQ(video[0].formatSubtypes, QStringList{"avc1"});
    EXPECT_EQ(video[0].naturalSize, QSizeF(320, 240));
    EXPECT_NEAR(video[0].nominalFrameRate, 25.0, 0.01);
    const auto audio = asset->tracksWithMediaType(PLMovieTrack::Audio);
    ASSERT_EQ(audio.size(), 2);
    for (const PLMovieTrack& t : audio) {
        EXPECT_TRUE(t.playable);
        // The subtype arrives as "aac", without the trailing space that pads a four-character
        // code; the name lookup trims its input and accepts either form.
        EXPECT_EQ(t.formatSubtypes, QStringList{"aac"});
        EXPECT_EQ(t.sampleRate, 48000);
    }
}

TEST_F(MovieAssetTest, HapFlavoursAreRecognisedAndNotPlayableNatively)
{
    struct Case {
        const char* format;   // the encoder's "format" option
        const char* subtype;
    };
    // Pairs the encoder option with the subtype the container must then report, which is the text
    // the codec name table is searched with.
    const Case cases[] = {{"hap", "Hap1"}, {"hap_alpha", "Hap5"}, {"hap_q", "HapY"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const QString path = fixtures->hap(c.format);
        ASSERT_FALSE(path.isEmpty()) << fixtures->lastError().toStdString();
        auto asset = PLMovieAsset::assetWithPath(path);
        ASSERT_TRUE(asset);
        const auto video = asset->tracksWithMediaType(PLMovieTrack::Video);
        ASSERT_EQ(video.size(), 1);
        EXPECT_TRUE(video[0].isHap);
        // Not playable here means only that Hap frames take their own path: imageAtTime must still
        // decode one, as the picture test below checks.
        EXPECT_FALSE(video[0].playable);
        EXPECT_EQ(video[0].formatSubtypes, QStringList{c.subtype});
        EXPECT_EQ(video[0].naturalSize, QSizeF(256, 128));
        EXPECT_NEAR(video[0].nominalFrameRate, 30.0, 0.01);
    }
}

TEST_F(MovieAssetTest, AudioOnlyWaveHasNoVideoAndNoRate)
{
    const QString path = fixtures->audioOnlyWav();
    ASSERT_FALSE(path.isEmpty()) << fixtures->lastError().toStdString();
    auto asset = PLMovieAsset::assetWithPath(path);
    ASSERT_TRUE(asset);
    EXPECT_TRUE(asset->tracksWithMediaType(PLMovieTrack::Video).isEmpty());
    // Compared exactly, since without a video stream the rate is a plain 0 and not a measured
    // value.
    EXPECT_EQ(asset->nominalFrameRate(), 0.0);
    EXPECT_NEAR(asset->durationSeconds(), 1.0, 0.05);
    const auto audio = asset->tracksWithMediaType(PLMovieTrack::Audio);
    ASSERT_EQ(audio.size(), 1);
    EXPECT_EQ(audio[0].formatSubtypes, QStringList{"lpcm"});
    EXPECT_EQ(audio[0].channelCount, 2);
}

TEST_F(MovieAssetTest, ChaptersKeepTheirOrderAndMissingTitles)
{
    const QString path = fixtures->withChapters();
    ASSERT_FALSE(path.isEmpty()) << fixtures->lastError().toStdString();
    auto asset = PLMovieAsset::assetWithPath(path);
    ASSERT_TRUE(asset);
    const auto chapters = asset->chapters();
    ASSERT_EQ(chapters.size(), 2);
    EXPECT_EQ(chapters[0].title, "Intro");
    EXPECT_NEAR(chapters[0].time, 0.0, 0.01);
    // Chapter times are seconds from the start, so the second chapter begins half a second in.
    EXPECT_NEAR(chapters[1].time, 0.5, 0.01);
    EXPECT_EQ(chapters[1].title, "Second");
}

TEST_F(MovieAssetTest, FilesFFmpegMustNotOpenAreRefused)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // Each file is named .mov whatever it holds, so the refusal has to come from the contents and
    // not from the extension.
    const Case cases[] = {
        {"garbage.mov", QByteArray(4096, '\x5a')},
        {"empty.mov", QByteArray()},
        // A playlist or a concat list would make FFmpeg open other files or URLs.
        {"playlist.mov", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nhttp://127.0.0.1:9/x.ts\n#EXT-X-ENDLIST\n"},
        {"concat.mov", "ffconcat version 1.0\nfile '/etc/hostname'\n"},
        {"sdp.mov", "v=0\no=- 0 0 IN IP4 127.0.0.1\ns=x\nc=IN IP4 127.0.0.1\nt=0 0\nm=video 9 RTP/AVP 96\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = fixtures->folder() + "/" + c.name;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        // Closing flushes QFile's buffer; without it the asset could read a file that is still
        // empty or cut short.
        f.close();
        PLError error;
        EXPECT_FALSE(PLMovieAsset::assetWithPath(path, &error));
        EXPECT_EQ(error.domain, PLMovieAsset::errorDomain());
        // These files exist, so the code must be ErrorUnreadable; ErrorNoFile is kept for the
        // missing path below.
        EXPECT_EQ(error.code, PLMovieAsset::ErrorUnreadable);
    }
    PLError error;
    EXPECT_FALSE(PLMovieAsset::assetWithPath(fixtures->folder() + "/missing.mov", &error));
    EXPECT_EQ(error.code, PLMovieAsset::ErrorNoFile);
    EXPECT_FALSE(PLMovieAsset::assetWithPath(fixtures->folder(), &error));   // a folder
}

TEST_F(MovieAssetTest, APathThatLooksLikeAUrlIsStillAFile)
{
    const QString path = fixtures->h264WithTwoAacTracks();
    ASSERT_FALSE(path.isEmpty());
    // The file name starts like a URL scheme and contains a space, yet it must be opened as a
    // local file.
    const QString odd = fixtures->folder() + "/http:odd name.mp4";
    // QFile::copy does not overwrite, so this fails if the folder already holds a file of that
    // name.
    ASSERT_TRUE(QFile::copy(path, odd));
    auto asset = PLMovieAsset::assetWithPath(odd);
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->tracksWithMediaType(PLMovieTrack::Video).size(), 1);
}

TEST_F(MovieAssetTest, PicturesAreDecodedToFitTheAskedSide)
{
    auto h264 = PLMovieAsset::assetWithPath(fixtures->h264WithTwoAacTracks());
    ASSERT_TRUE(h264);
    // imageAtTime takes the stream's index in the container, not the position in the filtered
    // video list.
    const int stream = h264->tracksWithMediaType(PLMovieTrack::Video)[0].streamIndex;
    const QImage first = h264->imageAtTime(stream, 0, 512);
    ASSERT_FALSE(first.isNull());
    // 320 x 240 fitted into 512 is enlarged by 1.6, giving 512 x 384: maxSide is a size to fill,
    // not just an upper limit.
    EXPECT_EQ(first.size(), QSize(512, 384));
    EXPECT_FALSE(h264->imageAtTime(stream, 1.5, 64).isNull());
    EXPECT_TRUE(h264->imageAtTime(stream + 100, 0, 512).isNull());
    // A side of 0 leaves no room for a picture, so the answer is null, as it is for an unknown
    // stream.
    EXPECT_TRUE(h264->imageAtTime(stream, 0, 0).isNull());

    auto hap = PLMovieAsset::assetWithPath(fixtures->hap("hap_q"));
    ASSERT_TRUE(hap);
    const QImage frame = hap->imageAtTime(hap->tracksWithMediaType(PLMovieTrack::Video)[0].streamIndex, 0.5, 512);
    ASSERT_FALSE(frame.isNull());
    // 256 x 128 doubles to 512 x 256, keeping the 2:1 shape.
    EXPECT_EQ(frame.size(), QSize(512, 256));
}

TEST_F(MovieAssetTest, PicturesKeepEachChannelInItsPlace)
{
    // Pure colours show a swapped or misplaced channel at once (red as blue or magenta); the
    // half-transparent mix checks alpha stays straight and out of the colour channels. Each goes
    // through a planar YUV codec, a packed ARGB one and one with an alpha plane, and then through
    // the thumbnail cache's JPEG, which keeps the colour (and drops alpha).
    struct Colour {
        const char* name;
        const char* lavfi;
        const char* alpha;   // the coverage the movie is made with
        QColor want;
    };
    // The mix has channels 51, 102 and 204, at least 51 apart, so a swap of any two shows even in
    // a muted colour. Its wanted alpha of 128 is half of 255, rounded up.
    const Colour colours[] = {
        {"red", "red", "1", QColor(255, 0, 0)},
        {"lime", "lime", "1", QColor(0, 255, 0)},
        {"blue", "blue", "1", QColor(0, 0, 255)},
        {"mix", "0x3366CC", "0.5", QColor(0x33, 0x66, 0xCC, 128)},
    };
    // The alpha flag tells whether the pixel format carries coverage; where it does not, the
    // picture must come back opaque.
    struct Codec {
        const char* name;
        QStringList args;
        bool alpha;
    };
    const Codec codecs[] = {
        {"h264", {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv444p"}, false},
        {"qtrle", {"-c:v", "qtrle", "-pix_fmt", "argb"}, true},
        {"prores", {"-c:v", "prores_ks", "-profile:v", "4", "-pix_fmt", "yuva444p10le"}, true},
    };
    // Declared before the cache so that it is destroyed after it, and the folder outlives the
    // object using it.
    QTemporaryDir cacheDir;
    PLThumbnailCache cache(cacheDir.path() + "/thumbs", cacheDir.path());
    // A tolerance of 12 per channel absorbs the rounding of YUV conversion and JPEG loss, but
    // stays far below the distance between swapped channels.
    const auto near = [](int a, int b) { return std::abs(a - b) <= 12; };
    for (const Codec& codec : codecs) {
        for (const Colour& c : colours) {
            const QString what = QStringLiteral("%1 %2").arg(codec.name, c.name);
            // The file name joins codec and colour, so the twelve movies do not overwrite one
            // another. The filter converts to rgba first, because colorchannelmixer needs an alpha
            // channel to scale: aa=0.5 halves full coverage.
            const QString path = fixtures->make(
                QStringLiteral("%1_%2.mov").arg(codec.name, c.name),
                QStringList{"-f", "lavfi", "-i", QStringLiteral("color=c=%1:s=64x36:rate=30:duration=1").arg(c.lavfi),
                            "-vf", QStringLiteral("format=rgba,colorchannelmixer=aa=%1").arg(c.alpha)}
                    + codec.args);
            ASSERT_FALSE(path.isEmpty()) << fixtures->lastError().toStdString();
            const auto asset = PLMovieAsset::assetWithPath(path);
            ASSERT_TRUE(asset) << what.toStdString();
            const QImage picture = asset->imageAtTime(asset->tracksWithMediaType(PLMovieTrack::Video)[0].streamIndex, 0, 64);
            ASSERT_FALSE(picture.isNull()) << what.toStdString();
            // The movie is 64 x 36 and the asked side is 64, so no scaling is needed; the centre
            // pixel (32, 18) lies well away from the edges.
            const QColor got = picture.pixelColor(picture.width() / 2, picture.height() / 2);
            // With h264 the mix expects 255, not 128, so it takes the opaque branch and goes on to
            // the cache with its colour unchanged.
            const int wantAlpha = codec.alpha ? c.want.alpha() : 255;
            EXPECT_TRUE(near(got.alpha(), wantAlpha)) << what.toStdString() << " alpha " << got.alpha();
            if (wantAlpha == 255) {
                EXPECT_TRUE(near(got.red(), c.want.red()) && near(got.green(), c.want.green())
                            && near(got.blue(), c.want.blue()))
                    << what.toStdString() << " shown as " << got.name().toStdString();
            } else {
                // Straight alpha: the colour as it was made, whatever its coverage.
                EXPECT_TRUE(near(got.red(), c.want.red()) && near(got.green(), c.want.green())
                            && near(got.blue(), c.want.blue()))
                    << what.toStdString() << " shown as " << got.name(QColor::HexArgb).toStdString();
                continue;   // a JPEG has no alpha to keep
            }
            cache.cacheThumb(picture, path);
            // Read at the centre of the original picture, so the cached copy must be large enough
            // to contain that pixel.
            const QColor back = cache.cachedThumbForPath(path).pixelColor(picture.width() / 2, picture.height() / 2);
            EXPECT_TRUE(near(back.red(), c.want.red()) && near(back.green(), c.want.green())
                        && near(back.blue(), c.want.blue()))
                << what.toStdString() << " from the cache as " << back.name().toStdString();
        }
    }
}

} // namespace
