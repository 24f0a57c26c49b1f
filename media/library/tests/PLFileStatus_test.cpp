// The status machine: the demand poll, the load step with its lock and generations, delegates,
// and the load and unload operations.
#include "media/library/PLFile.h"
#include "media/library/PLFileManager.h"
#include "media/library/PLMediaLoadOperation.h"
#include "media/library/PLMediaUnloadOperation.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"
#include "tests/PLFakeFileKinds.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace {

using S = PLFile::Status;

// Every test shares the one default manager, so its queues carry over from test to test. Tests
// that check queued work therefore create a PLQueuesHeld first, while tests that want an operation
// to run on the queue leave it out.
class PLFileStatusTest : public ::testing::Test {
protected:
    void SetUp() override { ensureFakeKinds(); }
    std::shared_ptr<PLFileManager> manager = PLFileManager::defaultManager();
};

} // namespace

// Each row gets a new node that is put into the previous status and polled once. The result
// depends on that status as well as on the demands: an answer of 12 queues a load and cache from
// idle, but only a cache from loaded.
TEST_F(PLFileStatusTest, DemandPollDecidesFromThePreviousStatus)
{
    struct Case {
        qint64 previous;
        // An answer of 1 counts like having no delegate: a cached node with {1} is queued for
        // unload, just as a loaded node with {} is.
        QList<qint64> answers;   // the delegates' demands, in order
        qint64 expected;
        bool loadQueued;
        bool unloadQueued;
    };
    // Rows expecting false for both queues also matter. A node already in statusCacheQueued that
    // is polled with 12 keeps its status and gets no second operation, and statusLoadQueued with
    // no delegates falls back to idle with nothing to unload.
    const QList<Case> cases = {
        {S::statusIdle, {11}, S::statusLoadQueued, true, false},
        {S::statusIdle, {11, 12}, S::statusLoadAndCacheQueued, true, false},
        {S::statusIdle, {12, 11}, S::statusLoadAndCacheQueued, true, false},
        {S::statusNew, {1, 11}, S::statusLoadQueued, true, false},
        {S::statusRefreshPending, {11}, S::statusLoadQueued, true, false},
        {S::statusLoaded, {12}, S::statusCacheQueued, true, false},
        {S::statusCacheQueued, {12}, S::statusCacheQueued, false, false},
        {S::statusCached, {12}, S::statusCached, false, false},
        {S::statusCached, {11}, S::statusUnloadQueuedCached, false, true},
        {S::statusLoaded, {11}, S::statusLoaded, false, false},
        {S::statusUnloadQueuedLoaded, {11}, S::statusUnloadQueuedLoaded, false, false},   // the unload goes on
        {S::statusLoaded, {}, S::statusUnloadQueuedLoaded, false, true},
        {S::statusCached, {1}, S::statusUnloadQueuedCached, false, true},
        {S::statusLoadQueued, {}, S::statusIdle, false, false},
        {S::statusIdle, {}, S::statusIdle, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.previous << " with " << c.answers.size() << " delegates");
        // Holding the queues keeps a queued operation from running, so the status and the queue
        // entry can still be read after the poll. Being declared first, it is destroyed last,
        // after the node and its delegates.
        PLQueuesHeld held;
        auto node = PLFakeFile::make();
        node->setStatus(c.previous);
        // The node holds delegates weakly, so this list is what keeps them alive until the poll.
        QList<std::shared_ptr<PLFakeDelegate>> delegates;
        for (qint64 a : c.answers) {
            delegates << PLFakeDelegate::make(a);
            // Passing false registers without polling. Otherwise the first delegate would already
            // move the node away from c.previous before the others had joined.
            node->addDelegate(delegates.last(), false);
        }
        node->updateStatus();
        EXPECT_EQ(node->status(), c.expected);
        EXPECT_EQ(queueHolds(manager->fileLoadingQueue(), node.get()), c.loadQueued);
        EXPECT_EQ(queueHolds(manager->fileUnloadingQueue(), node.get()), c.unloadQueued);
    }
}

// Delegates are asked in the order they were added, and no later answer can outrank 12, so the
// second one is never asked.
TEST_F(PLFileStatusTest, ACachingDemandEndsThePoll)
{
    PLQueuesHeld held;
    auto node = PLFakeFile::make();
    auto first = PLFakeDelegate::make(12);
    auto second = PLFakeDelegate::make(11);
    node->addDelegate(first, false);
    node->addDelegate(second, false);
    node->updateStatus();
    EXPECT_EQ(first->polls.load(), 1);
    EXPECT_EQ(second->polls.load(), 0);
}

