// A relinking run with no window at all: its questions go to its delegate, and an answer given for
// a run that has since been cancelled relinks nothing.
#include "project/relink/models/FileRelinkRun.h"

#include "media/library/PLFileClip.h"
#include "media/library/PLFileManager.h"
#include "media/library/PLMediaPage.h"
#include "media/library/PLPageController.h"
#include "platform/metadata/PLMetadataIndex.h"
#include "platform/testing/PLWaitFor.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

struct RecordingDelegate : FileRelinkRunDelegate {
    QList<quint64> asked;
    int questionsClosed = 0;
    QString status;
    void askAmongCandidates(quint64 generation) override { asked.append(generation); }
    void askForFile(quint64 generation) override { asked.append(generation); }
    void closeQuestions() override { ++questionsClosed; }
    void candidatesCleared() override {}
    void statusTextChanged(const QString& text, bool) override { status = text; }
    void clipsChanged(bool) override {}
};

} // namespace

TEST(FileRelinkRun, QuestionsGoToTheDelegateAndOnlyTheCurrentRunsAnswerCounts)
{
    PLFile::initialize();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = QDir(dir.path()).canonicalPath();
    ASSERT_TRUE(QDir().mkpath(root + "/old") && QDir().mkpath(root + "/new/show"));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(root + "/old/intro.png"));
    const auto pages = PLPageController::defaultController();
    ASSERT_TRUE(pages);
    pages->removeAllPages();
    auto clip = PLFileClip::createFileClipWithPath(root + "/old/intro.png");
    ASSERT_TRUE(clip && pages->firstPage());
    pages->firstPage()->insertClips({clip}, 0);
    // Moved, and a second file that begins like it: two candidates, so the run asks.
    ASSERT_TRUE(QFile::rename(root + "/old/intro.png", root + "/new/show/intro.png"));
    ASSERT_TRUE(image.save(root + "/new/intro-copy.png"));
    clip->mediaFile()->updateStatus();
    clip->updateStatus();
    ASSERT_EQ(clip->status(), PLFile::statusMissing);
    const auto index = PLMetadataIndex::mainIndex();
    ASSERT_TRUE(index);
    ASSERT_GE(index->indexFolder(root + "/new"), 2);

    const auto run = FileRelinkRun::create();
    const auto delegate = std::make_shared<RecordingDelegate>();
    run->setDelegate(delegate);
    const QString wanted = root + "/new/show/intro.png";

    // A run that asks, given up; then a new run of the same clip.
    run->start({clip}, true, false, false);
    ASSERT_TRUE(PLWaitFor([&] { return !delegate->asked.isEmpty(); }, 60s));
    const quint64 first = delegate->asked.first();
    EXPECT_EQ(first, run->generation());
    run->cancel();
    EXPECT_TRUE(PLWaitFor([&] { return delegate->questionsClosed > 0; }));
    delegate->asked.clear();
    run->start({clip}, true, false, false);
    ASSERT_TRUE(PLWaitFor([&] { return !delegate->asked.isEmpty(); }, 60s));
    const quint64 second = delegate->asked.first();
    ASSERT_NE(second, first);

    // The first run's late answer leaves the clip to the second run.
    run->relinkHead(root + "/new/intro-copy.png", first);
    PLWaitFor([] { return false; }, 200ms);
    EXPECT_EQ(clip->status(), PLFile::statusMissing);
    EXPECT_EQ(run->queueCount(), 1);

    const quint64 finished = run->finishedRuns();
    run->relinkHead(wanted, second);
    ASSERT_TRUE(PLWaitFor([&] { return run->finishedRuns() > finished; }, 60s));
    EXPECT_EQ(clip->mediaFilePath(), wanted);
    EXPECT_NE(clip->status(), PLFile::statusMissing);
    EXPECT_TRUE(PLWaitFor([&] { return delegate->status == "Found All Files"; }));

    run->prepareToBeDeleted();
    index->removeRoot(root + "/new");
    pages->removeAllPages();
}
