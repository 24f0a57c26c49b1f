// An interface view turned into frames: each upload mode gives a texture showing the view, sizes
// asked from other threads end in one resize, and capture keeps an unseen window on screen.
#include "app/panels/OffscreenViewWindow.h"

#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"
#include "platform/testing/PLWaitFor.h"

#include <QApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QWindow>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

// Red on its left half, blue on its right, whatever its size.
class HalvesView : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, 0, width() / 2, height()), QColor(255, 0, 0));
        p.fillRect(QRect(width() / 2, 0, width() - width() / 2, height()), QColor(0, 0, 255));
    }
};

// Counts the resizes the window gets.
class CountingWindow : public OffscreenViewWindow {
public:
    using OffscreenViewWindow::OffscreenViewWindow;
    int resizes = 0;

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        ++resizes;
        OffscreenViewWindow::resizeEvent(e);
    }
};

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 && std::abs(a.blue() - b.blue()) <= 8;
}

class OffscreenViewWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (RenderProperties::global().isConfigured())
            return;
        auto gpu = PLMTLDevice::createSystemDefaultDevice();
        if (gpu && RenderProperties::global().configureWithDevice(gpu))
            PLMTLPool::setGlobal(std::make_shared<PLMTLPool>(gpu));
    }
    void SetUp() override
    {
        ASSERT_TRUE(RenderProperties::global().isConfigured() && PLMTLPool::global()) << "needs GL 4.5 under an X server";
    }
};

TEST_F(OffscreenViewWindows, EachUploadModeMakesAFrameThatShowsTheView)
{
    const struct {
        int mode;
        bool backingVisibility;
        bool visibleAfter;
    } cases[] = {
        {1, false, false},
        {2, false, false},
        {1, true, true},
        {3, true, true},
        {3, false, true},   // captured from the screen, so never hidden
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.backingVisibility ? ", visible" : ", hidden"));
        OffscreenViewWindow window(c.mode);
        EXPECT_EQ(window.size(), QSize(1280, 720));
        EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
        window.setContentView(new HalvesView);
        window.setSize(QSize(160, 90));
        window.move(40, 40);
        window.setBackingVisibility(c.backingVisibility);
        EXPECT_EQ(window.lastRenderedFrame(), nullptr);
        if (c.mode == 3) {
            // The window server has the window's pixels once it is exposed and painted.
            window.renderFrame();
            ASSERT_TRUE(PLWaitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); },
                                  std::chrono::seconds(10)));
            QApplication::processEvents();
        }
        std::shared_ptr<PLMTLTextureImage> frame;
        QImage shown;
        // Capture may see the window before its first paint reached the server: ask again.
        PLWaitFor([&] {
            if (!window.renderFrame())
                return false;
            frame = window.lastRenderedFrame();
            shown = frame ? CreateCGImageRefFromMTLTexture(frame->texture()) : QImage();
            return !shown.isNull() && near(shown.pixelColor(40, 45), QColor(255, 0, 0)) &&
                   near(shown.pixelColor(120, 45), QColor(0, 0, 255));
        }, std::chrono::seconds(10));
        ASSERT_NE(frame, nullptr);
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(shown.size(), QSize(160, 90));
        EXPECT_TRUE(near(shown.pixelColor(40, 45), QColor(255, 0, 0))) << shown.pixelColor(40, 45).name().toStdString();
        EXPECT_TRUE(near(shown.pixelColor(120, 45), QColor(0, 0, 255))) << shown.pixelColor(120, 45).name().toStdString();
        EXPECT_EQ(window.isVisible(), c.visibleAfter);
        if (c.mode == 1 || c.mode == 2) {
            // The bytes live in a buffer the texture shares.
            EXPECT_NE(frame->texture()->backingBuffer(), nullptr);
        }
        if (c.mode == 3 && !c.backingVisibility) {
            EXPECT_EQ(window.level(), OffscreenViewWindow::kHiddenCaptureLevel);
            EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnBottomHint));
        } else {
            EXPECT_EQ(window.level(), OffscreenViewWindow::kNormalLevel);
            EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnBottomHint));
        }
    }
}

TEST_F(OffscreenViewWindows, SizesAskedFromAnotherThreadEndInOneResizeToTheLast)
{
    CountingWindow window(1);
    window.setContentView(new HalvesView);
    window.show();   // a hidden widget defers its resize events until shown
    QApplication::processEvents();
    window.resizes = 0;
    std::thread([&] {
        window.setSize(QSize(200, 100));
        window.setSize(QSize(300, 150));
        window.setSize(QSize(400, 225));
    }).join();
    EXPECT_EQ(window.size(), QSize(1280, 720));   // nothing before the main thread runs the queue
    QApplication::processEvents();
    EXPECT_EQ(window.size(), QSize(400, 225));
    EXPECT_EQ(window.resizes, 1);

    // Asked again afterwards, it resizes again; an empty size is refused.
    std::thread([&] { window.setSize(QSize(320, 180)); }).join();
    QApplication::processEvents();
    EXPECT_EQ(window.size(), QSize(320, 180));
    window.setSize(QSize(0, 10));
    EXPECT_EQ(window.size(), QSize(320, 180));

    // A frame asked for from another thread is made on the main thread at the window's size.
    std::thread([&] { window.renderFrameAsynchronously(); }).join();
    ASSERT_TRUE(PLWaitFor([&] { return window.lastRenderedFrame() != nullptr; }, std::chrono::seconds(5)));
    EXPECT_EQ(window.lastRenderedFrame()->texture()->width(), 320);
    EXPECT_EQ(window.lastRenderedFrame()->texture()->height(), 180);
}

} // namespace