TEST_F(PLFileStatusTest, LosingTheCachingDemandCancelsThePendingCache)
{
    PLQueuesHeld held;
    auto node = PLFakeFile::make();
    node->setStatus(S::statusLoaded);
    auto loader = PLFakeDelegate::make(11);
    auto cacher = PLFakeDelegate::make(12);
    node->addDelegate(loader, false);
    // Without the second argument addDelegate polls at once, which takes the node from loaded to
    // statusCacheQueued.
    node->addDelegate(cacher);
    EXPECT_EQ(node->status(), S::statusCacheQueued);
    EXPECT_TRUE(queueHolds(manager->fileLoadingQueue(), node.get()));
    // Removing a delegate polls again. Only the answer 11 is left, so the node returns to loaded,
    // not idle, because its media was loaded before the cache was queued; the waiting operation
    // leaves the queue too.
    node->removeDelegate(cacher.get());
    EXPECT_EQ(node->status(), S::statusLoaded);
    EXPECT_FALSE(queueHolds(manager->fileLoadingQueue(), node.get()));
}

TEST_F(PLFileStatusTest, StopsPollingWhileBusyAndForMissingOrEmptyNodes)
{
    PLQueuesHeld held;
    auto busy = PLFakeFile::make();
    busy->setStatus(S::statusLoading);
    // The temporary delegate lives until the end of this statement, long enough for the poll
    // inside addDelegate to ask it.
    busy->addDelegate(PLFakeDelegate::make(1));
    EXPECT_EQ(busy->status(), S::statusLoading);
    EXPECT_EQ(busy->cancels.load(), 1);   // nobody wants it: the running load is asked to stop

    QTemporaryDir dir;
    auto missing = PLFakeFile::fileClass().createWithPath(dir.filePath("none.fake"));
    auto wants = PLFakeDelegate::make(11);
    missing->addDelegate(wants);
    EXPECT_EQ(missing->status(), S::statusMissing);
    // The missing file is noticed before the delegates are asked, so a demand cannot queue a load
    // for it.
    EXPECT_EQ(wants->polls.load(), 0);

    auto empty = PLFile::createEmptyFile();
    empty->setStatus(S::statusLoaded);
    empty->addDelegate(PLFakeDelegate::make(11));
    // A node without a file drops to idle even though a delegate demands a load and the status
    // said loaded.
    EXPECT_EQ(empty->status(), S::statusIdle);
}

TEST_F(PLFileStatusTest, MissingFileComesBackWhenItReappears)
{
    PLQueuesHeld held;
    QTemporaryDir dir;
    const QString path = dir.filePath("late.fake");
    auto node = PLFakeFile::fileClass().createWithPath(path);
    ASSERT_EQ(node->status(), S::statusMissing);
    // Opening for writing creates the file with no content; its existence alone ends the missing
    // status.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    auto wants = PLFakeDelegate::make(11);
    // The poll started here looks for the file again, so the node goes from missing straight to
    // statusLoadQueued in one call.
    node->addDelegate(wants);
    EXPECT_EQ(node->status(), S::statusLoadQueued);
}

