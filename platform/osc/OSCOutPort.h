#pragma once
// A UDP destination for OSC. sendThisMessage() may be called from any thread and never blocks:
// the datagram is handed to a non-blocking socket or dropped. With MIRX_NETWORK=loopback only
// loopback destinations are allowed; another destination is refused with a log line and every
// send to it answers false. Host names are looked up when set (on the caller's thread), never
// when sending. Set-up on the main thread; everything else from any thread.
#include "platform/foundation/MirxObject.h"
#include "platform/osc/OSCMessage.h"

#include <QString>
#include <QVariantMap>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class OSCPacket;

class OSCOutPort : public MirxObject, public std::enable_shared_from_this<OSCOutPort> {
public:
    using Ptr = std::shared_ptr<OSCOutPort>;

    // nullptr only when no socket can be made; an unusable address still makes a port, which
    // sends nothing until it is pointed elsewhere.
    static Ptr createWithAddress(const QString& address, std::uint16_t port, const QString& labelled);
    template <class T> static std::shared_ptr<T> createPortOfClass(const QString& address, std::uint16_t port, const QString& label)
    {
        auto p = std::make_shared<T>(address, port, label);
        if (!p->_open())
            return nullptr;
        return p;
    }

    OSCOutPort(const QString& address, std::uint16_t port, const QString& label);   // use the factories
    ~OSCOutPort() override;
    OSCOutPort(const OSCOutPort&) = delete;
    OSCOutPort& operator=(const OSCOutPort&) = delete;

    QString description() const override;

    QString addressString() const;
    std::uint16_t port() const;
    QString portLabel() const;
    void setPortLabel(const QString& label);
    void setAddressString(const QString& address);
    void setPort(std::uint16_t port);
    void setAddressString(const QString& address, std::uint16_t andPort);
    // The destination as an IPv4 address in host byte order; 0 when the address is unusable.
    std::uint32_t rawAddress() const;
    // Whether sends can go out now (the address is usable and the network allows it).
    bool destinationAllowed() const;

    bool sendThisMessage(const OSCMessage::Ptr& msg);
    bool sendThisPacket(const OSCPacket& packet);

    // {"portLabel": text, "addressString": text, "port": number}
    QVariantMap createSnapshot() const;

    virtual void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

private:
    // Messages up to this many bytes are encoded on the sender's stack.
    static constexpr int kStackPacket = 1536;
    bool sendBytes(const char* payload, int length);
    bool _open();
    // Looks the address up without holding lock_ (a resolver may take seconds and senders must
    // never wait on it), then stores it unless a later change has been stored meanwhile.
    void _setDestination(const QString& address, const std::uint16_t* port);

    struct Socket;   // closes its descriptor when the last sender lets go of it

    mutable std::mutex lock_;
    std::shared_ptr<Socket> socket_;
    QString address_;
    std::uint16_t port_ = 0;
    QString label_;
    std::uint32_t raw_ = 0;
    bool allowed_ = false;
    std::uint64_t destinationGeneration_ = 0;
    std::atomic<bool> deleted_{false};
};
