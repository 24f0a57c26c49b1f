// A sound input's buffers reach the movie's track through the delegate: on the device's thread
// without an allocation or a lock, mixed into the track's channels, and none once the exporter was
// taken away.
#include "io/video-out/models/VCAudioIn.h"

#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioTime.h"
#include "platform/export/PLAVFExporter.h"
#include "platform/export/tests/PLAVFExporterTestSupport.h"

#include "libs/dsp/tests/DSPRealTimeCounter.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace {

struct Quiet : PLAVFExporterDelegate {
    void exporterStartedWritingFile(PLAVFExporter*, const QString&) override {}
    void exporterFinishedWritingFile(PLAVFExporter*, const QString&, const QString& e) override { error = e; }
    void exporterReportsSlowDrive(PLAVFExporter*) override {}
    QString error;
};

} // namespace

TEST(VCAudioIn, AFourChannelInputIsMixedIntoAStereoTrackOnItsThreadWithoutAllocatingOrLocking)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("mix.mov"));
    auto heard = std::make_shared<Quiet>();
    PLAVFExporter ex;
    ex.setDelegate(heard);
    const QVariantMap audio = PLLinearPCM48k(2);
    const QVariantMap video{{QStringLiteral("AVVideoCodecKey"), QString::fromLatin1(PLAVFCodec::kJPEG)},
                            {QStringLiteral("AVVideoWidthKey"), 64},
                            {QStringLiteral("AVVideoHeightKey"), 48},
                            {QStringLiteral("fps"), 30.0}};
    ASSERT_TRUE(ex.startExportingToFile(file, audio, video));
    constexpr double kOrigin = 700.0;
    ex.setAudioTimeOrigin(kOrigin);

    auto buffer = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(48000, 4), 480);
    ASSERT_TRUE(buffer);
    buffer->setFrameLength(480);
    const auto fill = [&](float base) {
        for (uint32_t c = 0; c < 4; ++c)
            std::fill_n(buffer->floatChannelData()[c], 480, base * float(c + 1));
    };
    VCAudioIn in;
    const auto push = [&](double at) {
        const PLAudioTime time = PLAudioTime::timeWithHostTime(kOrigin + at);
        in.audioDeviceDidReceiveAudioBuffer(nullptr, *buffer, &time);
    };
    fill(0.9f);
    push(0);   // no exporter yet
    EXPECT_EQ(in.recorded(), 0);

    in.setExporter(&ex);
    fill(0.1f);
    // Half a second in buffers of 10 ms; what they do on the device's thread is counted.
    dsptest::RealTimeCounts counts;
    std::thread device([&] {
        counts = dsptest::realTimeCountsDuring([&] {
            for (int k = 0; k < 50; ++k)
                push(k * 0.01);
        });
    });
    device.join();
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.locks, 0);
    EXPECT_EQ(in.recorded(), 50);

    in.setExporter(nullptr);
    fill(0.9f);   // a marker that must not be in the file
    for (int k = 50; k < 100; ++k)
        push(k * 0.01);
    EXPECT_EQ(in.recorded(), 50);

    PLExportGreyPicturesAndFinish(ex, 30);
    EXPECT_TRUE(heard->error.isEmpty()) << qPrintable(heard->error);
    const std::vector<float> got = PLDecodedSound(file);
    ASSERT_EQ(got.size(), size_t(48000 * 2));
    // Channels 1 and 3 into the left, 2 and 4 into the right, each the mean; then silence.
    qint64 wrong = 0, firstWrong = -1;
    for (qint64 k = 0; k < 48000; ++k)
        for (int ch = 0; ch < 2; ++ch) {
            const float want = k < 24000 ? (ch ? 0.3f : 0.2f) : 0.0f;
            if (std::fabs(got[size_t(k * 2 + ch)] - want) > 2e-3f && wrong++ == 0)
                firstWrong = k;
        }
    EXPECT_EQ(wrong, 0) << "first at track frame " << firstWrong;
}
