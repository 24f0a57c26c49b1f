// The registry: lookups, stored references, the queues (pause, bulk load, drain), purging,
// moving and the file watches.
#include "media/library/PLFileManager.h"
#include "media/library/PLFolder.h"
#include "media/library/PLMediaLoadOperation.h"
#include "media/library/PLMediaOperationQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"
#include "tests/PLFakeFileKinds.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace {

using S = PLFile::Status;

// Each test gets an empty folder of its own but shares the one manager of the process. Nodes,
// pauses and suspensions outlive a test, so a test has to undo its pauses and let its loads
// finish, or the next one starts with queues that stand still.
class PLFileManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureFakeKinds();
        ASSERT_TRUE(dir.isValid());
    }
    QString at(const QString& name) const { return dir.filePath(name); }
    // The length is given with the default bytes because the literal starts with a zero byte,
    // where a plain C string would end. A failed assertion returns from this helper and not from
    // the calling test.
    void write(const QString& path, const QByteArray& bytes = QByteArray("\x00\x01", 2))
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
        f.write(bytes);
    }
    std::shared_ptr<PLFileManager> manager = PLFileManager::defaultManager();
    QTemporaryDir dir;
};

} // namespace

TEST_F(PLFileManagerTest, SamePathSameNode)
{
    write(at("a.fake"));
    auto first = manager->fileAtPath(at("a.fake"));
    ASSERT_TRUE(first);
    EXPECT_EQ(manager->fileAtPath(at("a.fake")), first);
    EXPECT_EQ(manager->fileAtPath(QString()), nullptr);
    // No kind accepts this extension, so the answer is null and not a node in a missing state.
    EXPECT_EQ(manager->fileAtPath(at("a.zzz")), nullptr);
    EXPECT_TRUE(manager->fileExistsAtPath(at("a.fake")));
}

TEST_F(PLFileManagerTest, ConcurrentFirstLookupsMakeOneNode)
{
    write(at("race.fake"));
    // Sized before the threads start, so each writes a slot of its own and the vector never moves;
    // no lock is needed. The joins come before the first read.
    std::vector<PLFilePtr> got(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { got[i] = manager->fileAtPath(at("race.fake")); });
    for (auto& t : threads)
        t.join();
    for (const auto& f : got)
        EXPECT_EQ(f, got.front());
}

TEST_F(PLFileManagerTest, LinksResolveToTheNodeOfTheirTarget)
{
    write(at("target.fake"));
    ASSERT_TRUE(QFile::link(at("target.fake"), at("alias.fake")));
    // The target is looked up first, so the link has to lead to a node that already exists.
    auto target = manager->fileAtPath(at("target.fake"));
    EXPECT_EQ(manager->fileAtPath(at("alias.fake")), target);
}

