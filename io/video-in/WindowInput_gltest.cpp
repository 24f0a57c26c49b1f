/*
 * Checks window and display inputs end to end against a real X server and GPU: test windows of
 * known colour are captured, and the frames are read back from the input's tap. The padding, limit
 * and timing tests skip the capture and hand publishImage() a drawn image. Inputs found through
 * the controllers live in the process-wide ProjVideoInputs registry, so those tests empty it at
 * their end. Capture runs alongside the test, so results are polled with PLWaitFor for up to ten
 * seconds.
 */
#include "io/video-in/DisplayInput.h"
#include "io/video-in/ProjVideoInputs.h"
#include "io/video-in/WindowInput.h"
#include "io/video-in/WindowVidInputsCtrlr.h"

#include "control/routing/PLTapSend.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/tests/GpuTestSupport.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"
#include "platform/x11capture/PLX11TestWindow.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <cmath>

using namespace std::chrono_literals;

namespace {

// Gives 0, transparent black, when the frame cannot be read back, which matches none of the
// colours tested here.
QRgb centre(const std::shared_ptr<PLMTLTextureImage>& frame)
{
    const QImage img = CreateCGImageRefFromMTLTexture(frame->texture());
    return img.isNull() ? 0 : img.pixel(img.width() / 2, img.height() / 2);
}

// Allows a difference of 2 per channel, so 0x20 matches 0x1e to 0x22; alpha is not compared.
bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 && std::abs(qBlue(a) - qBlue(b)) <= 2;
}

} // namespace

TEST(WindowInput, AWindowOfKnownColourReachesItsTapAndFollowsItsTitle)
{
    REQUIRE_GPU();
    QString why;
    auto capture = PLX11Capture::open({}, &why);
    ASSERT_TRUE(capture) << why.toStdString();
    PLX11TestWindow window(QStringLiteral("MirxWinTest"), QStringLiteral("Green"), 0x20c040, 200, 100, 120, 80);
    ASSERT_TRUE(window.ok());
    auto ctrl = std::make_shared<WindowVidInputsCtrlr>(capture);
    WindowVidInputsCtrlr::setMainInstance(ctrl);
    ctrl->start();
    ASSERT_TRUE(ctrl->isRunning());
    // The registry key is the window number in decimal, the same text as dictKey().
    const auto in = ProjVideoInputs::windowInputWithUniqueID(QString::number(window.window()));
    ASSERT_TRUE(in);
    EXPECT_EQ(in->MirxName(), QStringLiteral("MirxWinTest-Green"));
    in->setForceEnabled(true);
    in->setThrottlerFPS(0);
    // Held here so that the test can still look into the tap after the input has dropped it.
    const auto tap = in->sTap();
    ASSERT_TRUE(tap);
    EXPECT_EQ(tap->name(), QStringLiteral("MirxWinTest-Green"));

    // Through the canvas's upkeep: captured on the window-render thread.
    ASSERT_TRUE(PLWaitFor([&] {
        WindowVidInputsCtrlr::performEnabledWindowRenderUpkeepOnDedicatedThread();
        const auto f = tap->allocAndSafelyGetBuffer();
        return f && near(centre(f), qRgb(0x20, 0xc0, 0x40));
    }, 10s));
    const auto frame = tap->allocAndSafelyGetBuffer();
    // Window and image are both 120 wide, so the scale is 1, and the default 640 x 480 limit cuts
    // nothing.
    EXPECT_EQ(frame->width(), 120);
    EXPECT_EQ(frame->height(), 80);

    // Retitled by another program: the same input, its tap renamed at the next list read.
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("set_window"), QStringLiteral("--name"),
                                                            QStringLiteral("Lime"), QString::number(window.window())}), 0);
    ASSERT_TRUE(PLWaitFor([&] { return tap->name() == QStringLiteral("MirxWinTest-Lime"); }, 10s));
    // A new title must not make a new input: the controller finds this one by its number and
    // updates it in place.
    EXPECT_EQ(ProjVideoInputs::windowInputWithUniqueID(QString::number(window.window())), in);
    EXPECT_EQ(in->sTap(), tap);

    // Unmapped: the grab is skipped, the tap cleared, one log line, no X error anywhere.
    PLLogCapture log;
    // QProcess::execute waits for the program and returns its exit code, or a negative value if it
    // could not run, so a machine without xdotool stops the test here.
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowunmap"), QString::number(window.window())}), 0);
    window.sync();
    in->render();
    // The second failed grab in a row must add no line to the log, hence the count of 1 below.
    in->render();
    EXPECT_FALSE(tap->allocAndSafelyGetBuffer());
    EXPECT_EQ(log.count("img nil"), 1);
    EXPECT_FALSE(capture->connectionLost());
    // Off screen, it leaves the list at the next read and its tap goes.
    ASSERT_TRUE(PLWaitFor([&] { return !ProjVideoInputs::windowInputWithUniqueID(QString::number(window.window())); }, 10s));
    EXPECT_FALSE(in->sTap());
    ctrl->stop();
    EXPECT_TRUE(ProjVideoInputs::windowInputs().isEmpty());
}

