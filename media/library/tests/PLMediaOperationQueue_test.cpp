// The operation queues on their own: suspension, and stopping for good at exit (what waits never
// runs, what runs is told to stop and waited for within a bound).
#include "media/library/PLMediaOperationQueue.h"
#include "platform/testing/PLWaitFor.h"
#include "tests/PLFakeFileKinds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

// An operation with no node that runs `body` (or nothing) and counts its runs.
class CountingOperation : public PLMediaOperation {
public:
    explicit CountingOperation(std::function<void(CountingOperation&)> body = {}) : body_(std::move(body)) {}
    void main() override
    {
        ++runs;
        if (body_)
            body_(*this);
    }
    PLFilePtr mediaFile() const override { return nullptr; }
    std::atomic<int> runs{0};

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
