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
        int major = -1, minor = -1;
        PLSysVersion::parseRelease(QString::fromLatin1(c.release), &major, &minor);
        EXPECT_EQ(major, c.major);
        EXPECT_EQ(minor, c.minor);
    }
    EXPECT_GT(PLSysVersion::majorSysVersion(), 0);   // this machine's kernel
    EXPECT_GE(PLSysVersion::minorSysVersion(), 0);
}
