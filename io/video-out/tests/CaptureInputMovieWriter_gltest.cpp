// A capture input's movies and stills written with the recorder's writer and names: the test
// camera's frames in a movie that ffprobe reads, stills of its newest frame, each filed into the
// chosen media-bin page or the first, and nothing written for an input that does not run.
#include "io/video-out/CaptureInputMovieWriter.h"

#include "control/routing/PLTapSend.h"
#include "io/video-in/CaptureInput.h"
#include "io/video-in/VideoInSeams.h"
#include "media/library/PLMediaPage.h"
#include "media/library/PLPageController.h"
#include "platform/capture/PLTestCaptureBackend.h"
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

using namespace std::chrono_literals;

namespace {

// The user default that names the capture folder. SetUp points it at the temporary folder and
// TearDown removes it, so no later test writes there.
const QString kDestination = QStringLiteral("PLCaptureDefaultDestination");

// Gives the first video stream's fields, or an empty object when ffprobe fails or finds none;
// lookups then yield empty strings and zeros, and the callers' comparisons fail. With
// -count_frames ffprobe reads the frames through, so nb_read_frames is a real count. It is a
// string in the JSON, hence the callers' toString().toInt().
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

class CaptureInputFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        PLFile::initialize();
        pages = PLPageController::defaultController();
        ASSERT_TRUE(pages);
        // The default controller outlives a single test, so each one begins by clearing the pages
        // of the last. Three pages let a test tell the picked page from the first.
        pages->removeAllPages();   // leaves "Page 1"
        while (pages->contentsCount() < 3)
            pages->addNewEmptyPage();
        UserDefaults::standardUserDefaults().setObject(dir.path(), kDestination);
        CaptureInputMovieWriter::install();
        backend = std::make_shared<PLTestCaptureBackend>(false);
    }
    void TearDown() override
    {
        // There is no input when a test was skipped before it made one, or when it has already let
        // go of its own.
        if (input)
            input->prepareToBeDeleted();
        input.reset();
        // Lets work queued by the closing input run while the two hooks below are still set.
        settle();
        VideoInSeams::captureFilePath.reset();
        VideoInSeams::startCaptureMovie.reset();
        UserDefaults::standardUserDefaults().removeObjectForKey(kDestination);
    }
    // Runs the main thread's pending events without waiting for new ones. The waits call it inside
    // their conditions, since recording and filing need the main thread to go on while the test
    // waits.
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
        // The size checks on movies and stills rely on the format at index 2.
        input->setVideoDeviceFormat(device.formats[2]);
        input->start();
        ASSERT_TRUE(input->isRunning());
        // This frame comes before any recording starts, so it does not count among a movie's
        // frames; the stills are made from it.
        ASSERT_EQ(backend->pump(input->uniqueID(), 1), 1);
        ASSERT_TRUE(PLWaitFor([&] { return input->sTap() && input->sTap()->allocAndSafelyGetBuffer(); }, 10s));
    }
    // The page holds a clip of the path, or has the path queued for its next load step.
    static bool holds(const std::shared_ptr<PLMediaPage>& page, const QString& path)
    {
        // Filing may have got only as far as the queue, or the page may already have made a clip
        // of the path; looking in one place alone would depend on timing.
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
        // Hidden files and sub-folders are included so that a badly cleaned name, one with a
        // leading dot or a slash, still shows up in the list.
        for (QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
            out << QDir(dir.path()).relativeFilePath(it.next());
        // Directory iteration has no promised order.
        out.sort();
        return out;
    }

    // Declared first and so destroyed last: the input and the backend are gone before the folder
    // is removed.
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
    // The second page, not the first, which is where a movie goes when none is picked; arriving
    // here shows that the choice was followed.
    input->setDestinationPagePath(page(1)->filePath());
    input->startRecording();
    ASSERT_TRUE(input->isRecording());
    constexpr int frames = 12;
    for (int k = 1; k <= frames; ++k) {
        // One frame at a time, the next only after this one was counted. Nothing can pile up and
        // be dropped, so the file must hold exactly 12.
        ASSERT_EQ(backend->pump(input->uniqueID(), 1), 1);
        // Main keeps running: the writer's read-back gets its GL surface from it.
        ASSERT_TRUE(PLWaitFor([&] { settle(); return input->recordedFrames() == k; }, 10s)) << "frame " << k;
    }
    input->stopRecording();
    // Stopping only begins the finish. The file is probed after isRecording() has turned false,
    // when the movie is complete.
    ASSERT_TRUE(PLWaitFor([&] { settle(); return !input->isRecording(); }, 30s));
    EXPECT_TRUE(input->isRunning()) << "the input keeps running after its recording";

    const QStringList files = written();
    ASSERT_EQ(files.size(), 1) << qPrintable(files.join(u' '));
    EXPECT_TRUE(files[0].startsWith(QStringLiteral("Test Camera - ")) && files[0].endsWith(QStringLiteral(".mov"))) << qPrintable(files[0]);
    const QJsonObject video = probeVideo(dir.filePath(files[0]));
    // ffprobe's name for the JPEG codec, which the movie gets here without the test choosing one.
    EXPECT_EQ(video.value(QStringLiteral("codec_name")).toString(), QStringLiteral("mjpeg"));
    EXPECT_EQ(video.value(QStringLiteral("width")).toInt(), 320);
    EXPECT_EQ(video.value(QStringLiteral("height")).toInt(), 240);
    EXPECT_EQ(video.value(QStringLiteral("nb_read_frames")).toString().toInt(), frames);
    ASSERT_TRUE(PLWaitFor([&] { settle(); return holds(page(1), dir.filePath(files[0])); }, 10s));
    EXPECT_FALSE(holds(page(0), dir.filePath(files[0])));
}

