/*
 * Tests command buffers from encoding through commit to completion, checking pixels, handler order
 * and status. A test takes a buffer from a queue, gives it work or a handler, commits it, and then
 * waits for it or reads the result on another thread. Handlers capture the test's locals by
 * reference, so such a buffer has to complete before those locals go out of scope. The last test
 * builds its own queue and completion thread because it stops that thread, while the others use
 * the queues from RenderProperties.
 */
#include "platform/gpu/PLMTLCommandBuffer.h"

#include "platform/gpu/CMVMTLDrawObject.h"
#include "platform/gpu/CMVMTLDrawObjectScene.h"
#include "platform/gpu/CopierMTLScene.h"
#include "platform/gpu/PLGLContextGuard.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLCompletionThread.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLRenderCommandEncoder.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "tests/GpuTestSupport.h"

#include <QOpenGLFunctions_4_5_Core>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

// A hand-off slot between two threads.
struct Mailbox {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::pair<int, std::shared_ptr<PLMTLTextureImage>>> frames;

    // There is no limit on the queued frames, so a producer never waits here for its consumer.
    void put(int i, std::shared_ptr<PLMTLTextureImage> img)
    {
        std::lock_guard<std::mutex> g(lock);
        frames.emplace_back(i, std::move(img));
        changed.notify_all();
    }
    std::pair<int, std::shared_ptr<PLMTLTextureImage>> take()
    {
        std::unique_lock<std::mutex> g(lock);
        // The predicate is checked before sleeping, so a frame put earlier is not missed, and
        // again after each wake. The 30 s bound ends the test when the producer delivers nothing;
        // the caller then gets index -1 and a null image.
        changed.wait_for(g, std::chrono::seconds(30), [this] { return !frames.empty(); });
        if (frames.empty())
            return {-1, nullptr};
        auto f = frames.front();
        frames.pop_front();
        return f;
    }
};

QColor frameColour(int i)
{
    // Each channel stays within 0 to 255 and changes with i, so a frame read in place of another
    // shows up. For i = 10: 370 % 256 = 114, 910 % 256 = 142 and 255 - 130 = 125.
    return QColor::fromRgb((i * 37) % 256, (i * 91) % 256, 255 - (i * 13) % 256);
}

}

// The producer renders and commits, the consumer copies each texture in its own context, and
// neither calls waitUntilCompleted. The pixels come out right only if the copy is ordered after
// the render by the texture's fence.
TEST(PLMTLCommandBuffer, TexturesRenderedOnOneThreadReadBackOnAnotherAfterTheFence)
{
    REQUIRE_GPU();
    const int frames = 24;
    const QSize size(64, 48);
    Mailbox box;
    std::thread producer([&] {
        CMVMTLDrawObjectScene scene(gputest::device());
        scene.renderPassDescriptor().colorAttachment.loadAction = PLMTLLoadAction::Clear;
        for (int i = 0; i < frames; ++i) {
            auto target = PLMTLPool::global()->bgra8TexSized(QSizeF(size));
            auto obj = CMVMTLDrawObject::createWithGeometryBufferCount(8, 10);
            obj->encodeQuad(QRectF(0, 0, size.width(), size.height()), frameColour(i));
            obj->encodeQuad(QRectF(0, 0, 8, 8), Qt::white);   // marks the bottom-left corner
            scene.setDrawObject(obj);
            auto cb = RenderProperties::global().renderQueue()->commandBuffer();
            scene.renderToTexture(target, cb.get());
            cb->commit();   // no wait: the consumer's context waits for the fence on the GPU
            // The image is handed over only after commit, which is what gives the texture its
            // fence. Put any earlier, the consumer could sample it with nothing to wait for.
            box.put(i, target);
        }
    });
    // Sized before the consumer starts and read only after both joins, so the slots need no lock.
    std::vector<QImage> seen(frames);
    std::thread consumer([&] {
        CopierMTLScene copier(gputest::device());
        for (int n = 0; n < frames; ++n) {
            auto [i, img] = box.take();
            // Taking timed out: the remaining images stay null, and the check after the joins
            // reports the first of them.
            if (!img)
                return;
            // Sample it into another texture here, then read that back.
            auto copy = PLMTLPool::global()->bgra8TexSized(QSizeF(size));
            auto cb = RenderProperties::global().bgCmdQueue()->commandBuffer();
            copier.copyImg(img, copy, false, 4, cb.get());
            cb->commit();
            seen[size_t(i)] = CreateCGImageRefFromMTLTexture(copy->texture()).convertToFormat(QImage::Format_ARGB32);
        }
    });
    producer.join();
    consumer.join();
    for (int i = 0; i < frames; ++i) {
        ASSERT_FALSE(seen[size_t(i)].isNull()) << "frame " << i;
        // QImage counts rows from the top and the quads from the bottom. Row 45 of 48 is row 2
        // from the bottom, so (2, 45) lies in the white 8 x 8 corner, while (40, 10) lies well
        // outside it and shows the frame's colour.
        EXPECT_EQ(seen[size_t(i)].pixel(40, 10), frameColour(i).rgb()) << "frame " << i;
        EXPECT_EQ(seen[size_t(i)].pixel(2, 45), qRgb(255, 255, 255)) << "frame " << i;
    }
}

