#include "platform/basics/GCDThrottle.h"

#include "platform/foundation/MainThread.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

// Main-thread delivery needs the Qt event loop, so it is tested here rather than among the
// unit tests that also run under the thread sanitizer.

namespace {
template <class F> bool pumpUntil(F done)
{
    for (int i = 0; i < 2000 && !done(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}
} // namespace

TEST(GCDThrottle, CalledOnMainRunsOnMainOnce)
{
    ASSERT_TRUE(isMainThread());
    const int key = 0;
    int runs = 0;
    bool onMain = false;
    for (int i = 0; i < 50; ++i)
        GCDThrottle::throttle(0.1, &key, 1, [&] {
            ++runs;
            onMain = isMainThread();
        });
    EXPECT_TRUE(pumpUntil([&] { return runs > 0; }));
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    while (std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(onMain);

    // From a worker, with the main queue asked for.
    std::atomic<bool> ranOnMain{false};
    std::thread([&] {
        GCDThrottle::throttle(0.05, &key, 2, GCDThrottle::Queue::Main, [&] { ranOnMain = isMainThread(); });
    }).join();
    EXPECT_TRUE(pumpUntil([&] { return ranOnMain.load(); }));
}
