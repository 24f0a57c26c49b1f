#include "platform/gpu/PLGLThreadContext.h"

#include "platform/gpu/PLGL.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"
#include "tests/GpuTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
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
