// A capture panel's Record and Still buttons, its recording counter and its pages pop-up, against
// a stand-in movie writer: a press on a stopped input is undone, a snapshot never starts a
// recording, the button follows the movie to its end, and new files go to the chosen page or the
// first.
#include "io/video-in/panels/CaptureInputController.h"

#include "io/video-in/CaptureInput.h"
#include "io/video-in/VideoInSeams.h"
#include "io/video-in/panels/CaptureInputControllerSMPTEView.h"
#include "io/video-in/panels/CaptureInputSoundPopUp.h"
#include "media/library/PLMediaPage.h"
#include "media/library/PLPageController.h"
#include "media/library/tests/PLPageTestSupport.h"
#include "platform/capture/PLTestCaptureBackend.h"
#include "platform/export/PLAVFExporter.h"
#include "platform/foundation/MainThread.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/workspace/DragTabWindow.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

using namespace std::chrono_literals;

namespace {

// Writes a one-frame movie at the path when finished, as a movie that was written.
class StandInMovie : public CaptureInputMovie {
public:
    explicit StandInMovie(CaptureInputMovieRequest r) : request(std::move(r)) {}
    void appendFrame(const std::shared_ptr<PLMTLTextureImage>&) override {}
    // Writes a real 16 by 16 JPEG-coded movie, because the tests go on to look for the path in a
    // media page. The wait comes before the report, so the file is complete when the input hears
    // of it. The report is made even when the export can't start.
    void finish() override
    {
        ++finishes;
        PLAVFExporter exporter;
        const QVariantMap video{{QStringLiteral("AVVideoCodecKey"), QString::fromLatin1(PLAVFCodec::kJPEG)},
                                {QStringLiteral("AVVideoWidthKey"), 16}, {QStringLiteral("AVVideoHeightKey"), 16}};
        if (exporter.startExportingToFile(request.path, {}, video)) {
            QImage frame = exporter.allocatePixelBufferForExport();
            frame.fill(Qt::red);
            exporter.exportPixelBuffer(frame, 1, 30);
            exporter.stopExporting();
            exporter.waitUntilFinished();
        }
        // The request is copied into the closure, so the report doesn't depend on this object
        // still existing when it runs.
        runOnMain([r = request] { r.finished(r.path, QString()); });
    }
    CaptureInputMovieRequest request;
    int finishes = 0;
};

// Each test gets three empty pages, a test backend with one plugged device, an input on that
// device and the input's panel. The two seams replace the file path and the movie writer, so a
// test can see whether a recording was asked for through paths and movie.
class CapturePanelRecording : public ::testing::Test {
protected:
    void SetUp() override
    {
        pages = threeEmptyPages();
        ASSERT_TRUE(pages);
        // The running number keeps the names apart, and a count still at 0 proves that no file was
        // ever asked for.
        VideoInSeams::captureFilePath.set([this](const QString&, const QString& name, const QString& ext) {
            ++paths;
            return dir.filePath(name + QStringLiteral(" %1.").arg(paths) + ext);
        });
        VideoInSeams::startCaptureMovie.set([this](const CaptureInputMovieRequest& r) -> std::shared_ptr<CaptureInputMovie> {
            movie = std::make_shared<StandInMovie>(r);
            return movie;
        });
        backend = std::make_shared<PLTestCaptureBackend>(false);
        backend->plug(PLTestCaptureBackend::standardDevice(QStringLiteral("cam-rec"), QStringLiteral("Booth")));
        input = CaptureInput::create(PLTestCaptureBackend::standardDevice(QStringLiteral("cam-rec"), QStringLiteral("Booth")), backend);
        panel = CaptureInputController::controllerFor(input);
        ASSERT_TRUE(panel);
    }
    // The panels go before the input they show. Both seams hold this fixture's pointer, so they
    // must be reset before it is destroyed. The input is tested for null because a failed
    // assertion in SetUp can leave it unset.
    void TearDown() override
    {
        CaptureInputController::dropControllers();
        if (input)
            input->prepareToBeDeleted();
        VideoInSeams::captureFilePath.reset();
        VideoInSeams::startCaptureMovie.reset();
        settle();
    }
    // Several passes, because an event handled in one can queue work for the next. Nothing here
    // waits for time to go by, so results that need time are polled with PLWaitFor around it.
    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    // The page holds the path, or has it queued for its next load step.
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

