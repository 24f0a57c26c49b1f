#pragma once
// Small POSIX UDP helpers shared by the OSC ports. Any thread.
#include <QString>
#include <cstdint>
#include <netinet/in.h>
#include <sys/socket.h>
#include <vector>

namespace OSCUDPSocket {
// A non-blocking IPv4 UDP socket bound to the program's bind address (127.0.0.1 when the network
// is loopback-only, else every interface) and `port` (0: any). -1 on failure with errno set;
// `boundPort` gets the port actually bound.
int openBound(std::uint16_t port, std::uint16_t* boundPort);
// Asks for a receive buffer of `bytes` so that a burst of small datagrams (a controller's fader
// sweep, a show computer's cue storm) waits in the kernel instead of being dropped while the
// receiving thread is busy; the kernel caps it at net.core.rmem_max. The size the kernel reports
// afterwards (it counts its own bookkeeping, so it may be twice what was granted), -1 on failure.
inline constexpr int kLargeReceiveBufferBytes = 8 * 1024 * 1024;
int enlargeReceiveBuffer(int fd, int bytes = kLargeReceiveBufferBytes);
// A dotted IPv4 address or "localhost" as a host-order address; other names are looked up only
// when `allowLookup` is set (that may wait on the resolver). False when it cannot be read.
bool resolveIPv4(const QString& host, bool allowLookup, std::uint32_t* hostOrder);
QString dottedIPv4(std::uint32_t hostOrder);
void closeQuietly(int fd);

// Datagrams taken kBatch to a system call (recvmmsg), each into a slot that holds the largest one
// (65507 bytes), so that none is ever cut short. The buffer is allocated once; only the pages
// that datagrams touch become resident. One reading thread.
class DatagramBatch {
public:
    static constexpr int kBatch = 16;
    static constexpr std::size_t kSlot = 65536;
    DatagramBatch() : buf_(kBatch * kSlot) {}
    // Takes up to kBatch queued datagrams without waiting: how many, or -1 with errno (EAGAIN when
    // none is queued).
    int receive(int fd);
    const char* data(int i) const { return buf_.data() + std::size_t(i) * kSlot; }
    qsizetype length(int i) const { return qsizetype(msgs_[i].msg_len); }
    std::uint32_t fromAddr(int i) const;   // host order
    std::uint16_t fromPort(int i) const;

private:
    std::vector<char> buf_;
    mmsghdr msgs_[kBatch];
    iovec iov_[kBatch];
    sockaddr_in from_[kBatch];
};

} // namespace OSCUDPSocket
