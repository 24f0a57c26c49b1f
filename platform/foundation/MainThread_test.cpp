#include "platform/foundation/MainThread.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {
// Processes main-thread events until `done` holds; the generous bound only turns a hang into a
// failure on a loaded machine.
template <class F>
bool pumpUntil(F done)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < giveUp) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}
} // namespace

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
    EXPECT_TRUE(pumpUntil([&] { return finished.load(); }));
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
    EXPECT_TRUE(pumpUntil([&] { return queued; }));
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
    EXPECT_TRUE(pumpUntil([&] { return finished.load(); }));
    worker.join();
}