    QTemporaryDir dir;
    int paths = 0;
    std::shared_ptr<StandInMovie> movie;
    std::shared_ptr<PLPageController> pages;
    std::shared_ptr<PLTestCaptureBackend> backend;
    std::shared_ptr<CaptureInput> input;
    std::shared_ptr<CaptureInputController> panel;
};

} // namespace

// Runs from both button states, since a click toggles the button: starting checked, it must come
// back checked. A panel that merely unchecked the button would pass the first round and fail the
// second.
TEST_F(CapturePanelRecording, RecordOrStillOnAStoppedInputIsUndoneAndWritesNothing)
{
    auto* record = panel->recordButton();
    ASSERT_TRUE(record);
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown);
        {
            // Sets the starting state without running the panel's handler. The blocker's scope
            // closes before the click, which must be heard.
            const QSignalBlocker quiet(record);
            record->setChecked(shown);
        }
        record->click();
        settle();
        EXPECT_EQ(record->isChecked(), shown) << "the press is undone";
        EXPECT_FALSE(input->isRecording());
    }
    panel->stillImageButton()->click();
    settle();
    EXPECT_EQ(paths, 0);
    EXPECT_FALSE(movie);
    EXPECT_EQ(input->status(), CaptureInput::Ready) << "a press never starts the input";
}

// Follows one recording through the panel: the first click makes the movie and locks the sound
// menus, the second finishes it, and the button, menus and counter go back once the movie has
// reported its end.
TEST_F(CapturePanelRecording, RecordOnARunningInputStartsAMovieAndTheButtonFollowsItToItsEnd)
{
    input->start();
    ASSERT_TRUE(input->isRunning());
    auto* record = panel->recordButton();
    record->click();
    settle();
    ASSERT_TRUE(movie);
    EXPECT_TRUE(input->isRecording());
    EXPECT_TRUE(record->isChecked());
    const auto format = input->videoDeviceFormat();
    EXPECT_EQ(movie->request.size, QSize(format.width, format.height));
    EXPECT_TRUE(movie->request.path.endsWith(QStringLiteral(".mov")));
    // The input's snapshot does record the button as on during a recording, which is why loading
    // such a snapshot has to be harmless.
    EXPECT_TRUE(input->createControllerSnapshot().value(QStringLiteral("recordButton")).toBool());
    // The sound is not changed under a recording.
    EXPECT_FALSE(panel->audioSourcesPopUpButton()->isEnabled());
    EXPECT_FALSE(panel->audioOutputsPopUpButton()->isEnabled());
    // The counter runs with the frames the movie writes.
    ASSERT_TRUE(PLWaitFor([&] {
        movie->request.frameWritten();
        settle();
        return panel->smpteView()->counter() != CaptureInputControllerSMPTEView::Counter{};
    }, 5s));

    record->click();
    settle();
    EXPECT_EQ(movie->finishes, 1);
    // The button is polled, as it follows the movie's own report of its end and not the click.
    ASSERT_TRUE(PLWaitFor([&] { settle(); return !record->isChecked(); }, 5s));
    EXPECT_FALSE(input->isRecording());
    EXPECT_TRUE(input->isRunning()) << "the input keeps running";
    EXPECT_TRUE(panel->audioSourcesPopUpButton()->isEnabled());
    EXPECT_EQ(panel->smpteView()->counter(), CaptureInputControllerSMPTEView::Counter{});
    EXPECT_TRUE(PLWaitFor([&] { settle(); return holds(page(0), movie->request.path); }, 5s)) << "the movie goes to the first page";
}

