#include "platform/x11capture/PLX11Capture.h"

#include <gtest/gtest.h>

#include <xcb/randr.h>

#include <vector>

TEST(PLX11ModeRate, FollowsTheModeTiming)
{
    struct Case {
        uint32_t clock, hTotal, vTotal, flags;
        double rate;
    } const cases[] = {
        {148500000, 2200, 1125, 0, 60.0},                                 // 1080p60
        {148500000, 2200, 1125, XCB_RANDR_MODE_FLAG_INTERLACE, 120.0},    // fields, as xrandr counts them
        {25175000, 800, 525, 0, 59.94},                                   // 640x480
        {25175000, 800, 525, XCB_RANDR_MODE_FLAG_DOUBLE_SCAN, 29.97},
        {0, 1920, 1080, 0, 0},                                            // Xvfb: no timing
        {148500000, 0, 1125, 0, 0},
        {148500000, 2200, 0, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(PLX11ModeRate(c.clock, c.hTotal, c.vTotal, c.flags), c.rate, 0.01) << c.clock << " " << c.flags;
}

// X's B, G, R, pad pixels come out as R, G, B, 255 whatever the pad held, for widths that end
// inside a vector and rows wider than their pixels, from a row other than the first.
TEST(PLX11PixelsToRGBA, SwapsRedAndBlueAndMakesEveryPixelOpaque)
{
    for (const int width : {1, 3, 4, 7, 16, 21}) {
        const int height = 3;
        const qsizetype bytesPerRow = qsizetype(width) * 4 + 8;
        std::vector<uint8_t> in(size_t(bytesPerRow) * height, 0xee);
        auto at = [&](int x, int y) { return &in[size_t(y) * size_t(bytesPerRow) + size_t(x) * 4]; };
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* p = at(x, y);
                p[0] = uint8_t(x * 3 + y);         // blue
                p[1] = uint8_t(0x80 + x + y);      // green
                p[2] = uint8_t(0xf0 - x - y * 5);  // red
                p[3] = uint8_t(x * 37);            // pad: anything
            }
        const PLX11Pixels pixels{in.data(), width, height, bytesPerRow};
        std::vector<uint8_t> out(size_t(width) * 2 * 4 + 4, 0x11);
        PLX11PixelsToRGBA(pixels, 1, 2, out.data());
        for (int y = 1; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t* o = &out[(size_t(y - 1) * size_t(width) + size_t(x)) * 4];
                const uint8_t* p = at(x, y);
                EXPECT_EQ(o[0], p[2]) << width << " " << x << "," << y;
                EXPECT_EQ(o[1], p[1]) << width << " " << x << "," << y;
                EXPECT_EQ(o[2], p[0]) << width << " " << x << "," << y;
                EXPECT_EQ(o[3], 255) << width << " " << x << "," << y;
            }
        // Nothing past the rows asked for.
        EXPECT_EQ(out[out.size() - 1], 0x11) << width;
    }
}
