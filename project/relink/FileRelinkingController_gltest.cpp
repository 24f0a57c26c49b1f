// The relinking window over real pages: clips whose image files moved are listed as missing,
// found again by searches of the folder they moved to, and relinked; the status filter; the
// conflicts panel; a worker step that ends after its run was given up; the loading window.
#include "project/relink/FileRelinkingController.h"

#include "browser/files/FileBrowserTableViewController.h"
#include "media/library/PLFileClip.h"
#include "media/library/PLFileManager.h"
#include "media/library/PLMediaPage.h"
#include "media/library/PLPageController.h"
#include "media/library/PLSearchFile.h"
#include "platform/foundation/PLFoundationSeams.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/metadata/PLMetadataIndex.h"
#include "platform/metadata/PLMetadataKeys.h"
#include "platform/testing/PLWaitFor.h"
#include "project/relink/FileRelinkingOutlineViewController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeView>

#include <gtest/gtest.h>

#include <condition_variable>

using namespace std::chrono_literals;

namespace {

// Holds the first worker step until released; counts the steps that have returned.
struct StepGate {
    // The hook runs on the worker's thread while the test thread polls, so holding, entered and
    // done are read and written only under this lock.
    std::mutex lock;
    std::condition_variable changed;
    bool holding = true;
    bool entered = false;
    int done = 0;
    // The hook keeps a plain pointer to this gate, so the gate has to live as long as the hook is
    // installed; the destructor takes the hook away again.
    void install()
    {
        FileRelinkingController::setStepHookForTesting([this](const char* step) {
            std::unique_lock g(lock);
            if (QByteArray(step) == "done") {
                // A "done" step is counted and never held, so doneCount() tells a test that a
                // worker step has returned even while the gate is still closed.
                ++done;
            } else if (holding && !entered) {
                // Set once and never cleared: only the first step waits here. A second step that
                // comes while the gate is closed finds entered true and passes.
                entered = true;
                changed.notify_all();
                // The wait gives up the lock while it sleeps, otherwise hasEntered() and release()
                // would block. The condition is checked again on each wake-up, so the notify below
                // cannot let the step through early.
                changed.wait(g, [this] { return !holding; });
            }
            changed.notify_all();
        });
    }
    void release()
    {
        std::lock_guard g(lock);
        holding = false;
        changed.notify_all();
    }
    bool hasEntered()
    {
        std::lock_guard g(lock);
        return entered;
    }
    int doneCount()
    {
        std::lock_guard g(lock);
        return done;
    }
    ~StepGate()
    {
        // Comes before the hook is removed: a test that ends early on a failed ASSERT may still
        // have a step waiting on the condition variable that is about to go away.
        release();
        FileRelinkingController::setStepHookForTesting({});
    }
};

// Each test starts with one page of four clips. The files of the first three were moved from
// old/show to new/show after the clips were made, the fourth is still in place, and only the new
// folder is in the metadata index.
class FileRelinkingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PLFile::initialize();
        ASSERT_TRUE(dir.isValid());
        // The temporary folder may be reached through a symbolic link. The tests compare paths as
        // text, so they all build on the resolved form.
        root = QDir(dir.path()).canonicalPath();
        ASSERT_TRUE(QDir().mkpath(root + "/old/show"));
        ASSERT_TRUE(QDir().mkpath(root + "/new/show"));
        QImage image(16, 8, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        for (const QString& name : names)
            ASSERT_TRUE(image.save(root + "/old/show/" + name));
        pages = PLPageController::defaultController();
        ASSERT_TRUE(pages);
        // Pages left in the shared controller would show up as further rows, and the outline test
        // expects exactly one.
        pages->removeAllPages();
        page = pages->firstPage();
        ASSERT_TRUE(page);
        for (const QString& name : names) {
            // The clips are made while the files are still at the old path, which becomes their
            // last known path once the files move.
            auto clip = PLFileClip::createFileClipWithPath(root + "/old/show/" + name);
            ASSERT_TRUE(clip);
            clips.append(clip);
        }
        page->insertClips(clips, 0);
        // Three of them move to another folder, which the metadata index knows.
        for (const char* name : {"intro.png", "beat.png", "outro.png"})
            ASSERT_TRUE(QFile::rename(root + "/old/show/" + name, root + "/new/show/" + name));
        for (const PLFilePtr& clip : clips) {
            // The files were renamed without the library being told, so each media file and then
            // its clip is asked to look again. Without this the clips could keep the status they
            // had before the move.
            if (auto media = std::static_pointer_cast<PLFileClip>(clip)->mediaFile())
                media->updateStatus();
            clip->updateStatus();
        }
        index = PLMetadataIndex::mainIndex();
        ASSERT_TRUE(index);
        // At least the three moved files have to be indexed. The old folder is left out, so a
        // search can only lead to the new one.
        ASSERT_GE(index->indexFolder(root + "/new"), 3);
        // Created last, when the page, the missing clips and the index are in place.
        controller = FileRelinkingController::create();
    }
    void TearDown() override
    {
        // The controller is null here if a test has already dropped it, as the one about a worker
        // outliving its controller does.
        if (controller) {
            controller->cancel();
            controller->prepareToBeDeleted();
        }
        controller.reset();
        // The responder is shared by the whole process and may hold references to a test's local
        // variables, so it must not stay behind for the next test.
        PLFoundationSeams::alertResponder.reset();
        if (index)
            index->removeRoot(root + "/new");
        pages->removeAllPages();
        // The condition is never true, so this wait runs for its full 50 ms and leaves the event
        // loop that long to work.
        PLWaitFor([] { return false; }, 50ms);   // the widgets' deferred deletes
    }
    // The index follows names: 0 is intro.png, 1 beat.png, 2 outro.png and 3 stays.png. The cast
    // holds because SetUp() fills the list with file clips only.
    std::shared_ptr<PLFileClip> clip(int i) const { return std::static_pointer_cast<PLFileClip>(clips.at(i)); }
    qsizetype missingCount() const
    {
        qsizetype n = 0;
        for (const PLFilePtr& c : clips)
            n += c->status() == PLFile::statusMissing;
        return n;
    }
    // The caller reads finishedRuns before it starts the run and passes it in. Checking running
    // alone would also succeed on an idle controller whose run has not begun yet.
    bool runEnded(quint64 before) const
    {
        const auto s = controller->relinkingState();
        return s.finishedRuns > before && !s.running;
    }