// The input is running, so the refusal can't be put down to a stopped input as in the first test.
// The still button's stored state must be ignored as well.
TEST_F(CapturePanelRecording, ASnapshotWithRecordOnStartsNothing)
{
    input->start();
    ASSERT_TRUE(input->isRunning());
    panel->loadSnapshot({{QStringLiteral("recordButton"), true}, {QStringLiteral("stillImageButton"), true}});
    settle();
    EXPECT_FALSE(movie);
    EXPECT_EQ(paths, 0);
    EXPECT_FALSE(input->isRecording());
    EXPECT_FALSE(panel->recordButton()->isChecked());
    EXPECT_FALSE(input->createControllerSnapshot().value(QStringLiteral("recordButton")).toBool());
}

// Every case sends one file to the input and expects it in exactly one page. The last part checks
// that a pick survives saving and loading.
TEST_F(CapturePanelRecording, NewFilesGoToThePickedPageElseTheFirst)
{
    struct Case {
        const char* what;
        int pick;       // -1 none
        bool remove;    // the picked page is deleted before the file comes
        int want;
    };
    const Case cases[] = {
        {"nothing picked", -1, false, 0},
        {"the second", 1, false, 1},
        {"the third", 2, false, 2},
        {"a picked page deleted", 2, true, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A case that deletes a page leaves two, so the list is filled up again and the cases
        // don't depend on their order.
        while (pages->contentsCount() < 3)
            pages->addNewEmptyPage();
        settle();
        // Drops the pick of the case before and rebuilds the menu at once, without waiting for a
        // queued rebuild.
        input->setDestinationPagePath(QString());
        panel->updatePagesMenu();
        auto* pop = panel->pagesPopUpButton();
        ASSERT_EQ(pop->count(), 3);
        EXPECT_EQ(pop->currentIndex(), 0) << "the first page shows when none is picked";
        std::shared_ptr<PLMediaPage> picked;
        if (c.pick >= 0) {
            pop->setCurrentIndex(c.pick);
            // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the
            // signal is sent by hand.
            emit pop->activated(c.pick);   // as a pick in its menu
            picked = page(c.pick);
            EXPECT_EQ(input->destinationPagePath(), picked->filePath());
        }
        if (c.remove) {
            // The input may still name the deleted page; its file must then go to page 0.
            pages->deleteFilesFromArray({picked}, false);
            ASSERT_TRUE(PLWaitFor([&] { settle(); return pop->count() == 2; }, 5s)) << "the menu follows the page list";
        }
        // Looked up after the deletion, so the index counts the pages that remain.
        const auto want = page(c.want);
        // A new name for each case, so a file left in a page by an earlier case can't satisfy the
        // check.
        const QString path = dir.filePath(QStringLiteral("file %1.png").arg(++n));
        QImage still(4, 4, QImage::Format_RGB32);
        still.fill(Qt::red);
        ASSERT_TRUE(still.save(path));
        input->fileDidWriteToPath(path);
        EXPECT_TRUE(PLWaitFor([&] { settle(); return holds(want, path); }, 5s));
        for (qint64 i = 0; i < pages->contentsCount(); ++i)
            if (page(int(i)) != want) {
                EXPECT_FALSE(holds(page(int(i)), path)) << "page " << i;
            }
    }
    // The pick is kept with the input's snapshot.
    panel->pagesPopUpButton()->setCurrentIndex(1);
    emit panel->pagesPopUpButton()->activated(1);
    const QVariantMap saved = input->createControllerSnapshot();
    // Cleared between saving and loading, so the page can only come back from the snapshot.
    input->setDestinationPagePath(QString());
    panel->loadSnapshot(saved);
    EXPECT_EQ(input->destinationPagePath(), page(1)->filePath());
    EXPECT_EQ(panel->pagesPopUpButton()->currentIndex(), 1);
}
