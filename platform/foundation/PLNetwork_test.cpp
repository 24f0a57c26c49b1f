/*
 * Checks how the environment value selects a policy and what each policy then allows. Policies
 * built from a value are tested side by side; the free functions are tested only for the value the
 * test process itself runs with, since that is read once.
 */
#include "platform/foundation/PLNetwork.h"

#include <gtest/gtest.h>

TEST(PLNetwork, SwitchReadsOnlyLoopback)
{
    // The whole trimmed value must match, in any case: blanks and a line break around it are
    // ignored, but loopback2 is not the switch.
    const struct {
        const char* value;
        bool loopback;
    } cases[] = {
        {"loopback", true}, {" Loopback\n", true}, {"LOOPBACK", true},
        {"", false}, {"normal", false}, {"loopback2", false}, {"0", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PLNetworkPolicy::fromEnvironmentValue(QByteArray(c.value)).loopbackOnly(), c.loopback) << c.value;

    // The tests themselves run with MIRX_NETWORK=loopback.
    EXPECT_TRUE(PLNetworkLoopbackOnly());
    EXPECT_EQ(PLNetworkBindAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(PLNetworkAllowsZeroConf());
    EXPECT_FALSE(PLNetworkAllowsBroadcast());
    EXPECT_FALSE(PLNetworkAllowsOutsideRequests());
}

TEST(PLNetwork, DestinationsUnderEachPolicy)
{
    const PLNetworkPolicy loop = PLNetworkPolicy::fromEnvironmentValue("loopback");
    // An empty value stands for the normal policy.
    const PLNetworkPolicy open = PLNetworkPolicy::fromEnvironmentValue({});
    const struct {
        const char* host;
        bool loopbackAllows;
        bool normalAllows;
    } cases[] = {
        {"127.0.0.1", true, true}, {"127.8.9.10", true, true}, {"localhost", true, true}, {"::1", true, true},
        {"10.0.0.2", false, true}, {"255.255.255.255", false, true}, {"224.0.0.251", false, true},
        {"example.com", false, true}, {"127.0.0.1.evil.com", false, true}, {"127.0.0", false, true},
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(loop.allowsDestination(QString::fromLatin1(c.host)), c.loopbackAllows) << c.host;
        EXPECT_EQ(open.allowsDestination(QString::fromLatin1(c.host)), c.normalAllows) << c.host;
    }
    EXPECT_TRUE(loop.allowsDestination(std::uint32_t(0x7F000001)));
    EXPECT_FALSE(loop.allowsDestination(std::uint32_t(0xC0A80001)));
    EXPECT_TRUE(open.allowsDestination(std::uint32_t(0xC0A80001)));
    EXPECT_EQ(open.bindAddress(), QStringLiteral("0.0.0.0"));
    EXPECT_TRUE(open.allowsZeroConf());
}