    // The order matters: tests take the clips 0 to 2 as the moved ones and clip 3 as the one that
    // stayed.
    const QStringList names{"intro.png", "beat.png", "outro.png", "stays.png"};
    QTemporaryDir dir;
    QString root;
    std::shared_ptr<PLPageController> pages;
    std::shared_ptr<PLMediaPage> page;
    PLFileArray clips;
    std::shared_ptr<PLMetadataIndex> index;
    std::shared_ptr<FileRelinkingController> controller;
};

} // namespace

TEST_F(FileRelinkingTest, TheOutlineListsPagesAndMarksMissingClips)
{
    ASSERT_EQ(missingCount(), 3);
    controller->showWindow();
    FileRelinkingOutlineViewController* outline = controller->outlineController();
    ASSERT_TRUE(outline);
    EXPECT_EQ(outline->currentPath(), "/Pages");
    // Counting comes before child(), which reads only the list that the last count of the same
    // item stored.
    ASSERT_EQ(outline->numberOfChildrenOfItem(nullptr), 1);
    const PLFilePtr shownPage = outline->child(0, nullptr);
    ASSERT_EQ(shownPage.get(), page.get());
    // The page's own path column holds a summary: four clips, of which the three moved ones are
    // missing.
    EXPECT_EQ(outline->objectValue("mediaFilePath", shownPage).toString(), "4 clips (3 missing)");
    ASSERT_EQ(outline->numberOfChildrenOfItem(shownPage), 4);
    // QImage compares by content, so this checks which dot is drawn and not merely that there is
    // one.
    EXPECT_EQ(outline->objectValue("status", outline->child(0, shownPage)).value<QImage>(),
              FileRelinkingOutlineViewController::_statusDotImageForMissing(true));
    EXPECT_EQ(outline->objectValue("status", outline->child(3, shownPage)).value<QImage>(),
              FileRelinkingOutlineViewController::_statusDotImageForMissing(false));
    EXPECT_EQ(outline->toolTip("status", outline->child(0, shownPage)), "Missing: the file is not at its last known path");
    EXPECT_EQ(outline->toolTip("status", outline->child(3, shownPage)), "Available");
    EXPECT_EQ(outline->objectValue("mediaFilePath", outline->child(3, shownPage)).toString(), root + "/old/show/stays.png");
    EXPECT_EQ(outline->child(9, shownPage), nullptr);   // past the counted children: logged, none

    // The status filter shows only the missing clips and is kept in the user defaults.
    QComboBox* filter = outline->statusFilterButton();
    ASSERT_TRUE(filter);
    // Setting the index from code does not emit activated(), the signal the outline listens to, so
    // the handler is called by hand on the next line.
    filter->setCurrentIndex(1);
    outline->statusFilterButtonUsed();
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey(FileRelinkingStatusFilterKey), 1);
    EXPECT_EQ(outline->numberOfChildrenOfItem(shownPage), 3);

    // With a search text: the missing clips whose name or path contain it.
    outline->searchField()->setText("  BEAT ");
    EXPECT_EQ(outline->numberOfChildrenOfItem(shownPage), 1);
    // The total and the missing count cover the whole page whatever the filter is; only the
    // matched count follows it.
    EXPECT_EQ(outline->objectValue("mediaFilePath", shownPage).toString(), "4 clips (3 missing, 1 matched)");
    ASSERT_TRUE(PLWaitFor([&] { return outline->isItemExpanded(shownPage); }));   // pages with matches open
    outline->searchField()->setText(QString());
    // The search text is already gone but the status filter still hides stays.png, so it has to be
    // set back before all four clips are counted again.
    filter->setCurrentIndex(0);
    outline->statusFilterButtonUsed();
    EXPECT_EQ(outline->numberOfChildrenOfItem(shownPage), 4);
    EXPECT_FALSE(outline->isItemExpanded(shownPage));   // as it was before the search

    // One clip: no plural.
    page->removeFilesFromArray({clips.at(0), clips.at(1), clips.at(2)});
    outline->refresh();
    // There is no bracket either: the clip that is left is not missing and no search text is set.
    EXPECT_EQ(outline->objectValue("mediaFilePath", shownPage).toString(), "1 clip");
}

