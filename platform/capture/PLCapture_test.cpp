/*
 * Checks the capture side without hardware: frame layout on hand-made frames, the test backend
 * through the open, pump and stop calls a client would use, and the V4L2 backend through its
 * static code mappings. The unpaced streams run their handlers inside pump(), on the test's own
 * thread, so plain counters need no lock. The one paced stream delivers from a thread of its own,
 * so that test shares its data under a mutex and stops the stream before reading the results.
 */
#include "platform/capture/PLTestCaptureBackend.h"
#include "platform/capture/PLV4L2CaptureBackend.h"
#include "platform/capture/SwizzleMTLSceneCapturedFrameAdditions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Builds a frame by its geometry alone. The planes all start at the same static 64 MiB buffer,
// which outlives the call, so the layout checks get non-null pointers but no meaningful picture.
// strides and heights need the same length, three at most, since planes[] has three entries.
PLCapturedFrame frameOf(uint32_t pf, int w, int h, std::vector<size_t> strides, std::vector<size_t> heights)
{
    static std::vector<uint8_t> bytes(64 << 20);
    PLCapturedFrame f;
    f.pixelFormat = pf;
    f.width = w;
    f.height = h;
    f.planeCount = int(strides.size());
    for (size_t p = 0; p < strides.size(); ++p) {
        f.planes[p] = bytes.data();
        f.bytesPerRow[p] = strides[p];
        f.planeHeight[p] = heights[p];
    }
    return f;
}

} // namespace

TEST(SwizzleCapturedFrame, LayoutOfEachFormat)
{
    struct Case {
        const char* name;
        PLCapturedFrame frame;
        uint32_t code;
        uint32_t planes;
        uint32_t offset1, offset2;
        size_t length;
    };
    // Expected offsets are the sums of bytes per row times rows of the planes before. For 1920 x
    // 1080 '420v' the second plane starts at 1920 * 1080 = 2073600, and the 540 chroma rows bring
    // the length to 3110400. Planes a format lacks keep offset 0, row padding counts in full (2600
    // bytes where 1280 pixels need 2560), and odd heights round chroma rows up: 241 gives 121.
    const Case cases[] = {
        {"420v 1080p", frameOf(kPLPixelFormatNV12Video, 1920, 1080, {1920, 1920}, {1080, 540}), kPLPixelFormatNV12Full, 2,
         2073600, 0, 3110400},
        {"y420 odd height: third plane as tall as the second", frameOf(kPLPixelFormatI420, 320, 241, {320, 160, 160}, {241, 121, 121}),
         kPLPixelFormatI420, 3, 320 * 241, 320 * 241 + 160 * 121, 320 * 241 + 2 * 160 * 121},
        {"420v odd height: the last row's chroma row", frameOf(kPLPixelFormatNV12Video, 1946, 75, {1984, 1984}, {75, 38}),
         kPLPixelFormatNV12Full, 2, 1984 * 75, 0, 1984 * (75 + 38)},
        {"UYVY padded rows", frameOf(kPLPixelFormatUYVY, 1280, 720, {2600}, {720}), kPLPixelFormatUYVY, 1, 0, 0, 2600 * 720},
        {"yuvf reads as yuvs", frameOf(PLFourCC('y', 'u', 'v', 'f'), 640, 480, {1280}, {480}), kPLPixelFormatYUYV, 1, 0, 0, 1280 * 480},
    };
    for (const auto& c : cases) {
        SwizzleShaderImageInfo info;
        size_t len = 0;
        QString why;
        ASSERT_TRUE(SwizzleLayoutForCapturedFrame(c.frame, &info, &len, &why)) << c.name << ": " << why.toStdString();
        // '420v' is expected as '420f' and 'yuvf' as 'yuvs', so the code can differ from the
        // frame's.
        EXPECT_EQ(info.pixelFormat, c.code) << c.name;
        EXPECT_EQ(info.planeCount, c.planes) << c.name;
        EXPECT_EQ(info.planeOffset[1], c.offset1) << c.name;
        EXPECT_EQ(info.planeOffset[2], c.offset2) << c.name;
        EXPECT_EQ(len, c.length) << c.name;
    }
}

