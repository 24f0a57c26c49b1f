/*
 * Checks the track summary in two ways: from tracks filled in by hand, where each field can be set
 * to an awkward value, and from real movie files read back from disk. The description text is
 * compared in full, so one string covers type, ID, codec, size, rate and the custom mark together.
 * A last test makes sure that unreadable paths yield no tracks and an error.
 */
#include "PLMoviePlayerTrackInfo.h"

#include "media/library/tests/PLMediaFixtures.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kHap1 = 0x48617031;
constexpr uint32_t kAvc1 = 0x61766331;

PLAssetTrack videoTrack(bool playable, QList<uint32_t> subTypes)
{
    PLAssetTrack t;
    t.trackID = 1;
    t.isPlayable = playable;
    t.mediaType = PLAssetTrack::MediaTypeVideo;
    for (uint32_t s : subTypes)
        t.formatDescriptions.append({s, nullptr});
    // The fractions show that the size is cut, not rounded: 640.7 must print as 640.
    t.naturalSize = QSizeF(640.7, 360.2);
    t.nominalFrameRate = 29.97;
    return t;
}

// The custom pipeline needs both conditions, a track the decoders do not play and a Hap code
// somewhere in its formats; the rows break each condition in turn.
TEST(PLMoviePlayerTrackInfo, VideoTracksChooseTheirPipeline)
{
    struct Case {
        const char* name;
        PLAssetTrack track;
        bool custom;
        QString description;
    };
    // The second row prints 'avc1' and still ends in "custom", because the text shows the first
    // format while the search covers them all. With no formats the code is 0 and the quotes stay
    // empty.
    const Case cases[] = {
        {"Hap that the decoders do not play", videoTrack(false, {kHap1}), true,
         "<PLMoviePlayerTrackInfo video 1 'Hap1' 640x360 @29.97fps custom>"},
        {"a later format with Hap", videoTrack(false, {kAvc1, 0x48617059}), true,
         "<PLMoviePlayerTrackInfo video 1 'avc1' 640x360 @29.97fps custom>"},
        {"natively decodable Hap", videoTrack(true, {kHap1}), false,
         "<PLMoviePlayerTrackInfo video 1 'Hap1' 640x360 @29.97fps>"},
        {"undecodable but not Hap", videoTrack(false, {kAvc1}), false,
         "<PLMoviePlayerTrackInfo video 1 'avc1' 640x360 @29.97fps>"},
        {"no format descriptions", videoTrack(true, {}), false, "<PLMoviePlayerTrackInfo video 1 '' 640x360 @29.97fps>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto info = PLMoviePlayerTrackInfo::createWithAssetTrack(c.track);
        EXPECT_EQ(info->trackType(), PLMoviePlayerTrackInfo::TrackTypeVideo);
        EXPECT_EQ(info->requiresCustomPipeline(), c.custom);
        EXPECT_EQ(info->description(), c.description);
        // Audio fields must keep their defaults on a video track.
        EXPECT_EQ(info->sampleRate(), 0);
        EXPECT_FALSE(info->nativeAudioFormat());
    }
}

TEST(PLMoviePlayerTrackInfo, AudioWithoutLayoutStillGetsAFormat)
{
    auto audio = std::make_shared<PLAudioFormatDescription>();
    audio->mediaSubType = PLAudioStreamBasicDescription::kFormatLinearPCM;
    PLAudioStreamBasicDescription asbd;
    asbd.sampleRate = 44100;
    asbd.formatID = audio->mediaSubType;
    asbd.channelsPerFrame = 2;
    audio->streamDescription = asbd;
    PLAssetTrack t;
    t.trackID = 7;
    t.isPlayable = true;
    t.mediaType = PLAssetTrack::MediaTypeAudio;
    t.formatDescriptions.append({audio->mediaSubType, audio});
    t.naturalSize = QSizeF(10, 10);   // not a video track: ignored

    const PLMoviePlayerTrackInfo info(t);
    ASSERT_TRUE(info.nativeAudioFormat());
    EXPECT_FALSE(info.nativeAudioFormat()->channelLayout);
    EXPECT_EQ(info.sampleRate(), 44100);
    EXPECT_EQ(info.channelCount(), 2);
    // Linear PCM with no list and no layout gets its tag from the channel count, here 2.
    EXPECT_EQ(info.routingLayoutTag(), PLChannelLayoutTag::Stereo);
    EXPECT_EQ(info.naturalSize(), QSizeF());
    EXPECT_EQ(info.description(), "<PLMoviePlayerTrackInfo audio 7 'lpcm' 44100hz 2ch>");

    // A layout whose channels disagree with the stream is dropped, not half-used.
    audio->channelLayout = PLAudioChannelLayout::withTag(PLChannelLayoutTag::MPEG_5_1_A).toBytes();
    // The track shares the description object changed above, so it needs no update. Six channels
    // in the layout against two in the stream force the second attempt, without a layout.
    const PLMoviePlayerTrackInfo mismatched(t);
    ASSERT_TRUE(mismatched.nativeAudioFormat());
    EXPECT_FALSE(mismatched.nativeAudioFormat()->channelLayout);
}

// A track that is neither audio nor video keeps ID, codec and playability; the size and frame rate
// given here must not come through.
TEST(PLMoviePlayerTrackInfo, OtherTracksKeepOnlyIdentity)
{
    PLAssetTrack t;
    t.trackID = 3;
    t.isPlayable = true;
    t.mediaType = PLAssetTrack::MediaTypeOther;
    t.formatDescriptions.append({0x746D6364, nullptr});   // 'tmcd'
    t.naturalSize = QSizeF(1, 1);
    t.nominalFrameRate = 25;
    const PLMoviePlayerTrackInfo info(t);
    EXPECT_EQ(info.trackType(), PLMoviePlayerTrackInfo::TrackTypeOther);
    // Playability is copied for every track type, not just for video.
    EXPECT_TRUE(info.isNativelyDecodable());
    EXPECT_EQ(info.codecSubType(), 0x746D6364u);
    EXPECT_EQ(info.nominalFrameRate(), 0);
    EXPECT_EQ(info.naturalSize(), QSizeF());
    EXPECT_EQ(info.description(), "<PLMoviePlayerTrackInfo other 3 'tmcd'>");
    EXPECT_TRUE(H264andCIBugFlagObject::create());
}

// Movies made by the ffmpeg command, read back through FFmpeg.
TEST(PLMoviePlayerTrackInfo, DescribesTheTracksOfMovieFiles)
{
    PLMediaFixtures fx;
    struct Case {
        const char* name;
        QString path;
        QStringList descriptions;
        QList<uint32_t> routingTags;   // per track, 0 for video
    };
    // Six-channel AAC checks the routing tag of a compressed multichannel track from end to end.
    const QString surround = fx.make("surround.mp4", {"-f", "lavfi", "-i", "sine=frequency=220:sample_rate=48000:duration=0.5",
                                                      "-ac", "6", "-channel_layout", "5.1", "-c:a", "aac"});
    // The rate of 22050 differs from the other files, so a fixed or default rate would show up in
    // the text.
    const QString mono = fx.make("mono.wav", {"-f", "lavfi", "-i", "sine=frequency=220:sample_rate=22050:duration=0.5",
                                              "-ac", "1", "-c:a", "pcm_s16le"});
    // Descriptions and routing tags are parallel lists with one entry per track, in file order.
    // Both Hap files must come out as custom, each with its own code.
    const Case cases[] = {
        {"video and two audio tracks", fx.h264WithTwoAacTracks(),
         {"<PLMoviePlayerTrackInfo video 1 'avc1' 320x240 @25.00fps>", "<PLMoviePlayerTrackInfo audio 2 'aac ' 48000hz 1ch>",
          "<PLMoviePlayerTrackInfo audio 3 'aac ' 48000hz 1ch>"},
         {0, PLChannelLayoutTag::Mono, PLChannelLayoutTag::Mono}},
        {"Hap video only", fx.hap("hap"), {"<PLMoviePlayerTrackInfo video 1 'Hap1' 256x128 @30.00fps custom>"}, {0}},
        {"HapQ video only", fx.hap("hap_q"), {"<PLMoviePlayerTrackInfo video 1 'HapY' 256x128 @30.00fps custom>"}, {0}},
        {"stereo wav", fx.audioOnlyWav(), {"<PLMoviePlayerTrackInfo audio 1 'lpcm' 44100hz 2ch>"}, {PLChannelLayoutTag::Stereo}},
        {"mono wav", mono, {"<PLMoviePlayerTrackInfo audio 1 'lpcm' 22050hz 1ch>"}, {PLChannelLayoutTag::Mono}},
        {"5.1 AAC", surround, {"<PLMoviePlayerTrackInfo audio 1 'aac ' 48000hz 6ch>"}, {PLChannelLayoutTag::MPEG_5_1_A}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty path means that the movie could not be made. The assertion ends the whole test,
        // so later rows do not run, and the fixture's error says why.
        ASSERT_FALSE(c.path.isEmpty()) << qPrintable(fx.lastError());
        PLError error;
        const QList<PLAssetTrack> tracks = PLAssetTrack::tracksOfMovieAtPath(c.path, &error);
        // The sizes must match before the loop, which uses the track's position to index both
        // expected lists.
        ASSERT_EQ(tracks.size(), c.descriptions.size()) << qPrintable(error.localizedDescription());
        for (int i = 0; i < tracks.size(); ++i) {
            // The stream index starts at 0, whereas the track IDs in the expected texts start at
            // 1.
            EXPECT_EQ(tracks[i].streamIndex, i);
            const auto info = PLMoviePlayerTrackInfo::createWithAssetTrack(tracks[i]);
            EXPECT_EQ(info->description(), c.descriptions[i]);
            EXPECT_EQ(info->routingLayoutTag(), c.routingTags[i]);
            if (info->trackType() == PLMoviePlayerTrackInfo::TrackTypeAudio) {
                ASSERT_TRUE(info->nativeAudioFormat());
                // The native format and the summary's own count must agree, because both come from
                // the same stream description.
                EXPECT_EQ(info->nativeAudioFormat()->streamDescription.channelsPerFrame, uint32_t(info->channelCount()));
                EXPECT_TRUE(info->isNativelyDecodable());
            }
        }
    }
}

// Four kinds of bad input: a path that does not exist, a file of repeated junk, the first bytes of
// a real movie, and a folder.
TEST(PLMoviePlayerTrackInfo, UnreadableFilesGiveNoTracks)
{
    PLMediaFixtures fx;
    const QString junk = fx.folder() + "/junk.mov";
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, '\x5a'));
    // Closing writes out buffered bytes, so the reader finds the full 4096 on disk.
    f.close();
    const QString h264 = fx.withChapters();
    ASSERT_FALSE(h264.isEmpty()) << qPrintable(fx.lastError());
    QFile whole(h264);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QString cut = fx.folder() + "/cut.mp4";
    QFile truncated(cut);
    ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
    // Forty bytes keep the beginning of a real movie but not its content, so the file starts
    // plausibly and then ends.
    truncated.write(whole.read(40));
    truncated.close();
    for (const QString& path : {fx.folder() + "/missing.mov", junk, cut, fx.folder()}) {
        SCOPED_TRACE(qPrintable(path));
        // A new error for each path, so that a domain set by an earlier failure cannot satisfy the
        // check.
        PLError error;
        EXPECT_TRUE(PLAssetTrack::tracksOfMovieAtPath(path, &error).isEmpty());
        EXPECT_EQ(error.domain, PLAssetTrack::errorDomain());
    }
}

} // namespace
