#pragma once
// Another Art-Net node for tests: a UDP socket on 127.0.0.1 and a free port that sends raw
// datagrams and waits for the ones that come back. Test code only; one thread.
#include "platform/lighting/ArtNetWire.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>

class ArtNetTestPeer {
public:
    ArtNetTestPeer()
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
            return;
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~ArtNetTestPeer()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ArtNetTestPeer(const ArtNetTestPeer&) = delete;
    ArtNetTestPeer& operator=(const ArtNetTestPeer&) = delete;

    bool isOpen() const { return port_ != 0; }
    std::uint16_t port() const { return port_; }

    bool sendTo(std::uint16_t port, const QByteArray& bytes) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::sendto(fd_, bytes.constData(), size_t(bytes.size()), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to)
               == bytes.size();
    }

    // The next datagram, or nothing within the (generous) limit. `fromAddr` gets its sender.
    std::optional<QByteArray> receive(std::chrono::milliseconds limit = std::chrono::seconds(10),
                                      std::uint32_t* fromAddr = nullptr) const
    {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, int(limit.count())) <= 0)
            return std::nullopt;
        QByteArray buf(65536, '\0');
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(fd_, buf.data(), size_t(buf.size()), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0)
            return std::nullopt;
        if (fromAddr)
            *fromAddr = ntohl(from.sin_addr.s_addr);
        buf.truncate(n);
        return buf;
    }

    // The next datagram that parses as this opcode, skipping the others.
    std::optional<ArtNetWire::Packet> receiveOpcode(std::uint16_t opcode, QByteArray* raw = nullptr,
                                                    std::uint32_t* fromAddr = nullptr) const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            const auto got = receive(std::chrono::seconds(10), fromAddr);
            if (!got)
                return std::nullopt;
            ArtNetWire::Packet p;
            if (ArtNetWire::parse(reinterpret_cast<const std::uint8_t*>(got->constData()), got->size(), &p)
                    == ArtNetWire::Refusal::None
                && p.opcode == opcode) {
                if (raw)
                    *raw = *got;
                // The channel data points into `got`, which goes now: callers read it from `raw`.
                p.dmx.data = nullptr;
                return p;
            }
        }
        return std::nullopt;
    }

    // An ArtDmx packet written out byte by byte (not through the encoder under test).
    static QByteArray dmxPacket(int subNet, int universe, const QByteArray& channels, int net = 0)
    {
        QByteArray b("Art-Net", 8);
        b.append(char(0x00)).append(char(0x50));   // opcode 0x5000, low byte first
        b.append(char(0)).append(char(14));        // protocol version
        b.append(char(1)).append(char(0));         // sequence, physical
        b.append(char((subNet << 4) | universe)).append(char(net));
        b.append(char(channels.size() >> 8)).append(char(channels.size() & 0xff));
        b.append(channels);
        return b;
    }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};
