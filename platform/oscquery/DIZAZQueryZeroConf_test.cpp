#include "platform/foundation/PLNetwork.h"
#include "platform/oscquery/DIZAZQueryZeroConf.h"
#include "platform/testing/PLLogCapture.h"

#include <gtest/gtest.h>

// Tests run loopback-only: zero-conf stays off, says so once, and browsing and advertising do nothing.
TEST(DIZAZQueryZeroConf, OffOnALoopbackOnlyNetworkWithOneLogLine)
{
    ASSERT_TRUE(PLNetworkLoopbackOnly());
    PLLogCapture log;
    auto& z = DIZAZQueryZeroConf::defaultZeroConf();
    EXPECT_FALSE(z.isAvailable());
    EXPECT_EQ(z.advertise("Mirx6-OSCQuery", 3546), 0);
    bool called = false;
    z.startBrowsing([&](const DIZAZQueryZeroConfService&) { called = true; }, [&](const QString&) { called = true; });
    z.withdraw(0);
    z.stopBrowsing();
    EXPECT_FALSE(z.isAvailable());
    EXPECT_EQ(log.count("zero-conf"), 1);
    EXPECT_FALSE(called);
}
