#include "platform/foundation/MainThread.h"
#include "platform/testing/PLWaitFor.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

TEST(MainThread, QueuedAndWaitedWorkRunsOnMain)
{
    ASSERT_TRUE(isMainThread());
    std::atomic<bool> workerSawMain{true};
    std::atomic<bool> syncRanOnMain{false}, queuedRanOnMain{false}, finished{false};
    int syncValue = 0;
    std::thread worker([&] {
        workerSawMain = isMainThread();
        runOnMain([&] { queuedRanOnMain = isMainThread(); });
        runOnMainSync([&] {
            syncRanOnMain = isMainThread();
            syncValue = 42;
        });
        finished = true;
    });
    EXPECT_TRUE(PLWaitFor([&] { return finished.load(); }, std::chrono::seconds(60)));
    worker.join();
    EXPECT_FALSE(workerSawMain.load());
    EXPECT_TRUE(syncRanOnMain.load());
    EXPECT_TRUE(queuedRanOnMain.load());   // queued first, so it ran before the waited one
    EXPECT_EQ(syncValue, 42);

    // On main: the waited form runs at once; the queued one waits for the event loop unless asked.
    bool inlineRan = false, queued = false, inlineIfMain = false;
    runOnMainSync([&] { inlineRan = true; });
    runOnMain([&] { queued = true; });
    runOnMain([&] { inlineIfMain = true; }, true);
    EXPECT_TRUE(inlineRan);
    EXPECT_TRUE(inlineIfMain);
    EXPECT_FALSE(queued);
    EXPECT_TRUE(PLWaitFor([&] { return queued; }, std::chrono::seconds(60)));
}

TEST(MainThread, WorkThatThrowsIsCaughtOnEveryPath)
{
    ASSERT_TRUE(isMainThread());
    const auto bad = [] { throw std::runtime_error("bad work"); };
    EXPECT_NO_THROW(runOnMain(bad, true));
    EXPECT_NO_THROW(runOnMainSync(bad));
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        runOnMain(bad);
        runOnMainSync(bad);
        finished = true;
    });
    EXPECT_TRUE(PLWaitFor([&] { return finished.load(); }, std::chrono::seconds(60)));
    worker.join();
}
