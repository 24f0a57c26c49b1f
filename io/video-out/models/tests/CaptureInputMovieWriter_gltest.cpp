// A capture input's movies and stills written with the recorder's writer and names: the test
// camera's frames in a movie that ffprobe reads, with the sound of the input the camera's sound
// choice gave at the start (a muxed camera's own sound too, when the recording started it),
// stills of its newest frame, each filed into the chosen media-bin page or the first, and nothing
// written for an input that does not run.
#include "io/video-out/models/CaptureInputMovieWriter.h"

#include "audio/PLAudioDevice.h"
#include "audio/PLAudioManager.h"
#include "control/routing/PLTapSend.h"
#include "io/video-in/CaptureInput.h"
#include "io/video-in/VideoInSeams.h"
#include "media/library/PLMediaPage.h"
#include "media/library/PLPageController.h"
#include "media/library/tests/PLPageTestSupport.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioTime.h"
#include "platform/capture/PLTestCaptureBackend.h"
#include "platform/export/tests/PLAVFExporterTestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gpu/tests/GpuTestSupport.h"
#include "platform/testing/PLWaitFor.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace std::chrono_literals;

namespace {

const QString kDestination = QStringLiteral("PLCaptureDefaultDestination");

QJsonObject probeVideo(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                                        QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_streams"),
                                        QStringLiteral("-of"), QStringLiteral("json"), file});
    p.waitForFinished(60000);
    const auto streams = QJsonDocument::fromJson(p.readAllStandardOutput()).object().value(QStringLiteral("streams")).toArray();
    return streams.isEmpty() ? QJsonObject() : streams.first().toObject();
}

// Every stream of the kind ("v" or "a") in the file.
QJsonArray probeStreams(const QString& file, const QString& kind)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), kind,
                                        QStringLiteral("-show_streams"), QStringLiteral("-of"), QStringLiteral("json"), file});
    p.waitForFinished(60000);
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object().value(QStringLiteral("streams")).toArray();
}

// A sound input fed by the test: each push is one buffer of the given frames at the host time.
class FedSound : public PLAudioDevice {
public:
    FedSound(const QString& name, double rate, uint32_t channels) : PLAudioDevice(name, QStringLiteral("fed:") + name)
    {
        setMirxName(name);
        setInputFormat(PLAudioPCMBuffer::standardFormat(rate, channels));
        buffer_ = PLAudioPCMBuffer::create(*inputFormat(), 48000);
    }
    // A 1 kHz sine of that amplitude, or a constant level (a marker no sine here reaches).
    void push(uint32_t frames, float level, bool sine, double hostTime = PLAudioTime::hostTimeNow())
    {
        const double rate = inputFormat()->streamDescription.sampleRate;
        buffer_->setFrameLength(frames);
        for (uint32_t c = 0; c < buffer_->channelCount(); ++c)
            for (uint32_t f = 0; f < frames; ++f)
                buffer_->floatChannelData()[c][f] =
                    sine ? level * float(std::sin(2 * std::numbers::pi * 1000 * double(phase_ + f) / rate)) : level;
        phase_ += frames;
        const PLAudioTime time = PLAudioTime::timeWithHostTime(hostTime);
        pushAudioBufferToInputDelegates(buffer_.get(), &time);
    }

private:
    std::shared_ptr<PLAudioPCMBuffer> buffer_;
    uint64_t phase_ = 0;
};

class CaptureInputFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        pages = threeEmptyPages();
        ASSERT_TRUE(pages);
        UserDefaults::standardUserDefaults().setObject(dir.path(), kDestination);
        CaptureInputMovieWriter::install();
        backend = std::make_shared<PLTestCaptureBackend>(false);
    }
    void TearDown() override
    {
        if (input)
            input->prepareToBeDeleted();
        input.reset();
        settle();
        VideoInSeams::captureFilePath.reset();
        VideoInSeams::startCaptureMovie.reset();
        UserDefaults::standardUserDefaults().removeObjectForKey(kDestination);
    }
    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    // A test camera of the name at 320 x 240, started, its first frame on the tap.
    void make(const QString& name)
    {
        const auto device = PLTestCaptureBackend::standardDevice(QStringLiteral("cam-files"), name);
        backend->plug(device);
        input = CaptureInput::create(device, backend);
        ASSERT_TRUE(input);
        input->setVideoDeviceFormat(device.formats[2]);
        input->start();
        ASSERT_TRUE(input->isRunning());
        ASSERT_EQ(backend->pump(input->uniqueID(), 1), 1);
        ASSERT_TRUE(PLWaitFor([&] { return input->sTap() && input->sTap()->allocAndSafelyGetBuffer(); }, 10s));
    }
    // The page holds a clip of the path, or has the path queued for its next load step.
    static bool holds(const std::shared_ptr<PLMediaPage>& page, const QString& path)
    {
        for (const auto& request : page->pathsToLoad())
            if (request.value(QStringLiteral("paths")).toStringList().contains(path))
                return true;
        for (const auto& clip : page->contents())
            if (clip && clip->mediaFilePath() == path)
                return true;
        return false;
    }
    std::shared_ptr<PLMediaPage> page(int i) const { return std::dynamic_pointer_cast<PLMediaPage>(pages->fileAtIndex(i)); }
    // Every file under the folder, sub-folders too, relative to it.
    QStringList written() const
    {
        QStringList out;
        for (QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
            out << QDir(dir.path()).relativeFilePath(it.next());
        out.sort();
        return out;
    }

    QTemporaryDir dir;
    std::shared_ptr<PLPageController> pages;
    std::shared_ptr<PLTestCaptureBackend> backend;
    std::shared_ptr<CaptureInput> input;
};

} // namespace

TEST_F(CaptureInputFiles, ARecordingHoldsTheCamerasFramesAndGoesToThePickedPage)
{
    REQUIRE_GPU();
    make(QStringLiteral("Test Camera"));
    input->setDestinationPagePath(page(1)->filePath());
    input->startRecording();
    ASSERT_TRUE(input->isRecording());
    constexpr int frames = 12;
    for (int k = 1; k <= frames; ++k) {
        ASSERT_EQ(backend->pump(input->uniqueID(), 1), 1);
        // Main keeps running: the writer's read-back gets its GL surface from it.
        ASSERT_TRUE(PLWaitFor([&] { settle(); return input->recordedFrames() == k; }, 10s)) << "frame " << k;
    }
    input->stopRecording();
    ASSERT_TRUE(PLWaitFor([&] { settle(); return !input->isRecording(); }, 30s));
    EXPECT_TRUE(input->isRunning()) << "the input keeps running after its recording";

    const QStringList files = written();
    ASSERT_EQ(files.size(), 1) << qPrintable(files.join(u' '));
    EXPECT_TRUE(files[0].startsWith(QStringLiteral("Test Camera - ")) && files[0].endsWith(QStringLiteral(".mov"))) << qPrintable(files[0]);
    const QJsonObject video = probeVideo(dir.filePath(files[0]));
    EXPECT_EQ(video.value(QStringLiteral("codec_name")).toString(), QStringLiteral("mjpeg"));
    EXPECT_EQ(video.value(QStringLiteral("width")).toInt(), 320);
    EXPECT_EQ(video.value(QStringLiteral("height")).toInt(), 240);
    EXPECT_EQ(video.value(QStringLiteral("nb_read_frames")).toString().toInt(), frames);
    ASSERT_TRUE(PLWaitFor([&] { settle(); return holds(page(1), dir.filePath(files[0])); }, 10s));
    EXPECT_FALSE(holds(page(0), dir.filePath(files[0])));
}

