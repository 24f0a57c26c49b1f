#include "platform/foundation/PLNetwork.h"
#include "platform/oscquery/DIZAZQueryZeroConf.h"
#include "platform/testing/PLChildProcess.h"
#include "platform/testing/PLLogCapture.h"

#include <QCoreApplication>
#include <QFile>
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

// Without an Avahi daemon a normal network also leaves zero-conf off with one line. Run in a child
// with MIRX_NETWORK unset to "normal"; only the daemon's local socket is tried, nothing is sent.
TEST(DIZAZQueryZeroConf, NoDaemonMeansDiscoveryOff)
{
    if (QFile::exists("/run/avahi-daemon/socket"))
        GTEST_SKIP() << "an Avahi daemon runs here";
    if (PLNetworkLoopbackOnly()) {
        PLChildProcess child;
        ASSERT_TRUE(child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=DIZAZQueryZeroConf.NoDaemonMeansDiscoveryOff"},
                                {"MIRX_NETWORK=normal"}));
        ASSERT_TRUE(child.waitForFinished(60000));
        const QByteArray out = child.readAllStandardOutput() + child.readAllStandardError();
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        EXPECT_EQ(out.count("no Avahi daemon"), 1) << out.toStdString();
        return;
    }
    PLLogCapture log;
    auto& z = DIZAZQueryZeroConf::defaultZeroConf();
    EXPECT_FALSE(z.isAvailable());
    EXPECT_FALSE(z.isAvailable());
    EXPECT_EQ(log.count("no Avahi daemon"), 1);
}
