// The frames and images a pass makes and lets go, as a real-time path: once warmed they take no
// lock and allocate nothing.
#include "app/canvas/PLFrame.h"

#include "app/canvas/CanvasRenderContext.h"
#include "libs/dsp/tests/DSPRealTimeCounter.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"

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

TEST(PLFramePass, WarmedFramesImagesAndCopiesTakeNoLockAndAllocateNothing)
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
#endif
