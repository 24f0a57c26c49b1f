#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogSink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// A sink's owner frees what it captures once it replaces the sink: a thread still inside the old
// sink must have left it by then (a test's log capture went while a backend's thread logged).
TEST(PLLog, ReplacingTheSinkWaitsForAThreadStillInsideTheOldOne)
{
    std::atomic<bool> entered{false}, release{false}, left{false};
    PLLogSetEchoToStderr(false);
    PLLogSetSink([&](const QByteArray&) {
        entered.store(true);
        while (!release.load())
            std::this_thread::yield();
        left.store(true);
    });
    std::thread logger([] { PLLog("a line from another thread"); });
    while (!entered.load())
        std::this_thread::yield();

    std::atomic<bool> replaced{false};
    std::thread replacer([&] {
        PLLogSetSink(nullptr);
        replaced.store(true);
        EXPECT_TRUE(left.load());
    });
    // The replacer cannot return while the logger is inside the sink; once released, it does.
    for (int i = 0; i < 1000; ++i)
        std::this_thread::yield();
    EXPECT_FALSE(replaced.load());
    release.store(true);
    replacer.join();
    logger.join();
    EXPECT_TRUE(replaced.load());
    PLLogSetEchoToStderr(true);
}
