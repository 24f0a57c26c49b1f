/*
 * Bridges DMX ports and the Art-Net network. Datagrams enter at _handleDatagram on the receive
 * thread, are parsed, and become channel values, poll answers or entries in detectedNodes_.
 * Outgoing data leaves through threadProc on the send thread, which picks up ports marked changed.
 * The two paths share ports_, and both call delegates after the array's guard is released. A port
 * created elsewhere raises _replyToDiscovery, which the next send pass turns into an announcement.
 */
#include "platform/lighting/PLLightingManager.h"

#include "platform/foundation/PLLog.h"
#include "platform/lighting/ArtNetTransport.h"

#include <QVarLengthArray>

#include <array>

namespace {
// Takes the address in host order, highest byte first: 0x7f000001 gives 127.0.0.1.
QString dotted(std::uint32_t a)
{
    return QStringLiteral("%1.%2.%3.%4").arg(a >> 24).arg((a >> 16) & 0xff).arg((a >> 8) & 0xff).arg(a & 0xff);
}

// Sub-net and universe share one address byte in the packet, four bits each, so 16 in either would
// spill out of its half.
bool onTheWire(int subNet, int universe) { return subNet >= 0 && subNet <= 15 && universe >= 0 && universe <= 15; }
} // namespace

// The two lambdas hold a bare `this`, so neither may run once the members they use are gone; the
// destructor sees to that by stopping the transport.
PLLightingManager::PLLightingManager(const PLLightingSettings& settings)
    : transport_(std::make_unique<ArtNetTransport>(
          settings.port, settings.destinationPort,
          [this](const std::uint8_t* b, qsizetype n, std::uint32_t a, std::uint16_t p) { _handleDatagram(b, n, a, p); },
          [this] { threadProc(); }))
{
}

PLLightingManager::~PLLightingManager()
{
    // Must come first: members declared after transport_, such as dropLog_, are destroyed before
    // it, and a thread still running would use them.
    stop();
    PLLightingManager::deleteAllPorts();
}

QString PLLightingManager::description() const
{
    return QStringLiteral("<PLLightingManager port %1, status %2>").arg(boundPort()).arg(status());
}

void PLLightingManager::deleteAllPorts()
{
    // The copy keeps the ports alive after the array is emptied, so prepareToBeDeleted runs with
    // no lock on the array held.
    const QList<DMXPort::Ptr> all = ports_.lockCreateArrayCopy();
    ports_.lockRemoveAllObjects();
    for (const DMXPort::Ptr& p : all)
        p->prepareToBeDeleted();
}

DMXPort::Ptr PLLightingManager::createNewReceiverWithSubNet(int subNet, int universe)
{
    if (!onTheWire(subNet, universe))
        return nullptr;
    auto p = std::make_shared<DMXPort>();
    p->setSubNet(subNet);
    p->setUniverse(universe);
    p->setPortMode(DMXPort::PortModeReceive);
    ports_.lockAddObject(p);
    // Raised after the port is in the array. In the other order a send pass could use up the flag
    // and announce a port set without the new port.
    _replyToDiscovery.store(true);
    return p;
}

bool PLLightingManager::start()
{
    if (!transport_->start()) {
        status_.store(StatusFailed);
        return false;
    }
    status_.store(StatusRunning);
    // Polls after the transport has started, so that the replies have a socket to arrive at.
    pollForDiscovery();
    return true;
}

void PLLightingManager::stop()
{
    transport_->stop();
    status_.store(StatusStopped);
}

std::uint16_t PLLightingManager::boundPort() const { return transport_->boundPort(); }

void PLLightingManager::setArtNetIPAddress(std::uint32_t addr)
{
    const std::uint32_t before = transport_->interfaceAddress();
    transport_->setInterfaceAddress(addr);
    if (transport_->interfaceAddress() != before && transport_->isRunning())
        stop();
}

std::uint32_t PLLightingManager::artNetIPAddress() const { return transport_->interfaceAddress(); }

