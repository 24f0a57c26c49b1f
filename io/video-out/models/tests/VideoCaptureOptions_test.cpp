/*
 * Exercises the recorder's options without running an exporter: defaults, snapshots saved and
 * loaded, the settings maps meant for the exporter, the audio hook and the folder check. Several
 * tests reuse one options object across steps, so the state left by one step is part of what the
 * next one checks.
 */
#include "io/video-out/models/VideoCaptureOptions.h"

#include "platform/export/PLAVFExporter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(VideoCaptureOptions, RateDefaultsAndOldQualityIndexes)
{
    for (auto [canvas, fps] : {std::pair{60.0, 30.0}, {24.0, 24.0}, {120.0, 30.0}})
        EXPECT_EQ(VideoCaptureOptions(canvas).fps(), fps);
    struct Case {
        QVariantMap snapshot;
        double quality;
    };
    // The old index counts quarters: 1 gives 0.25 and 4 gives 1.0. When both keys are there,
    // avfVidQuality wins over the index; with neither, the quality is 0.76.
    const Case cases[] = {
        {{{"vidQuality", 1}}, 0.25},
        {{{"vidQuality", 4}}, 1.0},
        {{{"vidQuality", 1}, {"avfVidQuality", 0.5}}, 0.5},
        {{}, 0.76},
    };
    for (const auto& c : cases) {
        VideoCaptureOptions o;
        // A value that no row expects, so a load that left the quality alone would fail, also for
        // the empty snapshot.
        o.setVidQuality(0.1);
        o.loadSnapshot(c.snapshot);
        EXPECT_DOUBLE_EQ(o.vidQuality(), c.quality);
    }
}

TEST(VideoCaptureOptions, SnapshotsRoundTripAndOldOnesClearTheCustomFolder)
{
    VideoCaptureOptions a;
    a.setVidCodecIdentifier(QString::fromLatin1(PLAVFCodec::kH264));
    a.setRes(QSizeF(1280, 720));
    a.setNativeRes(false);
    a.setAudio(false);
    a.setAudioFormat(PLAVFAudioFormat::kAAC);
    a.setCustomExportDir(QStringLiteral("~/Clips"));
    a.setDoCustomExport(true);
    a.setImgCapFileType(1);
    VideoCaptureOptions b;
    b.loadSnapshot(a.createSnapshot());
    EXPECT_EQ(b.createSnapshot(), a.createSnapshot());
    // Checked apart from the snapshots, which would also be equal if both had left the size out.
    EXPECT_EQ(b.res(), QSizeF(1280, 720));
    EXPECT_EQ(b.createSnapshot().value("res").toString(), QStringLiteral("{1280, 720}"));

    // b still holds the folder, the flag and file type 1 from the load before. Keys missing from a
    // snapshot must put the defaults back, not keep those values.
    b.loadSnapshot({{"audio", true}});
    EXPECT_FALSE(b.doCustomExport());
    EXPECT_TRUE(b.customExportDir().isEmpty());
    EXPECT_EQ(b.imgCapFileType(), 3);
}

TEST(VideoCaptureOptions, SettingsForTheExporter)
{
    struct Case {
        const char* codec;
        bool quality;
    };
    const Case cases[] = {{PLAVFCodec::kJPEG, true},   {PLAVFCodec::kH264, false}, {PLAVFCodec::kHEVC, false},
                          {PLAVFCodec::kProRes422, false}, {PLAVFCodec::kHap, true}, {PLAVFCodec::kHapAlpha, true},
                          {PLAVFCodec::kHapQ, false}, {"other", false}};
    VideoCaptureOptions o;
    for (const auto& c : cases) {
        o.setVidCodecIdentifier(QString::fromLatin1(c.codec));
        const QVariantMap v = o.createVideoExportSettingsDict();
        EXPECT_EQ(v.value("AVVideoCodecKey").toString(), QLatin1String(c.codec));
        EXPECT_EQ(v.contains("AVVideoQualityKey"), c.quality) << c.codec;
    }
    // With no codec there are no video settings at all, rather than a map with an empty codec.
    o.setVidCodecIdentifier(QString());
    EXPECT_TRUE(o.createVideoExportSettingsDict().isEmpty());
    o.setAudioFormat(PLAVFAudioFormat::kALAC);
    EXPECT_EQ(o.createAudioExportSettingsDict().value("AVFormatIDKey").toUInt(), PLAVFAudioFormat::kALAC);
}

TEST(VideoCaptureOptions, AudioHookOnlyOnChangeAndFoldersChecked)
{
    VideoCaptureOptions o;
    int told = 0;
    o.setAudioChangedHook([&] { told++; });
    // Audio is on from the start, so this changes nothing and the hook stays quiet.
    o.setAudio(true);
    EXPECT_EQ(told, 0);
    o.setAudio(false);
    EXPECT_EQ(told, 1);
    // Loading a snapshot reports a change just as the setter does: audio was off and comes back
    // on.
    o.loadSnapshot({{"audio", true}});
    EXPECT_EQ(told, 2);

    QTemporaryDir dir;
    QFile file(dir.filePath("plain"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QDir(dir.path()).mkdir("ro");
    // Readable and searchable but not writable: the folder exists, yet no movie could be created
    // in it.
    QFile::setPermissions(dir.filePath("ro"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(VideoCaptureOptions::dirIsUsable(dir.path() + "/"));
    EXPECT_FALSE(VideoCaptureOptions::dirIsUsable(dir.filePath("plain")));
    EXPECT_FALSE(VideoCaptureOptions::dirIsUsable(dir.filePath("missing")));
    EXPECT_FALSE(VideoCaptureOptions::dirIsUsable(QString()));
    // Root is not held back by permission bits, so the read-only folder can be checked only as
    // another user.
    if (geteuid() != 0)
        EXPECT_FALSE(VideoCaptureOptions::dirIsUsable(dir.filePath("ro")));
}