TEST(WindowInput, PaddingLeavingOnePixelPublishesNothing)
{
    REQUIRE_GPU();
    auto in = WindowInput::create();
    // Each test in this group uses a program name of its own. prepareToBeDeleted() leaves the
    // paddings in the process-wide settings table, where loadController() would find them under
    // the same display name.
    in->setAppName(QStringLiteral("Pad"));
    in->setWinName(QStringLiteral("test"));
    in->setFrame(QRectF(0, 0, 40, 30));
    in->loadController();
    in->setForceEnabled(true);
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(qRgb(200, 10, 10));
    in->publishImage(img);
    const auto first = in->sTap()->allocAndSafelyGetBuffer();
    ASSERT_TRUE(first);
    // 40 - 39 leaves one column, and publishImage() returns for a width of 1 or less before it
    // reaches the tap.
    in->setLPad(39);
    img.fill(qRgb(10, 10, 200));
    in->publishImage(img);
    // Compares the pointers: a new frame, even of the same colour, would be another object.
    EXPECT_EQ(in->sTap()->allocAndSafelyGetBuffer(), first);   // the previous frame stays
    in->prepareToBeDeleted();
}

TEST(WindowInput, PaddingAndTheSizeLimitCutThePublishedFrame)
{
    REQUIRE_GPU();
    auto in = WindowInput::create();
    in->setAppName(QStringLiteral("Cut"));
    in->setWinName(QStringLiteral("test"));
    in->setFrame(QRectF(0, 0, 40, 30));
    in->loadController();
    in->setForceEnabled(true);
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(qRgb(200, 10, 10));
    in->setLPad(10);
    in->setTPad(5);
    in->publishImage(img);
    auto frame = in->sTap()->allocAndSafelyGetBuffer();
    ASSERT_TRUE(frame);
    // 40 - 10 by 30 - 5; the default limit is on but larger than that.
    EXPECT_EQ(frame->srcRect().size(), QSizeF(30, 25));
    in->setLimitSizeFlag(true);
    in->setLimitSize(QSizeF(16, 12));
    img.fill(qRgb(10, 10, 200));
    in->publishImage(img);
    frame = in->sTap()->allocAndSafelyGetBuffer();
    ASSERT_TRUE(frame);
    // The paddings still apply, but the limit is smaller than the 30 x 25 they leave, so it alone
    // sets the size.
    EXPECT_EQ(frame->srcRect().size(), QSizeF(16, 12));
    in->prepareToBeDeleted();
}

TEST(WindowInput, EveryPublishedGrabIsANewFrameOnTheTap)
{
    REQUIRE_GPU();
    auto in = WindowInput::create();
    in->setAppName(QStringLiteral("Times"));
    in->setWinName(QStringLiteral("test"));
    in->setFrame(QRectF(0, 0, 40, 30));
    in->loadController();
    in->setForceEnabled(true);
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(qRgb(200, 10, 10));
    in->publishImage(img);
    const auto first = in->sTap()->allocAndSafelyGetBuffer();
    ASSERT_TRUE(first);
    // The same picture grabbed again is still a frame of its own: the tap counts it as new.
    in->publishImage(img);
    const auto second = in->sTap()->allocAndSafelyGetBuffer();
    ASSERT_TRUE(second);
    EXPECT_FALSE(std::isnan(first->time()));
    // Both frames are held, so the first one's time can still be read after the second has taken
    // its place on the tap.
    EXPECT_GT(second->time(), first->time());
    in->prepareToBeDeleted();
}

