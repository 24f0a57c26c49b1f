/*
 * Writes real movies into temporary folders and measures them from outside with the ffprobe and
 * ffmpeg tools, which must be installed. A case starts an exporter with settings maps, hands over
 * sound and pictures, stops it and waits; the finished file and the final counters are judged
 * after that, because the writer thread works on them until then. Expected sound is computed again
 * from the formula that made it and compared frame by frame. Starts that must fail are judged at
 * once, from the returned error and the delegate's record. The last test covers free disk space
 * and writes no movie.
 */
#include "platform/export/PLAVFExporter.h"
#include "platform/export/PLFreeSpace.h"
#include "platform/export/tests/PLAVFExporterTestSupport.h"

#include "platform/testing/PLLogCapture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Records what the exporter tells its delegate. Callbacks can come on the writer thread, so each
// takes the mutex. The tests read the fields without it, which holds only after waitUntilFinished
// or a failed start, when no further callback is expected.
struct Heard : PLAVFExporterDelegate {
    std::mutex m;
    int started = 0, finished = 0, slow = 0;
    QString error;
    void exporterStartedWritingFile(PLAVFExporter*, const QString&) override { std::lock_guard g(m); started++; }
    void exporterFinishedWritingFile(PLAVFExporter*, const QString&, const QString& e) override
    {
        std::lock_guard g(m);
        finished++;
        error = e;
    }
    void exporterReportsSlowDrive(PLAVFExporter*) override { std::lock_guard g(m); slow++; }
};

// Standard output only. A tool that is missing or prints nothing gives an empty array, and the
// callers turn that into an empty result that fails their checks. After 60 seconds the wait ends
// and whatever has arrived by then is returned.
QByteArray run(const QString& tool, const QStringList& args)
{
    QProcess p;
    p.start(tool, args);
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

// `which` is an ffprobe stream specifier such as "v:0" or "a:0". With -count_frames the tool
// decodes the stream to count its frames, so nb_read_frames is a real count and not one copied
// from the header. Without such a stream the object is empty, and its values read as empty strings
// and zeros.
QJsonObject probeStream(const QString& file, const char* which)
{
    const QByteArray out = run(QStringLiteral("ffprobe"),
                               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                                QStringLiteral("-select_streams"), QLatin1String(which), QStringLiteral("-show_streams"),
                                QStringLiteral("-of"), QStringLiteral("json"), file});
    const auto streams = QJsonDocument::fromJson(out).object().value(QStringLiteral("streams")).toArray();
    return streams.isEmpty() ? QJsonObject() : streams.first().toObject();
}

// Presentation times in seconds, in the order the packets lie in the file. They are not sorted
// here, so a caller checking that they rise also checks the packet order. The output ends with a
// newline, whose empty last piece is skipped.
std::vector<double> packetTimes(const QString& file)
{
    const QByteArray out = run(QStringLiteral("ffprobe"),
                               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                QStringLiteral("v:0"), QStringLiteral("-show_entries"), QStringLiteral("packet=pts_time"),
                                QStringLiteral("-of"), QStringLiteral("csv=p=0"), file});
    std::vector<double> times;
    for (const QByteArray& line : out.split('\n'))
        if (!line.trimmed().isEmpty())
            times.push_back(line.trimmed().toDouble());
    return times;
}

// The middle pixel of the first decoded frame.
QColor firstFrameMiddle(const QString& file, int w, int h)
{
    const QByteArray raw = run(QStringLiteral("ffmpeg"),
                               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), file,
                                QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"),
                                QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"),
                                QStringLiteral("-")});
    // rgb24 rows are packed, three bytes a pixel, so w and h must be the written size, not the one
    // asked for. For 160 by 90: (45 * 160 + 80) * 3 = 21840.
    const qsizetype at = (qsizetype(h / 2) * w + w / 2) * 3;
    if (raw.size() < at + 3)
        return QColor();
    return QColor(uchar(raw[at]), uchar(raw[at + 1]), uchar(raw[at + 2]));
}

