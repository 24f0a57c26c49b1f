/*
 * Runs the center on real files in a temporary folder with the real inotify, except for one test
 * that replaces the kernel call with a refusal. A typical test queues a request, waits until
 * entries() shows it applied, changes files and checks what its Recorder heard on the watcher
 * thread. To show that something was not reported, a test waits through the sentinel, whose own
 * entry adds one to the entry count from its first use on. The last two tests use the shared
 * center, and the final one stops it for good, so it has to run after the other.
 */
#include "platform/files/PLKQueueCenter.h"
#include "platform/files/PLNativeFileName.h"

#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Records every call; `count` is shared so that it outlives a released observer.
class Recorder : public PLKQueueCenterDelegate {
public:
    // Runs on the watcher thread while the test thread reads, hence the lock around calls_; count
    // is atomic and can be polled without it.
    void file(const QString& path, uint32_t changed) override
    {
        std::lock_guard g(lock_);
        calls_.append({path, changed});
        ++*count;
    }
    // Joins the bits of every call so far for the path. Nothing resets them, so a bit once heard
    // stays set, and tests that need news after a certain moment compare count instead.
    uint32_t bitsFor(const QString& path) const
    {
        std::lock_guard g(lock_);
        uint32_t bits = 0;
        for (const auto& c : calls_)
            if (c.first == path)
                bits |= c.second;
        return bits;
    }
    QStringList paths() const
    {
        std::lock_guard g(lock_);
        QStringList p;
        for (const auto& c : calls_)
            p.append(c.first);
        return p;
    }
    std::shared_ptr<std::atomic<int>> count = std::make_shared<std::atomic<int>>(0);

private:
    mutable std::mutex lock_;
    QList<std::pair<QString, uint32_t>> calls_;
};

// Appends, creating the file if needed. Truncating a file that has contents would be a
// modification of its own, and RemoveThenAddAppliesInOrder relies on one write giving one call. A
// failed open ends only this helper, not the test that called it.
void writeFile(const QString& path, const QByteArray& bytes = "x")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append)) << qPrintable(path);
    f.write(bytes);
}

class PLKQueueCenterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        center = PLKQueueCenter::create();
        ASSERT_TRUE(center);
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    // An add shows up in entries() only after the kernel watch exists, so once the count is
    // reached, a later change cannot be missed. On removal the entry goes first and the kernel
    // watch just after, so the count says who will be called, not whether the watch is closed yet.
    bool waitForEntries(qsizetype n) const
    {
        return PLWaitFor([&] { return center->entries().lockCount() == n; });
    }
    // Every event before a change of the sentinel file has been dispatched once the sentinel's
    // observer hears of it: events arrive in order on one thread.
    void waitThroughSentinel()
    {
        if (!sentinel) {
            sentinel = std::make_shared<Recorder>();
            writeFile(path("sentinel"));
            center->queueAddObserver(sentinel, path("sentinel"));
            // Looks for the sentinel's own entry rather than a count, because the number of other
            // entries differs from test to test.
            ASSERT_TRUE(PLWaitFor([&] {
                for (const auto& e : center->entries().lockCreateArrayCopy())
                    if (e->delegate() == sentinel)
                        return true;
                return false;
            }));
        }
        const int before = sentinel->count->load();
        writeFile(path("sentinel"));
        ASSERT_TRUE(PLWaitFor([&] { return sentinel->count->load() > before; }));
    }

    QTemporaryDir dir;
    // Declared after dir and so destroyed before it: the watcher thread has been joined by the
    // time the temporary folder is removed.
    std::unique_ptr<PLKQueueCenter> center;
    std::shared_ptr<Recorder> sentinel;
};

