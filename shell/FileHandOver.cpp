/*
 * Passes file paths between two processes over the session bus: the sender makes one blocking
 * call, and the receiver exports an object whose slot feeds each path to a callback. Both sides
 * use the same service name and object path, so a change to either must reach both.
 */
#include "shell/FileHandOver.h"

#include "platform/foundation/PLLog.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QObject>

namespace {

const QString kService = QString::fromLatin1(FileHandOver::kServiceName);
const QString kPath = QStringLiteral("/");
constexpr int kCallTimeoutMs = 5000;

class Receiver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mirx.Mirx6")
public:
    explicit Receiver(std::function<void(const QString&)> open) : open_(std::move(open)) {}

public slots:
    Q_SCRIPTABLE void openFiles(const QStringList& paths)
    {
        for (const QString& p : paths)
            if (!p.isEmpty() && open_)
                open_(QFileInfo(p).absoluteFilePath());
    }

private:
    std::function<void(const QString&)> open_;
};

} // namespace

namespace FileHandOver {

bool handToRunningInstance(const QStringList& files)
{
    if (files.isEmpty())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kService).value())
        return false;
    QStringList absolute;
    // Relative names are resolved in the caller's working directory, which the receiver need not
    // share.
    for (const QString& f : files)
        absolute << QFileInfo(f).absoluteFilePath();
    // The third argument is the interface, so kService must equal the receiver's "D-Bus Interface"
    // class info.
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("openFiles"));
    call << absolute;
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        PLLog("\t\terr: the running Mirx didn't take the files: %s", qPrintable(reply.errorMessage()));
        return false;
    }
    return true;
}

bool listen(std::function<void(const QString& path)> open)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    static Receiver* receiver = nullptr;   // lives with the process
    // A second call keeps the first callback and ignores the new one.
    if (!receiver) {
        receiver = new Receiver(std::move(open));
        if (!bus.registerObject(kPath, receiver, QDBusConnection::ExportScriptableSlots))
            return false;
    }
    // The name comes last, so a caller that sees it registered finds the object already there.
    return bus.registerService(kService);
}

} // namespace FileHandOver

#include "FileHandOver.moc"