QList<std::uint32_t> PLLightingManager::networkAddresses() { return ArtNetTransport::usableAddresses(); }

void PLLightingManager::pollForDiscovery()
{
    const QByteArray poll = ArtNetWire::encodePoll();
    transport_->sendToNetwork(poll.constData(), poll.size());
}

std::shared_ptr<DMXPortDelegateProtocol> PLLightingManager::delegate() const
{
    // The returned shared pointer keeps the delegate alive while the caller uses it; it is null
    // when none is set or the delegate is gone.
    std::lock_guard g(delegateLock_);
    return delegate_.lock();
}

void PLLightingManager::setDelegate(const std::weak_ptr<DMXPortDelegateProtocol>& d)
{
    std::lock_guard g(delegateLock_);
    delegate_ = d;
}

void PLLightingManager::threadProc()
{
    // Clears the flag before the ports are read, so a port created during the announcement raises
    // it again for the next pass.
    if (_replyToDiscovery.exchange(false))
        _sendPollReplies(0, 0, true);

    // Due ports are gathered under the read guard and handled after it is released, so a delegate
    // may change the port array from its callback. The shared pointers keep a port alive if it is
    // removed meanwhile.
    QVarLengthArray<DMXPort::Ptr, 32> due;
    {
        auto g = ports_.readGuard();
        for (const DMXPort::Ptr& p : ports_.array())
            if (p->portMode() == DMXPort::PortModeSend && p->changed())
                due.append(p);
    }

    std::array<std::uint8_t, DMXPort::kChannelCount> bytes;
    std::array<std::uint8_t, ArtNetWire::kDmxPacketCapacity> packet;
    for (const DMXPort::Ptr& p : due) {
        const auto d = p->delegate();
        if (d && !d->portWillSend(p))
            continue;   // stays changed: sent once its delegate agrees
        // Cleared before the channels are copied: a writer that stores values and then raises the
        // flag during the copy gets another packet on the next pass. Clearing afterwards would
        // lose that change.
        if (!p->changed_.exchange(false, std::memory_order_acq_rel))
            continue;
        for (int i = 0; i < DMXPort::kChannelCount; ++i)
            bytes[size_t(i)] = p->channels_[size_t(i)].load(std::memory_order_relaxed);
        // Runs 1 to 255 and then back to 1. Zero is skipped because in Art-Net it tells receivers
        // that sequencing is not in use.
        p->sequence_ = p->sequence_ >= 255 ? 1 : std::uint8_t(p->sequence_ + 1);
        ArtNetWire::Dmx h;
        h.sequence = p->sequence_;
        h.subNet = p->subNet();
        h.universe = p->universe();
        const qsizetype n = ArtNetWire::encodeDmx(h, bytes.data(), DMXPort::kChannelCount, packet);
        // The changed flag is already down here, so an unsendable port is reported per change and
        // not on each pass.
        if (n == 0) {
            std::uint64_t more = 0;
            if (dropLog_.admit(int(ArtNetWire::Refusal::OutOfRange), PLLogLimiter::Clock::now(), &more))
                PLLog("\t\terr: Art-Net: cannot send subnet %d universe %d: out of range (%llu more since the last report)",
                      h.subNet, h.universe, static_cast<unsigned long long>(more));
            continue;
        }
        transport_->sendToNetwork(packet.data(), n);
    }
}