TEST_F(FileRelinkingTest, AStoredStatusFilterBeyondThePopUpIsIgnored)
{
    // Entry 1 exists and is restored. 7 lies past the end of the list, and the text "1" is refused
    // for its type although it would convert to a number; both leave the first entry selected.
    for (const auto& [stored, expected] : {std::pair{QVariant(qint64(1)), 1}, std::pair{QVariant(qint64(7)), 0},
                                           std::pair{QVariant(QStringLiteral("1")), 0}}) {
        UserDefaults::standardUserDefaults().setObject(stored, FileRelinkingStatusFilterKey);
        // The stored value is read when an outline is connected to its widgets, so each case needs
        // a new controller; the fixture's own one has read it already.
        auto other = FileRelinkingController::create();
        EXPECT_EQ(other->outlineController()->statusFilterButton()->currentIndex(), expected) << qPrintable(stored.toString());
        other->prepareToBeDeleted();
    }
    // An invalid value is not taken for a number, so controllers of later tests start on the first
    // entry.
    UserDefaults::standardUserDefaults().setObject(QVariant(), FileRelinkingStatusFilterKey);
}

TEST_F(FileRelinkingTest, SmartRelinkFindsTheMovedFilesInTheFolderTheyMovedTo)
{
    QString asked;
    // Answers the question in place of a user and records its text, so that the test can also tell
    // when no question was asked.
    PLFoundationSeams::alertResponder.set([&](const PLAlertRequest& r) {
        asked = r.title + ": " + r.message;
        return PLAlertAnswer{1000, false};   // "Smart Relink"
    });
    // Read before the call below, because the answer to the question starts the run.
    const quint64 before = controller->relinkingState().finishedRuns;
    controller->doMissingFileModalIfNeeded();
    EXPECT_EQ(asked, "Missing Files: 3 Files are missing");
    ASSERT_TRUE(PLWaitFor([&] { return runEnded(before); }, 60s)) << qPrintable(controller->relinkingState().statusText);
    EXPECT_EQ(missingCount(), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(clip(i)->mediaFilePath(), root + "/new/show/" + names.at(i));
    // The clip that was not missing keeps its path.
    EXPECT_EQ(clip(3)->mediaFilePath(), root + "/old/show/stays.png");
    EXPECT_EQ(controller->relinkingState().statusText, "Found All Files");
    EXPECT_TRUE(controller->allMissingClips().isEmpty());

    // Nothing missing: no question at all.
    asked.clear();
    // The responder is still installed, so a question would fill the cleared text again.
    controller->doMissingFileModalIfNeeded();
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(FileRelinkingTest, AClipNowhereToBeFoundIsSkippedAndCounted)
{
    // The file is deleted and the folder read again, so that the index does not go on offering a
    // record of a file that is gone.
    ASSERT_TRUE(QFile::remove(root + "/new/show/outro.png"));
    index->refreshFolder(root + "/new/show");
    const quint64 before = controller->relinkingState().finishedRuns;
    controller->fastRelinkAllClips();
    ASSERT_TRUE(PLWaitFor([&] { return runEnded(before); }, 60s));
    EXPECT_EQ(missingCount(), 1);
    EXPECT_EQ(clip(2)->status(), PLFile::statusMissing);
    // Three clips were missing and two are found, which leaves one in the final text.
    EXPECT_EQ(controller->relinkingState().statusText, "1 Files Not Relinked");
}

TEST_F(FileRelinkingTest, ThePageRelinkButtonAsksAmongSeveralCandidates)
{
    // A second file that begins like the missing one makes two candidates.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(root + "/new/intro-copy.png"));
    // The folder was indexed in SetUp() before the copy existed, so it is indexed again to make
    // the copy a search result.
    index->indexFolder(root + "/new");
    controller->showWindow();
    // With related files on, finding intro.png could also relink beat.png next to it, and the
    // check of clip 1 at the end would fail.
    controller->relinkedRelatedFilesButton()->setChecked(false);
    controller->relinkFileClip(clips.at(0));
    ASSERT_TRUE(PLWaitFor([&] { return controller->relinkingState().conflictsPanelVisible; }, 60s));
    const auto search = controller->searchFile();
    ASSERT_TRUE(search);
    EXPECT_GE(search->contentsCount(), 2);
    // The table selects by file object, so the wanted candidate is fetched from the file manager
    // by its path.
    const PLFilePtr wanted = PLFileManager::defaultManager()->fileAtPath(root + "/new/show/intro.png");
    auto table = controller->candidateTable();
    table->selectFiles({wanted});
    ASSERT_TRUE(PLWaitFor([&] { return table->selectedRows().size() == 1; }));
    // The run is waiting for the panel and has not been counted as finished, so the number read
    // here still belongs to the time before its end.
    const quint64 before = controller->relinkingState().finishedRuns;
    controller->relinkAction();
    ASSERT_TRUE(PLWaitFor([&] { return runEnded(before); }, 60s));
    EXPECT_EQ(clip(0)->mediaFilePath(), root + "/new/show/intro.png");
    EXPECT_NE(clip(0)->status(), PLFile::statusMissing);
    EXPECT_EQ(clip(1)->status(), PLFile::statusMissing);   // related files were off
    EXPECT_FALSE(controller->relinkingState().conflictsPanelVisible);
}

TEST_F(FileRelinkingTest, RelatedFilesAreRelinkedWithoutASearchOfTheirOwn)
{
    // The same three clips are relinked twice, first with a search for each and then with the
    // first result leading to the others.
    for (bool related : {false, true}) {
        // Pointing the clips back at the old paths, where no files are any more, makes them
        // missing again for the second pass.
        for (int i = 0; i < 3; ++i)
            clip(i)->setMediaFile(PLFileManager::defaultManager()->fileAtPath(root + "/old/show/" + names.at(i)));
        ASSERT_EQ(missingCount(), 3);
        // Atomic because the hook counts on the worker's thread and the test reads on its own.
        std::atomic<int> steps{0};
        FileRelinkingController::setStepHookForTesting([&](const char* step) {
            if (QByteArray(step) == "_threadedRelinkNextFile")
                ++steps;
        });
        const quint64 before = controller->relinkingState().finishedRuns;
        controller->relinkFileClips({clips.at(0), clips.at(1), clips.at(2)}, true, true, related);
        ASSERT_TRUE(PLWaitFor([&] { return runEnded(before); }, 60s));
        // The hook refers to the local counter, so it is removed before this pass of the loop
        // ends.
        FileRelinkingController::setStepHookForTesting({});
        EXPECT_EQ(missingCount(), 0) << related;
        EXPECT_EQ(clip(1)->mediaFilePath(), root + "/new/show/beat.png");
        EXPECT_EQ(clip(2)->mediaFilePath(), root + "/new/show/outro.png");
        // A step per clip and the last one, or a step for the first clip and the last one.
        EXPECT_EQ(steps.load(), related ? 2 : 4) << related;
    }
}

TEST_F(FileRelinkingTest, AWorkerFinishingAfterTheWindowClosedDoesNothing)
{
    StepGate gate;
    gate.install();
    controller->showWindow();
    controller->relinkFileClip(clips.at(0));   // a run with questions
    // From here on the worker is known to be inside its first step, so the window closes in the
    // middle of a run and not before or after it.
    ASSERT_TRUE(PLWaitFor([&] { return gate.hasEntered(); }));
    controller->closeWindow();
    // Closing gives the run up at once; it does not wait for the worker, which is still held by
    // the gate.
    EXPECT_FALSE(controller->relinkingState().running);
    gate.release();
    // The "done" step shows that the worker has returned. Checking earlier would pass simply
    // because it had not got that far.
    ASSERT_TRUE(PLWaitFor([&] { return gate.doneCount() >= 1; }));
    PLWaitFor([] { return false; }, 100ms);   // anything it might have queued for main
    EXPECT_FALSE(controller->searchFile());
    EXPECT_FALSE(controller->relinkingState().conflictsPanelVisible);
    EXPECT_FALSE(controller->relinkingState().windowVisible);
    EXPECT_EQ(clip(0)->status(), PLFile::statusMissing);
    EXPECT_EQ(controller->relinkingState().queueCount, 0);
}

TEST_F(FileRelinkingTest, AWorkerOutlivingItsControllerDoesNothing)
{
    StepGate gate;
    gate.install();
    controller->fastRelinkAllClips();
    ASSERT_TRUE(PLWaitFor([&] { return gate.hasEntered(); }));
    // The controller is put away and released while its worker is held, so the step has to finish
    // without it.
    controller->prepareToBeDeleted();
    controller.reset();
    gate.release();
    ASSERT_TRUE(PLWaitFor([&] { return gate.doneCount() >= 1; }));
    PLWaitFor([] { return false; }, 100ms);
    // The three files can be found in the index, so a late result that was still applied would
    // lower this count.
    EXPECT_EQ(missingCount(), 3);
}

TEST_F(FileRelinkingTest, TheProjectLoadWindowNamesTheProject)
{
    // A path gives its last component, blanks and extension included; an empty path gives the
    // general text.
    for (const auto& [path, text] : {std::pair{QStringLiteral("/shows/Night Set.mirx6"), QStringLiteral("Opening Project Night Set.mirx6")},
                                     std::pair{QString(), QStringLiteral("Opening Project...")}}) {
        controller->openLoadingProgressWindowForProjectLoad(path);
        auto s = controller->loadingWindowState();
        EXPECT_TRUE(s.visible);
        EXPECT_EQ(s.currentFileText, text);
        EXPECT_EQ(s.countText, "Counting Files...");
        EXPECT_EQ(s.loadedCount, 0);
        EXPECT_EQ(s.loadingCount, 0);
        controller->closeLoadingProgressWindow();
        EXPECT_FALSE(controller->loadingWindowState().visible);
    }
    // Closing the window does not reset this number: one opening for each of the two cases.
    EXPECT_EQ(controller->loadingWindowState().timesOpened, 2u);
}

TEST_F(FileRelinkingTest, SkippedLoadingWindowsAreCountedAndForgottenOnClose)
{
    for (int i = 0; i < 3; ++i)
        controller->skipNextLoadingWindow();
    // The skips add up, three calls giving 3, and are not a mere flag.
    EXPECT_EQ(controller->loadingWindowState().pauseLoadingWindow, 3);
    // The project load opens the window anyway.
    controller->openLoadingProgressWindowForProjectLoad(QString());
    EXPECT_TRUE(controller->loadingWindowState().visible);
    // Opening the window for a project load does not use up a skip, whereas the close below drops
    // all three at once.
    EXPECT_EQ(controller->loadingWindowState().pauseLoadingWindow, 3);
    controller->closeLoadingProgressWindow();
    EXPECT_EQ(controller->loadingWindowState().pauseLoadingWindow, 0);
}

TEST_F(FileRelinkingTest, LoadingQueueEventsOpenTheWindowUnlessSkipped)
{
    // A delegate that wants its file loaded, which is what puts the file into the manager's
    // loading queue.
    class Wants : public PLFileDelegateProtocol {
    public:
        qint64 statusForFile(PLFile*) override { return PLFile::statusLoaded; }
    };
    auto manager = PLFileManager::defaultManager();
    // The fixture's controller is put away first, so that the queue events of this test are meant
    // for the controllers made below.
    controller->prepareToBeDeleted();
    for (bool skipped : {true, false}) {
        // A controller of its own each time: no close timer of the other case reaches it.
        controller = FileRelinkingController::create();
        // A file nothing else has loaded yet.
        const QString path = root + (skipped ? "/fresh-skipped.png" : "/fresh-shown.png");
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::yellow);
        ASSERT_TRUE(image.save(path));
        const PLFilePtr file = manager->fileAtPath(path);
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->isDiskBased());
        const quint64 opened = controller->loadingWindowState().timesOpened;
        if (skipped)
            controller->skipNextLoadingWindow();
        // With loading paused the file stays in the queue while the state is checked. Otherwise it
        // might be loaded, and the window closed, before the checks.
        manager->pauseFileLoading();
        auto wants = std::make_shared<Wants>();
        file->addDelegate(wants);
        ASSERT_TRUE(PLWaitFor([&] { return manager->loadingFileCount() > 0; }));
        PLWaitFor([] { return false; }, 50ms);   // the queue's events, handled on main
        const auto s = controller->loadingWindowState();
        // A skip leaves the number of openings as it was; without one it grows by exactly one.
        EXPECT_EQ(s.timesOpened, skipped ? opened : opened + 1) << skipped;
        EXPECT_EQ(s.loadingInProgress, !skipped);
        // The single skip is used up by this queue, 1 going back to 0; in the other pass it was 0
        // all along.
        EXPECT_EQ(s.pauseLoadingWindow, 0);
        manager->resumeFileLoading();
        // Loaded: the window closes a moment later.
        ASSERT_TRUE(PLWaitFor([&] { return file->status() == PLFile::statusLoaded || file->status() == PLFile::statusCached; }));
        ASSERT_TRUE(PLWaitFor([&] { return !controller->loadingWindowState().visible && !controller->loadingWindowState().loadingInProgress; }));
        // The delegate is known by its plain pointer, so it is taken off before the local owner
        // goes.
        file->removeDelegate(wants.get());
    }
}