// loadIfNeeded() is called directly, with no delegates or queue involved, so the status alone
// selects whether load, cache, both or neither runs.
TEST_F(PLFileStatusTest, LoadStepRunsWhatTheStatusAsksFor)
{
    struct Case {
        qint64 before;
        // A refused cache does not fail the step: from statusLoadAndCacheQueued with false here,
        // both counters reach 1, the node ends as loaded and the answer is still true.
        bool cacheAnswer;
        bool kindFindsFileUnusable;
        bool answer;
        qint64 after;
        int loads;
        int caches;
    };
    const QList<Case> cases = {
        {S::statusIdle, true, false, true, S::statusLoaded, 1, 0},
        {S::statusLoadQueued, true, false, true, S::statusLoaded, 1, 0},
        {S::statusRefreshPending, true, false, true, S::statusLoaded, 1, 0},
        {S::statusCacheQueued, true, false, true, S::statusCached, 0, 1},
        {S::statusLoadAndCacheQueued, true, false, true, S::statusCached, 1, 1},
        {S::statusLoadAndCacheQueued, false, false, true, S::statusLoaded, 1, 1},
        {S::statusLoadQueued, true, true, false, S::statusMissing, 1, 0},
        {S::statusLoadAndCacheQueued, true, true, false, S::statusMissing, 1, 0},   // nothing to cache
        {S::statusMissing, true, false, false, S::statusMissing, 0, 0},
        {S::statusLoading, true, false, false, S::statusLoading, 0, 0},
        {S::statusCaching, true, false, false, S::statusCaching, 0, 0},
        {S::statusLoaded, true, false, true, S::statusLoaded, 0, 0},
        {S::statusCached, true, false, true, S::statusCached, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.before);
        auto node = PLFakeFile::make();
        node->cacheAnswer = c.cacheAnswer;
        // The hook changes the status in the middle of the load. The step has to keep that
        // statusMissing instead of writing loaded over it, and must return false without trying to
        // cache.
        if (c.kindFindsFileUnusable)
            node->onLoad = [](PLFakeFile& f) { f.setStatus(S::statusMissing); };
        node->setStatus(c.before);
        EXPECT_EQ(node->loadIfNeeded(), c.answer);
        EXPECT_EQ(node->status(), c.after);
        EXPECT_EQ(node->loads.load(), c.loads);
        EXPECT_EQ(node->caches.load(), c.caches);
    }
}

// The gate parks the load halfway so that the unload reliably arrives during it. What happens next
// depends on whether the load holds the node's lock meanwhile.
TEST_F(PLFileStatusTest, ALoadOvertakenByAnUnloadKeepsTheUnloadsStatus)
{
    for (const bool lockFree : {true, false}) {
        SCOPED_TRACE(lockFree ? "loads without the lock" : "loads under the lock");
        auto node = PLFakeFile::make();
        node->lockFree = lockFree;
        PLTestGate gate;
        node->onLoad = [&](PLFakeFile&) { gate.waitOpen(); };
        // A plain bool is enough because it is read only after loader.join(). The unloaded flag is
        // polled while its thread still runs, so it has to be atomic.
        bool answer = true;
        std::thread loader([&] { answer = node->loadIfNeeded(); });
        ASSERT_TRUE(gate.waitReached());
        std::atomic<bool> unloaded{false};
        std::thread unloader([&] {
            {
                auto g = node->writeGuard();   // waits for a load that holds the lock
                node->unload();
            }
            unloaded = true;
        });
        // Only the lock-free load lets the unload finish while the gate is shut. Waiting here in
        // the other mode could not succeed, since the unloader needs the lock that the parked load
        // keeps until gate.open().
        if (lockFree) {
            EXPECT_TRUE(PLWaitFor([&] { return unloaded.load(); }));
        }
        gate.open();
        loader.join();
        unloader.join();
        if (lockFree) {
            // The load finishes after the unload has already reset the node, so its result is out
            // of date: it reports false and must not turn idle back into loaded.
            EXPECT_FALSE(answer);
            EXPECT_EQ(node->status(), S::statusIdle);
        } else {
            EXPECT_TRUE(answer);   // the unload came after the load
            EXPECT_EQ(node->status(), S::statusIdle);
        }
    }
}

TEST_F(PLFileStatusTest, ARefreshDuringTheLoadRunsAfterIt)
{
    PLQueuesHeld held;
    auto node = PLFakeFile::make();
    // The parked load must not keep the node's lock while this thread calls refresh().
    node->lockFree = true;
    PLTestGate gate;
    node->onLoad = [&](PLFakeFile&) { gate.waitOpen(); };
    std::thread loader([&] { node->loadIfNeeded(); });
    ASSERT_TRUE(gate.waitReached());
    node->refresh();
    EXPECT_EQ(node->refreshes.load(), 1);
    gate.open();
    loader.join();
    // The call made during the load counted once; the end of the load triggers the second, so a
    // change that arrives while loading is not lost.
    EXPECT_EQ(node->refreshes.load(), 2);
}

