/*
 * Moves Art-Net datagrams between one UDP port and two handlers. start opens the descriptors,
 * reads the interface list and launches both threads; the receive thread sleeps in poll, the send
 * thread on a condition variable with a deadline. stop wakes both, joins them without holding the
 * lock and only then closes the descriptors. The lock guards the descriptors, the address lists
 * and the stopping flag, and sendTo holds it while sending, so a descriptor is not closed under a
 * send. Addresses and ports are in host order except inside the socket structures.
 */
#include "platform/lighting/ArtNetTransport.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLNetwork.h"
#include "platform/lighting/ArtNetWire.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr std::uint32_t kLoopback = INADDR_LOOPBACK;   // 127.0.0.1, host order

// The whole 127 block counts as loopback, not just the one address in kLoopback.
bool isLoopback(std::uint32_t a) { return (a >> 24) == 127; }

QString dotted(std::uint32_t a)
{
    return QStringLiteral("%1.%2.%3.%4").arg(a >> 24).arg((a >> 16) & 0xff).arg((a >> 8) & 0xff).arg(a & 0xff);
}

// Resets the caller's descriptor to -1, so a second call does nothing and cannot close a number
// that has since been reused.
void closeQuietly(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}
} // namespace

ArtNetTransport::ArtNetTransport(std::uint16_t port, std::uint16_t destinationPort, DatagramHandler onDatagram,
                                 PassHandler onPass)
    : port_(port), destinationPort_(destinationPort), onDatagram_(std::move(onDatagram)), onPass_(std::move(onPass))
{
}

ArtNetTransport::~ArtNetTransport() { stop(); }

void ArtNetTransport::setInterfaceAddress(std::uint32_t addr)
{
    // Zero passes through unchanged, as it stands for every interface; a refused address is
    // replaced by loopback rather than reported.
    if (addr && PLNetworkLoopbackOnly() && !isLoopback(addr))
        addr = kLoopback;
    chosen_.store(addr);
}

QList<std::uint32_t> ArtNetTransport::usableAddresses()
{
    if (PLNetworkLoopbackOnly())
        return {kLoopback};
    QList<std::uint32_t> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return out;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // getifaddrs can list an interface without an address, so the null check must come before
        // the family is read.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK))
            continue;
        const std::uint32_t a = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
        if (a && !out.contains(a))
            out.append(a);
    }
    ::freeifaddrs(list);
    return out;
}

namespace {
// The broadcast address of the up interface holding addr; 0 when it has none.
std::uint32_t broadcastOf(std::uint32_t addr)
{
    std::uint32_t b = 0;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return 0;
    for (ifaddrs* i = list; i && !b; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP) ||
            !(i->ifa_flags & IFF_BROADCAST) || !i->ifa_broadaddr)
            continue;
        if (ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr) == addr)
            b = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_broadaddr)->sin_addr.s_addr);
    }
    ::freeifaddrs(list);
    return b;
}
} // namespace

// Takes no lock itself: start calls it with lock_ held, and locking again would deadlock because
// the mutex is not recursive.
void ArtNetTransport::_readInterfaces()
{
    ownAddresses_.clear();
    destinations_.clear();
    localAddress_ = 0;
    if (const std::uint32_t chosen = chosen_.load()) {
        ownAddresses_.append(chosen);
        localAddress_ = chosen;
        if (!PLNetworkAllowsBroadcast()) {
            destinations_.append(kLoopback);
        } else {
            const std::uint32_t b = broadcastOf(chosen);
            // With no broadcast address found for the interface, the limited broadcast address is
            // used, so the list is never left empty.
            destinations_.append(b ? b : INADDR_BROADCAST);
        }
        return;
    }
    if (PLNetworkLoopbackOnly()) {
        ownAddresses_.append(kLoopback);
        destinations_.append(kLoopback);
        localAddress_ = kLoopback;
        return;
    }
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) == 0) {
        for (ifaddrs* i = list; i; i = i->ifa_next) {
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP))
                continue;
            const std::uint32_t a = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
            // Loopback addresses are recorded as the program's own before the loop skips them as
            // destinations; isOwnDatagram needs them to recognise local traffic.
            ownAddresses_.append(a);
            if (i->ifa_flags & IFF_LOOPBACK)
                continue;
            if (!localAddress_)
                localAddress_ = a;
            if ((i->ifa_flags & IFF_BROADCAST) && i->ifa_broadaddr) {
                const std::uint32_t b = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_broadaddr)->sin_addr.s_addr);
                // Two interfaces on the same network share a broadcast address; listing it twice
                // would send each packet there twice.
                if (b && !destinations_.contains(b))
                    destinations_.append(b);
            }
        }
        ::freeifaddrs(list);
    }
    // Reached when the interface list could not be read or held no broadcast interface.
    if (destinations_.isEmpty())
        destinations_.append(INADDR_BROADCAST);
}