TEST_F(FileRelinkingTest, ARenamedFileIsFoundByItsCreationDate)
{
    // Neither name finds it; the date recorded for the file does.
    index->removeRoot(root + "/new");
    ASSERT_TRUE(QDir().mkpath(root + "/moved"));
    const QString renamed = root + "/moved/zz-renamed.png";
    ASSERT_TRUE(QFile::rename(root + "/new/show/intro.png", renamed));
    ASSERT_GE(index->indexFolder(root + "/moved"), 1);
    const auto record = index->recordForPath(renamed);
    ASSERT_TRUE(record);
    // The date is copied from the index record and not read from the disk, so both sides of the
    // comparison are the same value.
    clip(0)->mediaFile()->setRelinkHint(record->value(PLMetadataKeys::kMDItemContentCreationDate));
    const quint64 before = controller->relinkingState().finishedRuns;
    controller->relinkFileClips({clips.at(0)}, true, true, false);
    ASSERT_TRUE(PLWaitFor([&] { return runEnded(before); }, 60s));
    // TearDown() removes only the new folder from the index, so the folder added by this test is
    // taken out here.
    index->removeRoot(root + "/moved");
    EXPECT_EQ(clip(0)->mediaFilePath(), renamed);
    EXPECT_NE(clip(0)->status(), PLFile::statusMissing);
}

