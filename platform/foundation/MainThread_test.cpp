#include "platform/foundation/MainThread.h"
#include "platform/testing/PLWaitFor.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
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

// Once the application object has gone no event loop runs work sent to main: work from another
// thread is dropped, not run there beside the main thread's teardown; on the main thread it runs.
TEST(MainThreadDeathTest, WorkSentFromAnotherThreadAfterTheApplicationObjectWentIsDropped)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QCoreApplication::instance()->~QCoreApplication();   // as main's end does; the child ends below
            std::atomic<int> ran{0};
            std::thread worker([&] {
                runOnMain([&] { ++ran; });
                runOnMainSync([&] { ++ran; });
            });
            worker.join();
            bool onMain = false;
            runOnMain([&] { onMain = true; });
            std::_Exit(ran.load() == 0 && onMain ? 0 : 1);
        },
        testing::ExitedWithCode(0), "dropped");
}