bool ArtNetTransport::start()
{
    {
        std::lock_guard g(lock_);
        if (fd_ >= 0 && !stopping_)
            return true;
    }
    stop();   // threads that a handler stopped are joined here

    // Non-blocking, because the receive thread reads until nothing is left and would otherwise
    // hang in recvfrom, where the wake descriptor cannot reach it.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        PLLog("\t\terr: Art-Net: no socket: %s", std::strerror(errno));
        return false;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port_);
    const std::uint32_t chosen = chosen_.load();
    // If the bind address does not parse, the socket falls back to loopback rather than opening on
    // every interface.
    if (chosen)
        a.sin_addr.s_addr = htonl(chosen);
    else if (::inet_pton(AF_INET, PLNetworkBindAddress().toLatin1().constData(), &a.sin_addr) != 1)
        a.sin_addr.s_addr = htonl(kLoopback);
    const QString bindText = chosen ? dotted(chosen) : PLNetworkBindAddress();
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        PLLog("\t\terr: Art-Net: cannot bind UDP port %u on %s: %s", unsigned(port_), qPrintable(bindText),
              std::strerror(errno));
        ::close(fd);
        return false;
    }
    if (PLNetworkAllowsBroadcast()) {
        // Without this option the system refuses sends to a broadcast address.
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    }
    sockaddr_in got{};
    socklen_t len = sizeof got;
    // With port_ 0 the system picks the port, so the real number is read back; the broadcast
    // socket and isOwnDatagram both need it.
    const std::uint16_t bound = ::getsockname(fd, reinterpret_cast<sockaddr*>(&got), &len) == 0 ? ntohs(got.sin_port) : port_;
    // A socket bound to one address does not see that network's broadcasts: a second one does.
    int bfd = -1;
    if (chosen && PLNetworkAllowsBroadcast()) {
        if (const std::uint32_t b = broadcastOf(chosen)) {
            bfd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_in ba = a;
            ba.sin_port = htons(bound);
            ba.sin_addr.s_addr = htonl(b);
            // Failing here is not fatal: bfd returns to -1, poll ignores it, and direct datagrams
            // still arrive.
            if (bfd >= 0 && ::bind(bfd, reinterpret_cast<const sockaddr*>(&ba), sizeof ba) != 0) {
                PLLog("\t\terr: Art-Net: cannot bind UDP port %u on %s (broadcasts are not received): %s",
                      unsigned(bound), qPrintable(dotted(b)), std::strerror(errno));
                closeQuietly(bfd);
            }
        }
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        PLLog("\t\terr: Art-Net: no eventfd: %s", std::strerror(errno));
        ::close(fd);
        closeQuietly(bfd);
        return false;
    }

    // Members are set only now that every needed descriptor is open, so a failed start leaves the
    // transport stopped. The lock is held until both thread handles are stored, so a stop from a
    // handler finds them.
    std::lock_guard g(lock_);
    fd_ = fd;
    broadcastFd_ = bfd;
    wake_ = wake;
    // Must be cleared before the send thread starts, or its first wait would see the old stop and
    // end at once. The interfaces are also read first, so early datagrams can be checked against
    // the program's own addresses.
    stopping_ = false;
    boundPort_.store(bound);
    _readInterfaces();
    recvThread_ = std::thread([this, fd, bfd, wake] { _receiveLoop(fd, bfd, wake); });
    sendThread_ = std::thread([this] { _sendLoop(); });
    return true;
}

void ArtNetTransport::stop()
{
    std::thread recv, send;
    {
        std::lock_guard g(lock_);
        if (fd_ < 0)
            return;
        if (!stopping_) {
            stopping_ = true;
            const std::uint64_t one = 1;
            // Nothing reads this counter back, so the descriptor stays readable and the receive
            // thread sees the stop even if it was not in poll at this moment.
            [[maybe_unused]] ssize_t w = ::write(wake_, &one, sizeof one);
            wakeSend_.notify_all();
        }
        // A thread cannot join itself. The descriptors stay open with stopping_ set, so isRunning
        // is false and a later start or stop does the joining.
        const auto self = std::this_thread::get_id();
        if (recvThread_.get_id() == self || sendThread_.get_id() == self)
            return;   // from a handler: the threads end by themselves and are joined later
        // The handles are moved out so the joins run without the lock: the send loop, and a
        // handler that is sending, need it before they can finish.
        recv = std::move(recvThread_);
        send = std::move(sendThread_);
    }
    if (recv.joinable())
        recv.join();
    if (send.joinable())
        send.join();
    // Closed only after the joins; otherwise the number could be reused for another file while a
    // thread still polls it.
    std::lock_guard g(lock_);
    closeQuietly(fd_);
    closeQuietly(broadcastFd_);
    closeQuietly(wake_);
    boundPort_.store(0);
}

bool ArtNetTransport::isRunning() const
{
    std::lock_guard g(lock_);
    return fd_ >= 0 && !stopping_;
}

std::uint32_t ArtNetTransport::localAddress() const
{
    std::lock_guard g(lock_);
    return localAddress_;
}

