/*
 * Asks the screensaver service for an inhibition without waiting, keeps the cookie it replies
 * with, and hands that cookie back to end the inhibition. Two one-way flags, requested and
 * released, limit this to one request and one release per object. They also settle the case where
 * the release comes before the reply.
 */
#include "shell/ScreenSaverInhibitor.h"

#include "platform/foundation/PLLog.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");
const char* const kWhere = "-[AppController keepDisplayAwake]";

// Only a bus that is announced is used: asking for the session bus otherwise may start one.
bool sessionBusAnnounced()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    // Without the address variable, a socket named bus in the runtime folder counts as announced,
    // for example /run/user/1000/bus.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

} // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(QObject* parent) : QObject(parent) {}

ScreenSaverInhibitor::~ScreenSaverInhibitor()
{
    release();
}

bool ScreenSaverInhibitor::inhibit(const QString& applicationName, const QString& reason)
{
    // True means a request was sent, not that it was granted; isInhibiting tells that once the
    // reply is in.
    if (requested_)
        return true;
    if (!sessionBusAnnounced() || !QDBusConnection::sessionBus().isConnected()) {
        PLLog("\t\terr %d making no-sleep assertion in %s", -1, kWhere);
        PLLog("\t\tno session bus: the display may sleep while Mirx runs");
        return false;
    }
    // Set only after the bus is found, so a call that returned false can be tried again.
    requested_ = true;
    QDBusMessage msg = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    msg << applicationName << reason;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(msg), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        // Deferred because the watcher is still emitting its signal; the reply is read from it
        // just below.
        w->deleteLater();
        const QDBusPendingReply<quint32> reply = *w;
        if (reply.isError()) {
            PLLog("\t\terr %d making no-sleep assertion in %s", int(reply.error().type()), kWhere);
            PLLog("\t\t%s", qPrintable(reply.error().message()));
            return;
        }
        // Here release() found cookie_ at 0 and sent nothing, so the cookie is returned as soon as
        // it arrives.
        if (released_)
            unInhibit(reply.value());   // quit came first
        else
            cookie_ = reply.value();
    });
    return true;
}

void ScreenSaverInhibitor::release()
{
    if (released_)
        return;
    // Set even when there is no cookie, since the pending reply checks it.
    released_ = true;
    if (cookie_ != 0)
        unInhibit(cookie_);
    cookie_ = 0;
}

void ScreenSaverInhibitor::unInhibit(quint32 cookie)
{
    QDBusMessage msg = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
    msg << cookie;
    // Blocks so that the call completes without an event loop, which may no longer run at quit.
    QDBusConnection::sessionBus().call(msg, QDBus::Block, 500);
}
