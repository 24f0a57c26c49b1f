#include "platform/osc/OSCInPort.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/osc/OSCPacket.h"
#include "platform/osc/OSCUDPSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <vector>

namespace {
// A large receive buffer keeps a burst from being dropped while the thread is busy; what the
// system grants is logged once.
void enlargeAndReportReceiveBuffer(int fd)
{
    const int reported = OSCUDPSocket::enlargeReceiveBuffer(fd);
    static std::once_flag logged;
    std::call_once(logged, [reported] {
        const int granted = reported / 2;   // the kernel reports twice what it grants
        const int asked = OSCUDPSocket::kLargeReceiveBufferBytes;
        if (reported < 0)
            PLLog("\t\terr: OSC input: cannot size the receive buffer: %s", std::strerror(errno));
        else if (granted < asked)
            PLLog("OSC input: receive buffer of %d KB (asked for %d KB; net.core.rmem_max allows no more)",
                  granted / 1024, asked / 1024);
        else
            PLLog("OSC input: receive buffer of %d KB", granted / 1024);
    });
}
} // namespace

struct OSCInPort::Receiver {
    int fd = -1;
    int wake = -1;   // eventfd: written to stop the thread
    std::weak_ptr<OSCInPort> owner;
    ~Receiver()
    {
        OSCUDPSocket::closeQuietly(fd);
        OSCUDPSocket::closeQuietly(wake);
    }
};

OSCInPort::Ptr OSCInPort::createWithPort(std::uint16_t port, const QString& labelled)
{
    return createPortOfClass<OSCInPort>(port, labelled);
}

OSCInPort::OSCInPort(std::uint16_t port, const QString& label) : port_(port), label_(label) {}

OSCInPort::~OSCInPort()
{
    if (!deleted_.load())
        OSCInPort::prepareToBeDeleted();
}

QString OSCInPort::description() const { return QStringLiteral("<OSCInPort %1, %2>").arg(portLabel()).arg(port()); }

bool OSCInPort::_open(std::uint16_t port)
{
    std::uint16_t bound = 0;
    const int fd = OSCUDPSocket::openBound(port, &bound);
    if (fd < 0) {
        PLLog("\t\terr: could not open OSC input on port %u: %s", unsigned(port), std::strerror(errno));
        return false;
    }
    enlargeAndReportReceiveBuffer(fd);
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        OSCUDPSocket::closeQuietly(fd);
        return false;
    }
    auto r = std::make_shared<Receiver>();
    r->fd = fd;
    r->wake = wake;
    r->owner = weak_from_this();
    std::lock_guard g(lock_);
    receiver_ = std::move(r);
    port_ = bound;
    return true;
}

void OSCInPort::start()
{
    std::lock_guard g(lock_);
    if (deleted_.load() || !receiver_ || thread_.joinable())
        return;
    thread_ = std::thread(&OSCInPort::_run, receiver_);
}

void OSCInPort::stop()
{
    std::thread t;
    std::shared_ptr<Receiver> r;
    {
        std::lock_guard g(lock_);
        if (!thread_.joinable())
            return;
        t = std::move(thread_);
        r = receiver_;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t w = ::write(r->wake, &one, sizeof one);
    if (t.get_id() == std::this_thread::get_id()) {
        // Stopped from a delegate call: the thread ends by itself and keeps the receiver it holds
        // until then; this port cannot start again.
        t.detach();
        std::lock_guard g(lock_);
        receiver_.reset();
        return;
    }
    t.join();
    std::uint64_t drained = 0;
    [[maybe_unused]] ssize_t rd = ::read(r->wake, &drained, sizeof drained);
}

bool OSCInPort::isRunning() const
{
    std::lock_guard g(lock_);
    return thread_.joinable();
}

std::uint16_t OSCInPort::port() const
{
    std::lock_guard g(lock_);
    return port_;
}

bool OSCInPort::setPort(std::uint16_t port)
{
    if (deleted_.load())
        return false;
    {
        std::lock_guard g(lock_);
        if (port != 0 && port == port_ && receiver_)
            return true;
    }
    std::uint16_t bound = 0;
    const int fd = OSCUDPSocket::openBound(port, &bound);
    if (fd < 0) {
        PLLog("\t\terr: could not move OSC input %s to port %u: %s", PLLogBounded(portLabel()).constData(),
              unsigned(port), std::strerror(errno));
        return false;
    }
    enlargeAndReportReceiveBuffer(fd);
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        OSCUDPSocket::closeQuietly(fd);
        return false;
    }
    auto r = std::make_shared<Receiver>();
    r->fd = fd;
    r->wake = wake;
    r->owner = weak_from_this();
    const bool wasRunning = isRunning();
    stop();
    {
        std::lock_guard g(lock_);
        receiver_ = std::move(r);
        port_ = bound;
    }
    if (wasRunning)
        start();
    return true;
}

