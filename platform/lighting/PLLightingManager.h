#pragma once
// Receives and sends Art-Net DMX universes for the ports in `ports`, and takes part in Art-Net
// discovery: it polls when started and on request, answers every poll with its port set, and
// announces that set on the send pass after `_replyToDiscovery` was raised. Poll replies of
// other nodes fill `detectedNodes` (at most kMaxDetectedNodes entries).
//
// Threads: the manager is built and destroyed on any thread but its own two (ArtNetTransport);
// datagrams are handled on "PLArtNetRecv" (portChannelsUpdated, _receivedArtNetPollReply),
// threadProc runs on "PLArtNetSend"; everything else from any thread. A subclass whose overrides
// run on those threads calls stop() first thing in its destructor. Bad packets are dropped with
// at most one log line per reason per second.
#include "platform/basics/MutLockArray.h"
#include "platform/basics/MutLockDict.h"
#include "platform/foundation/MirxObject.h"
#include "platform/basics/PLLogLimiter.h"
#include "platform/lighting/ArtNetWire.h"
#include "platform/lighting/DMXPort.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class ArtNetTransport;

struct PLLightingSettings {
    std::uint16_t port = ArtNetWire::kPort;   // 0: any free port (tests)
    std::uint16_t destinationPort = 0;         // where sends to the network go; 0: the bound port
};

class PLLightingManager : public MirxObject, public std::enable_shared_from_this<PLLightingManager> {
public:
    enum Status : int { StatusStopped = 0, StatusRunning = 1, StatusFailed = 2 };
    static constexpr int kMaxDetectedNodes = 1024;

    explicit PLLightingManager(const PLLightingSettings& settings = {});
    ~PLLightingManager() override;
    PLLightingManager(const PLLightingManager&) = delete;
    PLLightingManager& operator=(const PLLightingManager&) = delete;

    QString description() const override;

    MutLockArray<DMXPort::Ptr>& ports() { return ports_; }
    const MutLockArray<DMXPort::Ptr>& ports() const { return ports_; }
    // Tears down and drops every port.
    virtual void deleteAllPorts();
    // A receiving port on that address (each 0-15), already in `ports`; null out of range.
    DMXPort::Ptr createNewReceiverWithSubNet(int subNet, int universe);

    // Opens the socket and starts both threads (status 1), or logs why not (status 2).
    bool start();
    void stop();
    int status() const { return status_.load(); }
    std::uint16_t boundPort() const;
    // The interface address Art-Net binds (host order), 0 (none) to let it use every interface.
    // A change while running stops Art-Net: start() opens it again on the new address.
    void setArtNetIPAddress(std::uint32_t addr);
    std::uint32_t artNetIPAddress() const;
    // The IPv4 addresses Art-Net may use now (only 127.0.0.1 under MIRX_NETWORK=loopback).
    static QList<std::uint32_t> networkAddresses();
    // Sends an ArtPoll to the network; the replies fill detectedNodes.
    void pollForDiscovery();

    // One send pass: the discovery announcement when due, then every sending port whose changed
    // flag is set and whose delegate does not refuse it (a refused port stays changed).
    virtual void threadProc();
    // Takes in another node's reply: one entry per port it describes, keyed by node and port.
    // True when that added or changed an entry (a repeated reply, or one with no room, does not).
    virtual bool _receivedArtNetPollReply(const ArtNetWire::PollReply& reply, std::uint32_t fromAddr);
    // Values: {"longName", "ip" (dotted), "port", "subNet", "universe", "portMode" (1: takes DMX
    // from the network, 2: sends DMX to it)}.
    MutLockDict<QVariantMap>& detectedNodes() { return detectedNodes_; }

    std::shared_ptr<DMXPortDelegateProtocol> delegate() const;
    void setDelegate(const std::weak_ptr<DMXPortDelegateProtocol>& d);

    // The discovery-reply flag (`_replyToDiscovery`).
    bool replyToDiscovery() const { return _replyToDiscovery.load(); }
    void setReplyToDiscovery(bool v) { _replyToDiscovery.store(v); }

    // Hands one datagram to the receive path as if it had arrived (the receive thread's entry).
    void _handleDatagram(const std::uint8_t* bytes, qsizetype size, std::uint32_t fromAddr, std::uint16_t fromPort);
    // The ArtPollReply packets that describe the current port set, four ports each.
    QList<QByteArray> _pollReplies() const;

protected:
    // Raised after a port is created or deleted: the next send pass announces the port set.
    std::atomic<bool> _replyToDiscovery{false};

private:
    static constexpr int kLogNodesFull = ArtNetWire::kRefusalKinds;
    void _sendPollReplies(std::uint32_t addr, std::uint16_t port, bool toNetwork);
    void _receivedDmx(const ArtNetWire::Dmx& dmx);

    MutLockArray<DMXPort::Ptr> ports_;
    MutLockDict<QVariantMap> detectedNodes_;
    std::unique_ptr<ArtNetTransport> transport_;
    std::atomic<int> status_{StatusStopped};
    PLLogLimiter dropLog_{16, std::chrono::seconds(1)};

    mutable std::mutex delegateLock_;
    std::weak_ptr<DMXPortDelegateProtocol> delegate_;
};
