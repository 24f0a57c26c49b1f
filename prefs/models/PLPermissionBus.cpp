/*
 * Puts one blocking method call to a bus per question and turns the reply into a plain value. Both
 * functions take the connection, give up at once if it is not connected, and fold error replies
 * and empty replies into one failure result: NoBus for the name question, an invalid QVariant for
 * the property.
 */
#include "prefs/models/PLPermissionBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace {
QDBusConnection bus(bool systemBus)
{
    return systemBus ? QDBusConnection::systemBus() : QDBusConnection::sessionBus();
}
} // namespace

PLBusAnswer PLPermissionBusHasName(bool systemBus, const QString& name, int timeoutMs)
{
    QDBusConnection c = bus(systemBus);
    if (!c.isConnected())
        return PLBusAnswer::NoBus;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    call << name;
    const QDBusMessage reply = c.call(call, QDBus::Block, timeoutMs);
    // A timeout also arrives as an error reply, so it ends here too. Absent therefore means that
    // the bus itself said nobody owns the name.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return PLBusAnswer::NoBus;
    return reply.arguments().first().toBool() ? PLBusAnswer::Present : PLBusAnswer::Absent;
}

QVariant PLPermissionBusProperty(bool systemBus, const QString& service, const QString& path, const QString& interface,
                                 const QString& property, int timeoutMs)
{
    QDBusConnection c = bus(systemBus);
    if (!c.isConnected())
        return {};
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << interface << property;
    const QDBusMessage reply = c.call(call, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const QVariant v = reply.arguments().first();
    // Properties.Get wraps its value in a D-Bus variant. Unwrapping it here lets callers use
    // toBool() or toString() directly.
    return v.canConvert<QDBusVariant>() ? v.value<QDBusVariant>().variant() : v;
}
