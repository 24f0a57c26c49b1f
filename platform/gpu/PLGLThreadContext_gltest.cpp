#include "platform/gpu/PLGLThreadContext.h"

#include "platform/gpu/PLGL.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"
#include "tests/GpuTestSupport.h"

#include <QOpenGLFunctions_4_5_Core>
#include <QOpenGLContext>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// Many threads that want a context at the same moment (the decode threads of many layers
// starting together) all get one, from the pool of surfaces the main thread fills as they are
// taken; each surface comes back to the pool when its thread ends.
TEST(PLGLThreadContext, ThreadsStartingTogetherEachGetASurfaceAndGiveItBack)
{
    auto device = gputest::device();
    ASSERT_TRUE(device) << "OpenGL 4.5 core is not available";
    const int threads = 3 * PLMTLDevice::defaultSpareSurfaces;
    PLLogCapture log;
    std::atomic<int> ready{0}, current{0}, done{0};
    std::atomic<bool> go{false}, finish{false};
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i)
        workers.emplace_back([&] {
            ++ready;
            while (!go)
                std::this_thread::yield();
            if (PLGLThreadContext::makeCurrentForThisThread() && PLGL::shareGroupIsCurrent())
                ++current;
            ++done;
            while (!finish)   // each holds its surface until all have asked
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    ASSERT_TRUE(PLWaitFor([&] { return ready.load() == threads; }));
    go = true;
    // The main thread runs its events meanwhile, as the application's does.
    ASSERT_TRUE(PLWaitFor([&] { return done.load() == threads; }, std::chrono::seconds(30)));
    EXPECT_EQ(current.load(), threads);
    EXPECT_EQ(log.count("no offscreen GL surface"), 0);
    finish = true;
    for (auto& w : workers)
        w.join();
    EXPECT_GE(device->spareSurfaceCount(), threads) << "every ended thread gave its surface back";
}

// A Qt thread (QThread, or a pool's worker as the file players' loads run on) that drew ends
// with its context gone and its surface back by the time its waiter returns: the waiter may be
// the exit, which closes the display next. Its C++ thread-locals go only after Qt's state for
// the thread, too late for GL.
TEST(PLGLThreadContext, AQtThreadThatDrewGivesItsSurfaceBackBeforeItsWaiterReturns)
{
    auto device = gputest::device();
    ASSERT_TRUE(device) << "OpenGL 4.5 core is not available";
    // Each drawing thread notes when its own context goes: the device's spare count alone cannot
    // tell, as the main thread refills it and other threads take from it meanwhile.
    std::atomic<int> drew{0}, released{0};
    const auto draw = [&] {
        if (!PLGLThreadContext::makeCurrentForThisThread() || !PLGL::shareGroupIsCurrent())
            return;
        PLGL::functions()->glFlush();
        QObject::connect(QOpenGLContext::currentContext(), &QObject::destroyed, [&] { ++released; });
        ++drew;
    };
    {
        std::unique_ptr<QThread> thread(QThread::create(draw));
        thread->start();
        ASSERT_TRUE(thread->wait(30000));
        EXPECT_EQ(drew.load(), 1);
        EXPECT_EQ(released.load(), 1) << "a QThread's context after wait()";
    }
    {
        QThreadPool pool;
        for (int i = 0; i < 3; ++i)
            pool.start(draw);
        ASSERT_TRUE(pool.waitForDone(30000));
        // A worker may find no spare surface while the main thread waits here and cannot refill.
        EXPECT_GT(drew.load(), 1);
        EXPECT_EQ(released.load(), drew.load()) << "the pool's contexts after waitForDone()";
    }
}