TEST_F(PLFileManagerTest, StoredReferencesFindTheirNode)
{
    write(at("here.fake"));
    // The node's unique ID goes into its localized path, which keeps that path from meeting one
    // left in the shared registry by another test.
    auto here = manager->fileAtPath(at("here.fake"));
    // A moved file found again by a localized path.
    here->addLocalizedPath(QStringLiteral("Fake:/here-%1").arg(here->uniqueFileID()));

    // A null in logged means that no message is asked for, not that the log has to be empty.
    struct Case {
        const char* what;
        QVariantMap snapshot;
        enum { Placeholder, Here, Missing, Null } expect;
        const char* logged;
    };
    // The path decides first: without one, or with a number in its place, the answer is a
    // placeholder. A type of 0 lets the path choose the kind, while an unknown type ends in null
    // and a log line. With the type known and no file at the path, the localized paths are tried.
    // "moved.fake" is found that way and gives the existing node; "lost.fake" has no match and
    // gives a node marked missing.
    const QList<Case> cases = {
        {"no path", {{"type", 900}}, Case::Placeholder, nullptr},
        {"path and type", {{"path", at("here.fake")}, {"type", 900}}, Case::Here, nullptr},
        {"type 0, typed by path", {{"path", at("here.fake")}}, Case::Here, nullptr},
        {"type 0, no kind accepts it", {{"path", at("x.zzz")}, {"type", 0}}, Case::Placeholder, nullptr},
        {"missing, found by its localized path",
         {{"path", at("moved.fake")}, {"type", 900}, {"lPaths", QVariantList{QStringLiteral("Fake:/here-%1").arg(here->uniqueFileID())}}},
         Case::Here, "Found similar localized file at path"},
        {"missing, no localized match",
         {{"path", at("lost.fake")}, {"type", 900}, {"lPaths", QVariantList{"Fake:/nowhere"}}}, Case::Missing, nullptr},
        {"unknown type", {{"path", at("here2.fake")}, {"type", 777}}, Case::Null, "could not find class 777"},
        {"path of the wrong kind", {{"path", 5}}, Case::Placeholder, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so a message from an earlier case can't satisfy a later one.
        PLLogCapture log;
        const PLFilePtr f = manager->fileForSnapshot(c.snapshot);
        switch (c.expect) {
        case Case::Placeholder:
            ASSERT_TRUE(f);
            EXPECT_TRUE(f->isEmptyFile());
            break;
        case Case::Here:
            EXPECT_EQ(f, here);
            break;
        case Case::Missing:
            ASSERT_TRUE(f);
            EXPECT_EQ(f->status(), S::statusMissing);
            break;
        case Case::Null:
            EXPECT_EQ(f, nullptr);
            break;
        }
        if (c.logged) {
            EXPECT_TRUE(log.has(c.logged));
        }
    }
}

TEST_F(PLFileManagerTest, HomeRelativePathsOfOlderProjects)
{
    QTemporaryDir home(QDir::homePath() + "/mirx-test-XXXXXX");
    ASSERT_TRUE(home.isValid());
    write(home.filePath("h.fake"));
    // Cuts off the home folder but keeps the slash after it: with a home of /home/u, the path
    // /home/u/mirx-test-ab/h.fake becomes ~/mirx-test-ab/h.fake.
    const QString relative = "~" + home.filePath("h.fake").mid(QDir::homePath().size());
    EXPECT_EQ(manager->fileForSnapshot({{"path", relative}, {"type", 900}}), manager->fileAtPath(home.filePath("h.fake")));
}

TEST_F(PLFileManagerTest, LoadingQueueKeepsOneWaitingOperationPerNode)
{
    // Taken before the first add: the counts below are of waiting operations, and a load that
    // started in between would change them.
    PLQueuesHeld held;
    auto node = PLFakeFile::make();
    EXPECT_TRUE(manager->addFileToLoadingQueue(node));
    EXPECT_FALSE(manager->addFileToLoadingQueue(node));
    EXPECT_EQ(manager->loadingFiles().count(node), 1);   // the root's own loads may wait there too
    // Removing cancels the waiting operation, after which the same node is accepted again.
    EXPECT_TRUE(manager->removeFileFromLoadingQueue(node.get()));
    EXPECT_FALSE(queueHolds(manager->fileLoadingQueue(), node.get()));
    EXPECT_TRUE(manager->addFileToLoadingQueue(node));   // a cancelled one does not count
}

TEST_F(PLFileManagerTest, ANodeWhoseLoadRunsCanBeQueuedAgain)
{
    auto node = PLFakeFile::make();
    // The load refers to this gate, so the gate must outlive it. The wait for an empty queue at
    // the end keeps the test from returning while a load still uses it.
    PLTestGate gate;
    node->onLoad = [&](PLFakeFile&) { gate.waitOpen(); };
    node->setStatus(S::statusLoadQueued);
    ASSERT_TRUE(manager->addFileToLoadingQueue(node));
    // From here on the load is running, not waiting. One waiting operation per node is the rule,
    // so the second add is accepted where it would be refused a moment earlier.
    ASSERT_TRUE(gate.waitReached());
    EXPECT_TRUE(manager->addFileToLoadingQueue(node));
    gate.open();
    EXPECT_TRUE(PLWaitFor([&] { return manager->fileLoadingQueue().operationCount() == 0; }));
}

TEST_F(PLFileManagerTest, PauseNestsAndAnUnmatchedResumeIsHarmless)
{
    auto& q = manager->fileLoadingQueue();
    // Pauses are counted: two pauses make 2, the first resume leaves 1 and the queue stays
    // suspended, the second reaches 0 and lets it run.
    manager->pauseFileLoading();
    manager->pauseFileLoading();
    manager->resumeFileLoading();
    EXPECT_TRUE(q.isSuspended());
    EXPECT_TRUE(manager->builtInQueue().isSuspended());
    // A pause covers the loading queue and the built-in one; unloads go on.
    EXPECT_FALSE(manager->fileUnloadingQueue().isSuspended());
    manager->resumeFileLoading();
    EXPECT_FALSE(q.isSuspended());
    // The count stays at 0 and does not drop to -1. Otherwise the next pause would just bring it
    // back to 0 and the queue would keep running.
    manager->resumeFileLoading();   // unmatched
    EXPECT_EQ(manager->pausedCount(), 0);
    manager->pauseFileLoading();
    EXPECT_TRUE(q.isSuspended());   // a later pause still pauses
    manager->resumeFileLoading();
}

TEST_F(PLFileManagerTest, BulkLoadDeduplicatesAndPostsNothing)
{
    PLQueuesHeld held;
    auto node = PLFakeFile::make();
    // Atomic because a notification may be delivered on another thread.
    std::atomic<int> posted{0};
    const auto token = NotificationCenter::defaultCenter().addObserver(
        PLFileManagerLoadingQueueChanged, node.get(), [&](const PLNotification&) { ++posted; });
    manager->beginBulkFileLoad();
    EXPECT_TRUE(manager->addFileToLoadingQueue(node));
    // The duplicate is refused while the bulk load is still open, not sorted out at its end.
    EXPECT_FALSE(manager->addFileToLoadingQueue(node));
    manager->endBulkFileLoad();
    EXPECT_EQ(posted.load(), 0);
    EXPECT_FALSE(manager->addFileToLoadingQueue(node));   // after the bulk load: found in the queue
    // The observer refers to the local counter and the center outlives the test, so it has to be
    // taken off before the counter goes.
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(PLFileManagerTest, ALoadTakenOffTheQueueByAnotherThreadDuringABulkLoadIsQueuedAgain)
{
    // Two ways for a waiting load to leave the queue behind the back of the thread that runs the
    // bulk load.
    struct Case {
        const char* what;
        std::function<void(PLFakeFile&, PLFakeDelegate&)> offMain;
    };
    const QList<Case> cases = {
        {"a poll that finds no demand", [](PLFakeFile& f, PLFakeDelegate& d) {
             // The user's demand is dropped for one poll, which takes the load off the queue, and
             // then put back so that the later update on main finds a demand again.
             d.setAnswer(S::statusIdle);
             f.updateStatus();
             d.setAnswer(S::statusLoaded);
         }},
        {"an unload", [](PLFakeFile& f, PLFakeDelegate&) {
             // The write guard is taken before the unload and held until the lambda returns. The
             // user still wants the node loaded, so no answer has to be restored.
             auto g = f.writeGuard();
             f.unload();
         }},
    };
    for (const Case& c : cases) {
        PLQueuesHeld held;
        auto node = PLFakeFile::make();
        const auto user = PLFakeDelegate::make(S::statusLoaded);
        manager->beginBulkFileLoad();
        // Adding a user that wants the node loaded is what queues the load, inside the bulk load.
        node->addDelegate(user);
        ASSERT_EQ(node->status(), S::statusLoadQueued) << c.what;
        // Joined at once, so the steps follow one another in a fixed order; what matters is that
        // the removal happens on a thread other than the one with the bulk load.
        std::thread([&] { c.offMain(*node, *user); }).join();
        ASSERT_EQ(node->status(), S::statusIdle) << c.what;
        ASSERT_FALSE(queueHolds(manager->fileLoadingQueue(), node.get())) << c.what;
        // The bulk load has already seen this node once. If that alone made it a duplicate, the
        // second request would be refused and the node left without a load.
        node->updateStatus();   // wanted again, on main within the same bulk load
        manager->endBulkFileLoad();
        EXPECT_EQ(node->status(), S::statusLoadQueued) << c.what;
        EXPECT_TRUE(queueHolds(manager->fileLoadingQueue(), node.get())) << c.what;
    }
}

TEST_F(PLFileManagerTest, DrainReturnsAfterTheTimeoutWithTheLoadStillRunning)
{
    auto node = PLFakeFile::make();
    PLTestGate gate;
    node->onLoad = [&](PLFakeFile&) { gate.waitOpen(); };
    auto waiting = PLFakeFile::make();
    node->setStatus(S::statusLoadQueued);
    ASSERT_TRUE(manager->addFileToLoadingQueue(node));
    // Makes sure that one load is really running before the drain, since a running load is the
    // kind a drain can't take off the queue.
    ASSERT_TRUE(gate.waitReached());
    manager->pauseFileLoading();
    ASSERT_TRUE(manager->addFileToLoadingQueue(waiting));
    manager->resumeFileLoading();
    manager->pauseFileLoading();   // as a project does while it opens
    // The gate is still closed, so the load can't finish within the 0.2 seconds and the drain has
    // to return without it.
    manager->drainLoadingQueuesWithTimeout(0.2);
    EXPECT_EQ(manager->fileLoadingQueue().executingCount(), 1);
    EXPECT_FALSE(queueHolds(manager->fileLoadingQueue(), waiting.get()));   // cancelled
    // The drain may suspend the queue for its own ends but must not use up the caller's pause: one
    // resume afterwards is still needed, and is enough.
    EXPECT_TRUE(manager->fileLoadingQueue().isSuspended());   // the project's own pause holds
    manager->resumeFileLoading();
    EXPECT_FALSE(manager->fileLoadingQueue().isSuspended());
    // Opened after the checks, and the queue is then waited for, because the running load refers
    // to the gate on this stack.
    gate.open();
    EXPECT_TRUE(PLWaitFor([&] { return manager->fileLoadingQueue().operationCount() == 0; }));
    // With nothing left to wait for, a timeout of 0 is enough, and the queue is not left
    // suspended.
    manager->drainLoadingQueuesWithTimeout(0);
    EXPECT_FALSE(manager->fileLoadingQueue().isSuspended());
}

TEST_F(PLFileManagerTest, PurgeTakesOnlyUnusedNodesOutOfTheRegistry)
{
    auto used = PLFakeFile::make();
    auto user = PLFakeDelegate::make(1);
    // A registered user makes the node count as used, so the purge leaves both the node and its
    // registry entry alone.
    used->addDelegate(user, false);
    manager->purgeFile(used);
    EXPECT_TRUE(manager->fileExistsAtPath(used->filePath()));
    EXPECT_FALSE(used->deleted());

    auto unused = PLFakeFile::make();
    // A purge has to clear the aliases along with the path, or the alias would go on naming a
    // deleted node.
    const QString alias = QStringLiteral("Fake:/purge-%1").arg(unused->uniqueFileID());
    unused->addLocalizedPath(alias);
    manager->purgeFile(unused);
    EXPECT_FALSE(manager->fileExistsAtPath(unused->filePath()));
    EXPECT_FALSE(manager->fileExistsAtPath(alias));
    EXPECT_TRUE(unused->deleted());

    // A load still waiting on its queue holds nothing: it is cancelled, the node purged.
    auto awaited = PLFakeFile::make();
    const auto load = PLMediaLoadOperation::create(awaited);
    // The operation registers itself as a delegate of its node. The count is checked so that the
    // purge below is known to succeed in spite of a delegate and not for lack of one.
    ASSERT_EQ(awaited->delegateCount(), 1);
    manager->purgeFile(awaited);
    EXPECT_FALSE(manager->fileExistsAtPath(awaited->filePath()));
    EXPECT_TRUE(awaited->deleted());
    EXPECT_TRUE(load->isCancelled());
}

namespace {
// An operation the node waits on (no user: it never keeps the node from a purge) that looks at
// the unloading queue when told the node goes.
class UnloadingWatcher : public PLMediaOperation {
public:
    UnloadingWatcher(PLMediaOperationQueue& queue, const PLFile* earlier) : queue_(queue), earlier_(earlier) {}
    void main() override {}
    PLFilePtr mediaFile() const override { return nullptr; }
    // Takes its readings during the purge, at the moment the node is told. After the purge has
    // returned, the batch's hold on the queue is already over.
    void fileWillBeDeleted(PLFile*) override
    {
        sawSuspended = queue_.isSuspended();
        sawEarlierWaiting = queue_.hasWaitingOperationForFile(earlier_);
    }
    bool sawSuspended = false, sawEarlierWaiting = false;

private:
    // Neither the queue nor the earlier node is owned here. The manager keeps the one and the
    // test's own pointer the other for as long as the watcher can be called.
    PLMediaOperationQueue& queue_;
    const PLFile* earlier_;
};
} // namespace

// A batch's unloads start once its last node is gone (a page's clips went one wake-up each), and
// a purge leaves a suspension of the queue as it found it (it used to resume it).
TEST_F(PLFileManagerTest, PurgesHoldTheUnloadsTillTheBatchEndsAndKeepASuspension)
{
    PLMediaOperationQueue& unloading = manager->fileUnloadingQueue();
    auto first = PLFakeFile::make(), last = PLFakeFile::make();
    auto watcher = std::make_shared<UnloadingWatcher>(unloading, first.get());
    // The watcher sits on the last node of the batch: when it is told, the unload of the first
    // node is already queued and must still be waiting.
    last->addDelegate(watcher, false);
    manager->purgeFiles(PLFileArray{first, last});
    EXPECT_TRUE(watcher->sawSuspended);
    EXPECT_TRUE(watcher->sawEarlierWaiting);
    // The purge lifts the suspension it made itself once the batch is done.
    EXPECT_FALSE(unloading.isSuspended());
    EXPECT_TRUE(PLWaitFor([&] { return unloading.operationCount() == 0; }));
    EXPECT_TRUE(first->deleted() && last->deleted());

    // Suspended by the test this time. The purge still queues its unload but must not set the
    // queue going when it ends.
    unloading.setSuspended(true);
    auto held = PLFakeFile::make();
    manager->purgeFile(held);
    EXPECT_TRUE(unloading.isSuspended());
    EXPECT_TRUE(unloading.hasWaitingOperationForFile(held.get()));
    // The queue belongs to the shared manager, so the suspension is lifted here; later unloads
    // would wait for good otherwise.
    unloading.setSuspended(false);
    EXPECT_TRUE(PLWaitFor([&] { return unloading.operationCount() == 0; }));
}

TEST_F(PLFileManagerTest, MovingOntoARegisteredPathDisplacesItsNode)
{
    auto mover = PLFakeFile::make();
    auto resident = PLFakeFile::make();
    auto residentUser = PLFakeDelegate::make(1);
    resident->addDelegate(residentUser, false);
    // Kept as a copy, because the resident's own path can't be relied on once it has been
    // displaced.
    const QString target = resident->filePath();
    PLLogCapture log;
    // The mover wins the path. The resident is deleted, and its user hears of that exactly once,
    // although it is still in use, which would have kept it from a purge.
    mover->setFilePath(target);
    EXPECT_EQ(manager->fileAtPath(target), PLFilePtr(mover));
    EXPECT_EQ(residentUser->willBeDeleted.load(), 1);
    EXPECT_TRUE(resident->deleted());
    EXPECT_TRUE(log.has("err: overwriting plfile at path"));
}

TEST_F(PLFileManagerTest, LocalizedPathsNeverTakeAnotherNodesPath)
{
    auto a = PLFakeFile::make();
    auto b = PLFakeFile::make();
    PLLogCapture log;
    // The path already belongs to b, so the alias is refused: a gets no localized path and the
    // refusal is logged.
    a->addLocalizedPath(b->filePath());
    EXPECT_TRUE(a->localizedPaths().isEmpty());
    EXPECT_TRUE(log.has("err: Attempted to created alias for path"));
    // Removal checks the owner as well: asked in the name of a, the registry gives false and keeps
    // b's entry.
    EXPECT_FALSE(manager->removeLocalizedPath(b->filePath(), a.get()));
    EXPECT_EQ(manager->fileAtPath(b->filePath()), PLFilePtr(b));
}

TEST_F(PLFileManagerTest, RelinkGivesTheOldNodeTheNewFile)
{
    write(at("new.fake"));
    auto old = PLFakeFile::fileClass().createWithPath(at("old.fake"));
    // Established first, since the node leaving the missing state is what shows that the relink
    // looked at the new file.
    ASSERT_EQ(old->status(), S::statusMissing);
    manager->relinkFileAtPath(at("old.fake"), at("new.fake"));
    EXPECT_EQ(old->filePath(), at("new.fake"));
    // The old node itself answers for the new path, so whoever holds it keeps a valid pointer and
    // no second node appears.
    EXPECT_EQ(manager->fileAtPath(at("new.fake")), old);
    EXPECT_NE(old->status(), S::statusMissing);

    QDir(dir.path()).mkdir("folder");
    PLLogCapture log;
    auto other = PLFakeFile::fileClass().createWithPath(at("other.fake"));
    // The new path names a folder, which can't stand in for a file: the relink is logged and the
    // node keeps its old path.
    manager->relinkFileAtPath(at("other.fake"), at("folder"));
    EXPECT_TRUE(log.has("err: tried to relink"));
    EXPECT_EQ(other->filePath(), at("other.fake"));
}

TEST_F(PLFileManagerTest, WatchedFileChangesReachTheNode)
{
    const QString path = at("w.fake");
    write(path);
    auto node = manager->fileAtPath(path);
    auto user = PLFakeDelegate::make(11);
    node->addDelegate(user);
    // Both are waited for, as a node can be loaded before its file is watched, and a write in that
    // gap would go unnoticed.
    ASSERT_TRUE(PLWaitFor([&] { return node->status() == S::statusLoaded && manager->isWatchingFile(node.get()); }));
    // The watcher picks up its request within about a second.
    ASSERT_TRUE(PLWaitFor([&] {
        // Written again at each poll, not once, since a write made before the watcher took its
        // request raises no event. The second byte differs from the default, so the content really
        // changes.
        write(path, QByteArray("\x00\x02", 2));
        return user->changed.load() > 0;
    }));
    // Taken before the removal, so the wait below needs a further notification and is not
    // satisfied by those of the writes.
    const int changes = user->changed.load();
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(PLWaitFor([&] { return node->status() == S::statusMissing && user->changed.load() > changes; }));
    // The watch ends with its file; a missing node does not go on being watched.
    EXPECT_FALSE(manager->isWatchingFile(node.get()));
}

TEST_F(PLFileManagerTest, AWatchedFileRenamedIsRefreshed)
{
    const QString path = at("r.fake");
    write(path);
    auto node = std::dynamic_pointer_cast<PLFakeFile>(manager->fileAtPath(path));
    ASSERT_TRUE(node);
    auto user = PLFakeDelegate::make(11);
    node->addDelegate(user);
    ASSERT_TRUE(PLWaitFor([&] { return node->status() == S::statusLoaded && manager->isWatchingFile(node.get()); }));
    // Give the watcher its second to take the request, then rename.
    PLWaitFor([] { return false; }, std::chrono::milliseconds(1500));
    // Read after the pause and right before the rename, so refreshes from the first load are not
    // mistaken for the one under test.
    const int refreshes = node->refreshes.load();
    ASSERT_TRUE(QFile::rename(path, at("r2.fake")));
    EXPECT_TRUE(PLWaitFor([&] { return node->refreshes.load() > refreshes; }));
    EXPECT_TRUE(PLWaitFor([&] { return node->status() == S::statusMissing; }));   // no file at its path now
}

TEST_F(PLFileManagerTest, ClosestDiskParentAndFallbackLookup)
{
    QDir(dir.path()).mkpath("deep/er");
    write(at("deep/er/x.fake"));
    // The file neither exists nor has a kind, yet its folder is on disk and is what comes back.
    auto parent = manager->closestDiskBasedParentForFileAtPath(at("deep/er/none.zzz"));
    ASSERT_TRUE(parent);
    EXPECT_EQ(parent->filePath(), at("deep/er"));
    // Three paths give one node: the one without a kind and the empty one are dropped and leave no
    // null in the result.
    const PLFileArray found = manager->filesAtPaths({at("deep/er/x.fake"), at("nope.zzz"), QString()}, true);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first()->filePath(), at("deep/er/x.fake"));
}

namespace {
std::atomic<int> gLoadsUnderWay{0};
// Destroyed with the statics made before the manager: no load may still run by then.
struct NoLoadAtStaticTeardown {
    // Exit code 3 reports a load that outlived the stop of the queues. _Exit is used because
    // exit() is already under way here and must not be entered a second time.
    ~NoLoadAtStaticTeardown()
    {
        if (gLoadsUnderWay.load() != 0)
            std::_Exit(3);
    }
};

// In a child process: loads under way and waiting, then exit().
void exitWithLoadsUnderWay()
{
    // A local static is built when control gets here, so this line has to stay above the first
    // call of the manager. Statics are destroyed in reverse order, which puts this check after the
    // manager's end.
    static NoLoadAtStaticTeardown sentinel;
    ensureFakeKinds();
    auto manager = PLFileManager::defaultManager();
    // Loads that run until they are told to stop fill both workers; a third waits.
    QList<std::shared_ptr<PLFakeFile>> nodes = {PLFakeFile::make(), PLFakeFile::make(), PLFakeFile::make()};
    // The first two nodes hold their workers until cancelled, so the exit has to cancel running
    // loads and not just wait for them. The third has no such load and stays behind them in the
    // queue.
    for (int i = 0; i < 2; ++i)
        nodes[i]->onLoad = [](PLFakeFile& self) {
            ++gLoadsUnderWay;
            PLWaitFor([&] { return self.cancels.load() > 0; });
            --gLoadsUnderWay;
        };
    for (const auto& node : nodes) {
        node->setStatus(S::statusLoadQueued);
        manager->addFileToLoadingQueue(node);
    }
    // Without two running loads the test would prove nothing, so that failure gets an exit code of
    // its own.
    if (!PLWaitFor([] { return gLoadsUnderWay.load() == 2; }))
        std::_Exit(4);
    // exit() and not _Exit(), because the handlers and static destructors that it runs are what is
    // under test.
    std::exit(0);
}
} // namespace

TEST(PLFileManagerExitTest, ExitStopsTheQueuesBeforeStaticTeardown)
{
    // The threadsafe style starts the test program anew for the child, which then runs just this
    // test. The manager has not been made by an earlier test there, so the order of the statics
    // holds.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitWithLoadsUnderWay(), ::testing::ExitedWithCode(0), "");
}

namespace {
// In a child process: a load that outlasts the first, short wait of the exit. A later stop (the
// quit's last, or the exit work's last turn) asks again: that call waits for the load and joins
// its worker.
void stopTwiceWithALoadOutlastingTheFirstWait()
{
    ensureFakeKinds();
    auto manager = PLFileManager::defaultManager();
    auto node = PLFakeFile::make();
    PLTestGate gate;
    // Ignores cancelling and waits for the gate alone, unlike the loads of the other exit test, so
    // the short first wait has to run out.
    node->onLoad = [&](PLFakeFile&) { gate.waitOpen(); };
    node->setStatus(S::statusLoadQueued);
    manager->addFileToLoadingQueue(node);
    if (!gate.waitReached())
        std::_Exit(4);
    // The first stop gives up after 0.05 seconds and says so with false, but the program already
    // counts as quitting from then on.
    if (manager->stopQueuesForExit(0.05) || !PLFileManager::isQuitting())
        std::_Exit(5);   // the load still runs: not stopped
    // Opens the gate 200 milliseconds later: after the first stop has given up, and well within
    // the 30 seconds of the second.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        gate.open();
    });
    // Must wait afresh and not repeat the earlier false. True means that the load is done, which
    // the count of running operations then confirms.
    const bool stopped = manager->stopQueuesForExit(30);
    opener.join();
    if (!stopped || manager->fileLoadingQueue().executingCount() != 0)
        std::_Exit(6);
    // A timeout of 0 leaves no time to wait, so true can come just from the queues being stopped
    // already. Codes 4 to 7 tell which step failed, and _Exit leaves static teardown out of this
    // test.
    std::_Exit(manager->stopQueuesForExit(0) ? 0 : 7);   // stopped stays stopped
}
} // namespace

TEST(PLFileManagerExitTest, ALaterStopWaitsForTheLoadAnEarlierOneGaveUpOn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(stopTwiceWithALoadOutlastingTheFirstWait(), ::testing::ExitedWithCode(0), "");
}