// Five buffers are committed without waiting in between, so several may be pending at once while
// their handlers record index and thread.
TEST(PLMTLCommandBuffer, HandlersRunOnTheCompletionThreadInCommitOrder)
{
    REQUIRE_GPU();
    auto queue = RenderProperties::global().renderQueue();
    std::mutex lock;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::vector<std::shared_ptr<PLMTLCommandBuffer>> buffers;
    PLGLContextGuard guard;
    for (int i = 0; i < 5; ++i) {
        auto cb = queue->commandBuffer();
        auto img = PLMTLPool::global()->bgra8TexSized(QSizeF(16, 16));
        CopierMTLScene copier(gputest::device());
        copier.copyImg(PLMTLPool::global()->createFromNSBitmapImageRep(gputest::solid(4, 4, Qt::red)), img, true, 2,
                       cb.get());
        // The index is captured by value because the loop variable is gone or changed by the time
        // the handler runs.
        cb->addCompletedHandler([&, i] {
            std::lock_guard<std::mutex> g(lock);
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        });
        EXPECT_EQ(cb->status(), PLMTLCommandBuffer::Status::NotEnqueued);
        cb->commit();
        buffers.push_back(cb);
    }
    // Waiting for the last buffer first lets the earlier ones be still pending or already done;
    // the loop then waits on all of them, the last for a second time, which has to return as well.
    buffers.back()->waitUntilCompleted();
    for (auto& cb : buffers)
        cb->waitUntilCompleted();
    std::lock_guard<std::mutex> g(lock);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    for (auto id : threads)
        EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_EQ(buffers[0]->status(), PLMTLCommandBuffer::Status::Completed);

    // A second commit and a handler after commit are refused; the first handlers stay.
    buffers[0]->commit();
    // This handler touches order without the lock, which is fine only because it is refused and
    // never runs.
    buffers[0]->addCompletedHandler([&] { order.push_back(99); });
    EXPECT_EQ(order.size(), 5u);
}

