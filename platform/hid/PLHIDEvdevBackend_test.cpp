#include "platform/hid/PLHIDBackend.h"
#include "platform/hid/PLHIDManager.h"

#include <linux/input-event-codes.h>

#include <gtest/gtest.h>

// Each mapped axis lands on a usage the table names, so its node is named after it.
TEST(PLHIDEvdev, AxesMapToNamedUsagesAndCookiesCarryTypeAndCode)
{
    const auto m = PLHIDManager::createWithBackend(PLHIDScriptedBackend::create());
    struct Case { unsigned code; int32_t page, usage; const char* name; };
    for (const Case& c : {Case{ABS_X, 1, 0x30, "X"}, Case{ABS_Y, 1, 0x31, "Y"}, Case{ABS_RZ, 1, 0x35, "Rz"},
                          Case{ABS_THROTTLE, 2, 0xBB, "Throttle"}, Case{ABS_BRAKE, 2, 0xC5, "Brake"},
                          Case{ABS_HAT0Y, 1, 0x39, "Hat switch"}}) {
        int32_t page = -1, usage = -1;
        ASSERT_TRUE(PLHIDEvdevAxisUsage(c.code, &page, &usage)) << c.code;
        EXPECT_EQ(page, c.page) << c.code;
        EXPECT_EQ(usage, c.usage) << c.code;
        EXPECT_EQ(m->displayStringForUsagePage(page, usage), c.name) << c.code;
    }
    int32_t page = 0, usage = 0;
    EXPECT_FALSE(PLHIDEvdevAxisUsage(ABS_MT_POSITION_X, &page, &usage));
    EXPECT_EQ(PLHIDEvdevCookie(EV_ABS, ABS_X), 3u << 16);
    EXPECT_EQ(PLHIDEvdevCookie(EV_KEY, BTN_SOUTH), (1u << 16) | 0x130);
}