bool ArtNetTransport::isOwnDatagram(std::uint32_t fromAddr, std::uint16_t fromPort) const
{
    // The port is compared first, as it is atomic and turns away most foreign traffic without the
    // lock.
    if (fromPort != boundPort_.load())
        return false;
    std::lock_guard g(lock_);
    // The system may use any 127 address as a local sender, so one that is not listed still counts
    // as own when kLoopback is.
    return ownAddresses_.contains(fromAddr) || (isLoopback(fromAddr) && ownAddresses_.contains(kLoopback));
}

bool ArtNetTransport::sendTo(const void* bytes, qsizetype size, std::uint32_t addr, std::uint16_t port)
{
    if (!PLNetworkAllowsDestination(addr) || port == 0 || size <= 0)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(addr);
    ssize_t sent = -1;
    int err = 0;
    {
        // Holding the lock over the call keeps stop from closing the descriptor midway; the socket
        // does not block, so the hold is short.
        std::lock_guard g(lock_);
        if (fd_ < 0 || stopping_)
            return false;
        sent = ::sendto(fd_, bytes, size_t(size), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        // Saved at once, since later calls may overwrite errno before the message is built.
        err = errno;
    }
    if (sent == ssize_t(size))
        return true;
    std::uint64_t more = 0;
    if (sendErrors_.admit(0, PLLogLimiter::Clock::now(), &more))
        PLLog("\t\terr: Art-Net: sending to %s:%u failed: %s (%llu more since the last report)", qPrintable(dotted(addr)),
              unsigned(port), std::strerror(err), static_cast<unsigned long long>(more));
    return false;
}

void ArtNetTransport::sendToNetwork(const void* bytes, qsizetype size)
{
    QList<std::uint32_t> targets;
    std::uint16_t port = destinationPort_;
    {
        std::lock_guard g(lock_);
        // Copied so the lock can be released before sendTo, which takes it for each target.
        targets = destinations_;
        // On a stopped transport the bound port is 0 too, and sendTo then refuses every target.
        if (!port)
            port = boundPort_.load();
    }
    for (std::uint32_t t : targets)
        sendTo(bytes, size, t, port);
}

void ArtNetTransport::_receiveLoop(int fd, int broadcastFd, int wake)
{
    pthread_setname_np(pthread_self(), "PLArtNetRecv");
    // One buffer for the thread's life; a byte more than the largest packet taken, so that a
    // larger datagram is seen as too long rather than read in part.
    std::uint8_t buf[ArtNetWire::kMaxPacketSize + 1];
    // A negative descriptor (no broadcast socket) is skipped by poll.
    pollfd fds[3] = {{wake, POLLIN, 0}, {fd, POLLIN, 0}, {broadcastFd, POLLIN, 0}};
    for (;;) {
        const int n = ::poll(fds, 3, -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            PLLog("\t\terr: Art-Net: receiving stopped: poll failed: %s", std::strerror(errno));
            return;
        }
        // The wake descriptor is looked at before any data, so a stop wins over waiting packets.
        if (fds[0].revents != 0 || (fds[1].revents & POLLNVAL))
            return;
        for (int s = 1; s < 3; ++s) {
            // An error is handled by reading as well, since recvfrom takes the pending error off
            // the socket; left there, it would make poll return at once again and again.
            if (fds[s].fd < 0 || !(fds[s].revents & (POLLIN | POLLERR)))
                continue;
            // Drain a bounded number at a time so that a stop is seen promptly under a flood.
            for (int i = 0; i < 256; ++i) {
                sockaddr_in from{};
                socklen_t fromLen = sizeof from;
                const ssize_t got =
                    ::recvfrom(fds[s].fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
                // Zero is an empty datagram, not an end of stream, and goes to the handler like
                // any other.
                if (got < 0) {
                    if (errno == EINTR)
                        continue;
                    break;   // EAGAIN, or an error report from the network: back to poll
                }
                onDatagram_(buf, qsizetype(got), ntohl(from.sin_addr.s_addr), ntohs(from.sin_port));
            }
        }
    }
}

void ArtNetTransport::_sendLoop()
{
    pthread_setname_np(pthread_self(), "PLArtNetSend");
    using Clock = std::chrono::steady_clock;
    // 1 / 44 s, about 22.7 ms, in the clock's own ticks.
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / kSendRate));
    auto due = Clock::now() + period;
    for (;;) {
        {
            std::unique_lock g(lock_);
            // Returns true only for a stop; false means the deadline came and a pass is due. Early
            // wake-ups go back to waiting.
            if (wakeSend_.wait_until(g, due, [this] { return stopping_; }))
                return;
        }
        onPass_();
        // Counted from the last deadline, not from now, so the length of a pass does not slow the
        // rate: after a 5 ms pass the wait is about 17.7 ms.
        due += period;
        const auto now = Clock::now();
        // A pass that starts on time and takes 60 ms ends past the 22.7 ms deadline, so the next
        // one is due at about 82.7 ms and the missed ones are dropped.
        if (due < now)
            due = now + period;   // fell behind: skip ahead rather than burst
    }
}