QString OSCInPort::portLabel() const
{
    std::lock_guard g(lock_);
    return label_;
}

void OSCInPort::setPortLabel(const QString& label)
{
    std::lock_guard g(lock_);
    label_ = label;
}

std::shared_ptr<OSCInPortDelegateProtocol> OSCInPort::delegate() const
{
    std::lock_guard g(lock_);
    return delegate_.lock();
}

void OSCInPort::setDelegate(const std::weak_ptr<OSCInPortDelegateProtocol>& d)
{
    std::lock_guard g(lock_);
    delegate_ = d;
}

QVariantMap OSCInPort::createSnapshot() const
{
    std::lock_guard g(lock_);
    return {{QStringLiteral("portLabel"), label_}, {QStringLiteral("port"), int(port_)}};
}

void OSCInPort::handleParsedMessages(const QList<OSCMessage::Ptr>& msgs)
{
    if (deleted_.load())
        return;
    const auto d = delegate();
    if (!d)
        return;
    for (const OSCMessage::Ptr& m : msgs)
        d->receivedOSCMessage(m);
}

void OSCInPort::_handleDatagram(const char* bytes, qsizetype length, std::uint32_t fromAddr, std::uint16_t fromPort,
                                QList<OSCMessage::Ptr>& parsed)
{
    QString error;
    if (!OSCPacket::parseMessagesInto(bytes, length, fromAddr, fromPort, parsed, &error)) {
        const std::uint64_t n = ++badPackets_;
        if (n <= std::uint64_t(kLoggedBadPackets) || n % 1000 == 0)
            PLLog("\t\terr: OSC input %s dropped a malformed packet of %lld bytes from %s:%u (%s; %llu so far)",
                  PLLogBounded(portLabel()).constData(), static_cast<long long>(length),
                  qPrintable(OSCUDPSocket::dottedIPv4(fromAddr)), unsigned(fromPort), PLLogBounded(error).constData(),
                  static_cast<unsigned long long>(n));
        return;
    }
    handleParsedMessages(parsed);
    parsed.clear();   // keeps the storage, lets the messages go
}

void OSCInPort::_run(std::shared_ptr<Receiver> r)
{
    OSCUDPSocket::DatagramBatch batch;
    QList<OSCMessage::Ptr> parsed;
    pollfd fds[2] = {{r->fd, POLLIN, 0}, {r->wake, POLLIN, 0}};
    for (;;) {
        const int n = ::poll(fds, 2, -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            PLLog("\t\terr: OSC input stopped: poll failed: %s", std::strerror(errno));
            return;
        }
        if (fds[1].revents != 0 || (fds[0].revents & POLLNVAL))
            return;
        // Drain what is queued, a bounded number at a time so that a stop is seen promptly.
        for (int taken = 0; taken < 256;) {
            const int got = batch.receive(r->fd);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                break;   // EAGAIN, or an error report from the network: back to poll
            }
            const auto owner = r->owner.lock();
            if (!owner)
                return;
            for (int i = 0; i < got; ++i)
                owner->_handleDatagram(batch.data(i), batch.length(i), batch.fromAddr(i), batch.fromPort(i), parsed);
            taken += got;
            if (got < OSCUDPSocket::DatagramBatch::kBatch)
                break;   // the queue is empty
        }
    }
}

void OSCInPort::prepareToBeDeleted()
{
    if (deleted_.exchange(true))
        return;
    stop();
    std::lock_guard g(lock_);
    receiver_.reset();
}
