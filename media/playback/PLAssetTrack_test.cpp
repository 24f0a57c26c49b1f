#include "media/playback/PLAssetTrack.h"

#include "media/playback/audio/tests/ProducerTestMovies.h"

#include <gtest/gtest.h>

using namespace producertest;

TEST(PLAssetTrackSegments, EditListsBecomeSegmentsAndTimeRange)
{
    const PLAssetTrack aac = audioTrack(movie("aac.mp4"));
    ASSERT_EQ(aac.segments.size(), 1) << "the mov muxer writes one edit for AAC priming";
    EXPECT_FALSE(aac.segments[0].isEmpty);
    EXPECT_DOUBLE_EQ(aac.segments[0].sourceStart.seconds() * kRate, 1024.0);
    EXPECT_DOUBLE_EQ(aac.segments[0].targetStart.seconds(), 0.0);
    EXPECT_NEAR(aac.segments[0].targetDuration.seconds(), 1.0, 1e-3);
    EXPECT_NEAR(aac.segments[0].sourceDuration.seconds(), 1.0, 1e-3);
    EXPECT_EQ(aac.assetPath, movie("aac.mp4"));
    EXPECT_NEAR(aac.timeRangeStart.seconds(), 0.0, 1e-9);

    const PLAssetTrack late = audioTrack(movie("clicks_late.mov"));
    ASSERT_EQ(late.segments.size(), 2);
    EXPECT_TRUE(late.segments[0].isEmpty);
    EXPECT_NEAR(late.segments[0].targetDuration.seconds(), 0.25, 1e-9);
    EXPECT_NEAR(late.segments[1].targetStart.seconds(), 0.25, 1e-9);
    EXPECT_NEAR(late.segments[1].sourceStart.seconds(), 0.0, 1e-9);
    EXPECT_NEAR(late.timeRangeStart.seconds(), 0.25, 1e-9);
    EXPECT_NEAR(late.timeRangeDuration.seconds(), 1.0, 1e-3);

    const PLAssetTrack scaled = audioTrack(movie("clicks_scaled.mov"));
    ASSERT_EQ(scaled.segments.size(), 2);
    EXPECT_NEAR(scaled.segments[1].sourceDuration.seconds(), 0.5, 1e-3) << "half rate plays half the media";
    EXPECT_NEAR(scaled.segments[1].targetDuration.seconds(), 1.0, 1e-3);

    // A file without edit lists plays the whole stream from movie time 0.
    const PLAssetTrack wav = audioTrack(movie("clicks.wav"));
    ASSERT_EQ(wav.segments.size(), 1);
    EXPECT_NEAR(wav.segments[0].targetDuration.seconds(), 1.0, 1e-3);
    EXPECT_NEAR(wav.timeRangeDuration.seconds(), 1.0, 1e-3);
}

// A copy of aac.mp4 with `patch` applied to the bytes from its edit list's box size on.
QString patchedEditList(const char* name, const std::function<void(QByteArray&, int)>& patch)
{
    QFile in(movie("aac.mp4"));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QByteArray b = in.readAll();
    const int at = b.indexOf("elst") - 4;
    if (at < 0)
        return {};
    patch(b, at);
    const QString out = dir().filePath(name);
    QFile f(out);
    return f.open(QIODevice::WriteOnly) && f.write(b) == b.size() ? out : QString();
}

void put32(QByteArray& b, int at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(v >> (24 - 8 * i));
}

TEST(PLAssetTrackSegments, HostileEditListsStayBounded)
{
    struct Case {
        const char* name;
        std::function<void(QByteArray&, int)> patch;
        int segments;
    } cases[] = {
        // Four billion entries announced, one present: only what the box holds is read.
        {"count.mp4", [](QByteArray& b, int at) { put32(b, at + 12, 0xFFFFFFFFu); }, 1},
        // A box larger than its parent: the edit list is not trusted, the stream plays whole.
        {"size.mp4", [](QByteArray& b, int at) { put32(b, at, 0x7FFFFFF0u); }, 1},
        // A media time below -1 is no time: the edit is left out.
        {"time.mp4", [](QByteArray& b, int at) { put32(b, at + 20, 0xFFFFFF00u); }, 0},
    };
    for (const auto& c : cases) {
        const QString path = patchedEditList(c.name, c.patch);
        ASSERT_FALSE(path.isEmpty());
        const PLAssetTrack t = audioTrack(path);
        ASSERT_EQ(t.mediaType, PLAssetTrack::MediaTypeAudio) << c.name;
        EXPECT_EQ(t.segments.size(), c.segments) << c.name;
        for (const auto& s : t.segments)
            EXPECT_TRUE(s.targetDuration.isValid() && s.targetDuration.seconds() < 2) << c.name;
    }
}