TEST(SwizzleCapturedFrame, BadFramesAreRefused)
{
    // Limits are missed by the smallest step where that matters: 1080 rows need 540 chroma rows
    // and get 539, 75 need 38 and get 37. The last entry has no width at all.
    const PLCapturedFrame cases[] = {
        frameOf(kPLPixelFormatUYVY, 16385, 2, {16385 * 2}, {2}),               // wider than 16384
        frameOf(kPLPixelFormatNV12Video, 1920, 1080, {1920, 1920}, {1080, 539}), // chroma plane short
        frameOf(kPLPixelFormatNV12Video, 1946, 75, {1984, 1984}, {75, 37}),       // odd height, chroma rows rounded down
        frameOf(kPLPixelFormatI420, 1946, 75, {1984, 992, 992}, {75, 38, 37}),    // odd height, third plane short
        frameOf(kPLPixelFormatUYVY, 1280, 720, {1280}, {720}),                  // rows shorter than pixels
        frameOf(kPLPixelFormatI420, 320, 240, {320, 160}, {240, 120}),          // a plane missing
        frameOf(PLFourCC('v', '2', '1', '0'), 64, 64, {256}, {64}),              // no unpacker
        frameOf(kPLPixelFormatUYVY, 0, 720, {2560}, {720}),
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SwizzleShaderImageInfo info;
        size_t len = 0;
        QString why;
        EXPECT_FALSE(SwizzleLayoutForCapturedFrame(cases[i], &info, &len, &why)) << i;
        EXPECT_FALSE(why.isEmpty()) << i;
    }
}

TEST(PLTestCaptureBackend, StreamsEachFormatAndReportsBusyAndUnplug)
{
    auto backend = std::make_shared<PLTestCaptureBackend>(false);
    int changes = 0;
    backend->setDevicesChangedHandler([&] { ++changes; });
    auto plugged = PLTestCaptureBackend::standardDevice();
    // Odd sizes, whose last row or pixel has a chroma row or pair of its own: the frames are the
    // format's size all the same.
    for (const uint32_t pf : {kPLPixelFormatYUYV, kPLPixelFormatUYVY, kPLPixelFormatNV12Video, kPLPixelFormatI420})
        plugged.formats.append({pf, 121, 75, 1.0 / 30, 1.0 / 30});
    backend->plug(plugged);
    ASSERT_EQ(backend->devices().size(), 1);
    const auto dev = backend->devices().front();
    for (const auto& fmt : dev.formats) {
        int frames = 0;
        bool laidOut = true;
        auto s = backend->open(dev.uniqueID, fmt, [&](const PLCapturedFrame& f) {
            ++frames;
            SwizzleShaderImageInfo info;
            size_t len = 0;
            laidOut = laidOut && f.width == fmt.width && f.height == fmt.height && SwizzleLayoutForCapturedFrame(f, &info, &len, nullptr);
        }, nullptr, nullptr, nullptr);
        ASSERT_TRUE(s) << fmt.description().toStdString();
        EXPECT_EQ(backend->pump(dev.uniqueID, 3), 3);
        EXPECT_EQ(frames, 3);
        EXPECT_TRUE(laidOut) << fmt.description().toStdString();
        s->stop();
        EXPECT_EQ(backend->pump(dev.uniqueID, 1), 0);   // a stopped stream delivers nothing
    }

    PLCaptureStatus status = PLCaptureStatus::Running;
    QString error;
    // Busy is looked up at the opening, so it has to be set before the call and cleared before the
    // next one.
    backend->setBusy(dev.uniqueID, true);
    EXPECT_FALSE(backend->open(dev.uniqueID, dev.formats[0], [](const PLCapturedFrame&) {}, nullptr, &status, &error));
    EXPECT_EQ(status, PLCaptureStatus::Busy);
    backend->setBusy(dev.uniqueID, false);

    PLCaptureStatus told = PLCaptureStatus::Running;
    auto s = backend->open(dev.uniqueID, dev.formats[0], [](const PLCapturedFrame&) {}, [&](PLCaptureStatus st) { told = st; },
                           &status, &error);
    ASSERT_TRUE(s);
    // unplug() calls the status handler before it returns, so told can be read at once.
    backend->unplug(dev.uniqueID);
    EXPECT_EQ(told, PLCaptureStatus::Unplugged);
    EXPECT_EQ(s->status(), PLCaptureStatus::Unplugged);
    EXPECT_EQ(backend->pump(dev.uniqueID, 1), 0);
    EXPECT_FALSE(backend->open(dev.uniqueID, dev.formats[0], [](const PLCapturedFrame&) {}, nullptr, &status, &error));
    EXPECT_EQ(status, PLCaptureStatus::Unplugged);
    // One change from plug() and one from unplug(); setBusy() reports none.
    EXPECT_EQ(changes, 2);
}