TEST(DisplayInput, ScreenZeroIsReadBackThroughItsTap)
{
    REQUIRE_GPU();
    QString why;
    auto capture = PLX11Capture::open({}, &why);
    ASSERT_TRUE(capture) << why.toStdString();
    // Covers the screen from its corner to 400 x 300, so the pixel at 200, 150 read further down
    // is the middle of this window.
    PLX11TestWindow window(QStringLiteral("MirxWinTest"), QStringLiteral("Blue"), 0x2040e0, 0, 0, 400, 300);
    DisplayVidInputsCtrlr ctrl(capture);
    ctrl.reloadDisplayDevices();
    const auto d = ProjVideoInputs::displayInputWithUniqueID(QStringLiteral("Display 0"));
    ASSERT_TRUE(d);
    // The registry ID and the display name differ on purpose: "Display 0" finds it, "Screen 0" is
    // shown.
    EXPECT_EQ(d->MirxName(), QStringLiteral("Screen 0"));
    const QSize size = capture->screens().value(0).size;
    // The second entry: full size at half the rate.
    EXPECT_EQ(d->selectedFormatTitle(), QStringLiteral("%1 x %2 (30.00 fps)").arg(size.width()).arg(size.height()));
    EXPECT_EQ(d->videoDisplayRefreshRate(), 30);
    d->start();
    ASSERT_TRUE(d->isRunning());
    const auto tap = d->sTap();
    ASSERT_TRUE(tap);
    ASSERT_TRUE(PLWaitFor([&] { return tap->allocAndSafelyGetBuffer() != nullptr; }, 10s));
    // This frame is kept for the colour checks further down, so they see the screen as it was
    // before the red window.
    const auto frame = tap->allocAndSafelyGetBuffer();
    EXPECT_EQ(QSize(frame->width(), frame->height()), size);
    // The still screen's next frame is a new frame too, later than the first (the same picture,
    // not read again).
    EXPECT_FALSE(std::isnan(frame->time()));
    EXPECT_TRUE(PLWaitFor([&] { return tap->allocAndSafelyGetBuffer()->time() > frame->time(); }, 10s));
    {
        // What is drawn on it then reaches the tap.
        PLX11TestWindow red(QStringLiteral("MirxWinTest"), QStringLiteral("Red"), 0xe02010, 500, 400, 40, 40);
        EXPECT_TRUE(PLWaitFor([&] {
            const auto f = tap->allocAndSafelyGetBuffer();
            return f && near(CreateCGImageRefFromMTLTexture(f->texture()).pixel(520, 420), qRgb(0xe0, 0x20, 0x10));
        }, 10s));
    }
    // As a pass samples it and as its bytes read back raw (a panel's preview, a copy): the
    // screen's colours, opaque whatever the pad byte X left.
    const QImage sampled = CreateCGImageRefFromResizedPLMTLTextureImage(frame, size);
    const QImage raw = CreateCGImageRefFromMTLTexture(frame->texture());
    for (const QImage& img : {sampled, raw}) {
        ASSERT_EQ(img.size(), size);
        EXPECT_TRUE(near(img.pixel(200, 150), qRgb(0x20, 0x40, 0xe0))) << std::hex << img.pixel(200, 150);
        EXPECT_EQ(qAlpha(img.pixel(200, 150)), 255);
        // The far corner lies outside the test window, so opacity is checked on whatever else the
        // screen shows as well.
        EXPECT_EQ(qAlpha(img.pixel(size.width() - 1, size.height() - 1)), 255);
    }

    // Another entry: a running input restarts with it, on a new tap.
    d->selectFormat(d->formats().value(0).title);
    EXPECT_EQ(d->videoDisplayRefreshRate(), 60);
    EXPECT_TRUE(d->isRunning());
    // The old tap is still held by the test, so its address cannot have been reused for the new
    // one.
    EXPECT_NE(d->sTap(), tap);
    d->stop();
    EXPECT_FALSE(d->sTap());
    // Removing an input from the registry does not shut it down, so the ones taken out are told to
    // here.
    for (const auto& gone : ProjVideoInputs::removeDisplayInputsIf([](const auto&) { return true; }))
        gone->prepareToBeDeleted();
}