// A waiter sees the buffer completed with its handler run, whether it waits on the GPU itself (a
// context of the share group current) or only for the completion thread, which on a software
// rasterizer looks at the fence between sleeps.
TEST(PLMTLCommandBuffer, AWaiterWithOrWithoutAContextSeesTheHandlerRun)
{
    REQUIRE_GPU();
    auto queue = RenderProperties::global().renderQueue();
    for (const bool withContext : {true, false}) {
        SCOPED_TRACE(withContext ? "with a context" : "without one");
        std::atomic<int> ran{0};
        std::shared_ptr<PLMTLCommandBuffer> cb;
        {
            // The guard ends with this block, before the waiter starts, and the waiting thread
            // gets a context only from its own guard.
            PLGLContextGuard guard;
            cb = queue->commandBuffer();
            auto img = PLMTLPool::global()->bgra8TexSized(QSizeF(1024, 1024));
            CopierMTLScene copier(gputest::device());
            copier.copyImg(PLMTLPool::global()->createFromNSBitmapImageRep(gputest::solid(512, 512, Qt::red)), img,
                           true, 2, cb.get());
            cb->addCompletedHandler([&] { ran.fetch_add(1); });
            cb->commit();
        }
        std::thread([&] {
            // The optional lets the guard exist in just one of the two runs and still last until
            // the thread's end, across the wait.
            std::optional<PLGLContextGuard> guard;
            if (withContext)
                guard.emplace();
            cb->waitUntilCompleted();
            EXPECT_EQ(cb->status(), PLMTLCommandBuffer::Status::Completed);
            EXPECT_EQ(ran.load(), 1);
        }).join();
    }
}

// A window draws straight into its back buffer: a pass into a framebuffer the caller owns, with
// GL's rows (from the bottom), restoring the caller's binding and noting no texture as written.
TEST(PLMTLCommandBuffer, PassesIntoAFramebufferOfTheCurrentContext)
{
    REQUIRE_GPU();
    PLGLContextGuard guard(true);
    ASSERT_TRUE(guard);
    QOpenGLFunctions_4_5_Core* gl = guard.gl();
    const QSize size(8, 6);
    auto target = PLMTLPool::global()->bgra8TexSized(QSizeF(size));
    ASSERT_TRUE(target && target->texture());
    // Framebuffer objects are not shared between contexts, so the guard's context has to stay
    // current from here until they are deleted.
    GLuint fbo = 0, other = 0;
    gl->glCreateFramebuffers(1, &fbo);
    gl->glCreateFramebuffers(1, &other);
    gl->glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, target->texture()->name(), 0);
    // Binding a second framebuffer, neither 0 nor the one drawn into, makes the later check tell a
    // restored binding from one reset to 0 or left on fbo.
    gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, other);
    auto queue = RenderProperties::global().renderQueue();

    PLMTLRenderPassColorAttachment clear;
    clear.loadAction = PLMTLLoadAction::Clear;
    clear.clearColor = {1, 0, 0, 1};
    struct Refused {
        const char* name;
        // Each size has one dimension that is zero or negative with a valid other one, and no
        // encoder may come back for either.
        QSize size;
    } refused[] = {{"empty size", QSize(0, 6)}, {"negative size", QSize(-8, 6)}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        auto cb = queue->commandBuffer();
        EXPECT_EQ(cb->renderCommandEncoderInFramebuffer(fbo, r.size, clear), nullptr);
    }

    auto cb = queue->commandBuffer();
    auto encoder = cb->renderCommandEncoderInFramebuffer(fbo, size, clear);
    ASSERT_NE(encoder, nullptr);
    EXPECT_EQ(encoder->targetSize(), size);
    EXPECT_EQ(encoder->target(), nullptr);
    // Clears over the red of the load action: y counts from the bottom here, so rows 0 and 1 turn
    // blue and rows 2 to 5 stay red.
    encoder->clearRect(QRect(0, 0, 8, 2), {0, 0, 1, 1});   // the two bottom rows
    encoder->endEncoding();
    GLint bound = 0;
    gl->glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), other);
    cb->commit();
    cb->waitUntilCompleted();
    EXPECT_EQ(target->texture()->writeFence(), nullptr);

    std::vector<unsigned char> rgba(size_t(size.width() * size.height() * 4));
    // GL returns the bottom row first. A row takes 8 * 4 = 32 bytes, so row 2, the first red one,
    // starts at byte 64 of 192; px[0] is red and px[2] is blue.
    gl->glGetTextureImage(target->texture()->name(), 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(rgba.size()), rgba.data());
    for (int row = 0; row < size.height(); ++row) {
        SCOPED_TRACE(row);
        const unsigned char* px = &rgba[size_t(row * size.width() * 4)];
        const bool bottom = row < 2;
        EXPECT_EQ(px[0], bottom ? 0 : 255);
        EXPECT_EQ(px[2], bottom ? 255 : 0);
    }
    gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl->glDeleteFramebuffers(1, &fbo);
    gl->glDeleteFramebuffers(1, &other);
}

