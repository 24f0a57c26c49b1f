// Disk folders: what a listing holds and in which order, re-listing on changes, links that loop.
#include "media/library/PLFileManager.h"
#include "media/library/PLFolder.h"
#include "platform/files/PLVolumeGuard.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"
#include "tests/PLFakeFileKinds.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using S = PLFile::Status;

class PLFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureFakeKinds();
        ASSERT_TRUE(dir.isValid());
    }
    QString at(const QString& name) const { return dir.filePath(name); }
    void touch(const QString& name)
    {
        QFile f(at(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(name);
    }
    std::shared_ptr<PLFolder> folderAt(const QString& path)
    {
        return std::dynamic_pointer_cast<PLFolder>(PLFileManager::defaultManager()->fileAtPath(path));
    }
    static QStringList names(const PLFilePtr& folder)
    {
        QStringList out;
        for (const auto& f : folder->contents())
            out << QFileInfo(f->filePath()).fileName();
        return out;
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(PLFolderTest, ListsVisibleMediaSubFoldersFirstInNameOrder)
{
    PLQueuesHeld held;   // a folder nobody wants would be unloaded by the next poll
    QDir(dir.path()).mkdir("sub");
    for (const char* name : {"b.fake", "A.fake", ".hidden.fake", "x~.qtz", "y.qtz", "notes.zzz"})
        touch(name);
    auto folder = folderAt(dir.path());
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->extendedFileDescription(), "Format: Folder\nContents: 7 Files (estimated)\n");
    ASSERT_TRUE(folder->loadIfNeeded());
    EXPECT_EQ(names(folder), (QStringList{"sub", "A.fake", "b.fake", "y.qtz"}));
    EXPECT_EQ(folder->extendedFileDescription(), "Format: Folder\nContents: 4 Files\n");
    for (const auto& item : folder->contents())
        EXPECT_EQ(item->delegateCount(), 1) << qPrintable(item->filePath());
}

TEST_F(PLFolderTest, AMissingDirectoryListsEmptyAndReleasesItsItems)
{
    PLQueuesHeld held;   // a folder nobody wants would be unloaded by the next poll
    QDir(dir.path()).mkdir("gone");
    QFile(at("gone/a.fake")).open(QIODevice::WriteOnly);
    auto folder = folderAt(at("gone"));
    ASSERT_TRUE(folder->loadIfNeeded());
    ASSERT_EQ(folder->contentsCount(), 1);
    const PLFilePtr item = folder->contents().first();
    QDir(at("gone")).removeRecursively();
    {
        auto g = folder->writeGuard();
        folder->threadedLoadMethod();
    }
    EXPECT_EQ(folder->contentsCount(), 0);
    EXPECT_EQ(folder->extendedFileDescription(), "Format: Folder\nContents: 0 Files\n");
    EXPECT_TRUE(item->deleted());   // nobody used it: purged
}

TEST_F(PLFolderTest, ChangeCodesThatReList)
{
    // Refreshes made for one change: the base's (deletion, attributes, renames and any other code
    // but a write, a link count or a revoke) plus the folder's own re-listing (all but exactly
    // 1, 4, 8 and 16).
    struct Case {
        qint64 code;
        quint64 refreshes;
    };
    const QList<Case> cases = {{1, 1}, {2, 1}, {3, 2}, {4, 1}, {8, 1}, {16, 0}, {32, 2}, {64, 1}};
    PLQueuesHeld held;
    QDir(dir.path()).mkdir("watched");
    auto folder = folderAt(at("watched"));
    ASSERT_TRUE(folder->loadIfNeeded());
    for (const Case& c : cases) {
        folder->setStatus(S::statusLoaded);
        const quint64 before = folder->refreshGeneration();
        folder->file(folder->filePath(), c.code);
        EXPECT_EQ(folder->refreshGeneration() - before, c.refreshes) << "code " << c.code;
    }
}

TEST_F(PLFolderTest, ADeletedItemLeavesAndALoadedFolderReLists)
{
    PLQueuesHeld held;
    touch("a.fake");
    touch("b.fake");
    auto folder = folderAt(dir.path());
    ASSERT_TRUE(folder->loadIfNeeded());
    ASSERT_EQ(folder->contentsCount(), 2);
    auto watcher = PLFakeDelegate::make(11);
    folder->addDelegate(watcher, false);
    const quint64 before = folder->refreshGeneration();
    folder->contents().first()->notifyDelegatesFileWillBeDeleted();
    EXPECT_EQ(folder->contentsCount(), 1);
    EXPECT_EQ(watcher->willBeDeleted.load(), 1);   // passed on
    EXPECT_GT(folder->refreshGeneration(), before);

    folder->setStatus(S::statusIdle);
    const quint64 idle = folder->refreshGeneration();
    folder->contents().first()->notifyDelegatesFileWillBeDeleted();
    EXPECT_EQ(folder->contentsCount(), 0);
    EXPECT_EQ(folder->refreshGeneration(), idle);
}

TEST_F(PLFolderTest, UnloadEmptiesTheListButNotDuringASynchronousLoad)
{
    PLQueuesHeld held;   // a folder nobody wants would be unloaded by the next poll
    touch("a.fake");
    auto folder = folderAt(dir.path());
    ASSERT_TRUE(folder->doSynchronousLoad());
    ASSERT_EQ(folder->contentsCount(), 1);
    {
        auto g = folder->writeGuard();
        folder->unload();
    }
    EXPECT_EQ(folder->contentsCount(), 1);
    folder->finishedSynchronousLoad();
    const PLFilePtr item = folder->contents().first();
    {
        auto g = folder->writeGuard();
        folder->unload();
    }
    EXPECT_EQ(folder->contentsCount(), 0);
    EXPECT_EQ(folder->status(), S::statusIdle);
    EXPECT_EQ(item->delegateCount(), 0);
}

TEST_F(PLFolderTest, LinksThatLoopAreWalkedOnce)
{
    PLQueuesHeld held;   // a folder nobody wants would be unloaded by the next poll
    QDir(dir.path()).mkpath("a/b");
    touch("a/b/leaf.fake");
    ASSERT_TRUE(QFile::link(at("a"), at("a/b/up")));    // back to an ancestor
    ASSERT_TRUE(QFile::link(at("a/b"), at("a/b/self")));   // onto itself
    auto a = folderAt(at("a"));
    ASSERT_TRUE(a->loadIfNeeded());
    auto b = folderAt(at("a/b"));
    ASSERT_TRUE(b);
    ASSERT_TRUE(b->loadIfNeeded()) << "status " << b->status();
    EXPECT_EQ(names(b), (QStringList{"a", "leaf.fake"}));   // "up" is the node of a; "self" is b itself
    const PLFileArray leaves = a->recursiveFilteredContentsUsingPredicate(nullptr, false);
    ASSERT_EQ(leaves.size(), 1);
    EXPECT_EQ(leaves.first()->fileName(), "leaf.fake");
    EXPECT_TRUE(a->fileForName("nothing") == nullptr);
    EXPECT_FALSE(a->inUse());
    // a and b are now each other's delegates: an item's event goes round once, not for ever.
    auto watcher = PLFakeDelegate::make();
    a->addDelegate(watcher, false);
    leaves.first()->notifyDelegatesFileDidChange();
    EXPECT_EQ(watcher->changed.load(), 1);
}

TEST_F(PLFolderTest, AChangedDirectoryReListsThroughTheWatch)
{
    QDir(dir.path()).mkdir("live");
    auto folder = folderAt(at("live"));
    auto user = PLFakeDelegate::make(11);
    folder->addDelegate(user);
    ASSERT_TRUE(PLWaitFor([&] { return folder->status() == S::statusLoaded; }));
    int n = 0;
    EXPECT_TRUE(PLWaitFor([&] {
        QFile(at(QStringLiteral("live/new%1.fake").arg(++n))).open(QIODevice::WriteOnly);
        PLWaitFor([] { return false; }, std::chrono::milliseconds(50));
        return folder->contentsCount() > 0;
    }));
}

TEST_F(PLFolderTest, TheFileSystemRootHasANameWithoutAnErrorLine)
{
    // The volumes node lists "/" as the system volume; the node made for it must not displace
    // the registered one for the rest of the program.
    auto manager = PLFileManager::defaultManager();
    const PLFilePtr registered = manager->fileExistsAtPath("/") ? manager->fileAtPath("/") : nullptr;
    PLLogCapture log;
    auto root = PLFolder::fileClass().createWithPath("/");
    ASSERT_TRUE(root);
    EXPECT_FALSE(root->fileName().isEmpty());
    EXPECT_FALSE(log.has("Could not determine name"));
    if (registered)
        manager->addFileToDictionary(registered);
    else
        manager->purgeFile(root);
}

TEST_F(PLFolderTest, FifosSocketsAndDevicesAreNotMediaWhateverTheirName)
{
    PLQueuesHeld held;
    touch("b.fake");
    // Nobody ever writes to the FIFO: opening it to read would wait for good.
    ASSERT_EQ(::mkfifo(QFile::encodeName(at("a.png")).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(at("c.fake")).constData(), 0600), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray sockPath = QFile::encodeName(at("s.fake"));
    ASSERT_LT(size_t(sockPath.size()), sizeof addr.sun_path);
    memcpy(addr.sun_path, sockPath.constData(), size_t(sockPath.size()));
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_TRUE(QFile::link("/dev/null", at("null.fake")));   // a link to a device

    for (const char* name : {"a.png", "c.fake", "s.fake", "null.fake"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(PLFile::classForFileAtPath(at(name)));
        EXPECT_FALSE(PLFileManager::defaultManager()->fileAtPath(at(name)));
    }
    auto folder = folderAt(dir.path());
    ASSERT_TRUE(folder);
    ASSERT_TRUE(folder->loadIfNeeded());
    EXPECT_EQ(names(folder), QStringList{"b.fake"});
    // A node made for such a path by its kind (as a stored project does) is missing, never loaded.
    auto byType = PLFile::fileAtPath(at("a.png"), PLFile::typeImage);
    ASSERT_TRUE(byType);
    EXPECT_EQ(byType->status(), S::statusMissing);
    EXPECT_FALSE(byType->loadIfNeeded());
    ::close(sock);
}

namespace {

// Counts the folder's contents every time it tells its users it loaded or changed.
class PLGrowthRecorder : public PLFileDelegateProtocol {
public:
    qint64 statusForFile(PLFile*) override { return PLFile::statusLoaded; }
    void fileDidLoad(PLFile* file) override { note(file); }
    void fileDidChange(PLFile* file) override { note(file); }
    QList<qint64> counts() const
    {
        std::lock_guard g(lock_);
        return counts_;
    }

private:
    void note(PLFile* file)
    {
        std::lock_guard g(lock_);
        counts_.append(file->contentsCount());
    }
    mutable std::mutex lock_;
    QList<qint64> counts_;
};

} // namespace

TEST_F(PLFolderTest, ALongListingShowsItsHeadFirstThenFillsInTheRestInOrder)
{
    // How the filling is disturbed once the head is shown; each way ends in the whole list.
    enum class Then { nothing, listAgain, cancelTheQueue };
    struct Case {
        const char* name;
        int files;
        Then then;
    };
    const Case cases[] = {
        {"a hundred thousand empty files, past any count a listing was held to", 100000, Then::nothing},
        {"a new listing while it fills", 3000, Then::listAgain},
        {"the loading queue cancelled while it fills", 3000, Then::cancelTheQueue},
    };
    auto manager = PLFileManager::defaultManager();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
#if defined(__SANITIZE_THREAD__)
        // Under the thread sanitizer on a busy machine a hundred thousand entries (listing, filling
        // and letting go) take more than a test program's time; the smaller rows fill in the same
        // pieces on the same threads.
        if (c.files > 50000)
            continue;
#endif
        QTemporaryDir here;
        ASSERT_TRUE(here.isValid());
        QStringList expected{"sub a", "Sub b"};
        for (const QString& sub : expected)
            ASSERT_TRUE(QDir(here.path()).mkdir(sub));
        // Compositions, a type known by its extension: a name no type claims is typed by reading the
        // file, entry by entry, which would be most of the fixture's time and none of what it shows.
        for (int i = 0; i < c.files; ++i) {
            const QString name = QStringLiteral("clip %1.qtz").arg(i, 6, 10, QLatin1Char('0'));
            ASSERT_TRUE(QFile(here.filePath(name)).open(QIODevice::WriteOnly));
            expected << name;
        }
        ASSERT_TRUE(QFile(here.filePath(".hidden.fake")).open(QIODevice::WriteOnly));
        auto recorder = std::make_shared<PLGrowthRecorder>();
        manager->pauseFileLoading();
        auto folder = folderAt(here.path());
        ASSERT_TRUE(folder);
        folder->addDelegate(recorder, false);
        ASSERT_TRUE(folder->loadIfNeeded());
        folder->notifyDelegatesFileWasLoaded();
        // The head is there while the rest waits on the paused queue.
        EXPECT_TRUE(folder->isFilling());
        EXPECT_EQ(names(folder), expected.mid(0, PLFolder::kFirstBatch));
        if (c.then == Then::listAgain) {
            {
                auto g = folder->writeGuard();
                folder->threadedLoadMethod();
            }
        } else if (c.then == Then::cancelTheQueue) {
            manager->directoryLoadingQueue().cancelAllOperations();
        }
        manager->resumeFileLoading();
        EXPECT_TRUE(PLWaitFor([&] { return !folder->isFilling() && folder->contentsCount() == expected.size(); },
                              std::chrono::seconds(120)));
        EXPECT_EQ(names(folder), expected);
        QSet<const PLFile*> once;
        for (const auto& item : folder->contents()) {
            EXPECT_FALSE(once.contains(item.get())) << qPrintable(item->filePath());
            once.insert(item.get());
            EXPECT_EQ(item->delegateCount(), 1) << qPrintable(item->filePath());
        }
        EXPECT_EQ(folder->extendedFileDescription(),
                  QStringLiteral("Format: Folder\nContents: %1 Files\n").arg(expected.size()));
        // Told first with the head, then with every piece as the list grew, last with the whole.
        const QList<qint64> counts = recorder->counts();
        ASSERT_GE(counts.size(), 2);
        EXPECT_EQ(counts.first(), PLFolder::kFirstBatch);
        EXPECT_EQ(counts.last(), expected.size());
        if (c.then == Then::nothing) {
            EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
        }
        folder->removeDelegate(recorder.get());
    }
}

TEST_F(PLFolderTest, AListingOfAHungVolumeKeepsWhatWasListed)
{
    PLQueuesHeld held;
    QDir(dir.path()).mkdir("hung");
    touch("hung/a.fake");
    auto folder = folderAt(at("hung"));
    ASSERT_TRUE(folder->loadIfNeeded());
    ASSERT_EQ(folder->contentsCount(), 1);
    // Its watch would see b.fake come and refresh the folder on the watch thread: that read of
    // the volume, answered, clears the mark below whenever it comes after it.
    PLFileManager::defaultManager()->stopWatchingFile(folder.get());
    touch("hung/b.fake");
    PLVolumeGuard::markVolumeDegradedForPath(at("hung"));
    {
        auto g = folder->writeGuard();
        folder->threadedLoadMethod();
    }
    PLVolumeGuard::clearVolumeDegradedForPath(at("hung"));
    EXPECT_EQ(names(folder), QStringList{"a.fake"});   // not an empty folder
    EXPECT_EQ(folder->status(), PLFile::statusMissing);
    {
        auto g = folder->writeGuard();
        folder->threadedLoadMethod();
    }
    EXPECT_EQ(names(folder), (QStringList{"a.fake", "b.fake"}));
}
