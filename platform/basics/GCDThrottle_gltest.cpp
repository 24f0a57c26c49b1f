#include "platform/basics/GCDThrottle.h"

#include "platform/foundation/MainThread.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

// Main-thread delivery needs the Qt event loop, so it is tested here rather than among the
// unit tests that also run under the thread sanitizer.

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
    EXPECT_TRUE(PLWaitFor([&] { return runs > 0; }));
    PLWaitFor([] { return false; }, std::chrono::milliseconds(250));   // time for a second run to show
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(onMain);

    // From a worker, with the main queue asked for.
    std::atomic<bool> ranOnMain{false};
    std::thread([&] {
        GCDThrottle::throttle(0.05, &key, 2, GCDThrottle::Queue::Main, [&] { ranOnMain = isMainThread(); });
    }).join();
    EXPECT_TRUE(PLWaitFor([&] { return ranOnMain.load(); }));
}
