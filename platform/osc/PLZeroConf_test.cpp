#include "platform/foundation/PLNetwork.h"
#include "platform/osc/PLZeroConf.h"
#include "platform/testing/PLLogCapture.h"

#include <gtest/gtest.h>

// Tests run loopback-only: a browser says so once, in its own words, and advertises nothing.
TEST(PLZeroConf, OffOnALoopbackOnlyNetworkWithOneLineNamingItsServices)
{
    ASSERT_TRUE(PLNetworkLoopbackOnly());
    PLLogCapture log;
    PLZeroConf z(QStringLiteral("_test._udp"), QStringLiteral("Test"), QStringLiteral("peers are typed in"));
    EXPECT_EQ(z.serviceType(), "_test._udp");
    EXPECT_FALSE(z.isAvailable());
    EXPECT_EQ(z.advertise(QStringLiteral("input"), 9000), 0);
    z.withdraw(0);
    EXPECT_FALSE(z.isAvailable());
    EXPECT_EQ(log.count("zero-conf: off on a loopback-only network; Test peers are typed in"), 1);
    EXPECT_EQ(log.count("zero-conf"), 1);
}
