// Page loading: dropped paths become clips, folders are adopted or become pages, a followed
// folder keeps the grid in step, and the recents collections record what was dropped.
#include "media/library/PLFileClip.h"
#include "media/library/PLFileCollection.h"
#include "media/library/PLFileManager.h"
#include "media/library/PLMediaPage.h"
#include "media/library/PLPageController.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"
#include "tests/PLFakeFileKinds.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Drops files and folders from a temporary directory on a page and checks which clips, pages and
// followed folder result. A copy or move request is only recorded on the page; loadStep then works
// it in the test's own thread, so the grid can be read straight after. A change on disk under a
// followed folder needs relist before the next loadStep, so that the folder knows its new
// contents. The last test saves a page, changes the disk and loads it again.
std::shared_ptr<PLPageController> newPageList()
{
    static std::atomic<int> n{0};
    return std::dynamic_pointer_cast<PLPageController>(
        PLFileManager::defaultManager()->fileAtPath(QStringLiteral("/LoadPages%1").arg(++n), PLFile::typePageController));
}

class PLPageLoadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureFakeKinds();
        ASSERT_TRUE(dir.isValid());
        list = newPageList();
        // The page belongs to this list, so a test that makes a new list has to fetch the page
        // again too.
        page = list->firstPage();
    }
    QString at(const QString& name) const { return dir.filePath(name); }
    // Makes missing parent folders as well, and leaves an empty file. The assertion returns only
    // from this helper; the calling test records the failure and goes on.
    void touch(const QString& name)
    {
        QFileInfo info(at(name));
        QDir().mkpath(info.path());
        QFile f(at(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(name);
    }
    // Runs the page's pending load step here, as the loading queue would.
    static void loadStep(const std::shared_ptr<PLMediaPage>& p)
    {
        // The step runs entirely under the page's write guard, which is released when the helper
        // returns.
        auto g = p->writeGuard();
        p->threadedLoadMethod();
    }
    // The folder lists its directory again, as its watch has it do.
    // The watch may ask for another listing meanwhile: listed means loaded (or missing) again.
    static void relist(const PLFilePtr& folder)
    {
        folder->refresh();
        PLWaitFor([&] {
            folder->loadIfNeeded();
            // Read once, so that all three comparisons judge the same value even if the status
            // changes meanwhile.
            const qint64 s = folder->status();
            return s == PLFile::statusLoaded || s == PLFile::statusCached || s == PLFile::statusMissing;
        });
    }
    // Shows the name of each clip's media file, not the clip's own name, and "-" for an empty
    // slot.
    static QStringList grid(const PLFilePtr& p)
    {
        QStringList out;
        for (const PLFilePtr& f : p->contents())
            out << (f->isEmptyFile() ? QStringLiteral("-") : QFileInfo(f->mediaFilePath()).fileName());
        return out;
    }
    QStringList pageNames() const
    {
        QStringList out;
        for (const PLFilePtr& p : list->contents())
            out << p->fileName();
        return out;
    }
    // Members are destroyed in reverse order: the page and the list are released before the
    // temporary directory is removed, and the held queues go last.
    PLQueuesHeld held;
    QTemporaryDir dir;
    std::shared_ptr<PLPageController> list;
    std::shared_ptr<PLMediaPage> page;
};

} // namespace

TEST_F(PLPageLoadingTest, CopiedFoldersAreAdoptedOrBecomePages)
{
    for (const char* f : {"Beats/a.fake", "Beats/b.fake", "Beats/Sub1/c.fake", "Beats/Sub2/d.fake", "Pads/e.fake", "one.fake"})
        touch(f);
    struct Case {
        const char* what;
        QStringList dropped;
        QStringList grid;
        QString followed;   // empty: none
        QStringList pages;
    };
    // A drop of folders alone lets the page adopt the first: it takes the folder's name, follows
    // it and shows its files. Further folders, and the adopted one's subfolders, become waiting
    // pages in brackets. "<Beats>" has no pages for Sub1 and Sub2 yet, because its own load hasn't
    // run. With a file in the drop nothing is adopted, so the page stays "Page 1".
    const QList<Case> cases = {
        {"one folder: followed and named", {"Pads"}, {"e.fake"}, "Pads", {"Pads"}},
        {"two folders: the second is a page", {"Pads", "Beats"}, {"e.fake"}, "Pads", {"Pads", "<Beats>"}},
        {"subfolders become pages", {"Beats"}, {"a.fake", "b.fake"}, "Beats", {"Beats", "<Sub1>", "<Sub2>"}},
        {"a folder with a file: the folder is a page", {"Pads", "one.fake"}, {"one.fake"}, "", {"Page 1", "<Pads>"}},
    };
    for (const Case& c : cases) {
        list = newPageList();
        page = list->firstPage();
        QStringList paths;
        for (const QString& d : c.dropped)
            paths << at(d);
        page->copyFilesAtPaths(paths, 0);
        loadStep(page);
        EXPECT_EQ(grid(page), c.grid) << c.what;
        const PLFilePtr followed = page->syncFile();
        // A page that follows nothing gives a null string, which QString treats as equal to the
        // table's "".
        EXPECT_EQ(followed ? QFileInfo(followed->filePath()).fileName() : QString(), c.followed) << c.what;
        EXPECT_EQ(pageNames(), c.pages) << c.what;
    }
}