// One map serves all the codecs tested here, so the quality goes along even where a codec has
// none. The default rate of 30 matches the 1/30 s steps in which the tests hand over pictures.
QVariantMap video(const char* codec, int w, int h, double fps = 30)
{
    return {{QStringLiteral("AVVideoCodecKey"), QString::fromLatin1(codec)},
            {QStringLiteral("AVVideoWidthKey"), w},
            {QStringLiteral("AVVideoHeightKey"), h},
            {QStringLiteral("AVVideoQualityKey"), 0.76},
            {QStringLiteral("fps"), fps}};
}

// Thirty frames, one a 1/30 s, of an orange picture with a moving bar (so frames differ).
void writeSecond(PLAVFExporter& ex, int w, int h)
{
    // The caller passes the written size as w and h, since that is the size of the buffers. The
    // bar fills only the top eighth (11 of 90 rows), which leaves the middle pixel orange for the
    // colour check. Its stripes are 4 pixels wide and swap black and white with each frame.
    for (int i = 0; i < 30; ++i) {
        QImage img = ex.allocatePixelBufferForExport();
        // A fatal assertion leaves only this helper, not the test that called it; the caller then
        // goes on and fails on its frame count.
        ASSERT_FALSE(img.isNull());
        img.fill(QColor(230, 120, 40));
        for (int y = 0; y < h / 8; ++y)
            for (int x = 0; x < w; ++x)
                img.setPixelColor(x, y, (x / 4 + i) % 2 ? Qt::white : Qt::black);
        // A test writes faster than an encoder can keep up; a performer's frames come in time.
        while (ex.pendingFrames() >= PLAVFExporter::kQueueFrames - 1)
            std::this_thread::yield();
        // Times are in 1/3000 s: frame 1 is at 100/3000 = 1/30 s, frame 29 at 2900/3000, about
        // 0.967 s.
        ex.exportPixelBuffer(img, i * 100, 3000);
    }
}

// The written size can be smaller than the one asked for. HEVC rounds down to even numbers here,
// 161 by 91 becoming 160 by 90, and Hap to multiples of four, 162 by 90 becoming 160 by 88. The id
// is also the file's name and the trace label.
struct CodecCase {
    const char* id;
    const char* codecName;
    const char* tag;
    int w, h;          // asked for
    int outW, outH;    // written
};

}

TEST(PLAVFExporter, EachVideoCodecWritesASecondOfRisingFramesOfTheRightColour)
{
    const CodecCase cases[] = {
        {PLAVFCodec::kJPEG, "mjpeg", "jpeg", 160, 90, 160, 90},
        {PLAVFCodec::kH264, "h264", "avc1", 160, 90, 160, 90},
        {PLAVFCodec::kHEVC, "hevc", "hvc1", 161, 91, 160, 90},
        {PLAVFCodec::kProRes422, "prores", "apcn", 160, 90, 160, 90},
        {PLAVFCodec::kProRes4444, "prores", "ap4h", 160, 90, 160, 90},
        {PLAVFCodec::kHap, "hap", "Hap1", 162, 90, 160, 88},
        {PLAVFCodec::kHapAlpha, "hap", "Hap5", 160, 88, 160, 88},
        {PLAVFCodec::kHapQ, "hap", "HapY", 160, 88, 160, 88},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const QString file = dir.filePath(QStringLiteral("%1.mov").arg(QLatin1String(c.id)));
        // The exporter takes a weak_ptr, so this pointer is what keeps the delegate alive.
        // Declared before the exporter, it is destroyed after it, and so can still be told of a
        // file that the exporter's destructor finishes when an assertion ends the test early.
        auto heard = std::make_shared<Heard>();
        PLAVFExporter ex;
        ex.setDelegate(heard);
        ASSERT_TRUE(ex.startExportingToFile(file, {}, video(c.id, c.w, c.h)));
        EXPECT_EQ(ex.destination(), file);
        writeSecond(ex, c.outW, c.outH);
        ex.stopExporting();
        ex.waitUntilFinished();
        EXPECT_EQ(heard->started, 1);
        EXPECT_EQ(heard->finished, 1);
        EXPECT_TRUE(heard->error.isEmpty()) << qPrintable(heard->error);
        // Exactly 30 needs a run without drops, which is why writeSecond waits for room in the
        // queue before each frame.
        EXPECT_EQ(ex.framesWritten(), 30);

        const QJsonObject s = probeStream(file, "v:0");
        EXPECT_EQ(s.value(QStringLiteral("codec_name")).toString(), QLatin1String(c.codecName));
        EXPECT_EQ(s.value(QStringLiteral("codec_tag_string")).toString(), QLatin1String(c.tag));
        EXPECT_EQ(s.value(QStringLiteral("width")).toInt(), c.outW);
        EXPECT_EQ(s.value(QStringLiteral("height")).toInt(), c.outH);
        // ffprobe's JSON gives the frame count as a string, while width and height are numbers;
        // toInt on this value would give 0.
        EXPECT_EQ(s.value(QStringLiteral("nb_read_frames")).toString(), QStringLiteral("30"));
        const auto times = packetTimes(file);
        ASSERT_EQ(times.size(), 30u);
        for (size_t i = 1; i < times.size(); ++i)
            EXPECT_GT(times[i], times[i - 1]);
        // Thirty frames have 29 gaps between them, so the first and last times lie 29/30 s apart,
        // not a full second.
        EXPECT_NEAR(times.back() - times.front(), 29.0 / 30.0, 0.002);
        const QColor mid = firstFrameMiddle(file, c.outW, c.outH);
        // These codecs are lossy and most of them go through another colour space, so the orange
        // comes back only approximately. An output too short for the middle pixel gives an invalid
        // colour with red 0, which fails here.
        EXPECT_NEAR(mid.red(), 230, 12);
        EXPECT_NEAR(mid.green(), 120, 12);
        EXPECT_NEAR(mid.blue(), 40, 12);
    }
}

