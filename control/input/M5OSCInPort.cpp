/*
 * Makes input ports of this class through the framework's createPortOfClass, and describes them by
 * label and port number.
 */
#include "control/input/M5OSCInPort.h"

M5OSCInPort::Ptr M5OSCInPort::createWithPort(std::uint16_t port, const QString& labelled)
{
    return OSCInPort::createPortOfClass<M5OSCInPort>(port, labelled);
}

M5OSCInPort::M5OSCInPort(std::uint16_t port, const QString& label) : OSCInPort(port, label) {}

QString M5OSCInPort::description() const
{
    return QStringLiteral("<M5OSCInPort %1, %2>").arg(portLabel()).arg(port());
}