// From doSynchronousLoad() until finishedSynchronousLoad() the node is marked, and unloads, polls
// and queued loads leave the loaded media alone.
TEST_F(PLFileStatusTest, SynchronousLoadHoldsOffTheMachine)
{
    PLQueuesHeld held;
    auto node = PLFakeFile::make();
    ASSERT_TRUE(node->doSynchronousLoad());
    EXPECT_EQ(node->status(), S::statusLoaded);
    EXPECT_EQ(node->loads.load(), 1);
    {
        auto g = node->writeGuard();
        node->unload();   // nothing while the mark is set
    }
    EXPECT_EQ(node->status(), S::statusLoaded);
    node->addDelegate(PLFakeDelegate::make(12));   // no poll
    EXPECT_EQ(node->status(), S::statusLoaded);
    node->setStatus(S::statusLoadQueued);
    // Under the mark the load step declines and also clears the queued status to idle, so the node
    // does not stay queued for a load that will not happen. The load counter stays at 1.
    EXPECT_FALSE(node->loadIfNeeded());
    EXPECT_EQ(node->status(), S::statusIdle);
    EXPECT_EQ(node->loads.load(), 1);
    node->finishedSynchronousLoad();
    // With the mark gone, the same call from idle loads normally and brings the counter to 2.
    EXPECT_TRUE(node->loadIfNeeded());
    EXPECT_EQ(node->loads.load(), 2);
}

TEST_F(PLFileStatusTest, DelegateRegistration)
{
    PLQueuesHeld held;
    auto node = PLFakeFile::make();
    auto d = PLFakeDelegate::make(1, "Layer 1");   // no demand: no operation joins the delegates
    EXPECT_TRUE(node->addDelegate(d));
    EXPECT_TRUE(node->addDelegate(d));   // already there: one entry, one poll
    EXPECT_EQ(node->delegateCount(), 1);
    EXPECT_EQ(d->polls.load(), 1);
    EXPECT_FALSE(node->addDelegate(nullptr));
    // A node is itself a delegate type, so it could be passed to itself; that is refused with
    // false, as null is.
    EXPECT_FALSE(node->addDelegate(std::static_pointer_cast<PLFileDelegateProtocol>(node)));
    EXPECT_TRUE(node->inUse());
    EXPECT_EQ(node->delegateDisplayNames(), QStringList{"Layer 1"});
    {
        auto gone = PLFakeDelegate::make(1);
        node->addDelegate(gone, false);
        EXPECT_EQ(node->delegateCount(), 2);
    }
    EXPECT_EQ(node->delegateCount(), 1);   // held weakly
    node->removeDelegate(d.get());
    EXPECT_EQ(node->delegateCount(), 0);
    EXPECT_FALSE(node->inUse());
}

// The queues are not held here, so the operation really runs on its own, and the test has to wait
// for results instead of reading them at once.
TEST_F(PLFileStatusTest, LoadOperationLoadsAndTellsTheDelegates)
{
    auto node = PLFakeFile::make();
    auto d = PLFakeDelegate::make(11);
    node->addDelegate(d);
    ASSERT_TRUE(PLWaitFor([&] { return d->loaded.load() == 1; }));
    EXPECT_EQ(node->status(), S::statusLoaded);
    EXPECT_EQ(node->delegateCount(), 1);   // the operation left the delegates
    // Nobody wants it any more: the unload operation brings it back to idle.
    node->removeDelegate(d.get());
    ASSERT_TRUE(PLWaitFor([&] { return node->status() == S::statusIdle; }));
    // The count is a lower bound because an unload from a queued status can call unload() more
    // than once; UnloadOperationCases expects 2 for that path.
    EXPECT_GE(node->unloads.load(), 1);
}

TEST_F(PLFileStatusTest, LoadOperationSkipsMissingAndBusyNodes)
{
    for (const qint64 status : {S::statusMissing, S::statusLoading, S::statusCaching}) {
        auto node = PLFakeFile::make();
        auto d = PLFakeDelegate::make(11);
        node->addDelegate(d, false);
        node->setStatus(status);
        auto op = PLMediaLoadOperation::create(node);
        std::atomic<int> posted{0};
        const auto token = NotificationCenter::defaultCenter().addObserver(
            PLFileManagerLoadingQueueChanged, node.get(), [&](const PLNotification&) { ++posted; });
        // Calling main() directly runs the operation on this thread, so all its effects are
        // visible when it returns.
        op->main();
        // The observer captures posted by reference and has to go before that counter leaves
        // scope.
        NotificationCenter::defaultCenter().removeObserver(token);
        EXPECT_EQ(node->loads.load(), 0);
        EXPECT_EQ(d->loaded.load() + d->changed.load(), 0);
        EXPECT_EQ(posted.load(), 0);
        // Even when it skips the load, the operation lets go of its node and leaves the delegates,
        // so the count below is d alone.
        EXPECT_EQ(op->mediaFile(), nullptr);
        EXPECT_EQ(node->delegateCount(), 1);
    }
}

