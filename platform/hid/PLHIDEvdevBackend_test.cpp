#include "platform/hid/PLHIDBackend.h"
#include "platform/hid/PLHIDManager.h"

#include <linux/input-event-codes.h>

#include <gtest/gtest.h>

#include <vector>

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

// After dropped reports libevdev resends the current state as resync events: those reach the
// nodes like any other, and reading goes on after the resync.
TEST(PLHIDEvdev, DrainKeepsTheStateResentAfterDroppedReports)
{
    using S = PLHIDEvdevStep;
    struct Case {
        const char* name;
        std::vector<S> steps;
        bool live;
        QList<QPair<uint32_t, int64_t>> expected;   // cookie, value
    };
    const uint32_t x = PLHIDEvdevCookie(EV_ABS, ABS_X), south = PLHIDEvdevCookie(EV_KEY, BTN_SOUTH);
    const std::vector<Case> cases = {
        {"events, a report end skipped", {{S::Event, EV_ABS, ABS_X, 7}, {S::Event, EV_SYN, SYN_REPORT, 0}, {S::Drained}}, true,
         {{x, 7}}},
        {"resync state kept, then normal reading",
         {{S::Event, EV_ABS, ABS_X, 1}, {S::SyncEvent, EV_SYN, SYN_DROPPED, 0}, {S::SyncEvent, EV_ABS, ABS_X, 90},
          {S::SyncEvent, EV_KEY, BTN_SOUTH, 1}, {S::SyncEvent, EV_REL, REL_X, 4}, {S::Drained},
          {S::Event, EV_KEY, BTN_SOUTH, 0}, {S::Drained}},
         true, {{x, 1}, {x, 90}, {south, 1}, {south, 0}}},
        {"gone mid-resync", {{S::SyncEvent, EV_SYN, SYN_DROPPED, 0}, {S::SyncEvent, EV_ABS, ABS_X, 3}, {S::Gone}}, false, {{x, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t i = 0;
        std::vector<bool> syncAsked;
        QList<PLHIDEvent> out;
        const bool live = PLHIDEvdevDrain("d", [&](bool sync) {
            syncAsked.push_back(sync);
            return i < c.steps.size() ? c.steps[i++] : S{S::Gone};
        }, &out);
        EXPECT_EQ(live, c.live);
        EXPECT_EQ(i, c.steps.size());
        QList<QPair<uint32_t, int64_t>> got;
        for (const PLHIDEvent& e : out) {
            EXPECT_EQ(e.deviceId, "d");
            got.append({e.cookie, e.value});
        }
        EXPECT_EQ(got, c.expected);
        // Once a resync starts its events are asked for in sync mode until it is drained.
        for (size_t k = 1; k < syncAsked.size(); ++k)
            EXPECT_EQ(syncAsked[k], c.steps[k - 1].status == S::SyncEvent) << k;
    }
}
