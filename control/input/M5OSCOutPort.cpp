/*
 * Makes output ports that announce their teardown before it happens. Explicit teardown and the
 * destructor share one atomic flag, so the notification goes out at most once.
 */
#include "control/input/M5OSCOutPort.h"

#include "platform/foundation/NotificationCenter.h"

M5OSCOutPort::Ptr M5OSCOutPort::createWithAddress(const QString& address, std::uint16_t port, const QString& labelled)
{
    return createPortOfClass<M5OSCOutPort>(address, port, labelled);
}

M5OSCOutPort::M5OSCOutPort(const QString& address, std::uint16_t port, const QString& label) : OSCOutPort(address, port, label) {}

M5OSCOutPort::~M5OSCOutPort()
{
    if (!announced_.load())
        M5OSCOutPort::prepareToBeDeleted();
}

QString M5OSCOutPort::description() const
{
    return QStringLiteral("<M5OSCOutPort %1, %2:%3>").arg(portLabel(), addressString()).arg(port());
}

void M5OSCOutPort::prepareToBeDeleted()
{
    // The exchange lets a single caller through, even when two threads tear down together.
    if (announced_.exchange(true) || deleted())
        return;
    // Posted first, while the port is still intact for observers.
    NotificationCenter::defaultCenter().post(DIZAZOutPortDeletionNotification, this);
    OSCOutPort::prepareToBeDeleted();
}
