/*
 * Runs the pixel walk against in-memory outputs and compares the bytes and change notices it
 * leaves behind. A Rig fills its ports with a marker byte, then hands the walk a function that
 * looks up a port by position, so an untouched channel can be told from a written one. The image
 * from ramp gives neighbouring pixels different bytes, so a channel's value tells which pixel
 * landed there.
 */
#include "control/input/VideoToDMXWalk.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <vector>

namespace {

struct Universe {
    std::array<std::atomic<std::uint8_t>, 512> bytes{};
    int changes = 0;
    int at(int channel) const { return bytes[channel - 1].load(); }
    // Searches down from channel 512 for a byte that no longer holds the fill 0xEE; 0 means none
    // was found. It suits a Rig with the default fill and images whose last written byte is not
    // itself 0xEE.
    int lastWritten() const
    {
        for (int c = 512; c >= 1; --c)
            if (bytes[c - 1].load() != 0xEE)
                return c;
        return 0;
    }
};

// A w by h image whose pixel k in storage order holds (k, k + 1, k + 2, 200) modulo 256.
std::vector<std::uint8_t> ramp(int w, int h)
{
    std::vector<std::uint8_t> out(std::size_t(w) * h * 4);
    for (int k = 0; k < w * h; ++k) {
        out[k * 4 + 0] = std::uint8_t(k);
        out[k * 4 + 1] = std::uint8_t(k + 1);
        out[k * 4 + 2] = std::uint8_t(k + 2);
        out[k * 4 + 3] = 200;
    }
    return out;
}

struct Rig {
    // The atomics make a Universe impossible to copy or move, so the ports are built in place and
    // stay put while the walk holds pointers into them.
    std::deque<Universe> ports;
    explicit Rig(int count, std::uint8_t fill = 0xEE) : ports(count)
    {
        for (auto& u : ports)
            for (auto& b : u.bytes)
                b.store(fill);
    }
    void write(const std::vector<std::uint8_t>& img, int w, int h, const VideoToDMXSettings& s, bool blackOut = false)
    {
        videoToDMXWrite(img.data(), w, h, qsizetype(w) * 4, s, blackOut, [this](qint64 i) {
            if (i < 0 || i >= qint64(ports.size()))
                return DMXFixturePortTarget{};
            Universe* u = &ports[std::size_t(i)];
            return DMXFixturePortTarget{u->bytes.data(), [u] { ++u->changes; }};
        });
    }
};

TEST(VideoToDMXWalk, ReadingOrders)
{
    struct Case {
        int w, h, corner, direction, wrap;
        std::vector<QPoint> order;
    };
    // In the 4 by 2 case, corner 3 starts at the bottom right, the direction goes up the column to
    // (3, 0), and the serpentine wrap then enters column 2 at the top and comes down. Corners
    // outside 0..3 answer (0, 0) for each n.
    const Case cases[] = {
        {3, 2, 0, 0, 1, {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}}},
        {3, 2, 0, 0, 0, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}},
        {4, 2, 3, 1, 1, {{3, 1}, {3, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 0}, {0, 0}, {0, 1}}},
        {2, 2, 1, 0, 0, {{1, 0}, {0, 0}, {1, 1}, {0, 1}}},
        {2, 2, 2, 1, 0, {{0, 1}, {0, 0}, {1, 1}, {1, 0}}},
        {2, 2, 7, 0, 0, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
        {2, 2, -1, 1, 1, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
    };
    for (const Case& c : cases)
        for (std::size_t n = 0; n < c.order.size(); ++n)
            EXPECT_EQ(videoToDMXPixelAt(qint64(n), c.w, c.h, c.corner, c.direction, c.wrap), c.order[n])
                << c.w << "x" << c.h << " corner " << c.corner << " dir " << c.direction << " wrap " << c.wrap
                << " pixel " << n;
}

TEST(VideoToDMXWalk, DefaultsFillChannelsOneTo144OfPortZero)
{
    Rig rig(2);
    const auto img = ramp(8, 6);
    rig.write(img, 8, 6, VideoToDMXSettings{});
    // 8 by 6 is 48 pixels, exactly one universe at the default setting, and 48 * 3 bytes end at
    // channel 144, so the second port must not even be notified.
    EXPECT_EQ(rig.ports[0].lastWritten(), 144);
    EXPECT_EQ(rig.ports[0].changes, 1);
    EXPECT_EQ(rig.ports[1].changes, 0);
    for (int k = 0; k < 48; ++k)
        for (int r = 0; r < 3; ++r)
            ASSERT_EQ(rig.ports[0].at(1 + k * 3 + r), (k + r) % 256) << k << " " << r;
    EXPECT_EQ(rig.ports[0].at(145), 0xEE);
}

TEST(VideoToDMXWalk, UniverseSplits)
{
    struct Case {
        const char* what;
        VideoToDMXSettings s;
        int w, h, portCount;
        std::vector<int> lastChannel;   // per port, 0 when untouched
    };
    const auto with = [](auto edit) {
        VideoToDMXSettings s;
        edit(s);
        return s;
    };
    // Starting at 10 leaves 503 channels in a port: of 200 * 3 = 600 bytes, 97 move on to channels
    // 10..106 of the next. Padding is cut to 511, so after channels 1..3 the second pixel would
    // begin at 4 + 511 = 515, which is channel 3 of the next port. A start of 900 becomes 512 and
    // leaves room for one byte per port.
    const Case cases[] = {
        {"RGB 170 from 10", with([](auto& s) { s.pixelsPerUniverse = 170; s.startChannel = 10; }), 200, 1, 2, {512, 10 + 96}},
        {"RGB 170 from 1", with([](auto& s) { s.pixelsPerUniverse = 170; }), 171, 1, 2, {510, 3}},
        {"RGBW 128", with([](auto& s) { s.pixelsPerUniverse = 128; s.colorMode = 4; }), 16, 16, 3, {512, 512, 0}},
        {"10 per universe, two ports", with([](auto& s) { s.pixelsPerUniverse = 10; }), 8, 6, 2, {30, 30}},
        {"1x1 with padding", with([](auto& s) { s.pixelPadding = 5; }), 1, 1, 1, {3}},
        {"start past 512", with([](auto& s) { s.startChannel = 900; }), 2, 1, 2, {512, 512}},
        {"start 0", with([](auto& s) { s.startChannel = 0; }), 2, 1, 1, {6}},
        {"no pixels per universe", with([](auto& s) { s.pixelsPerUniverse = 0; }), 2, 1, 2, {3, 3}},
        {"negative per universe", with([](auto& s) { s.pixelsPerUniverse = -4; }), 1, 1, 1, {3}},
        {"negative padding", with([](auto& s) { s.pixelPadding = -3; }), 2, 1, 1, {6}},
        {"huge padding", with([](auto& s) { s.pixelPadding = 1 << 30; }), 2, 1, 2, {3, 5}},
        {"port past the end", with([](auto& s) { s.portIndex = 2; }), 2, 1, 2, {0, 0}},
        {"negative port", with([](auto& s) { s.portIndex = -1; }), 2, 1, 2, {0, 0}},
        {"second port", with([](auto& s) { s.portIndex = 1; }), 2, 1, 2, {0, 6}},
    };
    for (const Case& c : cases) {
        Rig rig(c.portCount);
        const auto img = ramp(c.w, c.h);
        rig.write(img, c.w, c.h, c.s);
        for (int i = 0; i < c.portCount; ++i) {
            EXPECT_EQ(rig.ports[i].lastWritten(), c.lastChannel[i]) << c.what << " port " << i;
            // However many pixels a port takes, it is notified once per write, and a port that got
            // nothing is not notified.
            EXPECT_EQ(rig.ports[i].changes, c.lastChannel[i] ? 1 : 0) << c.what << " port " << i;
        }
    }
}

TEST(VideoToDMXWalk, ThirdByteOfPixel167StartsTheNextPort)
{
    Rig rig(2);
    const auto img = ramp(200, 1);
    VideoToDMXSettings s;
    s.pixelsPerUniverse = 170;
    s.startChannel = 10;
    rig.write(img, 200, 1, s);
    // Channels 10..512 hold 167 whole pixels, then pixel 167's red and green.
    EXPECT_EQ(rig.ports[0].at(10 + 167 * 3), 167);
    EXPECT_EQ(rig.ports[0].at(512), 168);
    EXPECT_EQ(rig.ports[1].at(10), 169);   // its blue
    EXPECT_EQ(rig.ports[1].at(11), 168);   // pixel 168's red
    EXPECT_EQ(rig.ports[1].at(9), 0xEE);
}

TEST(VideoToDMXWalk, PaddingKeepsBytesAndBlackOutZeroesColours)
{
    Rig rig(1, 7);
    const auto img = ramp(3, 1);
    VideoToDMXSettings s;
    s.pixelPadding = 1;
    rig.write(img, 3, 1, s);
    const int expect[] = {0, 1, 2, 7, 1, 2, 3, 7, 2, 3, 4, 7};
    for (int c = 1; c <= 12; ++c)
        EXPECT_EQ(rig.ports[0].at(c), expect[c - 1]) << "channel " << c;
    // Written over the lit result, so the zeros show that black-out writes colours rather than
    // skipping them, while the padding channels still hold the 7.
    rig.write(img, 3, 1, s, true);
    const int dark[] = {0, 0, 0, 7, 0, 0, 0, 7, 0, 0, 0, 7};
    for (int c = 1; c <= 12; ++c)
        EXPECT_EQ(rig.ports[0].at(c), dark[c - 1]) << "black-out channel " << c;
}

TEST(VideoToDMXWalk, ColourModelsReadTheirBytes)
{
    const std::vector<std::uint8_t> red = {255, 0, 0, 255};
    const std::vector<std::uint8_t> mixed = {10, 20, 31, 40};
    struct Case {
        qint64 mode;
        const std::vector<std::uint8_t>* img;
        std::vector<int> bytes;
    };
    // Grey is the mean of the first three bytes: 255 / 3 = 85, and 61 / 3 gives 20; counting the
    // fourth byte would give 25 for the second image. The unknown mode 9 writes three channels
    // like RGB.
    const Case cases[] = {
        {0, &red, {85}}, {0, &mixed, {20}}, {1, &red, {255, 0, 0}}, {2, &mixed, {10, 20, 31}},
        {3, &mixed, {10, 20, 31, 40}}, {4, &mixed, {10, 20, 31, 40}}, {9, &mixed, {10, 20, 31}},
    };
    for (const Case& c : cases) {
        Rig rig(1);
        VideoToDMXSettings s;
        s.colorMode = c.mode;
        rig.write(*c.img, 1, 1, s);
        for (std::size_t i = 0; i < c.bytes.size(); ++i)
            EXPECT_EQ(rig.ports[0].at(int(i) + 1), c.bytes[i]) << "mode " << c.mode << " byte " << i;
        EXPECT_EQ(rig.ports[0].at(int(c.bytes.size()) + 1), 0xEE) << "mode " << c.mode;
    }
}

} // namespace
