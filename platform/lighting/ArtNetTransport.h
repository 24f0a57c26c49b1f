#pragma once
// The Art-Net socket and its two threads: "PLArtNetRecv" hands every datagram to the receive
// handler; "PLArtNetSend" runs the send pass kSendRate times a second (absolute deadlines). One
// IPv4 UDP socket serves both, bound to `port` (0: any free one) on the program's bind address.
// With MIRX_NETWORK=loopback it binds 127.0.0.1, sends only to 127.0.0.1 and never broadcasts;
// otherwise "the network" is the broadcast address of every up IPv4 interface. With an interface
// address chosen (setInterfaceAddress) the socket binds that address, a second socket that
// interface's broadcast address, and "the network" is that broadcast address only.
//
// Threads: start, stop and the destructor on any thread but the two handler threads (stop from a
// handler only ends the threads, it cannot wait for them); sends from any thread. The handlers
// run on their threads with no lock of this class held, and must not outlive the owner of the
// transport: the owner stops it before its own members go.
#include "platform/basics/PLLogLimiter.h"

#include <QList>
#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class ArtNetTransport {
public:
    static constexpr int kSendRate = 44;   // passes per second: the DMX refresh rate

    // bytes are valid for the call only; `size` is at most ArtNetWire::kMaxPacketSize + 1 (a
    // larger datagram arrives cut to that, so the codec refuses it as too long).
    using DatagramHandler = std::function<void(const std::uint8_t* bytes, qsizetype size, std::uint32_t fromAddr,
                                               std::uint16_t fromPort)>;
    using PassHandler = std::function<void()>;

    // destinationPort: where sends to the network go; 0 for the bound port.
    ArtNetTransport(std::uint16_t port, std::uint16_t destinationPort, DatagramHandler onDatagram, PassHandler onPass);
    ~ArtNetTransport();
    ArtNetTransport(const ArtNetTransport&) = delete;
    ArtNetTransport& operator=(const ArtNetTransport&) = delete;

    // Opens the socket and starts both threads; true when running. Logs why it could not.
    bool start();
    void stop();
    bool isRunning() const;

    // The address to bind (host order), 0 for every interface; loopback-only refuses any but
    // 127.x. Takes effect at the next start.
    void setInterfaceAddress(std::uint32_t addr);
    std::uint32_t interfaceAddress() const { return chosen_.load(); }
    // The IPv4 addresses of the up interfaces that Art-Net may use: 127.0.0.1 when loopback-only,
    // else every up interface's but loopback's. Host order.
    static QList<std::uint32_t> usableAddresses();

    std::uint16_t boundPort() const { return boundPort_.load(); }
    // The address this program announces as its own (127.0.0.1 when loopback-only, else the first
    // up interface's; 0 when none), host byte order.
    std::uint32_t localAddress() const;
    // A datagram this program sent itself (broadcasts come back to the sender).
    bool isOwnDatagram(std::uint32_t fromAddr, std::uint16_t fromPort) const;

    // False when the network rule refuses the address or the socket is closed. Host byte order.
    bool sendTo(const void* bytes, qsizetype size, std::uint32_t addr, std::uint16_t port);
    // To every destination of "the network", at the destination port.
    void sendToNetwork(const void* bytes, qsizetype size);

private:
    void _receiveLoop(int fd, int broadcastFd, int wake);
    void _sendLoop();
    void _readInterfaces();

    const std::uint16_t port_;
    const std::uint16_t destinationPort_;
    const DatagramHandler onDatagram_;
    const PassHandler onPass_;

    mutable std::mutex lock_;   // everything below but the atomics; never held while a handler runs
    std::condition_variable wakeSend_;
    bool stopping_ = false;
    int fd_ = -1;
    int wake_ = -1;            // eventfd: written to end the receive thread
    int broadcastFd_ = -1;     // with a chosen interface: bound to its broadcast address
    std::thread recvThread_, sendThread_;
    QList<std::uint32_t> ownAddresses_;
    QList<std::uint32_t> destinations_;
    std::uint32_t localAddress_ = 0;

    std::atomic<std::uint16_t> boundPort_{0};
    std::atomic<std::uint32_t> chosen_{0};
    PLLogLimiter sendErrors_{16, std::chrono::seconds(1)};
};