// The status found at the start picks the message: from statusRefreshPending delegates hear of a
// change, while a first load reports loaded.
TEST_F(PLFileStatusTest, LoadAfterARefreshReportsAChange)
{
    auto node = PLFakeFile::make();
    auto d = PLFakeDelegate::make(11);
    node->addDelegate(d, false);
    node->setStatus(S::statusRefreshPending);
    PLMediaLoadOperation::create(node)->main();
    EXPECT_EQ(d->changed.load(), 1);
    EXPECT_EQ(d->loaded.load(), 0);
}

TEST_F(PLFileStatusTest, OperationsForDeletedNodesHoldNothing)
{
    auto node = PLFakeFile::make();
    node->prepareToBeDeleted();
    auto op = PLMediaLoadOperation::create(node);
    // Creation still returns an operation for a deleted node, but one without a media file, so
    // callers have to check mediaFile() and not just the pointer.
    ASSERT_TRUE(op);
    EXPECT_EQ(op->mediaFile(), nullptr);
    EXPECT_FALSE(PLFileManager::defaultManager()->addFileToLoadingQueue(node));
    // A waiting operation cancels itself when its node goes away.
    auto other = PLFakeFile::make();
    auto waiting = PLMediaLoadOperation::create(other);
    other->prepareToBeDeleted();
    EXPECT_TRUE(waiting->isCancelled());
}

// The operation decides when it runs, not when it is created: it looks at the node's status then
// and at whether a delegate is still registered.
TEST_F(PLFileStatusTest, UnloadOperationCases)
{
    struct Case {
        const char* what;
        qint64 status;
        bool keepDelegate;
        bool cancel;
        bool deleteFirst;
        qint64 after;
        int unloads;
        int changes;
    };
    // With a delegate left, statusUnloadQueuedCached goes back to loaded with no unload() call and
    // one change message. With nobody left, statusUnloadQueuedLoaded ends idle after two calls.
    const QList<Case> cases = {
        {"cancelled before it runs", S::statusLoaded, true, true, false, S::statusLoaded, 0, 0},
        {"loaded, nobody left", S::statusLoaded, false, false, false, S::statusIdle, 1, 0},
        {"unload queued, nobody left", S::statusUnloadQueuedLoaded, false, false, false, S::statusIdle, 2, 0},
        {"cache queued for unload, someone left", S::statusUnloadQueuedCached, true, false, false, S::statusLoaded, 0, 1},
        {"idle with delegates", S::statusIdle, true, false, false, S::statusIdle, 1, 1},
        {"deleted, nobody left", S::statusIdle, false, false, true, S::statusIdle, 1, 0},
        {"wanted again meanwhile", S::statusLoadAndCacheQueued, true, false, false, S::statusLoadAndCacheQueued, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto node = PLFakeFile::make();
        auto d = PLFakeDelegate::make(1);
        if (c.keepDelegate)
            node->addDelegate(d, false);
        node->setStatus(c.status);
        // The registry queues a deleted node's operation after its teardown (which unloads it once).
        if (c.deleteFirst)
            node->prepareToBeDeleted();
        auto op = PLMediaUnloadOperation::create(node);
        // The baseline is taken after the teardown, so the unload done by prepareToBeDeleted() is
        // not counted as the operation's.
        const int before = node->unloads.load();
        // Set again so that main() starts from the row's status, whatever the teardown and the
        // creation of the operation did to it.
        node->setStatus(c.status);
        if (c.cancel)
            op->cancel();
        op->main();
        EXPECT_EQ(node->status(), c.after);
        EXPECT_EQ(node->unloads.load() - before, c.unloads);
        EXPECT_EQ(d->changed.load(), c.changes);
        // The operation is released before counting, so only d can still be registered.
        op.reset();
        EXPECT_EQ(node->delegateCount(), c.keepDelegate ? 1 : 0);
    }
}