TEST_F(PLPageLoadingTest, AFolderDroppedOnAFollowingPageOnlyAddsClips)
{
    for (const char* f : {"A/a.fake", "B/b.fake"})
        touch(f);
    page->copyFilesAtPaths({at("A")}, 0);
    loadStep(page);
    // The page already follows A, so B is neither adopted nor turned into a page; its file is
    // added after the last slot.
    page->copyFilesAtPaths({at("B")}, -1);
    loadStep(page);
    EXPECT_EQ(grid(page), (QStringList{"a.fake", "b.fake"}));
    ASSERT_TRUE(page->syncFile());
    EXPECT_EQ(page->syncFile()->filePath(), at("A"));
}

TEST_F(PLPageLoadingTest, AMovedFolderGivesClipsTwoLevelsDeepAndIsNotFollowed)
{
    for (const char* f : {"F/a.fake", "F/S/b.fake", "F/S/T/c.fake"})
        touch(f);
    // F/a.fake is one level down and F/S/b.fake two, so both become clips; F/S/T/c.fake is a third
    // level and is left out. Unlike a copy, the move makes no page for the subfolder.
    page->moveFilesAtPaths({at("F")}, 0);
    loadStep(page);
    EXPECT_EQ(grid(page), (QStringList{"b.fake", "a.fake"}));   // sub-folders list first
    EXPECT_FALSE(page->syncFile());
    EXPECT_EQ(list->contentsCount(), 1);
}

TEST_F(PLPageLoadingTest, MovingAClipBetweenPagesMovesItCopyingMakesANewOne)
{
    touch("m.fake");
    page->copyFilesAtPaths({at("m.fake")}, 0);
    loadStep(page);
    ASSERT_EQ(page->contentsCount(), 1);
    const PLFilePtr clip = page->contents().first();
    auto other = list->addNewEmptyPage();
    // The path names the clip, not its media file. Copying it makes a second clip on the same
    // media, while the move further down hands over this very object and takes it off the first
    // page.
    other->copyFilesAtPaths({clip->filePath()}, 0);
    loadStep(other);
    ASSERT_EQ(other->contentsCount(), 1);
    EXPECT_NE(other->contents().first(), clip);
    EXPECT_EQ(other->contents().first()->mediaFilePath(), at("m.fake"));
    other->moveFilesAtPaths({clip->filePath()}, -1);
    loadStep(other);
    EXPECT_EQ(other->contents().last(), clip);
    EXPECT_EQ(other->contentsCount(), 2);   // -1: after the last slot
    EXPECT_EQ(page->contentsCount(), 0);
}

TEST_F(PLPageLoadingTest, AFollowingPageKeepsInStepWithItsFolder)
{
    // The last file is expected to stay out of the grid, although it lies in the followed folder.
    for (const char* f : {"Live/a.fake", "Live/b.fake", "Live/skip~.qtz"})
        touch(f);
    page->setAutoLoadOnSyncFileChange(true);
    page->copyFilesAtPaths({at("Live")}, 0);
    loadStep(page);
    ASSERT_TRUE(page->syncFile());
    EXPECT_EQ(grid(page), (QStringList{"a.fake", "b.fake"}));
    const PLFilePtr folder = page->syncFile();

    QFile::remove(at("Live/a.fake"));
    touch("Live/c.fake");
    // The new listing has to be in before the load step, which would otherwise compare the grid
    // with the old one. Then a leaves, b keeps its place and c is added.
    relist(folder);
    loadStep(page);
    EXPECT_EQ(grid(page), (QStringList{"b.fake", "c.fake"}));

    // A folder that is gone (an unplugged drive) lists nothing, and the clips stay.
    QDir(at("Live")).removeRecursively();
    // The wait accepts the missing status too, since a removed folder can't become loaded.
    relist(folder);
    loadStep(page);
    EXPECT_EQ(grid(page), (QStringList{"b.fake", "c.fake"}));

    // Only one kind kept: the others leave at the next step.
    touch("Live/d.fake");
    relist(folder);
    // The fakes aren't images, so b and c leave and the new d isn't taken in, though the folder is
    // back and lists d.
    page->setAutoLoadFileType(PLFile::typeImage);
    loadStep(page);
    EXPECT_EQ(grid(page), QStringList{});
}

