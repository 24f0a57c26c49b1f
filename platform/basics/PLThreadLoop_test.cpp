/*
 * Runs real loops on real threads and checks their timing, interval changes, block order, stopping
 * and extreme intervals. Callbacks and blocks record what happened, mostly in atomics, and the
 * test thread waits for a condition before it judges the counts. Where nothing more may happen, it
 * notes a count, sleeps a while and compares.
 */
#include "platform/basics/PLStopwatch.h"
#include "platform/basics/PLThreadLoop.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>
#include <vector>

// Each call takes most of the period: due times are absolute, so the average period holds.
TEST(PLThreadLoop, KeepsItsPeriod)
{
    constexpr double period = 0.02;
    std::atomic<int> ticks{0};
    std::atomic<double> first{0}, last{0};
    PLStopwatch clock;
    PLThreadLoop loop(period, [&] {
        const double t = clock.timeSinceStart();
        if (ticks.fetch_add(1) == 0)
            first = t;
        last = t;
        // With 12 ms of work in a 20 ms period, a loop that waited a full period after each call
        // would average about 32 ms, outside the 15 to 25 ms accepted below.
        std::this_thread::sleep_for(std::chrono::milliseconds(12));
    });
    loop.start();
    ASSERT_TRUE(PLWaitFor([&] { return ticks.load() >= 51; }));
    loop.stopAndWaitUntilDone();
    const int n = ticks.load();
    // n calls span n - 1 periods, so 51 ticks measure 50. The loop is stopped first, so the count
    // and both times no longer change.
    const double average = (last.load() - first.load()) / (n - 1);
    EXPECT_NEAR(average, period, period * 0.25) << n << " ticks";
}

TEST(PLThreadLoop, IntervalChangesStartAndStopTheCalls)
{
    std::atomic<int> ticks{0};
    PLThreadLoop loop(0, [&] { ++ticks; });
    loop.start();
    loop.setInterval(std::numeric_limits<double>::quiet_NaN());   // refused
    loop.setInterval(-1);                                          // refused
    EXPECT_EQ(loop.interval(), 0);
    loop.setInterval(0.005);
    ASSERT_TRUE(PLWaitFor([&] { return ticks.load() >= 5; }));
    loop.setInterval(0);
    // Once a block queued after the change has run, no further call may start.
    std::atomic<bool> fenced{false};
    ASSERT_TRUE(loop.runLoop()->performBlock([&] { fenced = true; }));
    ASSERT_TRUE(PLWaitFor([&] { return fenced.load(); }));
    // Read after the fence, so a call that was in progress when the interval became 0 is already
    // counted.
    const int frozen = ticks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(ticks.load(), frozen);
}

TEST(PLThreadLoop, RunLoopRunsBlocksInOrderOnItsThread)
{
    PLThreadLoop loop(0);
    EXPECT_EQ(loop.runLoop(), nullptr);
    loop.start();
    std::shared_ptr<PLRunLoop> rl = loop.runLoop();
    ASSERT_NE(rl, nullptr);
    EXPECT_FALSE(rl->isCurrent());

    constexpr int producers = 4, perProducer = 300;
    std::vector<int> lastSeen(producers, -1);   // touched on the loop thread only
    std::atomic<int> outOfOrder{0}, offThread{0}, ran{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([&, p] {
            for (int i = 0; i < perProducer; ++i) {
                // p and i are copied because both change or end before the block may run. What is
                // taken by reference lives until the end of the test.
                rl->performBlock([&, p, i] {
                    if (!rl->isCurrent())
                        ++offThread;
                    // Only the order within one producer is checked, as the producers' blocks may
                    // interleave freely. From -1, block 0 passes; block 5 arriving straight after
                    // 3 would find 3 instead of 4 and be counted.
                    if (lastSeen[size_t(p)] != i - 1)
                        ++outOfOrder;
                    lastSeen[size_t(p)] = i;
                    ++ran;
                });
            }
        });
    }
    for (auto& t : threads)
        t.join();
    ASSERT_TRUE(PLWaitFor([&] { return ran.load() == producers * perProducer; }));
    EXPECT_EQ(outOfOrder.load(), 0);
    EXPECT_EQ(offThread.load(), 0);

    loop.stopAndWaitUntilDone();
    EXPECT_EQ(loop.runLoop(), nullptr);
    // The test's own share keeps the old run loop alive, so it can still be asked after the thread
    // loop has let go of it.
    EXPECT_FALSE(rl->performBlock([] {}));   // a stopped loop takes nothing more

    loop.start();   // and can run again
    std::atomic<bool> again{false};
    loop.runLoop()->performBlock([&] { again = true; });
    EXPECT_TRUE(PLWaitFor([&] { return again.load(); }));
}

TEST(PLThreadLoop, StopsFromInsideAndWhenDestroyedRunning)
{
    // Stopping from its own callback neither deadlocks nor calls again.
    std::atomic<int> ticks{0};
    std::atomic<bool> stoppedInside{false};
    std::unique_ptr<PLThreadLoop> owned;
    // The callback reaches the loop through owned, so the assignment has to be complete before
    // start() lets the first call happen.
    owned = std::make_unique<PLThreadLoop>(0.001, [&] {
        ++ticks;
        owned->stopAndWaitUntilDone();
        // Set only after the stop has returned, so waiting for it shows that the loop's thread did
        // not wait for itself.
        stoppedInside = true;
    });
    owned->start();
    ASSERT_TRUE(PLWaitFor([&] { return stoppedInside.load(); }));
    // Twenty periods of 1 ms, time enough for a wrongly repeated call to show up in the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ticks.load(), 1);
    EXPECT_FALSE(owned->isRunning());
    owned.reset();

    // Destroyed while calling, with blocks still queued: returns once its thread is done, and
    // the queued blocks are dropped rather than run afterwards.
    std::atomic<bool> inCall{false};
    std::atomic<int> blocksRun{0};
    {
        // Declared after the counters its callback and blocks use, and in an inner scope, so its
        // destructor has ended the thread while they still exist.
        PLThreadLoop busy(0.001, [&] {
            inCall = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        busy.start();
        // Together these blocks need at least 50 ms of the loop's thread, which gives the
        // destructor a queue to drop.
        for (int i = 0; i < 50; ++i)
            busy.runLoop()->performBlock([&] {
                ++blocksRun;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
        ASSERT_TRUE(PLWaitFor([&] { return inCall.load(); }));
    }
    const int atDestruction = blocksRun.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(blocksRun.load(), atDestruction);
}

TEST(PLThreadLoop, FarIntervalsMeanHardlyEverNotFlatOut)
{
    // Even the smallest, 1e12 s, is 1e21 ns, more than a signed 64-bit count holds. A due time
    // that wrapped into the past would make the loop call without pause.
    for (const double interval : {1.0e12, 1.0e300, std::numeric_limits<double>::max()}) {
        SCOPED_TRACE(interval);
        std::atomic<int> ticks{0};
        PLThreadLoop loop(interval, [&] { ++ticks; });
        loop.start();
        // Sends a changed interval down the same path; half of 1e12 s is still 5e20 ns, so no call
        // may come.
        loop.setInterval(interval * 0.5);
        std::atomic<bool> fenced{false};
        ASSERT_TRUE(loop.runLoop()->performBlock([&] { fenced = true; }));
        ASSERT_TRUE(PLWaitFor([&] { return fenced.load(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(ticks.load(), 0);
    }
}
