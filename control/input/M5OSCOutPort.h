#pragma once
// The OSC manager's kind of output port: the framework's port, which announces its teardown with
// "DIZAZOutPortDeletionNotification" (object: the port) so that senders drop it and look their
// port up again. Threads as OSCOutPort; the notification is posted on the tearing-down thread.
#include "platform/osc/OSCOutPort.h"

#include <atomic>

inline const QString DIZAZOutPortDeletionNotification = QStringLiteral("DIZAZOutPortDeletionNotification");

class M5OSCOutPort : public OSCOutPort {
public:
    using Ptr = std::shared_ptr<M5OSCOutPort>;

    // nullptr only when no socket can be made.
    static Ptr createWithAddress(const QString& address, std::uint16_t port, const QString& labelled);
    M5OSCOutPort(const QString& address, std::uint16_t port, const QString& label);   // use the factory
    ~M5OSCOutPort() override;

    QString description() const override;   // "<M5OSCOutPort label, address:port>"

    // Posts the notification once, then tears the port down. A port released without it runs it
    // from its destructor.
    void prepareToBeDeleted() override;

    // An output made for a remote OSCQuery server's write-back lasts as long as the mirror: it
    // is left out of the ports saved to the defaults, so it never comes back as a user's output.
    void setKeptOutOfDefaults(bool kept) { keptOutOfDefaults_.store(kept); }
    bool keptOutOfDefaults() const { return keptOutOfDefaults_.load(); }

private:
    std::atomic<bool> announced_{false};
    std::atomic<bool> keptOutOfDefaults_{false};
};
