// Revealing files asks the desktop's file manager over the session bus to select them: a private
// bus with a stand-in file manager records the call.
#include "platform/files/PLFileReveal.h"
#include "platform/testing/PLWaitFor.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// org.freedesktop.FileManager1 answering ShowItems by remembering its arguments.
class StandInFileManager : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return QString(); }
    // Returning false leaves a call unhandled, and Qt then answers the caller with an error
    // itself. Only ShowItems is recorded and given a reply here.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QLatin1String("ShowItems"))
            return false;
        const QList<QVariant> args = message.arguments();
        if (!args.isEmpty())
            shown = args.first().toStringList();
        connection.send(message.createReply());
        return true;
    }
    QStringList shown;
};

} // namespace

TEST(FileBrowserReveal, TheFileManagerIsAskedToSelectTheFiles)
{
    QProcess bus;
    // --nofork keeps the daemon as this direct child, so terminate() below reaches it, and
    // --print-address writes the bus address to the standard output that is read next.
    bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                              QStringLiteral("--print-address")});
    ASSERT_TRUE(bus.waitForStarted(10000)) << "dbus-daemon is needed (package dbus)";
    ASSERT_TRUE(PLWaitFor([&] { return bus.canReadLine() || bus.waitForReadyRead(100); }));
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    ASSERT_FALSE(address.isEmpty());
    // Qt opens its session bus connection on first use and then keeps it, so the address has to be
    // in the environment before the reveal call.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());

    StandInFileManager manager;
    {
        // The handle may go out of scope: Qt keeps the named connection open until
        // disconnectFromBus(), which runs while the manager it points to is still alive.
        QDBusConnection fake = QDBusConnection::connectToBus(address, QStringLiteral("stand-in"));
        ASSERT_TRUE(fake.isConnected());
        ASSERT_TRUE(fake.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager));
        ASSERT_TRUE(fake.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    }
    // Three URLs go in and two come out: the https one is dropped, the order stays, and the space
    // in "a b.mov" arrives as %20.
    PLFileReveal::revealURLsInFileManager({QUrl::fromLocalFile(QStringLiteral("/media/show/a b.mov")),
                                                    QUrl(QStringLiteral("https://example.org/x")),
                                                    QUrl::fromLocalFile(QStringLiteral("/media/show/c.png"))});
    EXPECT_TRUE(PLWaitFor([&] { return !manager.shown.isEmpty(); }));
    EXPECT_EQ(manager.shown, (QStringList{QStringLiteral("file:///media/show/a%20b.mov"),
                                          QStringLiteral("file:///media/show/c.png")}))
        << "only local files, as URIs";
    QDBusConnection::disconnectFromBus(QStringLiteral("stand-in"));
    bus.terminate();
    bus.waitForFinished(5000);
}
