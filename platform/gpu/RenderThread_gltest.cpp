#include "platform/gpu/RenderThread.h"

#include "platform/gpu/PLGL.h"
#include "tests/GpuTestSupport.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Ticks {
    std::mutex lock;
    std::vector<Clock::time_point> at;
    std::atomic<int> count{0};
    std::atomic<bool> contextEveryTick{true};

    void tick()
    {
        if (!PLGL::shareGroupIsCurrent())
            contextEveryTick = false;
        std::lock_guard<std::mutex> g(lock);
        at.push_back(Clock::now());
        ++count;
    }
};

}

TEST(RenderThread, KeepsItsPeriodWithTheContextCurrent)
{
    REQUIRE_GPU();
    Ticks ticks;
    RenderThread thread(0.01, [&] { ticks.tick(); });
    thread.start();
    ASSERT_TRUE(PLWaitFor([&] { return ticks.count >= 60; }, std::chrono::seconds(30)));
    thread.stopAndWaitUntilDone();
    EXPECT_FALSE(thread.isRunning());
    std::lock_guard<std::mutex> g(ticks.lock);
    const double span = std::chrono::duration<double>(ticks.at[59] - ticks.at[9]).count();
    const double mean = span / 50.0;
    // Deadlines are absolute, so the mean stays at the period unless ticks are dropped on an
    // overloaded machine; the bounds only catch a drifting or bursting loop.
    EXPECT_GT(mean, 0.0085);
    EXPECT_LT(mean, 0.03);
    EXPECT_TRUE(ticks.contextEveryTick);
}

TEST(RenderThread, PauseIntervalStopAndRestart)
{
    REQUIRE_GPU();
    Ticks ticks;
    RenderThread thread(0.005, [&] { ticks.tick(); });
    EXPECT_FALSE(thread.isRunning());
    thread.start();
    ASSERT_TRUE(PLWaitFor([&] { return ticks.count >= 3; }, std::chrono::seconds(30)));

    thread.pause();
    EXPECT_TRUE(thread.isPaused());
    const int atPause = ticks.count;
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_LE(ticks.count, atPause + 1);   // at most the tick that was running
    thread.start();                        // resumes
    ASSERT_TRUE(PLWaitFor([&] { return ticks.count >= atPause + 3; }, std::chrono::seconds(30)));

    // An interval of 0 (or NaN) idles the thread rather than spinning.
    thread.setInterval(0);
    EXPECT_EQ(thread.interval(), 0.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int idle = ticks.count;
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_LE(ticks.count, idle + 1);
    thread.setInterval(std::nan(""));
    EXPECT_EQ(thread.interval(), 0.0);
    thread.setInterval(0.005);
    ASSERT_TRUE(PLWaitFor([&] { return ticks.count >= idle + 3; }, std::chrono::seconds(30)));

    thread.stopAndWaitUntilDone();
    const int stopped = ticks.count;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(ticks.count, stopped);

    thread.start();   // after a stop it runs again
    ASSERT_TRUE(PLWaitFor([&] { return ticks.count >= stopped + 3; }, std::chrono::seconds(30)));
    // The destructor stops and waits.
}

TEST(RenderThread, StopFromItsOwnCallbackEndsTheLoop)
{
    REQUIRE_GPU();
    std::atomic<int> calls{0};
    RenderThread* self = nullptr;
    RenderThread thread(0.002, [&] {
        if (++calls == 3)
            self->stopAndWaitUntilDone();   // only asks: it cannot wait for itself
    });
    self = &thread;
    thread.start();
    ASSERT_TRUE(PLWaitFor([&] { return !thread.isRunning(); }, std::chrono::seconds(30)));
    thread.stopAndWaitUntilDone();
    EXPECT_EQ(calls, 3);
}
