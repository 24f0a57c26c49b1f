#include "platform/osc/OSCInPort.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/osc/OSCPacket.h"
#include "platform/osc/OSCUDPSocket.h"
#include "platform/osc/OSCZeroConfManager.h"
#include "platform/osc/PLZeroConf.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <thread>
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

// Wakes a thread that sleeps until another has changed something it watches. ring() costs no
// system call while nobody sleeps.
struct Doorbell {
    std::atomic<std::uint32_t> rings{0};
    std::atomic<bool> sleeping{false};
    void ring()
    {
        rings.fetch_add(1);
        if (sleeping.load())
            rings.notify_all();
    }
    // Sleeps until `ready()` holds or the bell rings after it was checked.
    template <class F> void waitUntil(F&& ready)
    {
        const std::uint32_t seen = rings.load();
        sleeping.store(true);
        if (!ready())
            rings.wait(seen);
        sleeping.store(false);
    }
};

// Datagrams as records in one byte ring, written by the draining thread and read by the
// dispatching one: a 16-byte header (length, sender) and the bytes, padded to 16. A record that
// would run past the end leaves a wrap mark and starts again at the beginning.
struct DatagramRing {
    static constexpr std::size_t kBytes = 8u << 20;   // some 250,000 small datagrams
    static constexpr std::uint32_t kWrap = 0xffffffffu;
    struct Header {
        std::uint32_t length;
        std::uint32_t fromAddr;
        std::uint16_t fromPort;
        std::uint16_t pad[3];
    };
    static_assert(sizeof(Header) == 16);
    static std::size_t recordBytes(std::size_t length) { return sizeof(Header) + ((length + 15) & ~std::size_t(15)); }
    // Room to take one whole batch of the largest datagrams, with a wrap.
    static constexpr std::size_t kBatchRoom = (OSCUDPSocket::DatagramBatch::kBatch + 1) * (OSCUDPSocket::DatagramBatch::kSlot + 32);

    std::unique_ptr<char[]> bytes{new char[kBytes]};
    std::atomic<std::uint64_t> head{0};   // written up to here (draining thread)
    std::atomic<std::uint64_t> tail{0};   // read up to here (dispatching thread)
    Doorbell space;                       // rung when tail moves or on stop

    std::size_t freeBytes() const { return kBytes - std::size_t(head.load() - tail.load()); }
    // Writer side: appends at `h` (its own head), answers the new head.
    std::uint64_t put(std::uint64_t h, const char* d, std::size_t length, std::uint32_t addr, std::uint16_t port)
    {
        std::size_t at = std::size_t(h % kBytes);
        const std::size_t need = recordBytes(length);
        if (at + need > kBytes) {
            reinterpret_cast<Header*>(bytes.get() + at)->length = kWrap;
            h += kBytes - at;
            at = 0;
        }
        auto* hd = reinterpret_cast<Header*>(bytes.get() + at);
        hd->length = std::uint32_t(length);
        hd->fromAddr = addr;
        hd->fromPort = port;
        std::memcpy(bytes.get() + at + sizeof(Header), d, length);
        return h + need;
    }
};
inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

} // namespace

// Two threads read the socket, one at a time (whoever holds `socketHeld`): the delivering thread
// when the ring is empty, delivering straight from its batch, and the draining thread into the
// ring when it gets there first while the delivering thread is busy. Quiet, the two work as a pipeline; on a busy machine the
// delivering thread never waits for the other to be scheduled. The ring is always emptied before
// the socket is read again, so datagrams keep their order.
struct OSCInPort::Receiver {
    int fd = -1;
    int wake = -1;   // eventfd: written to stop both threads
    int kick = -1;   // eventfd: the ring got datagrams while the delivering thread slept
    std::atomic<bool> stopping{false};
    DatagramRing ring;
    std::weak_ptr<OSCInPort> owner;

    std::atomic<bool> socketHeld{false};
    std::atomic<bool> deliveryIdle{false};   // the delivering thread sleeps until the socket has data

    bool takeSocket() { return !socketHeld.exchange(true, std::memory_order_acquire); }
    void releaseSocket() { socketHeld.store(false, std::memory_order_release); }

