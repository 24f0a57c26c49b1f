#include "platform/basics/GCDThrottle.h"
#include "platform/basics/PLStopwatch.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

// These run the blocks on the throttle's own timer thread (no event loop involved).

namespace {

using Q = GCDThrottle::Queue;

} // namespace

TEST(GCDThrottle, BurstCollapsesIntoOneRunOfTheLatestBlock)
{
    constexpr double interval = 0.2;
    const int key = 0;
    std::atomic<int> runs{0}, lastValue{-1};
    std::atomic<bool> onTimerThread{true};
    const auto caller = std::this_thread::get_id();
    for (int i = 0; i < 200; ++i) {
        GCDThrottle::throttle(interval, &key, 1, Q::Timer, [&, i] {
            ++runs;
            lastValue = i;
            onTimerThread = onTimerThread && std::this_thread::get_id() != caller;
        });
    }
    ASSERT_TRUE(PLWaitFor([&] { return runs.load() >= 1; }));
    std::this_thread::sleep_for(std::chrono::duration<double>(interval * 2));
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(lastValue.load(), 199);
    EXPECT_TRUE(onTimerThread.load());
}

TEST(GCDThrottle, KeysAreInstanceAndTypeAndRunsAreAnIntervalApart)
{
    constexpr double interval = 0.3;
    const int a = 0, b = 0;
    std::mutex m;
    std::vector<double> aRuns;
    std::atomic<int> others{0};
    PLStopwatch clock;
    auto burst = [&] {
        std::vector<std::thread> callers;
        for (int t = 0; t < 4; ++t)
            callers.emplace_back([&] {
                for (int i = 0; i < 50; ++i) {
                    GCDThrottle::throttle(interval, &a, 1, Q::Timer, [&] {
                        std::lock_guard g(m);
                        aRuns.push_back(clock.timeSinceStart());
                    });
                    GCDThrottle::throttle(interval, &a, 0, Q::Timer, [&] { ++others; });
                    GCDThrottle::throttle(interval, &b, 1, Q::Timer, [&] { ++others; });
                }
            });
        for (auto& c : callers)
            c.join();
    };
    burst();
    ASSERT_TRUE(PLWaitFor([&] { std::lock_guard g(m); return aRuns.size() == 1 && others.load() == 2; }));
    burst();   // right after the first run: the second waits a full interval
    ASSERT_TRUE(PLWaitFor([&] { std::lock_guard g(m); return aRuns.size() == 2; }));
    std::this_thread::sleep_for(std::chrono::duration<double>(interval * 2));
    std::lock_guard g(m);
    EXPECT_EQ(aRuns.size(), 2u);
    EXPECT_GE(aRuns[1] - aRuns[0], interval * 0.95);
    EXPECT_EQ(others.load(), 4);   // two other keys, one run per burst each
}

TEST(GCDThrottle, OddIntervalsAndEmptyBlocks)
{
    const int key = 0;
    std::atomic<int> runs{0};
    GCDThrottle::throttle(0.05, &key, 3, Q::Timer, nullptr);   // ignored
    GCDThrottle::throttle(std::numeric_limits<double>::quiet_NaN(), &key, 4, Q::Timer, [&] { ++runs; });
    GCDThrottle::throttle(-5, &key, 5, Q::Timer, [&] { ++runs; });
    EXPECT_TRUE(PLWaitFor([&] { return runs.load() == 2; }));
}

// A thread the program never stops (a file watcher's, stopped by its own exit handler, which may
// run after the throttle's) may still ask for a throttle while the program exits: it finds the
// throttle stopped, not its lock already destroyed. The race shows under the thread sanitizer.
TEST(GCDThrottleDeathTest, AThrottleAskedForWhileTheProgramExitsFindsItStopped)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static const int key = 0;
            std::atomic<bool> asking{false};
            std::thread([&asking] {
                for (;;) {
                    GCDThrottle::throttle(1000, &key, 0, Q::Timer, [] {});
                    asking.store(true);
                }
            }).detach();
            while (!asking.load())
                std::this_thread::yield();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
