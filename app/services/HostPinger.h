#pragma once
// A one-shot reachability probe with a time-out and a completion block: an ICMP echo on an
// unprivileged datagram socket, or, where the system refuses such sockets
// (net.ipv4.ping_group_range), a TCP connect to the given port within the same time. The block is
// called exactly once: YES for a reply (or a connection), NO for a failure or the time-out; an
// answer after the time-out calls nothing. With MIRX_NETWORK=loopback only 127.0.0.1 is probed;
// any other host answers NO. Nothing waits: name look-up, echo and connect are asynchronous.
// Started, run and completed on the calling thread, which needs an event loop (the main thread at
// launch). The pinger owns itself until it completes.
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QTimer;

class HostPinger : public QObject {
public:
    using Block = std::function<void(bool reachable)>;

    // What answers for one address; done may be called any number of times, only the first
    // call before the time-out counts.
    class Probe {
    public:
        virtual ~Probe() = default;
        virtual void start(const QHostAddress& address, quint16 port, QObject* context, std::function<void(bool)> done) = 0;
    };

    // A time-out of 0 or less, an empty host or no block starts nothing; the block is never called.
    static void pingAddressString(const QString& host, double timeoutSeconds, Block block, quint16 tcpPort = 443);
    // The same with the probe given (tests); null: the echo with its TCP fallback.
    static void pingAddressString(const QString& host, double timeoutSeconds, Block block, quint16 tcpPort,
                                  std::unique_ptr<Probe> probe);

    // The echo with its fallback, for the pinger and tests.
    static std::unique_ptr<Probe> makeEchoProbe();
    // The TCP connect alone.
    static std::unique_ptr<Probe> makeConnectProbe();

    ~HostPinger() override;

private:
    HostPinger(Block block, quint16 port, std::unique_ptr<Probe> probe);
    void resolved(const QHostAddress& address);
    void complete(bool reachable);

    Block block_;
    quint16 port_;
    std::unique_ptr<Probe> probe_;   // dropped at completion
    QTimer* timeout_ = nullptr;      // child of this
    bool done_ = false;
};