// All the sound is handed over before the first picture. That is 94 blocks of 512, or 48128
// frames, just over one second and so within kSoundLeadSeconds. No block carries a time and no
// origin is set, so the track simply starts with the first block.
TEST(PLAVFExporter, EachSoundFormatIsWrittenBesideThePictures)
{
    struct AudioCase {
        quint32 format;
        const char* codecName;
        int channels;
    };
    const AudioCase cases[] = {
        {PLAVFAudioFormat::kLPCM, "pcm_s16le", 2},
        {PLAVFAudioFormat::kAAC, "aac", 2},
        {PLAVFAudioFormat::kALAC, "alac", 1},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codecName);
        const QString file = dir.filePath(QStringLiteral("%1.mov").arg(QLatin1String(c.codecName)));
        auto heard = std::make_shared<Heard>();
        PLAVFExporter ex;
        ex.setDelegate(heard);
        const QVariantMap audio{{QStringLiteral("AVFormatIDKey"), c.format},
                                {QStringLiteral("AVSampleRateKey"), 48000},
                                {QStringLiteral("AVNumberOfChannelsKey"), c.channels}};
        ASSERT_TRUE(ex.startExportingToFile(file, audio, video(PLAVFCodec::kJPEG, 64, 48)));
        EXPECT_TRUE(ex.hasAudio());
        // One second of a 440 Hz sine in blocks of 512 as a sound card delivers them.
        std::vector<float> block(512);
        // Every channel points at the same block, so they all carry the same sine. The block is
        // refilled in place and never resized, which keeps these pointers valid through the loop.
        std::vector<const float*> planes(size_t(c.channels), block.data());
        for (int at = 0; at < 48000; at += 512) {
            // The phase runs on from at + i, so the sine has no jump where two blocks meet.
            for (int i = 0; i < 512; ++i)
                block[size_t(i)] = 0.5f * std::sin(2 * M_PI * 440 * (at + i) / 48000.0);
            ex.exportAudioBuffer(planes.data(), c.channels, 512, 48000, std::numeric_limits<double>::quiet_NaN());
        }
        writeSecond(ex, 64, 48);
        ex.stopExporting();
        ex.waitUntilFinished();
        EXPECT_TRUE(heard->error.isEmpty()) << qPrintable(heard->error);
        const QJsonObject s = probeStream(file, "a:0");
        EXPECT_EQ(s.value(QStringLiteral("codec_name")).toString(), QLatin1String(c.codecName));
        EXPECT_EQ(s.value(QStringLiteral("sample_rate")).toString(), QStringLiteral("48000"));
        EXPECT_EQ(s.value(QStringLiteral("channels")).toInt(), c.channels);
        // Held only loosely: AAC codes 1024 frames at a time, and 48000 is not a multiple of that.
        // The exact length is checked with Linear PCM in the tests below.
        EXPECT_NEAR(s.value(QStringLiteral("duration")).toString().toDouble(), 1.0, 0.1);
    }
}

