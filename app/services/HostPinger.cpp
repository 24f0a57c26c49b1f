/*
 * Answers once, through a callback, whether a host can be reached within a time limit. A
 * HostPinger is made per request and frees itself: the name is resolved to an IPv4 address, a
 * Probe tries that address, and complete() reports the result. Timeout, lookup and probe all end
 * in complete(), and the first to get there wins. It relies on a running event loop.
 */
#include "app/services/HostPinger.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLNetwork.h"

#include <QHostInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Takes an accepted TCP connection as proof of reachability; a refused one counts as a failure
// like any other error. The socket is a child of the context and goes with it.
class ConnectProbe : public HostPinger::Probe {
public:
    void start(const QHostAddress& address, quint16 port, QObject* context, std::function<void(bool)> done) override
    {
        auto* socket = new QTcpSocket(context);
        QObject::connect(socket, &QTcpSocket::connected, context, [socket, done] {
            socket->abort();
            done(true);
        });
        QObject::connect(socket, &QTcpSocket::errorOccurred, context, [done] { done(false); });
        socket->connectToHost(address, port);
    }
};

// An echo request on an unprivileged ICMP datagram socket: the kernel fills in the identifier and
// the checksum of what we send and hands back only replies to this socket.
class EchoProbe : public HostPinger::Probe {
public:
    ~EchoProbe() override
    {
        // The notifier watches the descriptor, so it goes before the descriptor is closed.
        delete notifier_;
        if (fd_ >= 0)
            ::close(fd_);
    }

    void start(const QHostAddress& address, quint16 port, QObject* context, std::function<void(bool)> done) override
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd_ < 0) {
            // These errors mean ICMP sockets are not permitted or not supported here, so a TCP
            // connection is tried instead. Others, such as running out of descriptors, answer
            // false.
            if (errno == EACCES || errno == EPERM || errno == EPROTONOSUPPORT || errno == EAFNOSUPPORT) {
                fallback_ = std::make_unique<ConnectProbe>();
                fallback_->start(address, port, context, std::move(done));
            } else {
                PLLog("\t\tHostPinger: no ICMP socket: %s", std::strerror(errno));
                // The answer is posted so that done never runs inside start().
                QTimer::singleShot(0, context, [done] { done(false); });
            }
            return;
        }
        icmphdr request{};
        request.type = ICMP_ECHO;
        request.un.echo.sequence = htons(1);
        char packet[sizeof(icmphdr) + 8] = {};
        std::memcpy(packet, &request, sizeof request);
        // Exactly 8 bytes are copied, leaving out the terminator, to fill the space after the
        // header.
        std::memcpy(packet + sizeof request, "Mirx6png", 8);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(address.toIPv4Address());
        if (::sendto(fd_, packet, sizeof packet, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) {
            PLLog("\t\tHostPinger: echo not sent: %s", std::strerror(errno));
            QTimer::singleShot(0, context, [done] { done(false); });
            return;
        }
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read);
        QObject::connect(notifier_, &QSocketNotifier::activated, context, [this, done] {
            char reply[1500];
            const ssize_t n = ::recv(fd_, reply, sizeof reply, 0);
            // The cast keeps the comparison signed; otherwise a failed recv, which gives -1, would
            // pass as a huge length. Anything but an echo reply is ignored, and the wait goes on
            // until the timeout.
            if (n >= ssize_t(sizeof(icmphdr)) && reinterpret_cast<const icmphdr*>(reply)->type == ICMP_ECHOREPLY)
                done(true);
        });
    }

private:
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;   // owned
    // Set only when no ICMP socket could be opened; fd_ is then still negative.
    std::unique_ptr<HostPinger::Probe> fallback_;
};

} // namespace

std::unique_ptr<HostPinger::Probe> HostPinger::makeEchoProbe() { return std::make_unique<EchoProbe>(); }
std::unique_ptr<HostPinger::Probe> HostPinger::makeConnectProbe() { return std::make_unique<ConnectProbe>(); }

void HostPinger::pingAddressString(const QString& host, double timeoutSeconds, Block block, quint16 tcpPort)
{
    pingAddressString(host, timeoutSeconds, std::move(block), tcpPort, nullptr);
}

void HostPinger::pingAddressString(const QString& host, double timeoutSeconds, Block block, quint16 tcpPort,
                                   std::unique_ptr<Probe> probe)
{
    // Written as a negation so that NaN is refused too. A refused request makes no pinger, and its
    // block is never called.
    if (!(timeoutSeconds > 0) || host.isEmpty() || !block)
        return;
    auto* pinger = new HostPinger(std::move(block), tcpPort, probe ? std::move(probe) : makeEchoProbe());
    // The clock starts before the lookup, so one limit covers everything: with 5 seconds, a 3
    // second lookup leaves 2 for the probe. The cap of one day keeps the milliseconds within an
    // int.
    pinger->timeout_->start(int(std::min(timeoutSeconds * 1000.0, 86400000.0)));
    QPointer<HostPinger> alive = pinger;
    const QHostAddress literal(host);
    if (!literal.isNull()) {
        QTimer::singleShot(0, pinger, [pinger, literal] { pinger->resolved(literal); });
        return;
    }
    // A name that is not allowed is answered before any lookup is sent out.
    if (PLNetworkLoopbackOnly() && !PLNetworkAllowsDestination(host)) {
        QTimer::singleShot(0, pinger, [pinger] { pinger->complete(false); });
        return;
    }
    QHostInfo::lookupHost(host, pinger, [alive](const QHostInfo& info) {
        if (!alive)
            return;
        // The first IPv4 address is used. A failed lookup or a host with only IPv6 addresses falls
        // through to false.
        for (const QHostAddress& a : info.addresses())
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                alive->resolved(a);
                return;
            }
        alive->complete(false);
    });
}

HostPinger::HostPinger(Block block, quint16 port, std::unique_ptr<Probe> probe)
    : block_(std::move(block)), port_(port), probe_(std::move(probe))
{
    timeout_ = new QTimer(this);
    timeout_->setSingleShot(true);
    timeout_->setTimerType(Qt::PreciseTimer);
    connect(timeout_, &QTimer::timeout, this, [this] { complete(false); });
}

HostPinger::~HostPinger() = default;

void HostPinger::resolved(const QHostAddress& address)
{
    // The timeout may already have answered while the pinger still waits for its deferred
    // deletion.
    if (done_ || !probe_)
        return;
    // An IPv6 literal skips the lookup and is turned down here. The address is checked even for
    // names, since a permitted name could resolve to any address.
    if (address.protocol() != QAbstractSocket::IPv4Protocol || !PLNetworkAllowsDestination(address.toIPv4Address())) {
        complete(false);
        return;
    }
    QPointer<HostPinger> alive = this;
    probe_->start(address, port_, this, [alive](bool ok) {
        if (alive)
            alive->complete(ok);
    });
}

void HostPinger::complete(bool reachable)
{
    // Makes late results harmless: an echo arriving after the timeout, or a second one, stops
    // here.
    if (done_)
        return;
    done_ = true;
    timeout_->stop();
    // Moved into a local, so the callback does not depend on the pinger's members while it runs.
    Block block = std::move(block_);
    deleteLater();   // the probe and its socket go with the pinger, after the event that ended it
    block(reachable);
}
