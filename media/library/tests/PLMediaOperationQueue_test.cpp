// The operation queues on their own: suspension, and stopping for good at exit (what waits never
// runs, what runs is told to stop and waited for within a bound).
#include "media/library/PLMediaOperationQueue.h"
#include "platform/testing/PLWaitFor.h"
#include "tests/PLFakeFileKinds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// An operation (with no node unless given one) that runs `body` (or nothing) and counts its runs.
class CountingOperation : public PLMediaOperation {
public:
    explicit CountingOperation(std::function<void(CountingOperation&)> body = {}) : body_(std::move(body)) {}
    void main() override
    {
        ++runs;
        if (body_)
            body_(*this);
    }
    PLFilePtr mediaFile() const override { return file; }
    std::atomic<int> runs{0};
    PLFilePtr file;

private:
    std::function<void(CountingOperation&)> body_;
};

} // namespace

TEST(PLMediaOperationQueueTest, ASuspendedQueueStartsNothingUntilResumed)
{
    PLMediaOperationQueue queue(QStringLiteral("test.suspend"), 2);
    queue.setSuspended(true);
    auto ops = {std::make_shared<CountingOperation>(), std::make_shared<CountingOperation>(),
                std::make_shared<CountingOperation>()};
    for (const auto& op : ops)
        queue.addOperation(op);
    EXPECT_EQ(queue.operationCount(), 3);
    EXPECT_EQ(queue.executingCount(), 0);
    queue.setSuspended(false);
    EXPECT_TRUE(PLWaitFor([&] { return queue.operationCount() == 0; }));
    for (const auto& op : ops) {
        EXPECT_EQ(op->runs.load(), 1);
        EXPECT_TRUE(op->isFinished());
    }
}

// Holds nest and leave setSuspended's state alone: the queue starts nothing while either holds
// it, and an unmatched release never cancels the next hold.
TEST(PLMediaOperationQueueTest, HoldsNestAndLeaveASuspensionAlone)
{
    using namespace std::chrono_literals;
    PLMediaOperationQueue queue(QStringLiteral("test.hold"), 2);
    auto first = std::make_shared<CountingOperation>(), second = std::make_shared<CountingOperation>();
    auto startsNothing = [&] {
        std::this_thread::sleep_for(30ms);   // room for a wrongly woken worker to take it
        return queue.isSuspended() && queue.executingCount() == 0 && first->runs.load() == 0;
    };
    queue.hold();
    queue.hold();
    queue.addOperation(first);
    queue.release();
    EXPECT_TRUE(startsNothing()) << "one hold left";
    queue.setSuspended(true);
    queue.release();
    EXPECT_TRUE(startsNothing()) << "suspended, no hold left";
    queue.setSuspended(false);
    ASSERT_TRUE(PLWaitFor([&] { return queue.operationCount() == 0; }));
    EXPECT_EQ(first->runs.load(), 1);

    queue.release();   // unmatched
    queue.hold();
    queue.addOperation(second);
    std::this_thread::sleep_for(30ms);
    EXPECT_TRUE(queue.isSuspended());
    EXPECT_EQ(second->runs.load(), 0);
    {
        PLMediaOperationQueue::Held held(queue);   // nested in the hold above
    }
    EXPECT_TRUE(queue.isSuspended());
    queue.release();
    EXPECT_TRUE(PLWaitFor([&] { return second->runs.load() == 1; }));
}

// Two operations added while the queue's one worker idles, before it has woken for the first,
// still run side by side: the idle worker is there for one of them, not for both.
TEST(PLMediaOperationQueueTest, ABurstAfterAnIdleSpellRunsOnEveryWorker)
{
    for (int round = 0; round < 10; ++round) {
        PLMediaOperationQueue queue(QStringLiteral("test.burst"), 2);
        const auto first = std::make_shared<CountingOperation>();
        queue.addOperation(first);
        ASSERT_TRUE(PLWaitFor([&] { return first->isFinished(); }));
        PLWaitFor([] { return false; }, std::chrono::milliseconds(5));   // lets the worker go idle
        std::atomic<int> running{0};
        std::atomic<bool> release{false};
        const auto hold = [&](CountingOperation&) {
            ++running;
            PLWaitFor([&] { return release.load(); });
            --running;
        };
        queue.addOperation(std::make_shared<CountingOperation>(hold));
        queue.addOperation(std::make_shared<CountingOperation>(hold));
        EXPECT_TRUE(PLWaitFor([&] { return running.load() == 2; }, std::chrono::seconds(5))) << "round " << round;
        release = true;
        ASSERT_TRUE(PLWaitFor([&] { return queue.operationCount() == 0; }));
    }
}

