/*
 * Keeps one UDP destination with its socket and sends OSC datagrams to it. The factory opens the
 * socket and then resolves the address, while a send encodes the message, copies socket and
 * destination under lock_ and calls sendto after letting the lock go. Address changes number
 * themselves before their lookup, so that of overlapping ones the latest wins. Teardown sets
 * deleted_ and gives up the port's share of the socket, and later sends answer false.
 */
#include "platform/osc/OSCOutPort.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/foundation/PLNetwork.h"
#include "platform/osc/OSCPacket.h"
#include "platform/osc/OSCUDPSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

// A sender holds its own shared_ptr during sendto. Without it, teardown could close fd in mid-send
// and the system could give the same number to another file.
struct OSCOutPort::Socket {
    int fd = -1;
    explicit Socket(int f) : fd(f) {}
    ~Socket() { OSCUDPSocket::closeQuietly(fd); }
};

OSCOutPort::Ptr OSCOutPort::createWithAddress(const QString& address, std::uint16_t port, const QString& labelled)
{
    return createPortOfClass<OSCOutPort>(address, port, labelled);
}

OSCOutPort::OSCOutPort(const QString& address, std::uint16_t port, const QString& label)
    : address_(address.trimmed()), port_(port), label_(label)
{
}

OSCOutPort::~OSCOutPort()
{
    // Qualified because the derived part is already gone here: a subclass's override cannot run
    // from this destructor.
    if (!deleted_.load())
        OSCOutPort::prepareToBeDeleted();
}

QString OSCOutPort::description() const
{
    std::lock_guard g(lock_);
    return QStringLiteral("<OSCOutPort %1, %2:%3>").arg(label_, address_).arg(port_);
}

bool OSCOutPort::_open()
{
    // Bound like every socket here, so that under loopback-only nothing leaves 127.0.0.1.
    const int fd = OSCUDPSocket::openBound(0, nullptr);
    if (fd < 0) {
        PLLog("\t\terr: could not make a socket for OSC output %s: %s",
              PLLogBounded(portLabel()).constData(), std::strerror(errno));
        return false;
    }
    // Without SO_BROADCAST the system refuses a send to a broadcast address. The result is not
    // checked, since other destinations work without the option.
    if (PLNetworkAllowsBroadcast()) {
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    }
    {
        std::lock_guard g(lock_);
        socket_ = std::make_shared<Socket>(fd);
    }
    _setDestination(addressString(), nullptr);
    return true;
}

void OSCOutPort::_setDestination(const QString& address, const std::uint16_t* port)
{
    const QString trimmed = address.trimmed();
    std::uint64_t generation = 0;
    {
        // The number is taken before the lookup. If change A gets 1 and is slow, and B gets 2 and
        // is stored, A finds 1 != 2 and drops its address and port.
        std::lock_guard g(lock_);
        generation = ++destinationGeneration_;
    }
    std::uint32_t a = 0;
    const bool usable = OSCUDPSocket::resolveIPv4(trimmed, !PLNetworkLoopbackOnly(), &a);
    const bool allowed = usable && PLNetworkAllowsDestination(a);

    QString label;
    {
        std::lock_guard g(lock_);
        if (generation != destinationGeneration_)
            return;   // a later change was made while this one was being looked up
        // Address, port and permission change under one lock, so a sender cannot pair the new
        // address with the old port.
        address_ = trimmed;
        if (port)
            port_ = *port;
        raw_ = usable ? a : 0;
        allowed_ = allowed;
        label = label_;
    }
    // Logging is done from copies, with lock_ released, so a slow log does not hold up senders.
    if (allowed)
        return;
    if (PLNetworkLoopbackOnly() && (usable || !trimmed.isEmpty()))
        PLLog("\t\terr: OSC output %s refused destination %s: the network is loopback-only",
              PLLogBounded(label).constData(),
              PLLogBounded(trimmed).constData());
    else
        PLLog("\t\terr: OSC output %s cannot use the address \"%s\"", PLLogBounded(label).constData(),
              PLLogBounded(trimmed).constData());
}

QString OSCOutPort::addressString() const { std::lock_guard g(lock_); return address_; }
std::uint16_t OSCOutPort::port() const { std::lock_guard g(lock_); return port_; }
QString OSCOutPort::portLabel() const { std::lock_guard g(lock_); return label_; }
void OSCOutPort::setPortLabel(const QString& label) { std::lock_guard g(lock_); label_ = label; }
std::uint32_t OSCOutPort::rawAddress() const { std::lock_guard g(lock_); return raw_; }
bool OSCOutPort::destinationAllowed() const { std::lock_guard g(lock_); return allowed_ && socket_; }

void OSCOutPort::setAddressString(const QString& address)
{
    _setDestination(address, nullptr);
}

void OSCOutPort::setPort(std::uint16_t port)
{
    std::lock_guard g(lock_);
    port_ = port;
}

void OSCOutPort::setAddressString(const QString& address, std::uint16_t andPort)
{
    _setDestination(address, &andPort);
}

bool OSCOutPort::sendThisMessage(const OSCMessage::Ptr& msg)
{
    if (!msg || deleted_.load())
        return false;
    // A control's message fits on the stack: the send then allocates nothing.
    char stack[kStackPacket];
    // 0 means that the message did not fit or needs the heap path below, not that it is bad.
    if (const qsizetype n = OSCPacket::encodeInto(*msg, stack, sizeof stack); n > 0)
        return sendBytes(stack, int(n));
    const auto packet = OSCPacket::createWithContent(msg);
    if (!packet) {
        PLLog("\t\terr: could not encode %s for OSC output %s", PLLogBounded(msg->address()).constData(),
              PLLogBounded(portLabel()).constData());
        return false;
    }
    return sendThisPacket(*packet);
}

bool OSCOutPort::sendThisPacket(const OSCPacket& packet)
{
    return sendBytes(packet.payload(), packet.bufferLength());
}

bool OSCOutPort::sendBytes(const char* payload, int length)
{
    if (deleted_.load() || length <= 0)
        return false;
    if (length > OSCPacket::kMaxUDPPayload) {
        PLLog("\t\terr: OSC packet of %d bytes is too large for one datagram, not sent", length);
        return false;
    }
    std::shared_ptr<Socket> sock;
    sockaddr_in to{};
    {
        // One locked step gives a matching socket, address and port; port 0 counts as no
        // destination.
        std::lock_guard g(lock_);
        if (!allowed_ || !socket_ || port_ == 0)
            return false;
        sock = socket_;
        to.sin_family = AF_INET;
        to.sin_port = htons(port_);
        to.sin_addr.s_addr = htonl(raw_);
    }
    const ssize_t sent = ::sendto(sock->fd, payload, size_t(length), MSG_DONTWAIT | MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&to), sizeof to);
    // A full send buffer gives -1, which also ends here as false; there is no retry.
    return sent == length;
}

QVariantMap OSCOutPort::createSnapshot() const
{
    std::lock_guard g(lock_);
    return {{QStringLiteral("portLabel"), label_}, {QStringLiteral("addressString"), address_}, {QStringLiteral("port"), int(port_)}};
}

void OSCOutPort::prepareToBeDeleted()
{
    // exchange lets only the first caller through. A sender that already copied socket_ still
    // finishes, and the descriptor closes when that copy goes.
    if (deleted_.exchange(true))
        return;
    std::lock_guard g(lock_);
    socket_.reset();
}
