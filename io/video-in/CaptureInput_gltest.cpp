/*
 * Feeds frames to capture inputs from fake backends and checks what comes out at their taps. The
 * first test pumps good frames with and without smoothing and looks at the size and brightness of
 * the resulting texture. The second hands over malformed frames directly and checks that they are
 * counted, logged once and followed by normal service. Both reach the camera through
 * ProjVideoInputs, so the devices have to be reloaded before captureInputs has an entry, and
 * shutDown ends each test.
 */
#include "io/video-in/CaptureInput.h"

#include "control/routing/PLTapSend.h"
#include "io/video-in/ProjVideoInputs.h"
#include "platform/capture/PLTestCaptureBackend.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/tests/GpuTestSupport.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;

namespace {

// One device whose frames are shorter than their size says, or wider than any texture.
class BadFrameBackend : public PLCaptureBackend {
public:
    // Has no thread to stop: frames come from deliver, on the caller's thread.
    class Stream : public PLCaptureStream {
    public:
        void stop() override {}
        PLCaptureStatus status() const override { return PLCaptureStatus::Running; }
    };
    QList<PLCaptureDeviceInfo> devices() override { return {PLTestCaptureBackend::standardDevice(QStringLiteral("bad"))}; }
    std::unique_ptr<PLCaptureStream> open(const QString&, const PLCaptureFormat&, FrameHandler frames, StatusHandler,
                                          PLCaptureStatus* status, QString*) override
    {
        // Kept so that deliver can push frames by hand. The input has to be started first, because
        // calling an empty std::function throws.
        handler = std::move(frames);
        if (status)
            *status = PLCaptureStatus::Running;
        return std::make_unique<Stream>();
    }
    void setDevicesChangedHandler(std::function<void()>) override {}
    void deliver(int width, size_t rows)
    {
        PLCapturedFrame f;
        f.pixelFormat = kPLPixelFormatUYVY;
        f.width = width;
        f.height = 64;
        f.planes[0] = bytes.data();
        f.bytesPerRow[0] = size_t(width) * 2;
        // Passed apart from the height, which stays 64: with rows at 63 the plane holds one row
        // less than the frame claims.
        f.planeHeight[0] = rows;
        handler(f);
    }
    FrameHandler handler;
    // Holds the widest frame delivered, 16385 pixels of 2 bytes over 64 rows, so that case is
    // refused for its width and not for missing data.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(16385 * 2 * 64);
};

} // namespace

TEST(CaptureInput, FramesReachTheTapAsTextures)
{
    REQUIRE_GPU();
    auto backend = std::make_shared<PLTestCaptureBackend>(false);
    backend->plug(PLTestCaptureBackend::standardDevice());
    ProjVideoInputs inputs{backend};
    inputs.reloadCaptureDevices();
    auto cam = ProjVideoInputs::captureInputs().value(0);
    ASSERT_TRUE(cam);
    // The two passes differ in who moves the frame to the tap: without smoothing it arrives by
    // itself, with it the test has to do the canvas's part.
    for (const bool smooth : {false, true}) {
        SCOPED_TRACE(smooth);
        cam->setSmoothFPS(smooth);
        cam->setVideoDeviceFormat(cam->device().formats[smooth ? 2 : 0]);
        cam->start();
        auto tap = cam->sTap();
        ASSERT_TRUE(tap);
        EXPECT_EQ(backend->pump(cam->uniqueID(), 2), 2);
        if (smooth) {
            // The tap changes only when the canvas's upkeep drains the smoother.
            ASSERT_TRUE(PLWaitFor([&] {
                ProjVideoInputs::pushCaptureBuffersToTaps();
                return tap->allocAndSafelyGetBuffer() != nullptr;
            }, 10s));
        } else {
            ASSERT_TRUE(PLWaitFor([&] { return tap->allocAndSafelyGetBuffer() != nullptr; }, 10s));
        }
        const auto frame = tap->allocAndSafelyGetBuffer();
        const auto fmt = cam->videoDeviceFormat();
        EXPECT_EQ(frame->width(), fmt.width);
        EXPECT_EQ(frame->height(), fmt.height);
        // testsrc2's picture is not black.
        const QImage img = CreateCGImageRefFromMTLTexture(frame->texture());
        int lit = 0;
        // Takes every seventh pixel of the middle row. At least six of them must have a grey value
        // above 40, which a black frame can't give.
        for (int x = 0; x < img.width(); x += 7)
            lit += qGray(img.pixel(x, img.height() / 2)) > 40;
        EXPECT_GT(lit, 5);
        cam->stop();
    }
    inputs.shutDown();
}

TEST(CaptureInput, MalformedFramesAreDroppedWithOneLogLine)
{
    REQUIRE_GPU();
    auto backend = std::make_shared<BadFrameBackend>();
    ProjVideoInputs inputs{backend};
    inputs.reloadCaptureDevices();
    auto cam = ProjVideoInputs::captureInputs().value(0);
    ASSERT_TRUE(cam);
    cam->start();
    PLLogCapture log;
    backend->deliver(64, 63);      // a row short
    backend->deliver(16385, 64);   // too wide
    backend->deliver(64, 63);
    // Read without waiting, so each drop has to be counted before the handler returns.
    EXPECT_EQ(cam->droppedFrames(), 3);
    // Three frames were refused but the message may appear once, so a device that keeps sending
    // bad frames can't flood the log.
    EXPECT_EQ(log.count("unable to create buffer for frame"), 1);
    backend->deliver(64, 64);   // a sound frame still goes through
    ASSERT_TRUE(PLWaitFor([&] { return cam->sTap()->allocAndSafelyGetBuffer() != nullptr; }, 10s));
    inputs.shutDown();
}