TEST_F(FileRelinkingTest, BrowsingLocatesTheFileByHandOrSkipsIt)
{
    // The skipping pass comes first: it leaves the clip missing, so the second pass can ask about
    // it again.
    for (bool choose : {false, true}) {
        controller->showWindow();
        controller->relinkedRelatedFilesButton()->setChecked(false);
        controller->relinkFileClip(clips.at(1));
        ASSERT_TRUE(PLWaitFor([&] { return controller->relinkingState().conflictsPanelVisible; }, 60s));
        controller->browseButtonAction();
        ASSERT_TRUE(PLWaitFor([&] { return controller->relinkingState().openPanelVisible; }));
        QFileDialog* panel = controller->openPanel();
        ASSERT_TRUE(panel);
        EXPECT_TRUE(panel->windowTitle().startsWith("Locate missing file ")) << qPrintable(panel->windowTitle());
        // The dialog opens in the folder of the last known path, which still exists because
        // stays.png was not moved.
        EXPECT_EQ(QDir(panel->directory()).canonicalPath(), root + "/old/show");
        // Read before the dialog is closed, since either way of closing it ends the run.
        const quint64 before = controller->relinkingState().finishedRuns;
        if (choose) {
            panel->selectFile(root + "/new/show/beat.png");
            // QFileDialog declares accept() as protected, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(panel, "accept");
        } else {
            panel->reject();
        }
        ASSERT_TRUE(PLWaitFor([&] { return runEnded(before); }, 60s)) << choose;
        // The clip is missing exactly when no file was chosen: skipping ends the run without
        // changing it.
        EXPECT_EQ(clip(1)->status() == PLFile::statusMissing, !choose);
        if (choose) {
            EXPECT_EQ(clip(1)->mediaFilePath(), root + "/new/show/beat.png");
        }
    }
}