// Each case feeds a known ramp, with host times around the origin, and then looks for source frame
// k - sourceOffset at track frame k. In "late" the track is silent up to 12000, carries the 24000
// source frames up to 36000, and is silent again up to 48000. In "early" track frame 0 carries
// source frame 12000.
TEST(PLAVFExporter, SoundIsPlacedAgainstThePicturesAndStaysContinuous)
{
    // A ramp that tells each source frame by its value; s16 keeps it to about 1/32768.
    const auto value = [](qint64 i) { return float(0.1 + 0.8 * double(i % 48000) / 48000.0); };
    struct Piece {
        double at;      // seconds of the source where it starts
        double length;  // seconds
        int block;      // frames per call
    };
    struct SoundCase {
        const char* name;
        double firstHost;   // host time of the source's first frame; NaN: not given
        std::vector<Piece> pieces;
        int videoFrames;    // at 30 per second
        qint64 silenceFrom, silenceTo;   // the track's silent frames (source frames elsewhere)
        qint64 sourceOffset;             // track frame k carries source frame k - sourceOffset
    };
    // Far from zero, so that a host time used as a track time without subtracting the origin would
    // land 1000 s away.
    constexpr double kOrigin = 1000.0;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const SoundCase cases[] = {
        // Sound that starts a quarter second late begins with that much silence, and ends with
        // silence up to the last picture.
        {"late", kOrigin + 0.25, {{0, 0.5, 512}}, 30, 0, 12000, 12000},
        // Sound from before the first picture is left out; longer sound is cut at the last picture.
        {"early", kOrigin - 0.25, {{0, 1.5, 512}}, 30, 0, 0, -12000},
        // Without times the first frame starts the track.
        {"untimed", nan, {{0, 1.5, 480}}, 30, 0, 0, 0},
        // A piece too big for the ring keeps its place as silence; what follows is on time.
        {"gap", kOrigin, {{0, 0.25, 512}, {0.25, 20.0, 960000}, {20.25, 0.75, 512}}, 630, 12000, 972000, 0},
        // A buffer from before the movie that comes late takes no time: the sound after it is on time.
        {"stray", kOrigin, {{-5, 0.02, 480}, {0, 1.5, 512}}, 30, 0, 0, 0},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QStringLiteral("%1.mov").arg(QLatin1String(c.name)));
        auto heard = std::make_shared<Heard>();
        PLAVFExporter ex;
        ex.setDelegate(heard);
        const QVariantMap audio = PLLinearPCM48k(2);
        ASSERT_TRUE(ex.startExportingToFile(file, audio, video(PLAVFCodec::kJPEG, 64, 48)));
        ex.setAudioTimeOrigin(kOrigin);
        for (const Piece& p : c.pieces) {
            // Counted in source frames, which may be negative: the "stray" piece starts at -240000
            // and makes two calls of 480 frames, both ending well before the origin.
            const qint64 from = qint64(p.at * 48000), n = qint64(p.length * 48000);
            // Mono: it goes to both of the track's channels.
            std::vector<float> mono(size_t(p.block));
            const float* plane = mono.data();
            for (qint64 at = 0; at < n; at += p.block) {
                // The last call of a piece is cut short where the block does not divide it: 24000
                // frames make 46 calls of 512 and one of 448. The 960000 block of "gap" is a
                // single call of 20 s.
                const int frames = int(std::min<qint64>(p.block, n - at));
                for (int i = 0; i < frames; ++i)
                    mono[size_t(i)] = value(from + at + i);
                // Each time is worked out from the source frame and not summed up, so no rounding
                // builds up. When firstHost is NaN the sum is NaN too, which makes every call of
                // "untimed" one without a time.
                ex.exportAudioBuffer(&plane, 1, frames, 48000, c.firstHost + double(from + at) / 48000.0);
            }
        }
        // The pictures come after all the sound, yet decide where the track ends. In "gap", 630
        // pictures last 21 s, or 1008000 frames, which is just where its last piece ends.
        PLExportGreyPicturesAndFinish(ex, c.videoFrames);
        EXPECT_TRUE(heard->error.isEmpty()) << qPrintable(heard->error);
        // The mono source goes to both track channels, so the first one is enough, and index k is
        // then simply track frame k.
        const std::vector<float> got = PLDecodedSound(file, true);
        // As long as the pictures, to the frame.
        ASSERT_EQ(qint64(got.size()), qint64(c.videoFrames) * 1600);
        EXPECT_EQ(ex.audioFramesWritten(), qint64(got.size()));
        qint64 wrong = 0, firstWrong = -1;
        for (qint64 k = 0; k < qint64(got.size()); ++k) {
            const qint64 src = k - c.sourceOffset;
            // Where the last piece ends, in source frames; past it the track must be silent up to
            // the last picture. It is 24000 for "late" and 1008000 for "gap".
            const qint64 sourceEnd = qint64(c.pieces.back().at * 48000 + c.pieces.back().length * 48000);
            const bool silent = (k >= c.silenceFrom && k < c.silenceTo) || src < 0 || src >= sourceEnd;
            const float want = silent ? 0.0f : value(src);
            // wrong++ is reached only when a sample is off, so it counts them all and notes the
            // first. The ramp never goes below 0.1, far above the tolerance, so even one frame of
            // sound in a silent stretch, or of silence within the sound, is counted.
            if (std::fabs(got[size_t(k)] - want) > 2e-3f && wrong++ == 0)
                firstWrong = k;
        }
        EXPECT_EQ(wrong, 0) << "first at track frame " << firstWrong << " got " << (firstWrong >= 0 ? got[size_t(firstWrong)] : 0.f) << " next " << (firstWrong >= 0 ? got[size_t(firstWrong) + 1] : 0.f);
    }
}

