#pragma once
// A UDP port that receives OSC and hands every message to its delegate on the port's dispatch
// thread, which reads the socket itself. A second thread watches it: while a delegate stalls, it
// drains the socket into a large ring, so that a slow delegate never leaves datagrams to overflow
// the kernel's buffer; the dispatch thread takes what the ring holds first. Messages come from a
// pool and are refilled once nobody holds them, so a steady stream allocates nothing. With
// MIRX_NETWORK=loopback it listens on 127.0.0.1 only, else on every interface. Main thread for set-up (create, start, setPort, teardown); label, port,
// delegate and snapshot reads from any thread; delegate calls on the port's dispatch thread.
#include "platform/basics/PLPublished.h"
#include "platform/foundation/MirxObject.h"
#include "platform/osc/OSCMessage.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class OSCInPortDelegateProtocol {
public:
    virtual ~OSCInPortDelegateProtocol() = default;
    // On the port's thread (or the thread that parsed a raw packet for the port).
    virtual void receivedOSCMessage(const OSCMessage::Ptr& msg) { (void)msg; }
};

class OSCInPort : public MirxObject, public std::enable_shared_from_this<OSCInPort> {
public:
    using Ptr = std::shared_ptr<OSCInPort>;

    // A port bound to the UDP port (0: any free one, see port()), not yet started; nullptr when
    // the port cannot be opened.
    static Ptr createWithPort(std::uint16_t port, const QString& labelled);
    // The same for a subclass constructed as T(port, label).
    template <class T> static std::shared_ptr<T> createPortOfClass(std::uint16_t port, const QString& label)
    {
        auto p = std::make_shared<T>(port, label);
        if (!p->_open(port))
            return nullptr;
        return p;
    }

    OSCInPort(std::uint16_t port, const QString& label);   // opens nothing: use the factories
    ~OSCInPort() override;
    OSCInPort(const OSCInPort&) = delete;
    OSCInPort& operator=(const OSCInPort&) = delete;

    QString description() const override;

    void start();   // starts receiving; nothing when running or torn down
    void stop();    // stops and waits for the thread (from the port's own thread: no wait)
    bool isRunning() const;

    std::uint16_t port() const;
    // Moves to another UDP port, keeping the old one when the new one cannot be opened.
    bool setPort(std::uint16_t port);
    QString portLabel() const;
    void setPortLabel(const QString& label);

    std::shared_ptr<OSCInPortDelegateProtocol> delegate() const;
    void setDelegate(const std::weak_ptr<OSCInPortDelegateProtocol>& d);

    // {"portLabel": text, "port": number}
    QVariantMap createSnapshot() const;

    // Hands messages to the delegate as if they had arrived here (the receive path and
    // OSCPacket::parseRawBuffer use it).
    void handleParsedMessages(const QList<OSCMessage::Ptr>& msgs);

    virtual void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // Malformed packets logged one by one before the log goes quiet (then every 1000th).
    static constexpr int kLoggedBadPackets = 10;

private:
    struct Receiver;   // socket, wake-up descriptors and the ring, shared with the threads
    struct Delivery;   // the delivering thread's reused list and message pool
    bool _open(std::uint16_t port);
    std::shared_ptr<Receiver> _makeReceiver(int fd);   // takes the socket; closes it on failure
    static void _drain(std::shared_ptr<Receiver> r);
    static void _dispatch(std::shared_ptr<Receiver> r);
    void _handleDatagram(const char* bytes, qsizetype length, std::uint32_t fromAddr, std::uint16_t fromPort,
                         Delivery& delivery);

    mutable std::mutex lock_;   // guards everything below but the atomics
    std::shared_ptr<Receiver> receiver_;
    std::thread thread_;           // drains the socket
    std::thread dispatchThread_;   // parses and calls the delegate
    std::uint16_t port_ = 0;
    QString label_;
    // Looked up per batch by the delivering thread: published, without the lock.
    PLPublished<const std::weak_ptr<OSCInPortDelegateProtocol>> delegate_{std::make_shared<const std::weak_ptr<OSCInPortDelegateProtocol>>()};
    std::atomic<bool> deleted_{false};
    std::atomic<std::uint64_t> badPackets_{0};
    std::atomic<int> advertisement_{0};   // the zero-conf token of this running port, 0 when none

    // Advertises the running port under its label (again, after a change); withdraws it first.
    void _advertise();
};
