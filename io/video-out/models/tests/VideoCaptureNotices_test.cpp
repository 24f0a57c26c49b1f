/*
 * Posts notices over a private D-Bus daemon and looks at the calls that arrive. The fixture starts
 * a daemon for each test and points VideoCaptureNotices at its address; a test that wants a server
 * then registers FakeServer on the same bus under the standard notification name and path. Calls
 * and replies move while the event loop turns, so the waits call spin() in their conditions.
 */
#include "io/video-out/models/VideoCaptureNotices.h"

#include "platform/testing/PLWaitFor.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// A notification server on a private bus: answers Notify with ids 7, 8, ... and keeps the calls.
class FakeServer : public QDBusVirtualObject {
public:
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QStringLiteral("Notify"))
            return false;
        // Kept before the reply is built, so the first call already counts and is answered with 6
        // + 1 = 7. An id of 0 would be no use here, as it means "replace nothing" in Notify.
        calls.append(message.arguments());
        connection.send(message.createReply(QVariant::fromValue<uint>(uint(6 + calls.size()))));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
    QList<QVariantList> calls;
};

// processEvents() handles what is pending and does not wait for more; a few turns also catch
// events that the earlier ones queued.
void spin()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

class VideoCaptureNoticesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "no dbus-daemon";
        // Without a fork the daemon stays this QProcess's own child, so TearDown can terminate it.
        // It prints its address as a line on standard output.
        daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                     QStringLiteral("--print-address")});
        ASSERT_TRUE(daemon.waitForStarted(5000));
        // canReadLine() comes first because waitForReadyRead() reports new data only and would
        // miss a line that is already buffered.
        ASSERT_TRUE(PLWaitFor([&] { return daemon.canReadLine() || daemon.waitForReadyRead(100); }, std::chrono::seconds(10)));
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
        VideoCaptureNotices::useBusForTests(address);
    }
    void TearDown() override
    {
        // Connections are kept by name. Dropping this one lets the next test connect to its own
        // daemon under the same name instead of getting the old connection back.
        QDBusConnection::disconnectFromBus(QStringLiteral("notice-server"));
        VideoCaptureNotices::useBusForTests(QString());
        // TearDown also runs after SetUp skipped, when the daemon was never started.
        if (daemon.state() != QProcess::NotRunning) {
            daemon.terminate();
            daemon.waitForFinished(5000);
        }
    }
    QProcess daemon;
    QString address;
};

} // namespace

TEST_F(VideoCaptureNoticesTest, ANoticeReachesTheServerAndARepeatReplacesIt)
{
    QDBusConnection peer = QDBusConnection::connectToBus(address, QStringLiteral("notice-server"));
    ASSERT_TRUE(peer.isConnected());
    FakeServer server;
    ASSERT_TRUE(peer.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &server));
    ASSERT_TRUE(peer.registerService(QStringLiteral("org.freedesktop.Notifications")));

    VideoCaptureNotices::post(QStringLiteral("VidCapFirstWarn"), QStringLiteral("Warning: Low Disk Space"), QStringLiteral("body one"));
    ASSERT_TRUE(PLWaitFor([&] { spin(); return server.calls.size() == 1; }, std::chrono::seconds(10)));
    const QVariantList first = server.calls[0];
    // Notify's eight arguments; the ones read here are the id to replace at 1, the summary at 3
    // and the body at 4.
    ASSERT_EQ(first.size(), 8);
    EXPECT_EQ(first[1].toUInt(), 0u) << "nothing to replace yet";
    EXPECT_EQ(first[3].toString(), QStringLiteral("Warning: Low Disk Space"));
    EXPECT_EQ(first[4].toString(), QStringLiteral("body one"));

    // The same identifier replaces the notice the server showed (id 7); another gets its own.
    ASSERT_TRUE(PLWaitFor([&] { spin(); return VideoCaptureNotices::shownIDForTests(QStringLiteral("VidCapFirstWarn")) == 7u; },
                          std::chrono::seconds(10)));
    // Posted only once id 7 is known: the id comes with the server's reply, after the call itself
    // has arrived, so waiting for the call alone would be too early.
    VideoCaptureNotices::post(QStringLiteral("VidCapFirstWarn"), QStringLiteral("Warning: Low Disk Space"), QStringLiteral("body two"));
    ASSERT_TRUE(PLWaitFor([&] { spin(); return server.calls.size() == 2; }, std::chrono::seconds(10)));
    EXPECT_EQ(server.calls[1][1].toUInt(), 7u);
    VideoCaptureNotices::post(QStringLiteral("VidCapSecondWarn"), QStringLiteral("Warning: Recording Halted"), QStringLiteral("b"));
    ASSERT_TRUE(PLWaitFor([&] { spin(); return server.calls.size() == 3; }, std::chrono::seconds(10)));
    EXPECT_EQ(server.calls[2][1].toUInt(), 0u);
    EXPECT_FALSE(VideoCaptureNotices::unavailableLoggedForTests());
}

TEST_F(VideoCaptureNoticesTest, NoServerOrNoBusDropsTheNoticeWithOneLogLine)
{
    // A bus with no notification server: the call fails, said once.
    VideoCaptureNotices::post(QStringLiteral("VidCapFirstWarn"), QStringLiteral("t"), QStringLiteral("b"));
    // The failure comes back as a reply on the bus, after post() has returned, so it has to be
    // waited for.
    ASSERT_TRUE(PLWaitFor([&] { spin(); return VideoCaptureNotices::unavailableLoggedForTests(); }, std::chrono::seconds(10)));
    // No bus at all: dropped, nothing waits.
    VideoCaptureNotices::useBusForTests(QStringLiteral("unix:path=/nonexistent/mirx-no-bus"));
    VideoCaptureNotices::post(QStringLiteral("VidCapFirstWarn"), QStringLiteral("t"), QStringLiteral("b"));
    spin();
    EXPECT_TRUE(VideoCaptureNotices::unavailableLoggedForTests());
}
