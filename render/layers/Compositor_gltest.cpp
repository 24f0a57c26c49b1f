// The blend pass as the canvas uses it today: a new canvas-size BGRA frame cleared to black, the
// command-buffer rules, failures, and "Main Output" of a canvas pass read back as pixels.
#include "platform/testing/PLLogCapture.h"
#include "render/layers/Compositor.h"

#include "app/canvas/Canvas.h"
#include "app/canvas/CanvasSeams.h"
#include "app/canvas/CanvasRenderContext.h"
#include "app/canvas/PLFrame.h"
#include "control/routing/PLTapSend.h"
#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"

#include <gtest/gtest.h>

#include <QByteArrayList>
#include <QImage>
#include <mutex>
#include <thread>

namespace {
// Every pixel opaque black?
int nonBlackPixels(const QImage& image)
{
    int bad = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgba(0, 0, 0, 255))
                ++bad;
    return bad;
}


class CompositorGLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The canvas sets the shared GPU context up; this one also stands for the canvas below.
        Compositor::installAsCanvasCompositor();
        canvas = Canvas::create();
        ASSERT_NE(CanvasRenderContext::sharedDevice(), nullptr) << "needs a GL 4.5 core context";
        ASSERT_NE(canvas->sTap(), nullptr) << "another canvas holds \"Main Output\"";
    }
    void TearDown() override
    {
        if (canvas)
            canvas->prepareToBeDeleted();
        CanvasSeams::makeCompositor.reset();
    }
    std::shared_ptr<Canvas> canvas;
};
} // namespace

TEST_F(CompositorGLTest, AFrameIsANewBlackTextureOfTheAskedSize)
{
    // A pooled texture with old contents comes back for the same size: the pass must clear it.
    const QSizeF size(320, 180);
    {
        QImage red(320, 180, QImage::Format_ARGB32);
        red.fill(Qt::red);
        auto used = PLMTLPool::global()->bgra8TexSized(size);
        ASSERT_NE(used, nullptr);
        ASSERT_TRUE(used->texture()->replaceRegion(QRect(0, 0, 320, 180), 0, red.constBits(), red.bytesPerLine()));
    }
    Compositor compositor;
    auto layers = std::make_shared<CanvasLayerArray>();
    std::shared_ptr<PLFrame> frame;
    std::thread([&] { frame = compositor.allocAndRenderFrameForCompositeeProtocolArray(layers, size, nullptr, nullptr); })
        .join();
    ASSERT_NE(frame, nullptr);
    const auto tex = frame->texture();
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->size(), size);
    EXPECT_EQ(tex->texture()->pixelFormat(), PLMTLPixelFormat::BGRA8Unorm);
    EXPECT_EQ(compositor.frameSize(), size);
    EXPECT_EQ(compositor.canvasRect(), QRectF(0, 0, 320, 180));
    const QImage back = CreateCGImageRefFromPLMTLTextureImage(tex);
    ASSERT_EQ(back.size(), QSize(320, 180));
    EXPECT_EQ(nonBlackPixels(back), 0);
}

TEST_F(CompositorGLTest, AGivenCommandBufferIsLeftToTheCaller)
{
    Compositor compositor;
    auto layers = std::make_shared<CanvasLayerArray>();
    auto target = PLMTLPool::global()->bgra8TexSized(QSizeF(64, 64));
    ASSERT_NE(target, nullptr);
    std::thread([&] {
        auto cb = RenderProperties::global().renderQueue()->commandBuffer();
        EXPECT_TRUE(compositor.renderCompositeeProtocolArray(layers, QRectF(0, 0, 64, 64), target, nullptr, cb));
        EXPECT_EQ(cb->status(), PLMTLCommandBuffer::Status::NotEnqueued);
        cb->commit();
        cb->waitUntilCompleted();
    }).join();
    EXPECT_EQ(nonBlackPixels(CreateCGImageRefFromPLMTLTextureImage(target)), 0);
}

TEST_F(CompositorGLTest, MissingPrerequisitesGiveNoFrame)
{
    PLLogCapture log;
    auto layers = std::make_shared<CanvasLayerArray>();
    Compositor compositor;
    std::thread([&] {
        EXPECT_FALSE(compositor.renderCompositeeProtocolArray(nullptr, QRectF(0, 0, 8, 8),
                                                              PLMTLPool::global()->bgra8TexSized(QSizeF(8, 8)),
                                                              nullptr, nullptr));
        EXPECT_EQ(compositor.allocAndRenderFrameForCompositeeProtocolArray(layers, QSizeF(0, 0), nullptr, nullptr),
                  nullptr) << "no texture of that size";
        compositor.prepareToBeDeleted();
        EXPECT_EQ(compositor.allocAndRenderFrameForCompositeeProtocolArray(layers, QSizeF(8, 8), nullptr, nullptr),
                  nullptr);
    }).join();
    EXPECT_TRUE(log.has("ERR: prereqs not met, -[Compositor renderCompositeeProtocolArray:"));
    EXPECT_TRUE(log.has("ERR: unable to composite, -[Compositor allocAndRenderFrameForCompositeeProtocolArray:"));
}

TEST_F(CompositorGLTest, TheCanvasPassPublishesABlackCanvasSizeFrameOnMainOutput)
{
    canvas->setCanvasSize(QSizeF(640, 360));
    const auto tap = PLTapSend::findTapNamed(QStringLiteral("Main Output"));
    ASSERT_EQ(tap, canvas->sTap());
    std::shared_ptr<PLMTLTextureImage> first, second;
    std::thread([&] {
        canvas->renderCallback();
        first = tap->allocAndSafelyGetBuffer();
        canvas->renderCallback();
        second = tap->allocAndSafelyGetBuffer();
    }).join();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->texture(), second->texture()) << "each pass takes a new texture while the last is held";
    EXPECT_FALSE(second->matchesTimestamp(first)) << "each pass is a new frame for the tap's receivers";
    EXPECT_EQ(second->size(), QSizeF(640, 360));
    EXPECT_EQ(tap->safelyGetSize(), QSizeF(640, 360));
    const QImage back = CreateCGImageRefFromPLMTLTextureImage(second);
    ASSERT_EQ(back.size(), QSize(640, 360));
    EXPECT_EQ(nonBlackPixels(back), 0);
    EXPECT_GE(canvas->timingDescriptor().totalTime(), canvas->timingDescriptor().sourceTime());
}
