/*
 * Posts go to the main thread, which sends an asynchronous Notify call and keeps the id the server
 * answers with. The next post of the same identifier sends that id along, so the server replaces
 * the notice instead of adding one. Failures, whether no bus or an error reply, end in a log line
 * that is written once.
 */
#include "io/video-out/models/VideoCaptureNotices.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QHash>
#include <QStringList>
#include <QVariantMap>

#include <atomic>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// Main-thread state.
QString busAddress;
QHash<QString, uint> shownIDs;   // identifier -> the server's id, so a repeat replaces it
std::atomic<bool> unavailableLogged{false};

void logUnavailable(const QString& why)
{
    // Only the logging is limited to once: later posts are still tried, so a server that appears
    // afterwards gets them.
    if (!unavailableLogged.exchange(true))
        PLLog("ERR: notifications disabled, unable to post in %s (%s)", "VideoCaptureNotices::post", qPrintable(why));
}

QDBusConnection bus()
{
    if (busAddress.isEmpty())
        return QDBusConnection::sessionBus();
    return QDBusConnection::connectToBus(busAddress, QStringLiteral("mirx-videocapture-notices"));
}

void postOnMain(const QString& identifier, const QString& title, const QString& body)
{
    QDBusConnection b = bus();
    if (!b.isConnected()) {
        logUnavailable(QStringLiteral("no session bus"));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    // Critical urgency: the warning must reach a performer who is busy with the show.
    const QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue<uchar>(2)}};
    // An id of 0 asks for a new notice, and the last argument, -1, leaves the display time to the
    // server. The urgency hint above has to travel as a byte, hence the uchar.
    call << QStringLiteral("Mirx") << shownIDs.value(identifier, 0u) << QString() << title << body << QStringList()
         << hints << qint32(-1);
    auto* watcher = new QDBusPendingCallWatcher(b.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [identifier](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError())
            logUnavailable(reply.error().message());
        else
            shownIDs.insert(identifier, reply.value());
        // Deleted later because the watcher is still emitting its signal here.
        w->deleteLater();
    });
}

} // namespace

void VideoCaptureNotices::post(const QString& identifier, const QString& title, const QString& body)
{
    // The strings are captured by value, as the caller's may be gone when the block runs.
    runOnMain([identifier, title, body] { postOnMain(identifier, title, body); }, true);
}

void VideoCaptureNotices::useBusForTests(const QString& address)
{
    // Connections are cached by name: without this, connecting to a new address would return the
    // old connection.
    if (!busAddress.isEmpty())
        QDBusConnection::disconnectFromBus(QStringLiteral("mirx-videocapture-notices"));
    busAddress = address;
    // The ids belong to the server on the previous bus and mean nothing to another one.
    shownIDs.clear();
    unavailableLogged.store(false);
}

bool VideoCaptureNotices::unavailableLoggedForTests()
{
    return unavailableLogged.load();
}

uint VideoCaptureNotices::shownIDForTests(const QString& identifier)
{
    return shownIDs.value(identifier, 0u);
}