TEST_F(PLPageLoadingTest, TheRecentFilesHoldTheTenLatestDropsLatestFirst)
{
    // The collection belongs to the shared manager, so it may already hold drops from other tests.
    // Eleven drops push all of those out, and r0 as well, leaving r10 down to r1.
    auto recents = std::dynamic_pointer_cast<PLFileCollection>(PLFileManager::defaultManager()->fileAtPath("/Recent Files"));
    ASSERT_TRUE(recents);
    for (int i = 0; i < 11; ++i) {
        touch(QStringLiteral("r%1.fake").arg(i));
        page->copyFilesAtPaths({at(QStringLiteral("r%1.fake").arg(i))}, -1);
        // One step per drop, so that the files are recorded one after another and their order is
        // certain.
        loadStep(page);
    }
    ASSERT_EQ(recents->contentsCount(), 10);
    EXPECT_EQ(recents->contents().first()->filePath(), at("r10.fake"));
    EXPECT_EQ(recents->contents().last()->filePath(), at("r1.fake"));
    EXPECT_TRUE(recents->isReadOnly());
}

TEST_F(PLPageLoadingTest, ACancelledOrDeletedPageInsertsNothing)
{
    touch("x.fake");
    PLLogCapture log;
    page->copyFilesAtPaths({at("x.fake"), at("nothing-here.zzz")}, 0);
    page->cancelLoad();
    // No value means the work was given up. That differs from an empty list, which means it ran
    // and found nothing to create.
    EXPECT_FALSE(page->doThreadedCreateClipsForPaths({at("x.fake")}, 0, true).has_value());
    EXPECT_TRUE(log.count("err: page was deleted before doThreadedCreateClipsForPaths!") > 0);
    // The request made before the cancel is still there. Of its two paths only x.fake gives a
    // clip; the other leaves no empty slot behind.
    loadStep(page);   // a new step clears the cancel and works the request
    EXPECT_EQ(grid(page), QStringList{"x.fake"});
    // The fallback has one entry, so a result without a value would have size 1 and fail; only a
    // real, empty list gives 0.
    EXPECT_EQ(page->doThreadedCreateClipsForPaths({at("nothing-here.zzz")}, 0, true).value_or(PLFileArray{nullptr}).size(), 0);
    EXPECT_TRUE(log.count("err: files to create was empty") > 0);
    list->deleteFilesFromArray({page});
    EXPECT_FALSE(page->doThreadedCreateClipsForPaths({at("x.fake")}, 0, true).has_value());
}

// A saved page comes back with each clip's media where the disk has it: a plain file, a link (its
// target), a file gone since the save (kept by its path) and two slots of one file.
TEST_F(PLPageLoadingTest, ASavedPageFindsItsMediaOnTheDiskAsItIsNow)
{
    for (const char* f : {"M/a.fake", "M/target.fake", "M/gone.fake"})
        touch(f);
    ASSERT_TRUE(QFile::link(at("M/target.fake"), at("M/link.fake")));
    page->copyFilesAtPaths({at("M/a.fake"), at("M/link.fake"), at("M/gone.fake"), at("M/a.fake")}, 0);
    loadStep(page);
    ASSERT_EQ(page->contentsCount(), 4);
    // Taken while all four clips are in place, before the page is emptied and the disk changed.
    const QVariantList saved = page->createSnapshot().value(QStringLiteral("contents")).toList();
    page->removeFilesFromArray(page->contents());
    ASSERT_TRUE(QFile::remove(at("M/gone.fake")));
    // Drops the manager's registered file as well, so the load has to deal with a path that has
    // nothing on disk instead of meeting the old object again.
    PLFileManager::defaultManager()->purgeFileAtPath(at("M/gone.fake"));

    auto back = list->addNewEmptyPage();
    // Only the contents are passed; a page loads its clips without a name or type in the snapshot.
    back->loadSnapshot({{QStringLiteral("contents"), saved}});
    QStringList media;
    for (const PLFilePtr& f : back->contents())
        media << (f->isEmptyFile() ? QStringLiteral("-") : QDir(dir.path()).relativeFilePath(f->mediaFilePath()));
    EXPECT_EQ(media, (QStringList{"M/a.fake", "M/target.fake", "M/gone.fake", "M/a.fake"}));
    const PLFilePtr first = back->fileAtIndex(0), fourth = back->fileAtIndex(3);
    ASSERT_TRUE(first && fourth);
    // Two separate slots, but one media object: clips saved with the same path share their file
    // after the load.
    EXPECT_EQ(std::dynamic_pointer_cast<PLFileClip>(first)->mediaFile(),
              std::dynamic_pointer_cast<PLFileClip>(fourth)->mediaFile());
}
