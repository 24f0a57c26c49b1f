// The waveform bin icon of audio files: what is drawn follows the loudness, long files read in
// windows look the same, and files that cannot be decoded give no icon.
#include "media/library/PLAudioWaveformIcon.h"

#include "media/library/tests/PLMediaFixtures.h"
#include "platform/testing/PLLogCapture.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using namespace PLAudioWaveformIcon;

// A 16-bit mono PCM wave file of `seconds`, each sample given by `level(t)` (-1..1).
bool writeWave(const QString& path, double seconds, const std::function<double(double)>& level, int rate = 8000)
{
    const quint32 frames = quint32(seconds * rate);
    QByteArray data;
    data.reserve(int(frames) * 2);
    for (quint32 i = 0; i < frames; ++i) {
        const qint16 v = qint16(std::lround(std::clamp(level(double(i) / rate), -1.0, 1.0) * 32767));
        data.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
    }
    auto le32 = [](quint32 v) {
        const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        return QByteArray(b, 4);
    };
    auto le16 = [](quint16 v) {
        const char b[2] = {char(v), char(v >> 8)};
        return QByteArray(b, 2);
    };
    QByteArray out = QByteArray("RIFF") + le32(36 + quint32(data.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1)
                   + le32(quint32(rate)) + le32(quint32(rate) * 2) + le16(2) + le16(16) + "data" + le32(quint32(data.size()))
                   + data;
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(out) == out.size();
}

// The height of the drawn (non-transparent) run of pixels in column x.
int drawnHeight(const QImage& image, int x)
{
    int top = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        if (qAlpha(image.pixel(x, y)) > 0) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    return top < 0 ? 0 : bottom - top + 1;
}

double sine(double t, double amplitude) { return amplitude * std::sin(2 * M_PI * 440 * t); }

class WaveformIconTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString at(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(WaveformIconTest, SilenceThenToneDrawsALineThenTheTone)
{
    // Read whole, and read in windows as a long file is: the same picture in both.
    const QString path = at("half.wav");
    ASSERT_TRUE(writeWave(path, 4.0, [](double t) { return t < 2.0 ? 0.0 : sine(t, 0.8); }));
    const QImage whole = binIcon(path);
    ASSERT_EQ(whole.size(), QSize(512, 288));
    Options windowed;
    windowed.fullDecodeSeconds = 1.0;
    const auto summary = extract(path, windowed);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->mins.size(), kBucketCount);
    EXPECT_NEAR(summary->durationSeconds, 4.0, 0.01);
    for (const QImage& image : {whole, draw(*summary)}) {
        for (int x : {10, 100, 240}) {
            EXPECT_EQ(drawnHeight(image, x), 1) << "silent column " << x;   // the middle line
            EXPECT_GT(qAlpha(image.pixel(x, 144)), 0);
        }
        for (int x : {270, 400, 500}) {
            // 0.8 of the half height above and below the middle.
            EXPECT_NEAR(drawnHeight(image, x), 0.8 * 288, 6) << "tone column " << x;
            EXPECT_NE(image.pixel(x, 144), image.pixel(x, 144 - 110)) << "the RMS band lies over the peaks";
        }
    }
}

TEST_F(WaveformIconTest, AToneGettingLouderDrawsTallerColumns)
{
    const QString path = at("ramp.wav");
    ASSERT_TRUE(writeWave(path, 3.0, [](double t) { return sine(t, t / 3.0); }, 22050));
    const QImage image = binIcon(path);
    ASSERT_EQ(image.size(), QSize(512, 288));
    int previous = 0;
    for (int x = 32; x < 512; x += 64) {
        const int height = drawnHeight(image, x);
        EXPECT_GT(height, previous) << "column " << x;
        previous = height;
    }
}

TEST_F(WaveformIconTest, CompressedAndMultiChannelAudioFollowsTheLoudnessToo)
{
    // A second of silence, then a second of tone at 0.8, in the codecs and layouts of the kind.
    struct Case {
        const char* name;
        int channels;
        QStringList codec;
    };
    const Case cases[] = {
        {"tone.m4a", 1, {"-c:a", "aac"}},
        {"tone.mp3", 1, {"-c:a", "libmp3lame"}},
        {"tone.flac", 1, {"-c:a", "flac"}},
        {"stereo 24-bit.wav", 2, {"-c:a", "pcm_s24le"}},
    };
    const QString tone = "if(lt(t\\,1)\\,0\\,0.8*sin(2*PI*440*t))";
    PLMediaFixtures fixtures;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One expression per channel: the same sound in each, not mixed down by a remix.
        const QString source = QStringLiteral("aevalsrc=%1:d=2:s=44100").arg(QStringList(c.channels, tone).join('|'));
        const QString path = fixtures.make(c.name, QStringList{"-f", "lavfi", "-i", source} + c.codec);
        ASSERT_FALSE(path.isEmpty()) << qPrintable(fixtures.lastError());
        const QImage image = binIcon(path);
        ASSERT_EQ(image.size(), QSize(512, 288));
        EXPECT_LE(drawnHeight(image, 100), 3);
        EXPECT_NEAR(drawnHeight(image, 400), 0.8 * 288, 16);
    }
}

TEST_F(WaveformIconTest, FilesThatCannotBeDecodedGiveNoIcon)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"empty.wav", QByteArray()},
        {"noise.wav", QByteArray(4096, '\x5a')},
        {"header only.wav", QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16) + QByteArray(16, '\0')},
        {"no audio.mp3", QByteArray("ID3\x03\0\0\0\0\0\0", 10) + QByteArray(2048, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile f(at(c.name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        PLLogCapture log;
        EXPECT_TRUE(binIcon(f.fileName()).isNull());
        EXPECT_EQ(log.count("bin-icon waveform extraction failed"), 1);
    }
    EXPECT_TRUE(binIcon(at("missing.wav")).isNull());
}

TEST_F(WaveformIconTest, AnEmptySummaryOrSizeDrawsNothing)
{
    EXPECT_TRUE(draw(Summary{}).isNull());
    EXPECT_TRUE(draw(Summary{{0.f}, {0.f}, {0.f}, 1.0}, QSize(0, 288)).isNull());
    const QImage silent = draw(Summary{{0.f, 0.f}, {0.f, 0.f}, {0.f, 0.f}, 1.0});
    ASSERT_EQ(silent.size(), QSize(512, 288));
    EXPECT_EQ(drawnHeight(silent, 0), 1);
    EXPECT_EQ(drawnHeight(silent, 511), 1);
}