// The movie's sound is the input the camera's choice gave when the recording started, from its
// first frame to the stop: sound before the first frame, stamped before it, from another input
// chosen meanwhile, or after the stop carries a marker level that must not be in the file. No
// sound at the start gives a file without a sound stream, whatever is chosen later.
TEST_F(CaptureInputFiles, ARecordingHoldsTheSoundOfItsInputFromTheFirstFrameToTheStop)
{
    REQUIRE_GPU();
    struct Case {
        const char* name;
        bool sound;
        double rate;
        uint32_t channels;
    };
    for (const Case& c : {Case{"Mic Cam", true, 48000, 2}, Case{"Mono Cam", true, 44100, 1}, Case{"Mute Cam", false, 48000, 2}}) {
        SCOPED_TRACE(c.name);
        auto mic = std::make_shared<FedSound>(QStringLiteral("Mic"), c.rate, c.channels);
        auto other = std::make_shared<FedSound>(QStringLiteral("Other"), c.rate, c.channels);
        auto& manager = PLAudioManager::defaultManager();
        manager.addInputDevice(mic);
        manager.addInputDevice(other);
        make(QString::fromLatin1(c.name));
        input->setAudioChoice(c.sound ? CaptureInputAudioChoice::deviceWithUID(mic->deviceUID(), mic->MirxName())
                                      : CaptureInputAudioChoice::noSound());
        ASSERT_EQ(input->associatedAudioDevice() != nullptr, c.sound);

        constexpr int frames = 12;
        const uint32_t perFrame = uint32_t(c.rate / 30);
        input->startRecording();
        ASSERT_TRUE(input->isRecording());
        mic->push(perFrame, 0.9f, false);   // before the first frame
        const double beforeFirstFrame = PLAudioTime::hostTimeNow();
        double sineClock = 0;   // the sine's buffers lie their length apart, as a device's do
        for (int k = 1; k <= frames; ++k) {
            ASSERT_EQ(backend->pump(input->uniqueID(), 1), 1);
            ASSERT_TRUE(PLWaitFor([&] { settle(); return input->recordedFrames() == k; }, 10s)) << "frame " << k;
            if (k == 1) {
                mic->push(perFrame, 0.9f, false, PLAudioTime::hostTimeNow() - 5);   // arrives late, stamped before
                // The sine flows from before the first frame, and its buffers so far come at once:
                // however late (on a busy machine) the first frame reached the movie, the file's
                // sound starts with the sine at that frame, what came before it left out.
                sineClock = beforeFirstFrame;
                while (sineClock < PLAudioTime::hostTimeNow()) {
                    mic->push(perFrame, 0.5f, true, sineClock);
                    sineClock += perFrame / c.rate;
                }
            }
            if (k == frames / 2) {
                input->setAudioChoice(CaptureInputAudioChoice::deviceWithUID(other->deviceUID(), other->MirxName()));
                ASSERT_EQ(input->associatedAudioDevice(), other);   // a silent file stays silent too
            }
            other->push(perFrame, 0.9f, false);
            mic->push(perFrame, 0.5f, true, sineClock);
            sineClock += perFrame / c.rate;
        }
        for (int more = 0; more < 2; ++more) {   // past the last picture: cut
            mic->push(perFrame, 0.5f, true, sineClock);
            sineClock += perFrame / c.rate;
        }
        input->stopRecording();
        mic->push(perFrame, 0.9f, false);   // after the stop
        ASSERT_TRUE(PLWaitFor([&] { settle(); return !input->isRecording(); }, 30s));

        const QStringList files = written().filter(input->MirxName());
        ASSERT_EQ(files.size(), 1) << qPrintable(written().join(u' '));
        const QString file = dir.filePath(files[0]);
        const QJsonArray sounds = probeStreams(file, QStringLiteral("a"));
        const QJsonArray videos = probeStreams(file, QStringLiteral("v"));
        ASSERT_EQ(videos.size(), 1);
        if (!c.sound) {
            EXPECT_TRUE(sounds.isEmpty()) << "no sound stream with no sound chosen";
        } else {
            ASSERT_EQ(sounds.size(), 1);
            const QJsonObject sound = sounds[0].toObject();
            EXPECT_EQ(sound.value(QStringLiteral("codec_name")).toString(), QStringLiteral("pcm_s16le"));
            EXPECT_EQ(sound.value(QStringLiteral("sample_rate")).toString().toInt(), int(c.rate));
            EXPECT_EQ(sound.value(QStringLiteral("channels")).toInt(), int(c.channels));
            const std::vector<float> samples = PLDecodedSound(file);
            // As long as the pictures: the sine from the first frame on with no gap (what came
            // before that frame and its end past the last picture are cut).
            const size_t total = samples.size() / c.channels;
            const double videoSeconds = videos[0].toObject().value(QStringLiteral("duration")).toString().toDouble();
            EXPECT_NEAR(videoSeconds, frames / 30.0, 1 / 30.0 + 1e-3);
            EXPECT_NEAR(double(total), frames / 30.0 * c.rate, 2) << "the sound's frames against the pictures'";
            size_t silent = 0;
            while (silent < total && samples[silent * c.channels] == 0.f)
                ++silent;
            EXPECT_LE(silent, 2u) << "the sine from the first frame on";
            ASSERT_GT(total, silent + total / 2) << "most of the track is the sine";
            float peak = 0;
            double square = 0;
            for (const float v : samples) {
                peak = std::max(peak, std::fabs(v));
                square += double(v) * v;
            }
            EXPECT_LT(peak, 0.6f) << "a marker got in";
            EXPECT_NEAR(std::sqrt(square / double((total - silent) * c.channels)), 0.5 / std::sqrt(2.0), 0.02)
                << "the sine's level after the silence: no gap in it";
        }
        input->prepareToBeDeleted();
        input.reset();
        manager.removeDevice(mic);
        manager.removeDevice(other);
    }
}