TEST(PLMediaOperationQueueTest, ShutDownCancelsWhatWaitsAndWaitsForWhatRuns)
{
    PLMediaOperationQueue queue(QStringLiteral("test.stop"), 1);
    // Runs until it is cancelled, as a load that looks at isCancelled() does.
    auto running = std::make_shared<CountingOperation>([](CountingOperation& self) {
        while (!self.isCancelled())
            std::this_thread::yield();
    });
    auto waiting = std::make_shared<CountingOperation>();
    queue.addOperation(running);
    queue.addOperation(waiting);
    ASSERT_TRUE(PLWaitFor([&] { return running->runs.load() == 1; }));
    EXPECT_TRUE(queue.shutDown(10));
    EXPECT_TRUE(queue.isShutDown());
    EXPECT_TRUE(running->isFinished());
    EXPECT_TRUE(waiting->isCancelled());
    EXPECT_EQ(waiting->runs.load(), 0);
    EXPECT_EQ(queue.operationCount(), 0);
    auto late = std::make_shared<CountingOperation>();
    queue.addOperation(late);   // refused: the queue has stopped
    EXPECT_EQ(queue.operationCount(), 0);
    EXPECT_EQ(late->runs.load(), 0);
}

TEST(PLMediaOperationQueueTest, ShutDownGivesUpOnAHungOperationAtItsBound)
{
    PLTestGate gate;
    auto hung = std::make_shared<CountingOperation>([&](CountingOperation&) { gate.waitOpen(); });
    {
        PLMediaOperationQueue queue(QStringLiteral("test.hung"), 1);
        queue.addOperation(hung);
        ASSERT_TRUE(gate.waitReached());
        EXPECT_FALSE(queue.shutDown(0.05));   // returns although the operation still runs
        EXPECT_TRUE(hung->isCancelled());
        EXPECT_FALSE(hung->isFinished());
        gate.open();
    }   // the destructor joins the worker
    EXPECT_TRUE(hung->isFinished());
}

// The queue answers whether an operation for a node waits; it stops waiting when it starts, when
// it is cancelled and when the queue stops, once for each of two operations for the same node.
TEST(PLMediaOperationQueueTest, TellsWhetherAnOperationWaitsForANode)
{
    ensureFakeKinds();
    const PLFilePtr a = PLFakeFile::make(), b = PLFakeFile::make();
    auto forFile = [](const PLFilePtr& f) {
        auto op = std::make_shared<CountingOperation>();
        op->file = f;
        return op;
    };
    PLMediaOperationQueue queue(QStringLiteral("test.waiting"), 1);
    queue.setSuspended(true);
    auto a1 = forFile(a), a2 = forFile(a), b1 = forFile(b);
    queue.addOperation(a1);
    queue.addOperation(a2);
    queue.addOperation(b1);
    EXPECT_TRUE(queue.hasWaitingOperationForFile(a.get()));
    EXPECT_TRUE(queue.hasWaitingOperationForFile(b.get()));
    EXPECT_FALSE(queue.hasWaitingOperationForFile(nullptr));
    EXPECT_EQ(queue.cancelOperations([&](const PLMediaOperationPtr& op) { return op == a1; }), 1);
    EXPECT_TRUE(queue.hasWaitingOperationForFile(a.get()));   // a2 still waits
    queue.setSuspended(false);
    ASSERT_TRUE(PLWaitFor([&] { return queue.operationCount() == 0; }));
    EXPECT_FALSE(queue.hasWaitingOperationForFile(a.get()));
    EXPECT_FALSE(queue.hasWaitingOperationForFile(b.get()));
    EXPECT_EQ(a1->runs.load() + a2->runs.load() + b1->runs.load(), 2);
    queue.setSuspended(true);
    queue.addOperation(forFile(b));
    EXPECT_TRUE(queue.hasWaitingOperationForFile(b.get()));
    EXPECT_TRUE(queue.shutDown(10));
    EXPECT_FALSE(queue.hasWaitingOperationForFile(b.get()));
}

TEST(PLMediaOperationQueueTest, OnlyTheBackgroundLoadingQueuesLowerTheirWorkersPriority)
{
    // The built-in files' queues load what is waited for (the generators' icons at launch): a
    // worker at the lowest priority beside busy threads may not run for many seconds.
    auto manager = PLFileManager::defaultManager();
    struct Case {
        const char* name;
        PLMediaOperationQueue& queue;
        bool lowered;
    };
    const Case cases[] = {
        {"high priority", manager->highPriorityQueue(), false},
        {"built in", manager->builtInQueue(), false},
        {"file loading", manager->fileLoadingQueue(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> ran{false};
        int before = 0, after = 0;
        c.queue.addOperation(std::make_shared<CountingOperation>([&](CountingOperation&) {
            const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
            before = ::getpriority(PRIO_PROCESS, tid);
            PLFile::lowerPriorityIfBackgroundOperation();
            after = ::getpriority(PRIO_PROCESS, tid);
            ran.store(true);
        }));
        ASSERT_TRUE(PLWaitFor([&] { return ran.load(); }));
        EXPECT_EQ(after, c.lowered ? 19 : before);
    }
}
