/*
 * Exercises the configured global render properties on a real device: its format and limits, the
 * contexts threads get, and the release of the queues at shutdown. The properties are shared by
 * the whole process, so the shutdown test has to configure them again before it ends. The last
 * test looks only at the pixel format the scene asks for and needs no device.
 */
#include "platform/gpu/RenderProperties.h"

#include "platform/foundation/PLPollUntil.h"
#include "platform/gpu/GLScene.h"
#include "platform/gpu/PLGL.h"
#include "platform/gpu/PLGLContextGuard.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLCompletionThread.h"
#include "platform/gpu/PLMTLDevice.h"
#include "tests/GpuTestSupport.h"

#include <QOpenGLContext>

#include <gtest/gtest.h>

#include <thread>

TEST(RenderProperties, DeviceIsAnOpenGL45CoreShareContext)
{
    REQUIRE_GPU();
    auto device = RenderProperties::global().device();
    const QSurfaceFormat f = device->format();
    EXPECT_EQ(f.profile(), QSurfaceFormat::CoreProfile);
    EXPECT_GE(f.version(), qMakePair(4, 5));
    EXPECT_FALSE(device->name().isEmpty());
    RecordProperty("renderer", device->name().toStdString());
    EXPECT_GE(device->maxTexture2DSize(), 4096);
    // Once a device is configured its own limit is answered; the 8192 fallback is for when there
    // is none.
    EXPECT_EQ(RenderProperties::global().max2DTextureSize(), device->maxTexture2DSize());
    ASSERT_TRUE(RenderProperties::global().renderQueue());
    EXPECT_NE(RenderProperties::global().renderQueue(), RenderProperties::global().bgCmdQueue());
    // Configured once: a second device is refused.
    EXPECT_FALSE(RenderProperties::global().configureWithDevice(device));
}

TEST(RenderProperties, EveryThreadGetsAContextOfTheShareGroup)
{
    REQUIRE_GPU();
    bool workerShares = false;
    bool workerCore = false;
    std::thread worker([&] {
        PLGLContextGuard guard;   // no explicit release: the context goes with the thread
        workerShares = guard && PLGL::shareGroupIsCurrent();
        workerCore = QOpenGLContext::currentContext() &&
                     QOpenGLContext::currentContext()->format().profile() == QSurfaceFormat::CoreProfile;
    });
    // The join orders the worker's writes to the plain bools before the reads below.
    worker.join();
    EXPECT_TRUE(workerShares);
    EXPECT_TRUE(workerCore);
    PLGLContextGuard mainGuard;
    EXPECT_TRUE(mainGuard && PLGL::shareGroupIsCurrent());
}

// A buffer still completing when the shutdown swaps the queues out holds its queue then; once
// the shutdown ran it, nothing is left holding the queues or their completion thread.
TEST(RenderProperties, ShutdownLetsGoOfTheQueuesItsLastBuffersHeld)
{
    REQUIRE_GPU();
    RenderProperties& properties = RenderProperties::global();
    // Weak references, so that the test itself does not keep alive what it expects to be gone.
    const std::weak_ptr<PLMTLCommandQueue> queue = properties.renderQueue();
    const std::weak_ptr<PLMTLCompletionThread> completion = properties.renderQueue()->completionThread();
    std::atomic<bool> sawShutdown{false};
    {
        const auto buffer = properties.renderQueue()->commandBuffer();
        buffer->addCompletedHandler([&] {
            // Holds the buffer in completion until the queue has been swapped out. This works
            // because shutdown() publishes the null queues before it stops the completion thread;
            // in the other order the poll would run to its limit and give false.
            sawShutdown = PLPollUntil([&] { return !properties.renderQueue(); }, 10);
        });
        // The local reference to the buffer ends with this block, as it would otherwise keep the
        // queue alive past the shutdown.
        buffer->commit();
    }
    properties.shutdown();
    EXPECT_TRUE(sawShutdown.load());
    EXPECT_TRUE(queue.expired()) << "the render queue is kept after the shutdown";
    EXPECT_TRUE(completion.expired()) << "the completion thread is kept after the shutdown";
    // Configured again, for whatever runs next in this program.
    EXPECT_NE(gputest::device(), nullptr);
}

TEST(GLScene, DefaultPixelFormatIsOpenGL45Core)
{
    const QSurfaceFormat f = GLScene::defaultPixelFormat();
    EXPECT_EQ(f.renderableType(), QSurfaceFormat::OpenGL);
    EXPECT_EQ(f.profile(), QSurfaceFormat::CoreProfile);
    // The request is exactly 4.5, while the device test accepts a higher version because a driver
    // may give a newer context.
    EXPECT_EQ(f.version(), qMakePair(4, 5));
    EXPECT_EQ(f.swapInterval(), 1);
}