TEST_F(PLKQueueCenterTest, ChangesAreReportedWithTheirBits)
{
    const struct {
        const char* name;
        bool folder;       // watch a folder rather than a file
        void (*change)(const QString& watched);
        uint32_t bit;
    } cases[] = {
        {"write a file", false, [](const QString& p) { writeFile(p, "more"); }, NOTE_WRITE},
        {"change a file's mode", false, [](const QString& p) { ::chmod(QFile::encodeName(p).constData(), 0600); }, NOTE_ATTRIB},
        {"delete a file", false, [](const QString& p) { QFile::remove(p); }, NOTE_DELETE},
        {"rename a file", false, [](const QString& p) { QFile::rename(p, p + ".moved"); }, NOTE_RENAME},
        {"add a folder entry", true, [](const QString& p) { writeFile(p + "/new"); }, NOTE_WRITE},
        {"remove a folder entry", true, [](const QString& p) { QFile::remove(p + "/old"); }, NOTE_WRITE},
        {"rename a folder entry", true, [](const QString& p) { QFile::rename(p + "/old", p + "/renamed"); }, NOTE_WRITE},
        {"rename a folder", true, [](const QString& p) { QDir().rename(p, p + ".moved"); }, NOTE_RENAME},
        {"delete a folder", true, [](const QString& p) { QDir(p).removeRecursively(); }, NOTE_DELETE},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The nine cases get names case0 to case8, so files left over or renamed by one case
        // cannot disturb the next.
        const QString watched = path(QString("case%1").arg(i++));
        if (c.folder) {
            ASSERT_TRUE(QDir().mkdir(watched));
            writeFile(watched + "/old");
        } else {
            writeFile(watched);
        }
        auto observer = std::make_shared<Recorder>();
        center->queueAddObserver(observer, watched);
        ASSERT_TRUE(waitForEntries(1));
        c.change(watched);
        // Only the expected bit is tested, as others may come with it. Deleting the folder first
        // removes its entry "old", which is NOTE_WRITE (0x2), and then the folder, NOTE_DELETE
        // (0x1); together they make 0x3, and 0x3 & 0x1 is not zero.
        EXPECT_TRUE(PLWaitFor([&] { return (observer->bitsFor(watched) & c.bit) != 0; }));
        EXPECT_EQ(observer->paths().count(watched), observer->paths().size());
        // Deleting the watched file does not remove the observer's entry, so it is taken out here;
        // the next case counts on starting from zero.
        center->queueRemoveObserver(observer.get());
        ASSERT_TRUE(waitForEntries(0));
    }
}

