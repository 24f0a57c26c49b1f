// The volumes node: its listing, description and re-listing.
#include "media/library/PLDrivesManager.h"
#include "media/library/PLFileManager.h"
#include "tests/PLFakeFileKinds.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Feeds the volumes node a chosen list of folders instead of the machine's volumes.
class PLDrivesManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureFakeKinds();
        PLFileManager::defaultManager();   // its own volumes node lists the real volumes first
        ASSERT_TRUE(dir.isValid());
        for (const char* name : {"beta", "Alpha", ".hidden"})
            QDir(dir.path()).mkdir(name);
        // Out of order and with a hidden folder, so that sorting and filtering both show in the
        // result.
        listed = {dir.filePath("beta"), dir.filePath(".hidden"), dir.filePath("Alpha")};
        // The list is asked for again at each listing, so a test can change listed and load once
        // more. The lambda holds this, which is why TearDown takes the source away before the
        // fixture goes.
        PLDrivesManager::setVolumePathsSource([this] { return listed; });
        drives = std::make_shared<PLDrivesManager>();
        ASSERT_TRUE(drives->initWithPath("/Volumes-test"));
    }
    void TearDown() override
    {
        PLDrivesManager::setVolumePathsSource(nullptr);
        drives->prepareToBeDeleted();
    }
    QStringList names() const
    {
        QStringList out;
        for (const auto& f : drives->contents())
            out << QFileInfo(f->filePath()).fileName();
        return out;
    }
    QTemporaryDir dir;
    QStringList listed;
    std::shared_ptr<PLDrivesManager> drives;
};

} // namespace

TEST_F(PLDrivesManagerTest, ListsVisibleVolumesInNameOrder)
{
    EXPECT_FALSE(drives->hasContents());   // before the first listing
    EXPECT_EQ(drives->contentsCount(), 0);
    ASSERT_TRUE(drives->loadIfNeeded());
    EXPECT_EQ(names(), (QStringList{"Alpha", "beta"}));
    EXPECT_TRUE(drives->extendedFileDescription().endsWith("Contents: 2 Volumes\n"));
    for (const auto& v : drives->contents()) {
        EXPECT_EQ(v->type(), PLFile::typeFolder);
        // Being listed gives a volume one delegate, which it must lose when it leaves the list.
        EXPECT_EQ(v->delegateCount(), 1);
    }
    EXPECT_EQ(drives->status(), PLFile::statusLoaded);
    EXPECT_FALSE(drives->isDiskBased());
}

TEST_F(PLDrivesManagerTest, NoVolumesAndUnloadKeepsTheList)
{
    ASSERT_TRUE(drives->loadIfNeeded());
    {
        // The node is unloaded under its write lock, and the block releases the lock before the
        // node is read again.
        auto g = drives->writeGuard();
        drives->unload();
    }
    EXPECT_EQ(drives->status(), PLFile::statusIdle);
    EXPECT_EQ(drives->contentsCount(), 2);

    // This copy keeps the dropped volumes alive, so their delegate counts can still be read after
    // the second listing.
    const PLFileArray former = drives->contents();
    listed.clear();
    drives->setStatus(PLFile::statusIdle);
    ASSERT_TRUE(drives->loadIfNeeded());
    EXPECT_EQ(drives->contentsCount(), 0);
    EXPECT_EQ(drives->extendedFileDescription(),
              "Format: Volumes Manager\nDescription: Shows detected drives\nContents: No Volumes detected\n");
    for (const auto& v : former)
        EXPECT_EQ(v->delegateCount(), 0);
}

TEST_F(PLDrivesManagerTest, ChangeCodesThatReList)
{
    // With the queues held, re-listing work that is queued does not run during the loop and is
    // cancelled at the end.
    PLQueuesHeld held;
    ASSERT_TRUE(drives->loadIfNeeded());
    for (const auto& [code, relists] : QList<QPair<qint64, bool>>{{2, true}, {16, false}, {1, false}, {32, true}}) {
        const quint64 before = drives->refreshGeneration();
        drives->file("/Volumes-test", code);
        // A request to list again shows as a higher generation; how far it rises does not matter.
        EXPECT_EQ(drives->refreshGeneration() > before, relists) << "code " << code;
    }
}

// Calls the real listing directly, past the source that the fixture put in place, and so relies
// only on entries found on each machine.
TEST_F(PLDrivesManagerTest, TheRealListingHasTheRootAndHome)
{
    const QStringList paths = PLDrivesManager::mountedVolumePaths();
    EXPECT_TRUE(paths.contains("/"));
    EXPECT_TRUE(paths.contains(QDir::homePath()));
}

TEST_F(PLDrivesManagerTest, Identity)
{
    EXPECT_EQ(drives->fileName(), "Volumes");
    EXPECT_TRUE(drives->isDirectory());
    EXPECT_TRUE(drives->isBuiltInFile());
    EXPECT_EQ(drives->parent(), PLFileManager::defaultManager()->fileAtPath("/Root"));
    const PLFileClass& c = PLDrivesManager::fileClass();
    EXPECT_TRUE(c.canInitWithPath("/Volumes"));
    // The kind takes its one path and nothing below it.
    EXPECT_FALSE(c.canInitWithPath("/Volumes/x"));
    // The predicate refuses even that path, so a metadata match does not lead to this kind.
    EXPECT_FALSE(c.kindPredicate->evaluateWithObject(QVariantMap{{"kMDItemPath", "/Volumes"}}));
}