// Sound and pictures advance together in steps of 1/30 s, and the sound waiting for pictures is
// measured on the way. Both cases leave more than the lead without pictures, before the first one
// or after the last, and expect every source frame at its own place in the track.
TEST(PLAVFExporter, SoundWithoutPicturesIsHeldOnlyForTheLeadAndKeepsItsPlace)
{
    struct AheadCase {
        const char* name;
        double soundSeconds;
        double firstPicture;   // seconds
        int pictures;          // at 30 per second
        double trackSeconds;   // the written track, all of it the source's sound
    };
    const AheadCase cases[] = {
        // A source that draws only after a while: its sound is all there, under its pictures.
        {"late pictures", 13.0, 12.0, 30, 13.0},
        // Pictures that stop long before the stop: the sound after them is kept.
        {"stalled pictures", 10.0, 0.0, 30, 10.0},
    };
    // A 10 ms sawtooth on a slow rise: a shift of a few frames or of whole periods changes it.
    const auto value = [](qint64 k, qint64 total) { return float(0.05 + 0.3 * double(k % 480) / 480.0 + 0.6 * double(k) / double(total)); };
    constexpr double kOrigin = 2000.0;
    constexpr qint64 kBlock = 1600;   // a picture's time of sound
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QStringLiteral("%1.mov").arg(QLatin1String(c.name)));
        auto heard = std::make_shared<Heard>();
        PLAVFExporter ex;
        ex.setDelegate(heard);
        ASSERT_TRUE(ex.startExportingToFile(file, PLLinearPCM48k(1), video(PLAVFCodec::kJPEG, 64, 48)));
        ex.setAudioTimeOrigin(kOrigin);
        const qint64 total = qint64(std::llround(c.soundSeconds * 48000));
        const qint64 firstPicture = qint64(std::llround(c.firstPicture * 30));
        std::vector<float> block(static_cast<size_t>(kBlock));
        const float* plane = block.data();
        qint64 fed = 0, mostHeld = 0;
        // Runs until both sides are done. In "late pictures" the sound takes steps 0 to 389 and
        // the pictures 360 to 389; in "stalled pictures" the pictures end after step 29 while the
        // sound goes on to step 299. Both totals are multiples of kBlock, so fed ends exactly on
        // total.
        for (qint64 step = 0; fed < total || step < firstPicture + c.pictures; ++step) {
            if (fed < total) {
                for (qint64 i = 0; i < kBlock; ++i)
                    block[size_t(i)] = value(fed + i, total);
                ex.exportAudioBuffer(&plane, 1, int(kBlock), 48000, kOrigin + double(fed) / 48000.0);
                fed += kBlock;
                // Until the writer has taken it from the ring (which a sound card's pace would give).
                for (;;) {
                    // Written is read before pending on purpose of the sum: sound that moves from
                    // pending to written between the two reads is then missed, which costs only
                    // another round. In the other order it would be counted twice and could end
                    // the wait too early.
                    const qint64 written = ex.audioFramesWritten();
                    if (written + ex.pendingSoundFrames() >= fed)
                        break;
                    std::this_thread::yield();
                }
                // Measured once the writer has taken the block, so that sound still in the ring
                // does not hide from the maximum.
                mostHeld = std::max(mostHeld, ex.pendingSoundFrames());
            }
            if (step >= firstPicture && step < firstPicture + c.pictures) {
                while (ex.pendingFrames() >= PLAVFExporter::kQueueFrames - 1)
                    std::this_thread::yield();
                QImage img = ex.allocatePixelBufferForExport();
                img.fill(Qt::gray);
                // The same clock as the sound: step 360 is 36000/3000 = 12 s, and 360 blocks of
                // 1600 frames are 12 s as well.
                ex.exportPixelBuffer(img, step * 100, 3000);
            }
        }
        ex.stopExporting();
        ex.waitUntilFinished();
        EXPECT_TRUE(heard->error.isEmpty()) << qPrintable(heard->error);
        // No more than the lead and an encoder's frame waits, however long no picture comes.
        EXPECT_LE(mostHeld, qint64(PLAVFExporter::kSoundLeadSeconds * 48000) + 4096);

        const auto times = packetTimes(file);
        ASSERT_EQ(times.size(), size_t(c.pictures));
        EXPECT_NEAR(times.front(), c.firstPicture, 1e-3);
        // The track starts at 0 even when the first picture comes at 12 s, so the sound before the
        // pictures has its place in the file and was not moved up to them.
        EXPECT_NEAR(probeStream(file, "a:0").value(QStringLiteral("start_time")).toString().toDouble(), 0.0, 1e-6);
        const std::vector<float> got = PLDecodedSound(file);
        ASSERT_EQ(qint64(got.size()), qint64(std::llround(c.trackSeconds * 48000)));
        qint64 wrong = 0, firstWrong = -1;
        for (qint64 k = 0; k < qint64(got.size()); ++k)
            if (std::fabs(got[size_t(k)] - value(k, total)) > 1e-4f && wrong++ == 0)
                firstWrong = k;
        EXPECT_EQ(wrong, 0) << "first at track frame " << firstWrong;
    }
}