// A muxed camera's own sound (its Camera Audio) is in the movie of a recording that started the
// camera: the recording sets up its track before the first frame brings any sound.
TEST_F(CaptureInputFiles, ARecordingThatStartsAMuxedCameraHoldsTheCamerasOwnSound)
{
    REQUIRE_GPU();
    auto device = PLTestCaptureBackend::standardDevice(QStringLiteral("cam-muxed"), QStringLiteral("Muxed Cam"));
    device.muxed = true;
    backend->plug(device);
    input = CaptureInput::create(device, backend);
    ASSERT_TRUE(input);
    input->setVideoDeviceFormat(device.formats[2]);
    ASSERT_TRUE(input->audioDevice());
    ASSERT_EQ(input->associatedAudioDevice(), input->audioDevice());
    ASSERT_FALSE(input->isRunning());
    const double opened = PLAudioTime::hostTimeNow();
    input->startRecording();
    ASSERT_TRUE(input->isRunning());
    ASSERT_TRUE(input->isRecording());
    ASSERT_EQ(backend->pump(input->uniqueID(), 1), 1);
    ASSERT_TRUE(PLWaitFor([&] { settle(); return input->recordedFrames() == 1; }, 10s));
    // The camera stamps its sound as if it had played since the opening, and the movie takes what
    // is stamped from its first frame on: frames enough for a second and a half of that.
    const int frames = int(std::ceil((PLAudioTime::hostTimeNow() - opened) * 30)) + 45;
    for (int k = 2; k <= frames; ++k) {
        ASSERT_EQ(backend->pump(input->uniqueID(), 1), 1);
        ASSERT_TRUE(PLWaitFor([&] { settle(); return input->recordedFrames() == k; }, 10s)) << "frame " << k;
    }
    input->stopRecording();
    ASSERT_TRUE(PLWaitFor([&] { settle(); return !input->isRecording(); }, 30s));

    const QStringList files = written().filter(input->MirxName());
    ASSERT_EQ(files.size(), 1) << qPrintable(written().join(u' '));
    const QString file = dir.filePath(files[0]);
    const QJsonArray sounds = probeStreams(file, QStringLiteral("a"));
    ASSERT_EQ(sounds.size(), 1) << "a sound track";
    EXPECT_EQ(sounds[0].toObject().value(QStringLiteral("sample_rate")).toString().toInt(), PLTestCaptureBackend::kSineSampleRate);
    EXPECT_EQ(sounds[0].toObject().value(QStringLiteral("channels")).toInt(), 2);
    // A second of it from its first sound: the camera's sine.
    const std::vector<float> left = PLDecodedSound(file, true);
    const auto first = std::find_if(left.begin(), left.end(), [](float v) { return v != 0.f; });
    ASSERT_GE(left.end() - first, PLTestCaptureBackend::kSineSampleRate) << "a second of sound";
    double square = 0;
    int crossings = 0;
    for (auto it = first; it != first + PLTestCaptureBackend::kSineSampleRate; ++it) {
        square += double(*it) * *it;
        crossings += it != first && it[-1] < 0 && *it >= 0;
    }
    EXPECT_NEAR(std::sqrt(square / PLTestCaptureBackend::kSineSampleRate), PLTestCaptureBackend::kSinePeak / std::sqrt(2.0), 0.01);
    EXPECT_NEAR(crossings, PLTestCaptureBackend::kSineFrequency, 3);
}

