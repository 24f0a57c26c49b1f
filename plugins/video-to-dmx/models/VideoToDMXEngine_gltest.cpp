/*
 * Runs the engine with a GPU texture as its frame source and a plain byte array as its DMX output,
 * then compares the bytes. Each tick() lets the engine pull a frame through the first lambda and
 * look up a port through the second; the change callback handed over with the port counts the
 * writes, and that count is what the pixel tests wait on. The last test needs no GPU, because its
 * frame source returns null.
 */
#include "plugins/video-to-dmx/models/VideoToDMXEngine.h"

#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/tests/GpuTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Both members are atomic, so a write may arrive while the test thread is polling. Index 0 holds
// DMX channel 1.
struct Port {
    std::array<std::atomic<std::uint8_t>, 512> bytes{};
    std::atomic<int> changes{0};
};

// Ticks until the port has been written; the bound only stops a broken pass from hanging.
bool tickUntilWritten(VideoToDMXEngine& engine, Port& port)
{
    // 500 rounds of 2 ms give the write at least a second to arrive, since one tick is not relied
    // on to finish a pass.
    for (int i = 0; i < 500 && port.changes.load() == 0; ++i) {
        engine.tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return port.changes.load() > 0;
}

// Channels count from 1 as in DMX, so from = 1 starts at bytes[0].
std::vector<int> channels(const Port& port, int from, int count)
{
    std::vector<int> out;
    for (int c = from; c < from + count; ++c)
        out.push_back(port.bytes[c - 1].load());
    return out;
}

} // namespace

TEST(VideoToDMXEngine, RedFrameFillsTheDefaultChannels)
{
    REQUIRE_GPU();
    const auto frame = gputest::pool()->createFromNSBitmapImageRep(gputest::solid(64, 48, Qt::red));
    ASSERT_TRUE(frame);
    Port port;
    // The engine is declared after the port and is therefore destroyed first, which keeps its
    // callback from reaching a dead Port. Index 0 alone has a real target.
    VideoToDMXEngine engine([frame] { return frame; }, [&port](qint64 i) {
        return i == 0 ? DMXFixturePortTarget{port.bytes.data(), [&port] { ++port.changes; }} : DMXFixturePortTarget{};
    });
    std::shared_ptr<PLMTLTextureImage> published;
    engine.setPublish([&published](const std::shared_ptr<PLMTLTextureImage>& image) { published = image; });
    ASSERT_TRUE(tickUntilWritten(engine, port));
    for (int px = 0; px < 48; ++px)
        ASSERT_EQ(channels(port, 1 + px * 3, 3), (std::vector<int>{255, 0, 0})) << "pixel " << px;
    // 48 pixels of three bytes fill channels 1 to 144, so index 144 is channel 145, the first one
    // that must stay untouched.
    EXPECT_EQ(port.bytes[144].load(), 0);
    // The own tap gets the converted 8 x 6 image.
    ASSERT_TRUE(published);
    EXPECT_EQ(published->srcRect(), QRectF(0, 0, 8, 6));
    const QImage shown = CreateCGImageRefFromMTLTexture(published->texture());
    ASSERT_GE(shown.width(), 8);
    EXPECT_EQ(shown.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(7, 5), qRgb(255, 0, 0));
    engine.stop();
}

TEST(VideoToDMXEngine, ColourModelsCropAndOrientation)
{
    REQUIRE_GPU();
    struct Case {
        const char* what;
        QImage picture;
        qint64 colorMode, rgbwMode;
        QSizeF copySize;
        QRectF crop;
        std::vector<int> bytes;
    };
    const QRectF whole(0, 0, 1, 1);
    // Where a list is longer than its pixel, the extra 0 shows that the next channel was left
    // alone: CMY red is 0, 255, 255 and then 0. Grey of red is 255 / 3 = 85. The crop's y runs
    // upwards, so an origin of (0.5, 0.5) picks the top right quadrant, which is green.
    const Case cases[] = {
        {"quadrants in reading order", gputest::quadrants(8, 4), 1, 0, {2, 2}, whole,
         {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}},
        {"grey of red", gputest::solid(16, 16, Qt::red), 0, 0, {1, 1}, whole, {85}},
        {"HSV of red", gputest::solid(16, 16, Qt::red), 2, 0, {1, 1}, whole, {0, 255, 255}},
        {"CMY of red", gputest::solid(16, 16, Qt::red), 3, 0, {1, 1}, whole, {0, 255, 255, 0}},
        {"RGBW 1 of white", gputest::solid(16, 16, Qt::white), 4, 1, {1, 1}, whole, {0, 0, 0, 255}},
        {"RGBW 3 of white", gputest::solid(16, 16, Qt::white), 4, 3, {1, 1}, whole, {255, 255, 255, 0}},
        {"crop of the top right", gputest::quadrants(8, 4), 1, 0, {1, 1}, QRectF(0.5, 0.5, 0.5, 0.5), {0, 255, 0}},
        {"copy size 0 reads 1 x 1", gputest::solid(16, 16, Qt::blue), 1, 0, {0, -3}, whole, {0, 0, 255, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto frame = gputest::pool()->createFromNSBitmapImageRep(c.picture);
        ASSERT_TRUE(frame);
        Port port;
        VideoToDMXEngine engine([frame] { return frame; }, [&port](qint64 i) {
            return i == 0 ? DMXFixturePortTarget{port.bytes.data(), [&port] { ++port.changes; }}
                          : DMXFixturePortTarget{};
        });
        // The settings go in before the first tick, because the wait ends at the first write and
        // that write must already carry them.
        engine.setColorMode(c.colorMode);
        engine.setColorRGBWMode(c.rgbwMode);
        engine.setCopySize(c.copySize);
        engine.setCrop(c.crop);
        ASSERT_TRUE(tickUntilWritten(engine, port));
        EXPECT_EQ(channels(port, 1, int(c.bytes.size())), c.bytes);
        engine.stop();
    }
}

TEST(VideoToDMXEngine, NoFrameWritesNothingAndVariantsMap)
{
    Port port;
    VideoToDMXEngine engine([] { return std::shared_ptr<PLMTLTextureImage>(); }, [&port](qint64) {
        return DMXFixturePortTarget{port.bytes.data(), [&port] { ++port.changes; }};
    });
    for (int i = 0; i < 5; ++i)
        engine.tick();
    EXPECT_EQ(port.changes.load(), 0);
    // Rows are variant, fallback, expected mode. Variant 0 defers to the fallback, and the mode is
    // one less than the number chosen: {0, 3} gives 2. Variant 9 is out of range and gives 0, as
    // does a fallback of 0.
    const std::array<std::array<qint64, 3>, 7> variants = {{{0, 1, 0}, {0, 3, 2}, {0, 0, 0}, {1, 4, 0},
                                                             {2, 1, 1}, {4, 1, 3}, {9, 1, 0}}};
    for (const auto& [variant, fallback, mode] : variants)
        EXPECT_EQ(VideoToDMXEngine::rgbwConversionMode(variant, fallback), mode) << variant << " " << fallback;
    // A huge side is cut to the maximum, and NaN, which no ordinary comparison would catch,
    // becomes 1.
    EXPECT_EQ(VideoToDMXEngine::usedCopySize({1e9, std::nan("")}), QSize(VideoToDMXEngine::maxCopySide, 1));
}