TEST_F(CaptureInputFiles, AnInputThatStopsOrIsUnpluggedFinishesItsMovieAndStaysStopped)
{
    REQUIRE_GPU();
    // Both ways of losing the input go through the same steps, each with a new camera. Neither
    // calls stopRecording(): the end of the input alone has to finish the movie.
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
        // The folder still holds the first round's movie in the second, so the files are picked by
        // the input's name.
        const QStringList files = written().filter(input->MirxName());
        ASSERT_EQ(files.size(), 1) << qPrintable(written().join(u' '));
        EXPECT_EQ(probeVideo(dir.filePath(files[0])).value(QStringLiteral("nb_read_frames")).toString().toInt(), 1);
        EXPECT_TRUE(PLWaitFor([&] { settle(); return holds(page(0), dir.filePath(files[0])); }, 10s)) << "the first page, none picked";
        // TearDown sees only the last input, so each round closes its own before make() puts
        // another in its place.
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
    // Both stills come from the one frame that make() pumped. The folder is read right after, with
    // no turn of the event loop, so the files must be there when the calls return.
    ASSERT_TRUE(input->captureStillImage());
    ASSERT_TRUE(input->captureStillImage());
    const QStringList files = written();
    ASSERT_EQ(files.size(), 2) << qPrintable(files.join(u' '));
    for (const QString& f : files) {
        SCOPED_TRACE(qPrintable(f));
        // The paths are relative to the folder, so a slash would mean that the name had made a
        // sub-folder.
        EXPECT_FALSE(f.contains(u'/'));
        EXPECT_TRUE(f.startsWith(QStringLiteral("_Desk__n - ")) && f.endsWith(QStringLiteral(".png")));
        const QImage still(dir.filePath(f));
        // A file that cannot be read as an image gives a null QImage of size 0 x 0, so this also
        // checks that the PNG is readable.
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
    // Set up by hand because make() insists on a running input. The device is marked busy before
    // the input is created, so its first start already meets the refusal.
    const auto device = PLTestCaptureBackend::standardDevice(QStringLiteral("cam-busy"), QStringLiteral("Busy"));
    backend->plug(device);
    backend->setBusy(device.uniqueID, true);
    input = CaptureInput::create(device, backend);
    input->startRecording();
    // Gives a late start or a queued write the chance to happen before the checks that nothing
    // did.
    settle();
    EXPECT_FALSE(input->isRecording());
    EXPECT_EQ(input->status(), CaptureInput::UsedByOtherApp) << "recording tried to start it";
    EXPECT_FALSE(input->captureStillImage());
    EXPECT_TRUE(written().isEmpty()) << qPrintable(written().join(u' '));
}