// The kernel is handed the name's real bytes, so a file named with bytes that are no UTF-8 is heard.
TEST_F(PLKQueueCenterTest, AFileNamedWithBytesThatAreNoUtf8IsWatched)
{
    // The byte 0xE9 opens a three-byte sequence in UTF-8, but a dot follows, so the name is not
    // valid UTF-8. The file is made with open() on these raw bytes, and only the observer's path
    // goes through decode.
    const QByteArray real = QFile::encodeName(dir.path()) + "/caf\xe9.mov";
    const int fd = ::open(real.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const QString watched = PLNativeFileName::decode(real);
    auto observer = std::make_shared<Recorder>();
    center->queueAddObserver(observer, watched);
    ASSERT_TRUE(waitForEntries(1));
    const int again = ::open(real.constData(), O_WRONLY | O_APPEND);
    ASSERT_GE(again, 0);
    EXPECT_EQ(::write(again, "more", 4), 4);
    ::close(again);
    EXPECT_TRUE(PLWaitFor([&] { return (observer->bitsFor(watched) & NOTE_WRITE) != 0; }));
    center->queueRemoveObserver(observer.get());
    ASSERT_TRUE(waitForEntries(0));
    ::unlink(real.constData());
}

TEST_F(PLKQueueCenterTest, ObserversOfOnePathShareOneWatch)
{
    const QString p = path("clip.mov");
    writeFile(p);
    auto a = std::make_shared<Recorder>();
    auto b = std::make_shared<Recorder>();
    center->queueAddObserver(a, p);
    center->queueAddObserver(b, p);
    center->queueAddObserver(a, p);   // the same observer twice: two calls per change
    ASSERT_TRUE(waitForEntries(3));
    const QList<std::shared_ptr<PLKQueueEntry>> entries = center->entries().lockCreateArrayCopy();
    for (const auto& e : entries)
        EXPECT_EQ(e->fd(), entries.first()->fd());

    writeFile(p);
    ASSERT_TRUE(PLWaitFor([&] { return a->count->load() >= 2 && b->count->load() >= 1; }));
    waitThroughSentinel();
    // Merging leaves the number of calls per write open, but each dispatch for the path calls a
    // twice and b once, so the ratio holds however the events were read.
    EXPECT_EQ(a->count->load(), 2 * b->count->load());

    // One removal for the path takes both of a's watches; b is still told.
    center->queueRemoveObserver(a.get(), p);
    ASSERT_TRUE(waitForEntries(2));   // b and the sentinel
    const int aBefore = a->count->load();
    const int bBefore = b->count->load();
    writeFile(p);
    ASSERT_TRUE(PLWaitFor([&] { return b->count->load() > bBefore; }));
    waitThroughSentinel();
    EXPECT_EQ(a->count->load(), aBefore);
}

TEST_F(PLKQueueCenterTest, ReleasedObserverIsNeverCalledAndItsWatchGoes)
{
    const QString p = path("clip.mov");
    writeFile(p);
    auto gone = std::make_shared<Recorder>();
    const auto goneCount = gone->count;
    center->queueAddObserver(gone, p);
    ASSERT_TRUE(waitForEntries(1));
    gone.reset();
    waitThroughSentinel();   // also a pass that drops entries whose observer has gone
    writeFile(p);
    waitThroughSentinel();
    EXPECT_EQ(goneCount->load(), 0);
    EXPECT_TRUE(waitForEntries(1));   // only the sentinel's
}

TEST_F(PLKQueueCenterTest, RemovingAnObserverRemovesAllItsWatches)
{
    QStringList paths;
    for (const char* name : {"a", "b", "c"}) {
        paths.append(path(name));
        writeFile(paths.last());
    }
    auto leaving = std::make_shared<Recorder>();
    auto staying = std::make_shared<Recorder>();
    for (const QString& p : paths)
        center->queueAddObserver(leaving, p);
    center->queueAddObserver(staying, paths.first());
    ASSERT_TRUE(waitForEntries(4));
    center->queueRemoveObserver(leaving.get());
    ASSERT_TRUE(waitForEntries(1));
    EXPECT_EQ(center->entries().lockObjectAtIndex(0)->delegate(), staying);
    for (const QString& p : paths)
        writeFile(p);
    ASSERT_TRUE(PLWaitFor([&] { return staying->count->load() > 0; }));
    // staying hears of the first file only. The sentinel's write comes after those to all three
    // files, so any call to leaving for them would have been made by now.
    waitThroughSentinel();
    EXPECT_EQ(leaving->count->load(), 0);
}

TEST_F(PLKQueueCenterTest, RemoveThenAddAppliesInOrder)
{
    const QString a = path("a");
    const QString b = path("b");
    writeFile(a);
    writeFile(b);
    auto observer = std::make_shared<Recorder>();
    center->queueAddObserver(observer, a);
    ASSERT_TRUE(waitForEntries(1));
    center->queueRemoveObserver(observer.get());
    center->queueAddObserver(observer, b);
    center->queueAddObserver(observer, a);
    // The count goes from 1 to 0 with the removal, then to 1 and 2 with the adds, so 2 is reached
    // only when all three requests are applied. Had the removal come last, it would have emptied
    // the list.
    ASSERT_TRUE(waitForEntries(2));
    QStringList watched;
    for (const auto& e : center->entries().lockCreateArrayCopy())
        watched.append(e->path());
    EXPECT_EQ(watched, QStringList({b, a}));
    writeFile(a);
    ASSERT_TRUE(PLWaitFor([&] { return observer->bitsFor(a) & NOTE_WRITE; }));
    waitThroughSentinel();
    EXPECT_EQ(observer->count->load(), 1);   // one call: the old watch of a is gone
}

TEST_F(PLKQueueCenterTest, PathsThatCannotBeWatchedAreDropped)
{
    ASSERT_EQ(::symlink(QFile::encodeName(path("loop2")).constData(), QFile::encodeName(path("loop1")).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(path("loop1")).constData(), QFile::encodeName(path("loop2")).constData()), 0);
    const struct {
        const char* name;
        QString path;
        const char* logged;   // null: dropped without a line
    } cases[] = {
        {"missing path", path("missing/clip.mov"), nullptr},
        {"null path", QString(), nullptr},
        {"empty path", QString(""), nullptr},
        {"symbolic-link loop", path("loop1"), "err: couldn't watch"},
        {"longer than PATH_MAX", path(QString(PATH_MAX, QLatin1Char('x'))), "err: path too long to watch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PLLogCapture log;
        auto observer = std::make_shared<Recorder>();
        center->queueAddObserver(observer, c.path);
        waitThroughSentinel();   // its add request was applied before the sentinel's change
        const QList<std::shared_ptr<PLKQueueEntry>> entries = center->entries().lockCreateArrayCopy();
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries.first()->path(), path("sentinel"));
        if (c.logged)
            EXPECT_TRUE(log.has(c.logged));
        else
            EXPECT_EQ(log.count("err:"), 0);
    }
}

TEST_F(PLKQueueCenterTest, WatchForAMissingPathStaysSilentWhenThePathAppears)
{
    const QString p = path("later.mov");
    auto observer = std::make_shared<Recorder>();
    center->queueAddObserver(observer, p);
    // The add has to be applied while the file is still missing; without this wait, writeFile
    // could create it first and the watch would succeed. The refused request leaves no entry
    // behind, so nothing picks up the file later.
    waitThroughSentinel();
    writeFile(p);
    writeFile(p);
    waitThroughSentinel();
    EXPECT_EQ(observer->count->load(), 0);
}

TEST_F(PLKQueueCenterTest, WatchLimitIsLoggedAndRefused)
{
    int refused = 0;
    // Replaces the center from SetUp, whose thread is joined as it is destroyed. Since every path
    // is refused here, the sentinel could not be watched either, and the test waits for the log
    // line instead.
    center = PLKQueueCenter::create([&refused](int, const char*, uint32_t) {
        ++refused;
        errno = ENOSPC;
        return -1;
    });
    ASSERT_TRUE(center);
    PLLogCapture log;
    writeFile(path("clip.mov"));
    auto observer = std::make_shared<Recorder>();
    center->queueAddObserver(observer, path("clip.mov"));
    ASSERT_TRUE(PLWaitFor([&] { return log.has("file watch limit reached"); }));
    EXPECT_EQ(center->entries().lockCount(), 0);
}

TEST_F(PLKQueueCenterTest, DeletedAndRecreatedFileCanBeWatchedAgain)
{
    const QString p = path("clip.mov");
    writeFile(p);
    auto observer = std::make_shared<Recorder>();
    center->queueAddObserver(observer, p);
    ASSERT_TRUE(waitForEntries(1));
    ASSERT_TRUE(QFile::remove(p));
    ASSERT_TRUE(PLWaitFor([&] { return observer->bitsFor(p) & NOTE_DELETE; }));
    writeFile(p);
    // The old watch follows the deleted file; a renewed watch sees the new one, and both entries
    // of the path are told.
    auto renewed = std::make_shared<Recorder>();
    // The deletion was dispatched and its descriptor forgotten within one readEvents, and requests
    // are applied on that same thread, so this add cannot find the dead watch and registers the
    // new file.
    center->queueAddObserver(renewed, p);
    ASSERT_TRUE(waitForEntries(2));
    writeFile(p, "new");
    EXPECT_TRUE(PLWaitFor([&] { return (renewed->bitsFor(p) & NOTE_WRITE) && observer->count->load() >= 2; }));
}

TEST_F(PLKQueueCenterTest, FolderWithManyEntries)
{
    const QString folder = path("many");
    ASSERT_TRUE(QDir().mkdir(folder));
    auto observer = std::make_shared<Recorder>();
    center->queueAddObserver(observer, folder);
    ASSERT_TRUE(waitForEntries(1));
    // Each file gives the folder a create event, which counts, and a named modify event, which
    // yields no bits. With these short names an event takes 32 bytes, so 512 fit into the 16 KB
    // buffer and the 6000 events need at least 12 reads, each with at most one call for the
    // folder.
    constexpr int kFiles = 3000;
    for (int i = 0; i < kFiles; ++i)
        writeFile(folder + QString("/f%1").arg(i));
    waitThroughSentinel();
    EXPECT_TRUE(observer->bitsFor(folder) & NOTE_WRITE);
    // Changes read together are merged, so there are no more calls than changes.
    EXPECT_LE(observer->count->load(), kFiles);
    EXPECT_EQ(center->entries().lockCount(), 2);
}

TEST_F(PLKQueueCenterTest, SharedCenterRuns)
{
    // This center outlives the test, unlike the fixture's, so the test takes its observer out
    // again and waits for an empty list before it ends.
    PLKQueueCenter* shared = PLKQueueCenter::mainCenter();
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared, PLKQueueCenter::mainCenter());
    EXPECT_TRUE(shared->currentlyProcessing());
    const QString p = path("shared.mov");
    writeFile(p);
    auto observer = std::make_shared<Recorder>();
    PLKQueueCenter::addObserver(observer, p);
    writeFile(p);
    // The add takes effect on the watcher thread; keep writing until it is heard.
    EXPECT_TRUE(PLWaitFor([&] {
        writeFile(p);
        return observer->count->load() > 0;
    }));
    PLKQueueCenter::removeObserver(observer.get(), p);
    EXPECT_TRUE(PLWaitFor([&] { return shared->entries().lockCount() == 0; }));
}

}   // namespace