void PLLightingManager::_handleDatagram(const std::uint8_t* bytes, qsizetype size, std::uint32_t fromAddr,
                                        std::uint16_t fromPort)
{
    // Packets sent to the network can come back to this socket. Without this check the manager
    // would feed its own DMX to its receivers and list itself as a node.
    if (transport_->isOwnDatagram(fromAddr, fromPort))
        return;
    ArtNetWire::Packet packet;
    // The parsed channel data points into `bytes`, so it has to be used up before this call
    // returns, as the handlers below do.
    const ArtNetWire::Refusal r = ArtNetWire::parse(bytes, size, &packet);
    if (r != ArtNetWire::Refusal::None) {
        std::uint64_t more = 0;
        if (dropLog_.admit(int(r), PLLogLimiter::Clock::now(), &more))
            PLLog("\t\terr: Art-Net: dropped a packet of %lld bytes from %s:%u: %s (%llu more since the last report)",
                  static_cast<long long>(size), qPrintable(dotted(fromAddr)), unsigned(fromPort), ArtNetWire::refusalName(r),
                  static_cast<unsigned long long>(more));
        return;
    }
    switch (packet.opcode) {
    case ArtNetWire::kOpDmx: _receivedDmx(packet.dmx); break;
    case ArtNetWire::kOpPoll: _sendPollReplies(fromAddr, fromPort, false); break;
    case ArtNetWire::kOpPollReply: _receivedArtNetPollReply(packet.reply, fromAddr); break;
    default: break;
    }
}

void PLLightingManager::_receivedDmx(const ArtNetWire::Dmx& dmx)
{
    if (dmx.net != 0)
        return;   // another net's universe: this program's ports all sit on net 0
    // Several ports may listen to the same address, and each match gets the data.
    QVarLengthArray<DMXPort::Ptr, 8> hit;
    {
        auto g = ports_.readGuard();
        for (const DMXPort::Ptr& p : ports_.array())
            if (p->portMode() == DMXPort::PortModeReceive && p->subNet() == dmx.subNet && p->universe() == dmx.universe)
                hit.append(p);
    }
    for (const DMXPort::Ptr& p : hit) {
        // Channels past a short universe keep their last values.
        for (int i = 0; i < dmx.length; ++i)
            p->channels_[size_t(i)].store(dmx.data[i], std::memory_order_relaxed);
        if (const auto d = p->delegate())
            d->portChannelsUpdated(p);
    }
}

bool PLLightingManager::_receivedArtNetPollReply(const ArtNetWire::PollReply& reply, std::uint32_t fromAddr)
{
    // A reply that leaves its address zero is filed under the address it came from.
    const QString ip = dotted(reply.ip ? reply.ip : fromAddr);
    QList<QPair<QString, QVariantMap>> entries;
    // numPorts comes from the network, so the loop is also bounded by the size of the port arrays.
    for (int i = 0; i < reply.numPorts && i < ArtNetWire::kMaxReplyPorts; ++i) {
        // One slot can describe both directions. A slot with both bits set, swOut 2 and swIn 3
        // gives a mode 1 entry for universe 2 and a mode 2 entry for universe 3.
        for (int mode : {DMXPort::PortModeReceive, DMXPort::PortModeSend}) {
            const std::uint8_t bit = mode == DMXPort::PortModeReceive ? ArtNetWire::kPortOutputsFromNetwork
                                                                       : ArtNetWire::kPortInputsToNetwork;
            if (!(reply.portTypes[size_t(i)] & bit))
                continue;
            const int universe = mode == DMXPort::PortModeReceive ? reply.swOut[size_t(i)] : reply.swIn[size_t(i)];
            entries.append({QStringLiteral("%1:%2/%3/%4/%5").arg(ip).arg(reply.port).arg(reply.bindIndex).arg(i).arg(mode),
                            {{QStringLiteral("longName"), reply.longName},
                             {QStringLiteral("ip"), ip},
                             {QStringLiteral("port"), qint64(reply.port)},
                             {QStringLiteral("subNet"), qint64(reply.subNet)},
                             {QStringLiteral("universe"), qint64(universe)},
                             {QStringLiteral("portMode"), qint64(mode)}}});
        }
    }
    bool full = false, changed = false;
    {
        // Held across lookup, count and insert, so the limit is checked against the same contents
        // the insert goes into.
        auto g = detectedNodes_.writeGuard();
        for (const auto& e : entries) {
            const auto it = detectedNodes_.dict().constFind(e.first);
            if (it != detectedNodes_.dict().constEnd() && it.value() == e.second)
                continue;
            // The limit turns away new keys alone; a known key is still updated when the table is
            // full.
            if (it == detectedNodes_.dict().constEnd() && detectedNodes_.count() >= kMaxDetectedNodes) {
                full = true;
                continue;
            }
            detectedNodes_.setObject(e.second, e.first);
            changed = true;
        }
    }
    std::uint64_t more = 0;
    // Logged after the guard is released, and once for the whole reply however many of its ports
    // found no room.
    if (full && dropLog_.admit(kLogNodesFull, PLLogLimiter::Clock::now(), &more))
        PLLog("\t\terr: Art-Net: %d discovered ports, no room for the ports of %s (%llu more since the last report)",
              kMaxDetectedNodes, qPrintable(ip), static_cast<unsigned long long>(more));
    return changed;
}

