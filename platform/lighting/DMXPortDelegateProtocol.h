#pragma once
// What a DMX port (and the lighting manager) tells its delegate. Called on the framework's
// threads or on the thread that changed the port, never under a lock of the port or the manager.
#include <memory>

class DMXPort;

class DMXPortDelegateProtocol {
public:
    virtual ~DMXPortDelegateProtocol() = default;
    // The port's address or mode changed; null from a manager whose whole port set changed.
    virtual void portSetupChanged(const std::shared_ptr<DMXPort>& port) { (void)port; }
    // New data arrived for a receiving port (receive thread).
    virtual void portChannelsUpdated(const std::shared_ptr<DMXPort>& port) { (void)port; }
    // Whether the port may be sent now (send thread).
    virtual bool portWillSend(const std::shared_ptr<DMXPort>& port)
    {
        (void)port;
        return true;
    }
};