// The quit stops the shared center's thread before any static goes: no observer is called
// after it, requests after it do nothing, and the center itself is never destroyed.
TEST(PLKQueueCenterMain, TheStopAtQuitEndsTheThreadAndNothingIsCalledAfter)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PLKQueueCenter* center = PLKQueueCenter::mainCenter();
    ASSERT_TRUE(center) << "inotify is not available";
    const QString file = dir.filePath("watched");
    writeFile(file);
    auto observer = std::make_shared<Recorder>();
    PLKQueueCenter::addObserver(observer, file);
    ASSERT_TRUE(PLWaitFor([&] {
        writeFile(file);
        return observer->count->load() > 0;
    }));
    // Returns only after the join, so the flag below is already false and the count read after it
    // can no longer grow. The halt flag is never cleared: no later test in this process can use
    // the shared center.
    PLKQueueCenter::stopMainCenterForExit();
    EXPECT_FALSE(center->currentlyProcessing()) << "its thread has ended";
    const int heard = observer->count->load();
    writeFile(file);
    PLKQueueCenter::addObserver(std::make_shared<Recorder>(), dir.filePath("other"));
    // The condition is never true, so this is a plain pause of 200 milliseconds in which a thread
    // still running would have reported the write.
    PLWaitFor([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(observer->count->load(), heard);
    EXPECT_EQ(PLKQueueCenter::mainCenter(), center);
    // The thread was joined the first time and is no longer joinable, so this call only sets the
    // flag and writes to the eventfd again.
    PLKQueueCenter::stopMainCenterForExit();   // once more does nothing
}
