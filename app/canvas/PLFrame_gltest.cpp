// The frames, images and pooled textures a pass makes and lets go, as a real-time path: once
// warmed they take no lock and allocate nothing of ours (what GL does inside its own calls is
// GL's), and a texture is never handed to two holders at once.
#include "app/canvas/PLFrame.h"

#include "app/canvas/CanvasRenderContext.h"
#include "libs/dsp/tests/DSPRealTimeCounter.h"
#include "platform/gpu/PLBufferPool.h"
#include "platform/gpu/PLGLContextGuard.h"
#include "platform/gpu/PLGLFence.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"

#include <QOpenGLFunctions_4_5_Core>
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#if DSP_COUNTS_REAL_TIME
namespace {

std::shared_ptr<PLMTLPool> setUpPool()
{
    CanvasRenderContext::setUp(QSizeF(640, 360));
    return PLMTLPool::global();
}

} // namespace

TEST(PLFramePass, WarmedFramesImagesCopiesAndTheGlobalPoolsTakeNoLockAndAllocateNothing)
{
    const auto pool = setUpPool();
    ASSERT_NE(pool, nullptr) << "needs a GL 4.5 core context";
    const auto picture = pool->bgra8TexSized(QSizeF(64, 32));
    ASSERT_NE(picture, nullptr);
    const auto texture = picture->texture();
    const auto supported = picture->copy();
    supported->setSupportingObject(std::make_shared<MirxObject>());
    bool right = true;
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a picture's copy", [&] { right = right && picture->copy()->texture() == texture; }},
        {"a copy with a supporting object", [&] { right = right && supported->copy()->supportingObject() != nullptr; }},
        {"an image over a texture", [&] { right = right && PLMTLTextureImage::create(texture)->width() == 64; }},
        {"a frame", [&] { right = right && PLFrame::createWithTexture(picture)->texture() == picture; }},
        {"a frame of its own copy", [&] { right = right && PLFrame::createWithTexture(picture->copy())->texture() != picture; }},
        {"the global pools", [&] { right = right && PLMTLPool::global() == pool && PLBufferPool::globalPLBufferPool(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::thread([&] {
            for (int i = 0; i < 64; ++i)
                c.make();
            for (int i = 0; i < 16; ++i) {
                const auto counts = dsptest::realTimeCountsDuring(c.make);
                EXPECT_EQ(counts.locks, 0) << "make " << i;
                EXPECT_EQ(counts.allocations, 0) << "make " << i;
            }
        }).join();
    }
    EXPECT_TRUE(right);
}

// A pooled texture handed out and given back, as a pass does with its output and its
// generators' pictures, and the upkeep after the pass: no lock or allocation of our own (what GL
// does inside its fence calls is GL's).
TEST(PLFramePass, APooledTexturesRoundAndTheUpkeepTakeNoLockOfTheirOwn)
{
    ASSERT_NE(setUpPool(), nullptr) << "needs a GL 4.5 core context";
    PLMTLPool pool(CanvasRenderContext::sharedDevice());
    pool.setLimits(16, qint64(64) << 20, 600.0);
    const auto glPool = CanvasRenderContext::glBufferPool();
    ASSERT_NE(glPool, nullptr);
    std::thread([&] {
        PLGLContextGuard guard(true);
        ASSERT_TRUE(guard);
        ASSERT_NE(guard.gl(), nullptr);
        GLuint name = 0;
        const auto round = [&] {
            auto image = pool.bgra8TexSized(QSizeF(48, 24));
            name = image ? image->texture()->name() : 0;
        };
        round();
        const GLuint first = name;
        for (int i = 0; i < 64; ++i)
            round();
        EXPECT_EQ(name, first) << "the texture given back is handed out again";
        for (int i = 0; i < 32; ++i) {
            const auto counts = dsptest::realTimeCountsOfOwnCodeDuring(round);
            EXPECT_EQ(counts.locks, 0) << "round " << i;
            EXPECT_EQ(counts.allocations, 0) << "round " << i;
        }
        EXPECT_EQ(pool.pooledTextureCount(), 1);

        // Nothing idle and nothing queued for deletion: the upkeep only looks.
        glPool->housekeeping();   // what earlier tests queued
        for (int i = 0; i < 16; ++i) {
            const auto counts = dsptest::realTimeCountsDuring([&] {
                pool.housekeeping();
                glPool->housekeeping();
            });
            EXPECT_EQ(counts.locks, 0) << "upkeep " << i;
            EXPECT_EQ(counts.allocations, 0) << "upkeep " << i;
        }
    }).join();
}
#endif
