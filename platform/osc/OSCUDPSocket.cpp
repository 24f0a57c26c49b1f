/*
 * Opens and sizes non-blocking IPv4 datagram sockets, turns host text into addresses and back, and
 * reads queued datagrams in batches. Addresses and ports are in host byte order for callers and
 * are swapped only where they enter or leave a socket structure.
 */
#include "platform/osc/OSCUDPSocket.h"

#include "platform/foundation/PLNetwork.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace OSCUDPSocket {

int openBound(std::uint16_t port, std::uint16_t* boundPort)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    // Text that is no dotted address falls back to loopback. The zeroed address left otherwise
    // would mean every interface.
    if (::inet_pton(AF_INET, PLNetworkBindAddress().toLatin1().constData(), &a.sin_addr) != 1)
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        // close() may overwrite errno, so bind's error is kept for the caller.
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    sockaddr_in got{};
    socklen_t len = sizeof got;
    // With port 0 the kernel picks the port, so it is read back. If that fails, the requested
    // number is reported.
    if (boundPort)
        *boundPort = ::getsockname(fd, reinterpret_cast<sockaddr*>(&got), &len) == 0 ? ntohs(got.sin_port) : port;
    return fd;
}

int enlargeReceiveBuffer(int fd, int bytes)
{
    if (fd < 0)
        return -1;
    int current = 0;
    socklen_t len = sizeof current;
    if (::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &current, &len) != 0)
        return -1;
    // Only ever grows the buffer. The result of the call is not needed, as the size is read again
    // below.
    if (current < bytes)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);   // capped, never refused for size
    len = sizeof current;
    return ::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &current, &len) == 0 ? current : -1;
}

bool resolveIPv4(const QString& host, bool allowLookup, std::uint32_t* hostOrder)
{
    const QString h = host.trimmed();
    if (h.isEmpty())
        return false;
    // INADDR_LOOPBACK is already in host order, so unlike the other results it is not swapped.
    if (h.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        *hostOrder = INADDR_LOOPBACK;
        return true;
    }
    in_addr a{};
    if (::inet_pton(AF_INET, h.toLatin1().constData(), &a) == 1) {
        *hostOrder = ntohl(a.s_addr);
        return true;
    }
    if (!allowLookup)
        return false;
    addrinfo hints{};
    // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* res = nullptr;
    if (::getaddrinfo(h.toUtf8().constData(), nullptr, &hints, &res) != 0 || !res)
        return false;
    *hostOrder = ntohl(reinterpret_cast<const sockaddr_in*>(res->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(res);
    return true;
}

QString dottedIPv4(std::uint32_t hostOrder)
{
    return QStringLiteral("%1.%2.%3.%4").arg(hostOrder >> 24).arg((hostOrder >> 16) & 0xff).arg((hostOrder >> 8) & 0xff).arg(hostOrder & 0xff);
}

int DatagramBatch::receive(int fd)
{
    // The headers are rebuilt before every call because the kernel writes into them: msg_namelen,
    // for one, comes back as the sender address's actual length.
    for (int i = 0; i < kBatch; ++i) {
        iov_[i] = {buf_.data() + std::size_t(i) * kSlot, kSlot};
        msgs_[i] = {};
        msgs_[i].msg_hdr.msg_name = &from_[i];
        msgs_[i].msg_hdr.msg_namelen = sizeof from_[i];
        msgs_[i].msg_hdr.msg_iov = &iov_[i];
        msgs_[i].msg_hdr.msg_iovlen = 1;
    }
    return ::recvmmsg(fd, msgs_, kBatch, MSG_DONTWAIT, nullptr);
}

// `i` must be below the count the last receive() returned; other slots hold no sender from that
// call.
std::uint32_t DatagramBatch::fromAddr(int i) const { return ntohl(from_[i].sin_addr.s_addr); }

std::uint16_t DatagramBatch::fromPort(int i) const { return ntohs(from_[i].sin_port); }

void closeQuietly(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

} // namespace OSCUDPSocket
