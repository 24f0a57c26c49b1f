#pragma once
// The OSC manager's kind of input port: the framework's port under its own description. Threads
// as OSCInPort.
#include "platform/osc/OSCInPort.h"

class M5OSCInPort : public OSCInPort {
public:
    using Ptr = std::shared_ptr<M5OSCInPort>;

    // nullptr when the UDP port cannot be opened.
    static Ptr createWithPort(std::uint16_t port, const QString& labelled);
    M5OSCInPort(std::uint16_t port, const QString& label);   // opens nothing: use the factory

    QString description() const override;   // "<M5OSCInPort label, port>"
};
