// Loaders' drawing at quit: a loader waiting for its turn to draw draws nothing once the process
// quits, so that the last drawing ends before the display connection closes.
#include "media/library/PLMediaKindSupport.h"

#include "platform/gpu/tests/GpuTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// In a child process (the stop is for the whole process): one loader draws and holds the turn
// while a second waits for it; the quit comes, the first finishes.
void quitWhileALoaderWaitsForItsTurn()
{
    std::mutex lock;
    std::condition_variable cv;
    bool drawing = false, release = false;
    std::thread first([&] {
        PLMediaKindSupport::withGLContext([&] {
            std::unique_lock g(lock);
            drawing = true;
            cv.notify_all();
            cv.wait(g, [&] { return release; });
        });
    });
    {
        std::unique_lock g(lock);
        if (!cv.wait_for(g, std::chrono::seconds(30), [&] { return drawing; }))
            std::_Exit(4);   // no context for a loading thread
    }
    std::atomic<bool> secondDrew{false};
    bool secondAnswered = true;
    std::thread second([&] { secondAnswered = PLMediaKindSupport::withGLContext([&] { secondDrew = true; }); });
    PLMediaKindSupport::stopLoadersDrawingForExit();
    {
        std::lock_guard g(lock);
        release = true;
    }
    cv.notify_all();
    first.join();
    second.join();
    if (secondDrew.load() || secondAnswered)
        std::_Exit(1);
    bool mainDrew = false;   // the main thread's own drawing goes on
    if (!PLMediaKindSupport::withGLContext([&] { mainDrew = true; }) || !mainDrew)
        std::_Exit(2);
    std::_Exit(0);
}

TEST(MediaKindSupportGL, ALoaderWaitingToDrawDrawsNothingOnceTheProcessQuits)
{
    REQUIRE_GPU();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(quitWhileALoaderWaitsForItsTurn(), ::testing::ExitedWithCode(0), "");
}

} // namespace
