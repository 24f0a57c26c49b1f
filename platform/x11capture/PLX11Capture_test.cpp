#include "platform/x11capture/PLX11Capture.h"

#include <gtest/gtest.h>

#include <xcb/randr.h>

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