    ~Receiver()
    {
        OSCUDPSocket::closeQuietly(fd);
        OSCUDPSocket::closeQuietly(wake);
        OSCUDPSocket::closeQuietly(kick);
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

std::shared_ptr<OSCInPort::Receiver> OSCInPort::_makeReceiver(int fd)
{
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const int kick = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0 || kick < 0) {
        OSCUDPSocket::closeQuietly(fd);
        OSCUDPSocket::closeQuietly(wake);
        OSCUDPSocket::closeQuietly(kick);
        return nullptr;
    }
    auto r = std::make_shared<Receiver>();
    r->fd = fd;
    r->wake = wake;
    r->kick = kick;
    r->owner = weak_from_this();
    return r;
}

bool OSCInPort::_open(std::uint16_t port)
{
    std::uint16_t bound = 0;
    const int fd = OSCUDPSocket::openBound(port, &bound);
    if (fd < 0) {
        PLLog("\t\terr: could not open OSC input on port %u: %s", unsigned(port), std::strerror(errno));
        return false;
    }
    enlargeAndReportReceiveBuffer(fd);
    auto r = _makeReceiver(fd);
    if (!r)
        return false;
    std::lock_guard g(lock_);
    receiver_ = std::move(r);
    port_ = bound;
    return true;
}

void OSCInPort::start()
{
    {
        std::lock_guard g(lock_);
        if (deleted_.load() || !receiver_ || thread_.joinable())
            return;
        receiver_->stopping.store(false);
        dispatchThread_ = std::thread(&OSCInPort::_dispatch, receiver_);
        thread_ = std::thread(&OSCInPort::_drain, receiver_);
    }
    _advertise();
}

void OSCInPort::_advertise()
{
    // Outside lock_: Avahi's calls wait for its own thread.
    PLZeroConf& zeroConf = OSCZeroConfManager::zeroConfForType(kOSCZeroConfServiceType);
    if (const int advertised = advertisement_.exchange(0))
        zeroConf.withdraw(advertised);
    QString label;
    std::uint16_t port = 0;
    {
        std::lock_guard g(lock_);
        if (deleted_.load() || !thread_.joinable())
            return;
        label = label_;
        port = port_;
    }
    advertisement_.store(zeroConf.advertise(label, port));
}

void OSCInPort::stop()
{
    if (const int advertised = advertisement_.exchange(0))
        OSCZeroConfManager::zeroConfForType(kOSCZeroConfServiceType).withdraw(advertised);
    std::thread drain, dispatch;
    std::shared_ptr<Receiver> r;
    {
        std::lock_guard g(lock_);
        if (!thread_.joinable())
            return;
        drain = std::move(thread_);
        dispatch = std::move(dispatchThread_);
        r = receiver_;
    }
    r->stopping.store(true);
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t w = ::write(r->wake, &one, sizeof one);
    r->ring.space.ring();
    drain.join();   // it never calls out, so it never waits on the caller
    if (dispatch.get_id() == std::this_thread::get_id()) {
        // Stopped from a delegate call: the thread ends by itself and keeps the receiver it holds
        // until then; this port cannot start again.
        dispatch.detach();
        std::lock_guard g(lock_);
        receiver_.reset();
        return;
    }
    dispatch.join();
    std::uint64_t drained = 0;
    [[maybe_unused]] ssize_t rd = ::read(r->wake, &drained, sizeof drained);
    // What the ring still held is let go with the stop, as the socket's queue would be.
    r->ring.tail.store(r->ring.head.load());
    r->socketHeld.store(false);
    r->deliveryIdle.store(false);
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
    auto r = _makeReceiver(fd);
    if (!r)
        return false;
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
    {
        std::lock_guard g(lock_);
        if (label_ == label)
            return;
        label_ = label;
    }
    if (advertisement_.load())
        _advertise();
}

std::shared_ptr<OSCInPortDelegateProtocol> OSCInPort::delegate() const
{
    const auto held = delegate_.borrow();
    return held->lock();
}

void OSCInPort::setDelegate(const std::weak_ptr<OSCInPortDelegateProtocol>& d)
{
    delegate_.publish(std::make_shared<const std::weak_ptr<OSCInPortDelegateProtocol>>(d));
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

struct OSCInPort::Delivery {
    QList<OSCMessage::Ptr> parsed;   // reused from packet to packet (left empty)
    OSCMessagePool pool;             // messages refilled once their holders let go
    std::shared_ptr<OSCInPortDelegateProtocol> delegate;   // looked up once per batch
};

void OSCInPort::_handleDatagram(const char* bytes, qsizetype length, std::uint32_t fromAddr, std::uint16_t fromPort,
                                Delivery& delivery)
{
    QList<OSCMessage::Ptr>& parsed = delivery.parsed;
    QString error;
    if (!OSCPacket::parseMessagesInto(bytes, length, fromAddr, fromPort, parsed, &error, &delivery.pool)) {
        const std::uint64_t n = ++badPackets_;
        if (n <= std::uint64_t(kLoggedBadPackets) || n % 1000 == 0)
            PLLog("\t\terr: OSC input %s dropped a malformed packet of %lld bytes from %s:%u (%s; %llu so far)",
                  PLLogBounded(portLabel()).constData(), static_cast<long long>(length),
                  qPrintable(OSCUDPSocket::dottedIPv4(fromAddr)), unsigned(fromPort), PLLogBounded(error).constData(),
                  static_cast<unsigned long long>(n));
        return;
    }
    if (delivery.delegate && !deleted_.load())
        for (const OSCMessage::Ptr& m : parsed)
            delivery.delegate->receivedOSCMessage(m);
    parsed.clear();   // keeps the storage, lets the messages go
}

// Takes what the socket holds into the ring while the delivering thread is busy delivering, so
// that a slow delegate never leaves datagrams to overflow the kernel's buffer; when the ring is
// full it waits for room, leaving the rest in the kernel's buffer. Woken by each arrival
// (edge-triggered), not by a socket that merely still holds data.
void OSCInPort::_drain(std::shared_ptr<Receiver> r)
{
    pthread_setname_np(pthread_self(), "OSCInDrain");
    DatagramRing& ring = r->ring;
    OSCUDPSocket::DatagramBatch batch;
    const int ep = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event onSocket{}, onStop{};
    onSocket.events = EPOLLIN | EPOLLET;
    onSocket.data.fd = r->fd;
    onStop.events = EPOLLIN;
    onStop.data.fd = r->wake;
    if (ep < 0 || ::epoll_ctl(ep, EPOLL_CTL_ADD, r->fd, &onSocket) < 0 || ::epoll_ctl(ep, EPOLL_CTL_ADD, r->wake, &onStop) < 0) {
        // The delivering thread reads the socket alone: nothing is lost unless a delegate stalls.
        PLLog("\t\terr: OSC input: no draining thread: %s", std::strerror(errno));
        OSCUDPSocket::closeQuietly(ep);
        return;
    }
    std::uint64_t head = ring.head.load();
    for (;;) {
        if (r->stopping.load())
            break;
        if (ring.freeBytes() < DatagramRing::kBatchRoom) {
            ring.space.waitUntil([&] { return r->stopping.load() || ring.freeBytes() >= DatagramRing::kBatchRoom; });
            continue;
        }
        int got = 0;
        // While the delivering thread sleeps, the arrival that woke this one wakes it too: it
        // reads, and this one stays out of its way.
        if (!r->deliveryIdle.load() && r->takeSocket()) {
            got = batch.receive(r->fd);
            if (got > 0) {
                for (int i = 0; i < got; ++i)
                    head = ring.put(head, batch.data(i), std::size_t(batch.length(i)), batch.fromAddr(i), batch.fromPort(i));
                ring.head.store(head);
            }
            r->releaseSocket();
            if (got > 0) {
                if (r->deliveryIdle.load()) {
                    const std::uint64_t one = 1;
                    [[maybe_unused]] ssize_t w = ::write(r->kick, &one, sizeof one);
                }
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
        }
        // Empty (or an error report from the network), or the delivering thread reads it: wait
        // for the next arrival.
        epoll_event ev[2];
        const int n = ::epoll_wait(ep, ev, 2, -1);
        if (n < 0 && errno != EINTR) {
            PLLog("\t\terr: OSC input stopped draining: %s", std::strerror(errno));
            break;
        }
        bool stop = false;
        for (int i = 0; i < n; ++i)
            stop = stop || ev[i].data.fd == r->wake || (ev[i].events & (EPOLLERR | EPOLLHUP)) == EPOLLHUP;
        if (stop)
            break;
    }
    OSCUDPSocket::closeQuietly(ep);
}

// Delivers what the ring holds first, then reads the socket and delivers straight from the batch;
// sleeps when both are empty.
void OSCInPort::_dispatch(std::shared_ptr<Receiver> r)
{
    pthread_setname_np(pthread_self(), "OSCIn");
    DatagramRing& ring = r->ring;
    OSCUDPSocket::DatagramBatch batch;
    Delivery delivery;
    pollfd fds[3] = {{r->fd, POLLIN, 0}, {r->wake, POLLIN, 0}, {r->kick, POLLIN, 0}};
    std::uint64_t tail = ring.tail.load();
    int busySocket = 0;
    for (;;) {
        if (r->stopping.load())
            return;
        if (ring.head.load(std::memory_order_acquire) != tail) {
            const auto owner = r->owner.lock();
            if (!owner)
                return;
            delivery.delegate = owner->delegate();
            const std::uint64_t head = ring.head.load(std::memory_order_acquire);
            int sinceHandback = 0;
            while (tail != head) {
                const std::size_t at = std::size_t(tail % DatagramRing::kBytes);
                const auto* hd = reinterpret_cast<const DatagramRing::Header*>(ring.bytes.get() + at);
                if (hd->length == DatagramRing::kWrap) {
                    tail += DatagramRing::kBytes - at;
                    continue;
                }
                owner->_handleDatagram(ring.bytes.get() + at + sizeof *hd, qsizetype(hd->length), hd->fromAddr,
                                       hd->fromPort, delivery);
                tail += DatagramRing::recordBytes(hd->length);
                if (++sinceHandback == 256) {
                    sinceHandback = 0;
                    ring.tail.store(tail);
                    ring.space.ring();
                    if (r->stopping.load())
                        return;
                    delivery.delegate = owner->delegate();   // a long backlog follows a new one
                }
            }
            ring.tail.store(tail);
            ring.space.ring();
            delivery.delegate.reset();
            continue;
        }
        if (!r->takeSocket()) {
            // The draining thread is taking a batch into the ring: microseconds, unless preempted.
            if (++busySocket % 64 == 0)
                std::this_thread::yield();
            else
                cpuRelax();
            continue;
        }
        busySocket = 0;
        if (ring.head.load(std::memory_order_acquire) != tail) {
            r->releaseSocket();   // the draining thread took some before this one came back
            continue;
        }
        const int got = batch.receive(r->fd);
        r->releaseSocket();
        if (got > 0) {
            const auto owner = r->owner.lock();
            if (!owner)
                return;
            delivery.delegate = owner->delegate();
            for (int i = 0; i < got; ++i)
                owner->_handleDatagram(batch.data(i), batch.length(i), batch.fromAddr(i), batch.fromPort(i), delivery);
            delivery.delegate.reset();
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        // EAGAIN, or an error report from the network: sleep until more comes. The draining thread
        // publishes into the ring before it looks whether this one sleeps, this one the other way.
        r->deliveryIdle.store(true);
        if (ring.head.load() != tail) {
            r->deliveryIdle.store(false);
            continue;
        }
        const int n = ::poll(fds, 3, -1);
        r->deliveryIdle.store(false);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            PLLog("\t\terr: OSC input stopped: poll failed: %s", std::strerror(errno));
            r->stopping.store(true);
            return;
        }
        if (fds[1].revents != 0 || (fds[0].revents & POLLNVAL) || r->stopping.load())
            return;
        if (fds[2].revents != 0) {
            std::uint64_t kicks = 0;
            [[maybe_unused]] ssize_t rd = ::read(r->kick, &kicks, sizeof kicks);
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