TEST(PLTestCaptureBackend, AMuxedDevicesStreamCarriesItsSineAndAPlainOneNoSound)
{
    auto backend = std::make_shared<PLTestCaptureBackend>(false);
    auto muxed = PLTestCaptureBackend::standardDevice(QStringLiteral("muxed"));
    muxed.muxed = true;
    backend->plug(muxed);
    backend->plug(PLTestCaptureBackend::standardDevice(QStringLiteral("plain")));
    // Read on the same steady clock the stream stamps its start with, so the first block's
    // hostTime can be compared with it.
    const double opened = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();

    std::vector<int16_t> left, right;
    std::vector<double> starts;
    bool asDelivered = true;
    auto listen = [&](const PLCapturedAudio& a) {
        asDelivered = asDelivered && a.sampleFormat == PLCapturedAudio::SampleFormat::Int16 && a.channels == 2 &&
            a.sampleRate == PLTestCaptureBackend::kSineSampleRate && a.samples;
        const auto* s = static_cast<const int16_t*>(a.samples);
        for (uint32_t f = 0; f < a.frames; ++f) {
            left.push_back(s[2 * f]);
            right.push_back(s[2 * f + 1]);
        }
        starts.push_back(a.hostTime);
    };
    int plainSound = 0;
    // The plain device is opened with a sound handler too; the backend drops it, as the device is
    // not muxed.
    auto plain = backend->openWithAudio(QStringLiteral("plain"), muxed.formats[0], nullptr,
                                        [&](const PLCapturedAudio&) { ++plainSound; }, nullptr, nullptr, nullptr);
    auto stream = backend->openWithAudio(QStringLiteral("muxed"), muxed.formats[0], nullptr, listen, nullptr, nullptr, nullptr);
    ASSERT_TRUE(stream && plain);
    // The format is told at the opening, before any frame brings sound; a stream without sound tells none.
    const PLCapturedAudioFormat sine{PLCapturedAudio::SampleFormat::Int16, PLTestCaptureBackend::kSineSampleRate, 2};
    EXPECT_EQ(stream->audioFormat(), sine);
    EXPECT_FALSE(plain->audioFormat());
    auto silent = backend->open(QStringLiteral("muxed"), muxed.formats[0], nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(silent);
    EXPECT_FALSE(silent->audioFormat()) << "opened for video only";
    silent->stop();
    // 31 frames at 30 fps: the sound up to the last one's time, one second.
    EXPECT_EQ(backend->pump(QStringLiteral("muxed"), 31), 31);
    EXPECT_EQ(backend->pump(QStringLiteral("plain"), 31), 31);
    EXPECT_EQ(plainSound, 0);
    EXPECT_TRUE(asDelivered);
    // Frame 0 is due at time 0 and brings no sound; frames 1 to 30 bring a thirtieth of a second
    // each, so the samples add up to one second's worth.
    ASSERT_EQ(left.size(), size_t(PLTestCaptureBackend::kSineSampleRate));
    EXPECT_EQ(left, right);
    int peak = 0, crossings = 0;
    for (size_t i = 0; i < left.size(); ++i) {
        peak = std::max(peak, std::abs(int(left[i])));
        // Counts the steps from negative to non-negative, one per cycle, so over one second the
        // count is the frequency; the slack of 2 below covers the ends of the run.
        crossings += i > 0 && left[i - 1] < 0 && left[i] >= 0;
    }
    EXPECT_NEAR(peak, 32768 * PLTestCaptureBackend::kSinePeak, 64);
    EXPECT_NEAR(crossings, PLTestCaptureBackend::kSineFrequency, 2);
    // The blocks follow each other on the host clock from the stream's opening.
    ASSERT_EQ(starts.size(), 30u);
    EXPECT_NEAR(starts[0], opened, 1.0);
    for (size_t i = 1; i < starts.size(); ++i)
        EXPECT_NEAR(starts[i] - starts[0], double(i) / 30, 1e-6) << i;
    stream->stop();
    plain->stop();
}

// A paced stream keeps to the host clock, as a camera does: a handler that holds it up costs the
// frames it missed, not their time, and the sound comes up to the next frame's time.
TEST(PLTestCaptureBackend, APacedStreamHeldUpDropsTheFramesItMissed)
{
    using namespace std::chrono_literals;
    auto backend = std::make_shared<PLTestCaptureBackend>(true);
    auto device = PLTestCaptureBackend::standardDevice(QStringLiteral("held"));
    device.muxed = true;
    backend->plug(device);
    std::mutex lock;
    std::condition_variable two;
    std::vector<double> pts;
    int64_t sound = 0, soundAtSecond = -1;
    auto stream = backend->openWithAudio(
        device.uniqueID, device.formats[2],
        [&](const PLCapturedFrame& f) {
            std::unique_lock g(lock);
            pts.push_back(f.pts);
            if (pts.size() == 2) {
                // Sound is handed over before the frame it belongs to, so by now the total covers
                // the second frame's time.
                soundAtSecond = sound;
                two.notify_all();
            }
            if (pts.size() == 1) {
                // Let go before sleeping, so the test thread can take the lock while the stream's
                // thread is held up.
                g.unlock();
                std::this_thread::sleep_for(300ms);   // a slow consumer
            }
        },
        [&](const PLCapturedAudio& a) {
            std::lock_guard g(lock);
            sound += a.frames;
        },
        nullptr, nullptr, nullptr);
    ASSERT_TRUE(stream);
    {
        std::unique_lock g(lock);
        // Looks at the count, not just the notification, so a second frame that came before the
        // wait is not missed.
        ASSERT_TRUE(two.wait_for(g, 20s, [&] { return pts.size() >= 2; }));
    }
    // Joins the stream's thread, so pts and soundAtSecond can be read below without the lock.
    stream->stop();
    // 300 ms at 30 fps is 9 frames, so the next one delivered is frame 9 or later, at 0.3 s or
    // more; one frame duration is allowed for rounding down.
    EXPECT_GE(pts[1] - pts[0], 0.3 - 1.0 / 30) << "the frame due when the handler let go, not the one after the first";
    // Same rounding as the stream's own, total time times rate, so the two counts match exactly.
    EXPECT_EQ(soundAtSecond, std::llround(pts[1] * PLTestCaptureBackend::kSineSampleRate)) << "sound up to its time";
}

TEST(PLV4L2CaptureBackend, PixelFormatsMapBothWays)
{
    // NV12's two range codes share V4L2's one; MJPEG is decoded to I420 before delivery.
    const uint32_t ours[] = {kPLPixelFormatUYVY, kPLPixelFormatYUYV, kPLPixelFormatNV12Video, kPLPixelFormatI420,
                             kPLPixelFormatMJPEG, kPLPixelFormatBGRA};
    for (const uint32_t code : ours) {
        const uint32_t v = PLV4L2CaptureBackend::v4l2FromPixelFormat(code);
        EXPECT_NE(v, 0u) << PLStringFromFourCC(code).toStdString();
        EXPECT_EQ(PLV4L2CaptureBackend::pixelFormatFromV4L2(v), code) << PLStringFromFourCC(code).toStdString();
    }
    // Both NV12 ranges go to one V4L2 code, and the loop above shows that the way back yields the
    // video range.
    EXPECT_EQ(PLV4L2CaptureBackend::v4l2FromPixelFormat(kPLPixelFormatNV12Full),
              PLV4L2CaptureBackend::v4l2FromPixelFormat(kPLPixelFormatNV12Video));
    EXPECT_EQ(PLV4L2CaptureBackend::pixelFormatFromV4L2(PLFourCC('Y', '1', '0', ' ')), 0u);
    // The bytes 1 to 4 are control characters, below 32, so each prints as '?'.
    EXPECT_EQ(PLStringFromFourCC(0x01020304), QStringLiteral("????"));
    EXPECT_EQ((PLCaptureFormat{kPLPixelFormatUYVY, 1920, 1080, 1.0 / 25, 1.0 / 25}.description()),
              QStringLiteral("1920 x 1080, '2vuy', 25.00 fps"));
}