// Source channels hold constant levels, so each track channel must show the mean of those folded
// into it. Four into two gives (0.1 + 0.3) / 2 = 0.2 and (0.2 + 0.4) / 2 = 0.3; three into two
// leaves the second track channel with 0.2 alone.
TEST(PLAVFExporter, PlanarSoundIsMixedIntoTheTracksChannelsAndKeepsItsTime)
{
    struct Push {
        int channels;
        double rate;
        double seconds;
    };
    struct PlanarCase {
        const char* name;
        int trackChannels;
        std::vector<Push> pushes;
        std::vector<float> want;   // each track channel, where the sound is at the track's rate
    };
    // Source channel k carries the level 0.1 (k + 1).
    const PlanarCase cases[] = {
        {"four into two", 2, {{4, 48000, 1.0}}, {0.2f, 0.3f}},
        {"three into two", 2, {{3, 48000, 1.0}}, {0.2f, 0.2f}},
        {"two into one", 1, {{2, 48000, 1.0}}, {0.15f}},
        {"mono spread", 2, {{1, 48000, 1.0}}, {0.1f, 0.1f}},
        {"as many", 2, {{2, 48000, 1.0}}, {0.1f, 0.2f}},
        // A device rebuilt at another rate for a while: that time is silence, what follows on time.
        {"another rate", 2, {{2, 48000, 0.5}, {2, 44100, 0.25}, {2, 48000, 0.25}}, {0.1f, 0.2f}},
    };
    constexpr double kOrigin = 500.0;
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QStringLiteral("%1.mov").arg(QLatin1String(c.name)));
        auto heard = std::make_shared<Heard>();
        PLAVFExporter ex;
        ex.setDelegate(heard);
        const QVariantMap audio = PLLinearPCM48k(c.trackChannels);
        ASSERT_TRUE(ex.startExportingToFile(file, audio, video(PLAVFCodec::kJPEG, 64, 48)));
        ex.setAudioTimeOrigin(kOrigin);
        // Eight planes are always there and a push uses the first p.channels of them. At 480
        // samples each they cover the longest block used here, which is 10 ms at 48 kHz.
        std::vector<std::vector<float>> planes(8);
        for (size_t k = 0; k < planes.size(); ++k)
            planes[k].assign(480, 0.1f * float(k + 1));
        const float* rows[8];
        for (size_t k = 0; k < planes.size(); ++k)
            rows[k] = planes[k].data();
        double at = 0;
        for (const Push& p : c.pushes) {
            // Blocks of 10 ms, as a sound card gives them.
            const int block = int(p.rate / 100);
            // A 44100 block has 441 frames and lasts 10 ms like the 480 at 48000, so the time
            // moves on equally for both. Summing 0.01 up to a hundred times errs by far less than
            // the 1/48000 s of one frame.
            for (int n = int(std::lround(p.seconds * 100)); n > 0; --n, at += 0.01)
                ex.exportAudioBuffer(rows, p.channels, block, p.rate, kOrigin + at);
        }
        // The pushes of each case add up to one second, the same as these 30 pictures, so the
        // track is neither cut nor filled up at its end.
        PLExportGreyPicturesAndFinish(ex, 30);
        EXPECT_TRUE(heard->error.isEmpty()) << qPrintable(heard->error);
        const std::vector<float> got = PLDecodedSound(file);
        ASSERT_EQ(qint64(got.size()), qint64(48000) * c.trackChannels);
        qint64 wrong = 0, firstWrong = -1;
        for (qint64 k = 0; k < 48000; ++k) {
            // The push that track frame k falls in.
            double end = 0;
            bool sound = false;
            for (const Push& p : c.pushes) {
                end += p.seconds * 48000;
                if (double(k) < end) {
                    sound = p.rate == 48000;
                    break;
                }
            }
            for (int ch = 0; ch < c.trackChannels; ++ch) {
                const float want = sound ? c.want[size_t(ch)] : 0.0f;
                if (std::fabs(got[size_t(k * c.trackChannels + ch)] - want) > 2e-3f && wrong++ == 0)
                    firstWrong = k;
            }
        }
        EXPECT_EQ(wrong, 0) << "first at track frame " << firstWrong;
    }
}

