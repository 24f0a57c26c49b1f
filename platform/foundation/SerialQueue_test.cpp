/*
 * Exercises the queue with real threads and real time, from the outside only. Results come back
 * through atomics, through a mutex, or through a sync() that waits for the blocks before it.
 * Delays are checked by order and by a lower bound, so a slow machine does not fail them, and
 * loops that poll give up after some seconds rather than hang.
 */
#include "platform/foundation/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

TEST(SerialQueue, RunsBlocksOneAtATimeInSubmissionOrder)
{
    SerialQueue q(QStringLiteral("com.palund.LayerAudioMixer"));
    EXPECT_EQ(q.label(), QStringLiteral("com.palund.LayerAudioMixer"));
    std::vector<int> order;   // only touched on the queue
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    for (int i = 0; i < 200; ++i) {
        q.async([&, i] {
            // fetch_add returns the count before the addition, so anything but 0 means another
            // block is still inside.
            if (running.fetch_add(1) != 0)
                overlapped = true;
            order.push_back(i);
            running.fetch_sub(1);
        });
    }
    std::vector<int> seen;
    // Queued behind the 200 blocks, so it copies the finished list. It also ensures that no block
    // still uses these locals, which are destroyed before q.
    q.sync([&] { seen = order; });
    EXPECT_FALSE(overlapped.load());
    ASSERT_EQ(seen.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(seen[size_t(i)], i);
}

TEST(SerialQueue, SyncWaitsAndRunsInlineFromTheQueueItself)
{
    SerialQueue q(QStringLiteral("DSProc"));
    EXPECT_FALSE(q.isCurrent());
    bool inner = false, onQueue = false;
    q.sync([&] {
        onQueue = q.isCurrent();
        q.sync([&] { inner = true; });   // would deadlock if it queued
    });
    EXPECT_TRUE(onQueue);
    EXPECT_TRUE(inner);
}

TEST(SerialQueue, DelayedBlocksRunWhenDueAndAfterEarlierOnes)
{
    SerialQueue q(QStringLiteral("delays"));
    std::mutex m;
    std::vector<QString> order;
    auto mark = [&](const char* s) {
        std::lock_guard<std::mutex> g(m);
        order.push_back(QLatin1String(s));
    };
    const auto start = std::chrono::steady_clock::now();
    std::atomic<double> lateElapsed{0};
    // The longest delay is submitted first, so that due time and not submission decides the order.
    q.asyncAfter(0.5, [&] {
        // Stored before mark(), so once the loop below sees four entries the time is there too.
        lateElapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        mark("late");
    });
    q.asyncAfter(0.05, [&] { mark("soon"); });
    q.async([&] { mark("now"); });
    q.asyncAfter(std::nan(""), [&] { mark("nan means now"); });

    // Wait (generously) for the last one without asserting on how long it took.
    for (int i = 0; i < 1000; ++i) {
        {
            std::lock_guard<std::mutex> g(m);
            if (order.size() == 4)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard<std::mutex> g(m);
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("now"), QStringLiteral("nan means now"),
                                           QStringLiteral("soon"), QStringLiteral("late")}));
    // start was taken before the delay began, so 0.5 s is a true lower bound.
    EXPECT_GE(lateElapsed.load(), 0.5);   // never early
}

TEST(SerialQueue, DestructionRunsWhatWasSubmittedAndDropsWhatIsNotDue)
{
    std::atomic<int> ran{0};
    std::atomic<bool> delayedRan{false};
    {
        SerialQueue q(QStringLiteral("teardown"));
        // Keeps the worker busy, so that the 50 blocks are most likely still waiting when the
        // destructor starts.
        q.async([] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
        for (int i = 0; i < 50; ++i)
            q.async([&] { ++ran; });
        // Were this block waited for, leaving the scope would take an hour.
        q.asyncAfter(3600, [&] { delayedRan = true; });
    }
    EXPECT_EQ(ran.load(), 50);
    EXPECT_FALSE(delayedRan.load());
}

TEST(SerialQueue, SyncReturnsWhenItsBlockThrows)
{
    SerialQueue q(QStringLiteral("throws"));
    q.sync([] { throw std::runtime_error("bad block"); });   // logged by the queue, not a hang
    bool after = false;
    // Shows that the worker outlived the exception and still takes blocks.
    q.sync([&] { after = true; });
    EXPECT_TRUE(after);
}

// The last owner may let go inside one of the queue's own blocks: the blocks already due still
// run on the worker, which then ends without touching the freed queue.
TEST(SerialQueue, AQueueDestroyedFromItsOwnBlockFinishesWhatWasDue)
{
    std::atomic<bool> laterRan{false}, capturesFreed{false};
    // Reports when the captures of the second block are destroyed. Held by shared_ptr because
    // std::function copies its callable, and a copied Flag would report too early.
    struct Flag {
        std::atomic<bool>* freed;
        ~Flag() { freed->store(true); }
    };
    // The outer shared_ptr is copied into the first block, so the holder outlives the reset() that
    // destroys the queue inside it.
    auto queue = std::make_shared<std::unique_ptr<SerialQueue>>(std::make_unique<SerialQueue>("test.own-block"));
    std::mutex gate;
    gate.lock();   // holds the first block until both are queued
    (*queue)->async([queue, &gate] {
        std::lock_guard<std::mutex> g(gate);
        queue->reset();
    });
    (*queue)->async([&laterRan, flag = std::shared_ptr<Flag>(new Flag{&capturesFreed})] { laterRan = true; });
    gate.unlock();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waiting for the second block also means the first has let go of gate, a local of this test.
    while (!(laterRan && capturesFreed) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(laterRan.load());
    EXPECT_TRUE(capturesFreed.load());
}