QList<QByteArray> PLLightingManager::_pollReplies() const
{
    struct Described {
        int mode, universe;
    };
    // A reply packet carries a single sub-net, so ports are grouped by sub-net before being split
    // into fours.
    std::array<QList<Described>, 16> bySubNet;
    for (const DMXPort::Ptr& p : ports_.lockCreateArrayCopy()) {
        // Read once, so the values that pass the check are the ones described even if another
        // thread changes the port meanwhile.
        const int mode = p->portMode(), subNet = p->subNet(), universe = p->universe();
        if ((mode == DMXPort::PortModeReceive || mode == DMXPort::PortModeSend) && onTheWire(subNet, universe))
            bySubNet[size_t(subNet)].append({mode, universe});
    }
    ArtNetWire::PollReply base;
    base.ip = transport_->localAddress();
    base.port = boundPort();
    base.shortName = QStringLiteral("Mirx");
    base.longName = QStringLiteral("Mirx Art-Net");
    base.nodeReport = QStringLiteral("#0001 [0000] Mirx Art-Net");
    base.style = 0x02;   // a media server
    base.bindIp = base.ip;

    QList<QByteArray> out;
    for (int s = 0; s < 16; ++s) {
        const QList<Described>& group = bySubNet[size_t(s)];
        for (qsizetype first = 0; first < group.size(); first += ArtNetWire::kMaxReplyPorts) {
            ArtNetWire::PollReply r = base;
            r.subNet = s;
            // Counts on across sub-nets: five ports on sub-net 0 and two on sub-net 2 give replies
            // 1, 2 and 3.
            r.bindIndex = std::uint8_t(out.size() + 1);
            for (qsizetype i = first; i < group.size() && i < first + ArtNetWire::kMaxReplyPorts; ++i) {
                const size_t slot = size_t(r.numPorts++);
                const Described& p = group[i];
                if (p.mode == DMXPort::PortModeReceive) {
                    r.portTypes[slot] = ArtNetWire::kPortOutputsFromNetwork;
                    r.swOut[slot] = std::uint8_t(p.universe);
                } else {
                    r.portTypes[slot] = ArtNetWire::kPortInputsToNetwork;
                    r.swIn[slot] = std::uint8_t(p.universe);
                }
            }
            out.append(ArtNetWire::encodePollReply(r));
        }
    }
    // With no port to describe, one reply without ports still goes out, so that pollers find the
    // node.
    if (out.isEmpty()) {
        ArtNetWire::PollReply r = base;
        r.bindIndex = 1;
        out.append(ArtNetWire::encodePollReply(r));
    }
    return out;
}

// `addr` and `port` are ignored when `toNetwork` is set; the send pass gives zeros for them.
void PLLightingManager::_sendPollReplies(std::uint32_t addr, std::uint16_t port, bool toNetwork)
{
    for (const QByteArray& r : _pollReplies()) {
        if (toNetwork)
            transport_->sendToNetwork(r.constData(), r.size());
        else
            transport_->sendTo(r.constData(), r.size(), addr, port);
    }
}
