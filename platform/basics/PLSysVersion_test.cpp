/*
 * Checks parseRelease on full, partial and oversized release strings, then that the running kernel
 * reports a major number above 0, and last that the system version given to callers falls on the
 * wanted side of each threshold.
 */
#include "platform/basics/PLSysVersion.h"

#include <gtest/gtest.h>

TEST(PLSysVersion, ReadsTheLeadingNumbersOfARelease)
{
    struct Case {
        const char* release;
        int major, minor;
    };
    const Case cases[] = {
        {"6.1.0-18-amd64", 6, 1},
        {"5.15.153.1-microsoft-standard-WSL2", 5, 15},
        {"6", 6, 0},
        {"6.8rc3", 6, 8},
        {" 4.19 \n", 4, 19},
        {"", 0, 0},
        {"linux", 0, 0},
        {"99999999999999.1", 999999999, 1},   // never overflows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.release);
        // Both start at -1, which no case expects, so an output that parseRelease left unwritten
        // fails the check.
        int major = -1, minor = -1;
        PLSysVersion::parseRelease(QString::fromLatin1(c.release), &major, &minor);
        EXPECT_EQ(major, c.major);
        EXPECT_EQ(minor, c.minor);
    }
    EXPECT_GT(PLSysVersion::kernelMajorVersion(), 0);   // this machine's kernel
    EXPECT_GE(PLSysVersion::kernelMinorVersion(), 0);
}

TEST(PLSysVersion, CallersSeeACurrentSystem)
{
    // The thresholds the callers use, each with the answer a current system must give.
    const int v = PLSysVersion::majorSysVersion();
    // Each comparison is evaluated with v as the table is built: at 18 "below 18" is false, while
    // 17 would turn it true and fail that row.
    const struct {
        const char* check;
        bool holds;
        bool wanted;
    } cases[] = {
        {"above 8: windows may join all spaces", v > 8, true},
        {"17 or lower: early-driver alert", v <= 17, false},
        {"9: leaky-system workaround", v == 9, false},
        {"at least 6: tap observers", v >= 6, true},
        {"below 15: HID checks off", v < 15, false},
        {"15 or lower: table row offset", v <= 15, false},
        {"below 18: old bounds origin and width", v < 18, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.holds, c.wanted) << c.check;
    EXPECT_EQ(PLSysVersion::minorSysVersion(), 0);
}