// Covers the three cases: an untouched buffer, one with only a handler, and one with only a render
// pass.
TEST(PLMTLCommandBuffer, HasWorkOnceEncodedIntoOrGivenAHandler)
{
    REQUIRE_GPU();
    const auto queue = RenderProperties::global().renderQueue();
    EXPECT_FALSE(queue->commandBuffer()->hasWork());

    auto withHandler = queue->commandBuffer();
    withHandler->addCompletedHandler([] {});
    EXPECT_TRUE(withHandler->hasWork());

    auto encoded = queue->commandBuffer();
    const auto target = PLMTLPool::global()->bgra8TexSized(QSizeF(8, 8));
    ASSERT_NE(target, nullptr);
    PLMTLRenderPassDescriptor pass;
    pass.colorAttachment.texture = target->texture();
    // The pass draws nothing; beginning it with a clear already counts as work.
    pass.colorAttachment.loadAction = PLMTLLoadAction::Clear;
    auto encoder = encoded->renderCommandEncoder(pass);
    ASSERT_NE(encoder, nullptr);
    encoder->endEncoding();
    EXPECT_TRUE(encoded->hasWork());

    for (const auto& cb : {withHandler, encoded}) {
        cb->commit();
        cb->waitUntilCompleted();
    }
}

// A completion thread that stops: the buffers committed before still complete, each once, in
// commit order and on that thread; one committed after completes at once, on the committer's.
TEST(PLMTLCommandBuffer, AStoppedCompletionThreadFinishesWhatWasCommittedInOrder)
{
    REQUIRE_GPU();
    // A private thread and queue, so that stop() below does not end completion for the queues
    // other tests use.
    const auto completion = std::make_shared<PLMTLCompletionThread>(RenderProperties::global().device());
    const auto queue = std::make_shared<PLMTLCommandQueue>(QStringLiteral("Stopping"), completion);
    std::mutex lock;
    std::vector<int> order;
    std::atomic<int> onCompletionThread{0};
    // More than the 48 buffers a queue keeps, so the loop goes past one round of its slots and
    // either reuses completed buffers or gets ones made for a single use.
    constexpr int kBuffers = 64;
    for (int i = 0; i < kBuffers; ++i) {
        auto buffer = queue->commandBuffer();
        buffer->addCompletedHandler([&, i] {
            if (completion->isCurrentThread())
                ++onCompletionThread;
            std::lock_guard<std::mutex> g(lock);
            order.push_back(i);
        });
        buffer->commit();
    }
    // stop() joins the thread after it has emptied its ring, so every handler has run when it
    // returns and no buffer needs a wait of its own.
    completion->stop();
    {
        std::lock_guard<std::mutex> g(lock);
        ASSERT_EQ(order.size(), size_t(kBuffers));
        for (int i = 0; i < kBuffers; ++i)
            EXPECT_EQ(order[size_t(i)], i);
    }
    EXPECT_EQ(onCompletionThread.load(), kBuffers);

    auto late = queue->commandBuffer();
    bool ranHere = false;
    // A plain bool is enough: submit() finds the thread stopping, skips the ring and completes the
    // buffer inside commit(), on this thread.
    late->addCompletedHandler([&] { ranHere = !completion->isCurrentThread(); });
    late->commit();
    EXPECT_TRUE(ranHere);
    EXPECT_EQ(late->status(), PLMTLCommandBuffer::Status::Completed);
}