TEST_F(CaptureInputFiles, AnInputThatStopsOrIsUnpluggedFinishesItsMovieAndStaysStopped)
{
    REQUIRE_GPU();
    for (const bool unplug : {false, true}) {
        SCOPED_TRACE(unplug ? "unplugged" : "stopped");
        make(unplug ? QStringLiteral("Pulled") : QStringLiteral("Desk"));
        input->startRecording();
        ASSERT_EQ(backend->pump(input->uniqueID(), 1), 1);
        ASSERT_TRUE(PLWaitFor([&] { settle(); return input->recordedFrames() == 1; }, 10s));
        if (unplug)
            backend->unplug(input->uniqueID());
        else
            input->stop();
        ASSERT_TRUE(PLWaitFor([&] { settle(); return !input->isRecording(); }, 30s));
        EXPECT_FALSE(input->isRunning());
        const QStringList files = written().filter(input->MirxName());
        ASSERT_EQ(files.size(), 1) << qPrintable(written().join(u' '));
        EXPECT_EQ(probeVideo(dir.filePath(files[0])).value(QStringLiteral("nb_read_frames")).toString().toInt(), 1);
        EXPECT_TRUE(PLWaitFor([&] { settle(); return holds(page(0), dir.filePath(files[0])); }, 10s)) << "the first page, none picked";
        input->prepareToBeDeleted();
        input.reset();
    }
}

TEST_F(CaptureInputFiles, StillsAreTheNewestFrameAsPNGsNamedInTheFolderAndFiled)
{
    REQUIRE_GPU();
    // A name that would climb out of the folder, hide the file or read as a format stays one plain
    // file name.
    make(QStringLiteral("../Desk/%n"));
    ASSERT_TRUE(input->captureStillImage());
    ASSERT_TRUE(input->captureStillImage());
    const QStringList files = written();
    ASSERT_EQ(files.size(), 2) << qPrintable(files.join(u' '));
    for (const QString& f : files) {
        SCOPED_TRACE(qPrintable(f));
        EXPECT_FALSE(f.contains(u'/'));
        EXPECT_TRUE(f.startsWith(QStringLiteral("_Desk__n - ")) && f.endsWith(QStringLiteral(".png")));
        const QImage still(dir.filePath(f));
        EXPECT_EQ(still.size(), QSize(320, 240));
        EXPECT_TRUE(PLWaitFor([&] { settle(); return holds(page(0), dir.filePath(f)); }, 10s));
    }
    // Two in one second: the second is numbered (unless the clock moved on between them).
    const QString first = files[0].chopped(4);
    if (!files[1].startsWith(first))
        EXPECT_NE(first.right(8), files[1].chopped(4).right(8)) << "the same second without a number";
    else
        EXPECT_EQ(files[1], first + QStringLiteral("-01.png"));
}

TEST_F(CaptureInputFiles, AnInputThatCannotRunRecordsAndStillsNothing)
{
    REQUIRE_GPU();
    const auto device = PLTestCaptureBackend::standardDevice(QStringLiteral("cam-busy"), QStringLiteral("Busy"));
    backend->plug(device);
    backend->setBusy(device.uniqueID, true);
    input = CaptureInput::create(device, backend);
    input->startRecording();
    settle();
    EXPECT_FALSE(input->isRecording());
    EXPECT_EQ(input->status(), CaptureInput::UsedByOtherApp) << "recording tried to start it";
    EXPECT_FALSE(input->captureStillImage());
    EXPECT_TRUE(written().isEmpty()) << qPrintable(written().join(u' '));
}