// Each case breaks one rule of the settings. The start must return false, and the same reason must
// reach both the error argument and the delegate.
TEST(PLAVFExporter, RefusedSettingsMakeNoFileAndSayWhy)
{
    struct Refused {
        const char* name;
        QVariantMap audio, video;
        const char* says;
    };
    // The limits are passed narrowly or plainly: 16385 is one above the greatest width, and 65
    // channels are far above 8. "bad sound rate" gives no channel count, so the default of 2
    // applies and the rate of 0 is what gets refused. The texts are searched for within the
    // message, so rewording a message means changing them here.
    const Refused cases[] = {
        {"HapQ Alpha", {}, video(PLAVFCodec::kHapQAlpha, 64, 48), "HapQ Alpha can't be recorded"},
        {"Hap 7 Alpha", {}, video(PLAVFCodec::kHap7Alpha, 64, 48), "Hap 7 Alpha can't be recorded"},
        {"unknown codec", {}, video("wxyz", 64, 48), "is not known"},
        {"too wide", {}, video(PLAVFCodec::kJPEG, 16385, 48), "can't be recorded"},
        {"no size", {}, video(PLAVFCodec::kJPEG, 0, 0), "can't be recorded"},
        {"bad sound rate",
         {{QStringLiteral("AVFormatIDKey"), PLAVFAudioFormat::kAAC}, {QStringLiteral("AVSampleRateKey"), 0}},
         video(PLAVFCodec::kJPEG, 64, 48), "sound format"},
        {"too many channels",
         {{QStringLiteral("AVFormatIDKey"), PLAVFAudioFormat::kLPCM}, {QStringLiteral("AVSampleRateKey"), 48000},
          {QStringLiteral("AVNumberOfChannelsKey"), 65}},
         video(PLAVFCodec::kJPEG, 64, 48), "sound format"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PLLogCapture log;
        const QString file = dir.filePath(QStringLiteral("x.mov"));
        auto heard = std::make_shared<Heard>();
        PLAVFExporter ex;
        ex.setDelegate(heard);
        QString error;
        EXPECT_FALSE(ex.startExportingToFile(file, c.audio, c.video, &error));
        EXPECT_TRUE(error.contains(QLatin1String(c.says))) << qPrintable(error);
        // Nothing is waited for here, so a refused start has to tell the delegate before it
        // returns.
        EXPECT_EQ(heard->finished, 1);
        EXPECT_EQ(heard->error, error);
        // All cases use the same path, so a file left behind by one would show up in the following
        // ones too.
        EXPECT_FALSE(QFile::exists(file));
    }
}

// Here the settings are good and it is the file that cannot be made. The message is only required
// not to be empty, as its wording is not fixed here.
TEST(PLAVFExporter, AnUnwritableFolderIsReportedAsAFailedFile)
{
    PLLogCapture log;
    auto heard = std::make_shared<Heard>();
    PLAVFExporter ex;
    ex.setDelegate(heard);
    QString error;
    EXPECT_FALSE(ex.startExportingToFile(QStringLiteral("/nonexistent-folder/x.mov"), {},
                                         video(PLAVFCodec::kJPEG, 64, 48), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(heard->finished, 1);
    EXPECT_FALSE(heard->error.isEmpty());
}

TEST(PLAVFExporter, FramesOutOfTimeOrWrongSizeAreDroppedNotWritten)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("order.mov"));
    PLAVFExporter ex;
    ASSERT_TRUE(ex.startExportingToFile(file, {}, video(PLAVFCodec::kJPEG, 64, 48)));
    QImage img = ex.allocatePixelBufferForExport();
    img.fill(Qt::red);
    ex.exportPixelBuffer(img, 100, 3000);
    ex.exportPixelBuffer(img, 100, 3000);                  // same time
    ex.exportPixelBuffer(img, 50, 3000);                   // earlier
    // Its time of 200 would be in order after 100, so the size alone is what gets it dropped.
    ex.exportPixelBuffer(QImage(32, 32, QImage::Format_RGBA8888), 200, 3000);   // wrong size
    ex.exportPixelBuffer(img, 300, 3000);
    ex.stopExporting();
    ex.waitUntilFinished();
    // Frames 100 and 300 are written; the repeated, the earlier and the wrongly sized one are
    // counted as dropped. Five frames are far below kQueueFrames, so none is lost to a full queue
    // and the counts are exact without waiting for room.
    EXPECT_EQ(ex.framesWritten(), 2);
    EXPECT_EQ(ex.framesDropped(), 3);
    EXPECT_EQ(packetTimes(file).size(), 2u);
}

// The failure value is the literal -1, so an exact comparison works. The empty name is tested
// apart from the missing folder because it is turned away before the file system is asked.
TEST(PLFreeSpace, AFolderHasSpaceAndAMissingOneHasNone)
{
    QTemporaryDir dir;
    EXPECT_GT(PLFreeSpaceGigabytes(dir.path()), 0.0);
    PLLogCapture log;
    EXPECT_EQ(PLFreeSpaceGigabytes(dir.filePath(QStringLiteral("missing"))), -1.0);
    EXPECT_EQ(PLFreeSpaceGigabytes(QString()), -1.0);
}
