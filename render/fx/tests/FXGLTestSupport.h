#pragma once
// The effects' GL tests: the effect tab's classes set up, a canvas (it sets the shared GPU
// context up), frames of known pixels, a pass on a render thread and the pixels read back; a
// temporary folder, and a shader cache of the test's own.
#include "app/canvas/Canvas.h"
#include "app/canvas/CanvasRenderContext.h"
#include "app/canvas/CanvasSeams.h"
#include "app/canvas/PLFrame.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"
#include "platform/isf/ISFMSLCache.h"
#include "render/fx/VidFXObject.h"
#include "render/layers/Compositor.h"
#include "render/layers/LayerFXChain.h"
#include "render/layers/LayerFXController.h"
#include "render/layers/LayerSeams.h"
#include "ui/items/UIItemsSetUp.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <thread>

class FXGLTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        UIItemsSetUp::classSetUp();
    }
    void SetUp() override
    {
        Compositor::installAsCanvasCompositor();
        canvas = Canvas::create();
        ASSERT_NE(CanvasRenderContext::sharedDevice(), nullptr) << "needs a GL 4.5 core context";
    }
    void TearDown() override
    {
        if (canvas)
            canvas->prepareToBeDeleted();
        CanvasSeams::makeCompositor.reset();
        LayerSeams::makeVidFXChain.reset();
    }
    std::shared_ptr<Canvas> canvas;
};

// With a temporary folder of the test's own.
class FXGLDirTest : public FXGLTest {
protected:
    void SetUp() override
    {
        FXGLTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(dir.isValid());
    }
    // Writes `source` at `relative` below the folder, making the folders on the way; its path.
    QString write(const QString& relative, const char* source)
    {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(source);
        return path;
    }
    QString write(const char* relative, const char* source) { return write(QString::fromLatin1(relative), source); }
    QTemporaryDir dir;
};

// Shaders compile through a cache of the test's own (its logs in the folder); after the test the
// next use makes the process-wide one again.
class FXGLISFTest : public FXGLDirTest {
protected:
    void SetUp() override
    {
        FXGLDirTest::SetUp();
        if (HasFatalFailure())
            return;
        ISFMSLCache::setPrimary(std::make_shared<ISFMSLCache>(dir.filePath(QStringLiteral("logs"))));
    }
    void TearDown() override
    {
        ISFMSLCache::setPrimary(nullptr);
        FXGLDirTest::TearDown();
    }
};

namespace fxtest {

inline std::shared_ptr<PLFrame> frameOf(const QImage& img)
{
    return PLFrame::createWithTexture(PLMTLPool::global()->createFromNSBitmapImageRep(img));
}

inline std::shared_ptr<PLFrame> solidFrame(const QColor& c, int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    return frameOf(img);
}

// On a thread of its own, as the layer's render pass runs it. The main thread waits for it here,
// so it cannot make the thread's GL surface on demand, as it would in the running app: one is
// made first.
inline void runOnRenderThread(const std::function<void()>& fn)
{
    if (const auto device = RenderProperties::global().device())
        device->reserveSurfaces(PLMTLDevice::defaultSpareSurfaces);
    std::thread(fn).join();
}

inline void runPass(VidFXObject& fx, const std::shared_ptr<PLFrame>& frame)
{
    runOnRenderThread([&] {
        VidFXChainMsgPtr message(frame, nullptr);
        fx.processPassedPtr(&message);
    });
}

// The centre pixel of the frame's whole texture; 0 when it cannot be read.
inline QRgb centre(const std::shared_ptr<PLFrame>& frame)
{
    const QImage back = CreateCGImageRefFromPLMTLTextureImage(frame->texture()).convertToFormat(QImage::Format_ARGB32);
    return back.isNull() ? 0 : back.pixel(back.width() / 2, back.height() / 2);
}

}
