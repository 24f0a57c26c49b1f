#include "platform/lighting/PLLightingManager.h"

#include "platform/foundation/PLNetwork.h"
#include "platform/lighting/tests/ArtNetTestPeer.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace {

using namespace ArtNetWire;

// Notes the first four channels at each update, as one byte array per callback, so tests can check
// both the values and the number of updates. The callbacks come from the manager's threads while
// the test thread reads, hence the lock and the atomics.
class RecordingDelegate : public DMXPortDelegateProtocol {
public:
    void portChannelsUpdated(const std::shared_ptr<DMXPort>& port) override
    {
        std::lock_guard g(lock_);
        QByteArray bytes;
        for (int i = 0; i < 4; ++i)
            bytes.append(char(port->channels()[i].load()));
        updates_.append(bytes);
    }
    bool portWillSend(const std::shared_ptr<DMXPort>&) override
    {
        ++willSendAsked;
        return allowSend.load();
    }

    QList<QByteArray> updates() const
    {
        std::lock_guard g(lock_);
        return updates_;
    }
    std::atomic<bool> allowSend{true};
    // Lets a test see that further send passes have asked about a port.
    std::atomic<int> willSendAsked{0};

private:
    mutable std::mutex lock_;
    QList<QByteArray> updates_;
};

class LightingFixture : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running. The peer is checked before the
    // manager is built, since the manager needs the peer's port as its destination.
    void SetUp() override
    {
        ASSERT_TRUE(PLNetworkLoopbackOnly()) << "these tests run with MIRX_NETWORK=loopback";
        ASSERT_TRUE(peer.isOpen());
        manager = std::make_shared<PLLightingManager>(PLLightingSettings{0, peer.port()});
        ASSERT_TRUE(manager->start());
        ASSERT_EQ(manager->status(), PLLightingManager::StatusRunning);
        // Also takes the first poll out of the peer's queue; the interface test would otherwise
        // read this one in place of the poll sent after its restart.
        ASSERT_TRUE(peer.receiveOpcode(kOpPoll)) << "a started manager polls the network";
    }

    // Declared before the manager, so it is destroyed after the fixture lets go of the manager.
    ArtNetTestPeer peer;
    std::shared_ptr<PLLightingManager> manager;
};

TEST_F(LightingFixture, ReceivesArtDmxIntoMatchingReceivingPortsOnly)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    const DMXPort::Ptr hit = manager->createNewReceiverWithSubNet(1, 2);
    const DMXPort::Ptr other = manager->createNewReceiverWithSubNet(1, 3);
    hit->setDelegate(delegate);
    other->setDelegate(delegate);

    // The last argument puts this packet on net 1. It goes first, so if it were accepted it would
    // show up as an update ahead of the expected one.
    ASSERT_TRUE(peer.sendTo(manager->boundPort(), ArtNetTestPeer::dmxPacket(1, 2, QByteArray("\x05\x06\x07\x08", 4), 1)));
    ASSERT_TRUE(peer.sendTo(manager->boundPort(), ArtNetTestPeer::dmxPacket(1, 2, QByteArray("\x09\x0a", 2))));
    ASSERT_TRUE(PLWaitFor([&] { return !delegate->updates().isEmpty(); }));
    // The two trailing zeros are the port's initial values, which a two-channel packet does not
    // touch.
    EXPECT_EQ(delegate->updates(), QList<QByteArray>{QByteArray("\x09\x0a\x00\x00", 4)})
        << "only the packet of net 0 reaches the port; channels past a short universe stay";
    EXPECT_EQ(other->channels()[0].load(), 0);
}

TEST_F(LightingFixture, DropsBadPacketsWithFewLogLines)
{
    PLLogCapture log;
    auto delegate = std::make_shared<RecordingDelegate>();
    const DMXPort::Ptr port = manager->createNewReceiverWithSubNet(0, 0);
    port->setDelegate(delegate);

    QByteArray badId = ArtNetTestPeer::dmxPacket(0, 0, QByteArray(2, '\x01'));
    badId[0] = 'X';
    QByteArray shortLength = ArtNetTestPeer::dmxPacket(0, 0, QByteArray(10, '\x01'));
    // Byte 17 is the low byte of the channel count: the packet now claims 4 channels while 10
    // follow.
    shortLength[17] = 4;
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(peer.sendTo(manager->boundPort(), badId));
        ASSERT_TRUE(peer.sendTo(manager->boundPort(), shortLength));
        ASSERT_TRUE(peer.sendTo(manager->boundPort(), QByteArray(2000, 'A')));
    }
    // A good packet behind the burst: once it arrived, the burst was handled.
    ASSERT_TRUE(peer.sendTo(manager->boundPort(), ArtNetTestPeer::dmxPacket(0, 0, QByteArray("\x2a\x2b", 2))));
    ASSERT_TRUE(PLWaitFor([&] { return !delegate->updates().isEmpty(); }));
    // One update in all means that none of the 60 bad packets reached the port.
    EXPECT_EQ(delegate->updates().size(), 1);
    EXPECT_EQ(delegate->updates().first().left(2), QByteArray("\x2a\x2b", 2));
    for (const char* kind : {"bad ID", "channel count disagrees", "too long"}) {
        SCOPED_TRACE(kind);
        EXPECT_GE(log.count(kind), 1);
        // The bound leaves room for a slow run that spreads the burst over a few seconds.
        EXPECT_LT(log.count(kind), 5) << "a burst gives a line per second, not per packet";
    }
}

// Sub-net 0 has five ports and needs two replies, of four and one. Sub-net 2 has two ports in one
// reply, which makes three.
TEST_F(LightingFixture, AnswersAPollWithItsPortsFourPerReply)
{
    for (int u = 0; u < 5; ++u)
        manager->createNewReceiverWithSubNet(0, u);
    manager->createNewReceiverWithSubNet(2, 9);
    const DMXPort::Ptr out = manager->createNewReceiverWithSubNet(2, 4);
    out->setPortMode(DMXPort::PortModeSend);
    // A port that is off is not described, so sub-net 3 gets no reply.
    manager->createNewReceiverWithSubNet(3, 3)->setPortMode(DMXPort::PortModeOff);

    // Polled from elsewhere than the manager's destination, which also gets its announcements.
    ArtNetTestPeer controller;
    ASSERT_TRUE(controller.sendTo(manager->boundPort(), encodePoll()));
    std::vector<PollReply> replies;
    // A missing reply ends the test through the peer's ten-second limit, not in an endless loop.
    while (replies.size() < 3) {
        std::uint32_t from = 0;
        const auto r = controller.receiveOpcode(kOpPollReply, nullptr, &from);
        ASSERT_TRUE(r);
        EXPECT_EQ(from, 0x7f000001u);
        replies.push_back(r->reply);
    }
    for (const PollReply& r : replies) {
        EXPECT_EQ(r.ip, 0x7f000001u) << "loopback-only announces 127.0.0.1";
        EXPECT_EQ(r.port, manager->boundPort());
    }
    EXPECT_EQ(replies[0].subNet, 0);
    EXPECT_EQ(replies[0].numPorts, 4);
    EXPECT_EQ(replies[0].bindIndex, 1);
    EXPECT_EQ(replies[1].subNet, 0);
    EXPECT_EQ(replies[1].numPorts, 1);
    // The fifth port created on sub-net 0 opens the second reply: ports keep their order within a
    // sub-net.
    EXPECT_EQ(replies[1].swOut[0], 4);
    EXPECT_EQ(replies[2].subNet, 2);
    EXPECT_EQ(replies[2].numPorts, 2);
    EXPECT_EQ(replies[2].portTypes[0], kPortOutputsFromNetwork);
    EXPECT_EQ(replies[2].swOut[0], 9);
    // A sending port is described as an input to the network, with its universe in swIn rather
    // than swOut.
    EXPECT_EQ(replies[2].portTypes[1], kPortInputsToNetwork);
    EXPECT_EQ(replies[2].swIn[1], 4);
    EXPECT_EQ(replies[2].bindIndex, 3);
}

TEST_F(LightingFixture, TakesInPollRepliesOfOtherNodes)
{
    PollReply r;
    r.ip = 0x7f000001;
    r.port = 6454;
    r.subNet = 4;
    r.longName = QStringLiteral("Dimmer rack");
    r.numPorts = 2;
    // The first slot is an output alone, the second both output and input, so two slots make three
    // entries.
    r.portTypes = {0x80, 0xc0, 0, 0};
    r.swOut = {1, 2, 0, 0};
    r.swIn = {0, 3, 0, 0};
    ASSERT_TRUE(peer.sendTo(manager->boundPort(), encodePollReply(r)));
    ASSERT_TRUE(PLWaitFor([&] { return manager->detectedNodes().lockCount() == 3; }));
    QList<QVariantMap> values = manager->detectedNodes().lockCreateDictCopy().values();
    std::sort(values.begin(), values.end(), [](const QVariantMap& a, const QVariantMap& b) {
        // Gives the entries a fixed order whatever the dict's own: universe times ten plus mode
        // makes 11, 21 and 32.
        return a.value("universe").toInt() * 10 + a.value("portMode").toInt() < b.value("universe").toInt() * 10 + b.value("portMode").toInt();
    });
    const QVariantMap first{{"longName", QStringLiteral("Dimmer rack")}, {"ip", QStringLiteral("127.0.0.1")}, {"port", qint64(6454)},
                            {"subNet", qint64(4)}, {"universe", qint64(1)}, {"portMode", qint64(1)}};
    EXPECT_EQ(values[0], first);
    EXPECT_EQ(values[1].value("universe").toInt(), 2);
    EXPECT_EQ(values[1].value("portMode").toInt(), 1);
    EXPECT_EQ(values[2].value("universe").toInt(), 3);
    EXPECT_EQ(values[2].value("portMode").toInt(), 2);
}

TEST_F(LightingFixture, IgnoresWhatItSentItself)
{
    // Sending to its own port, as it does on a loopback-only machine.
    auto self = std::make_shared<PLLightingManager>(PLLightingSettings{0, 0});
    ASSERT_TRUE(self->start());
    auto delegate = std::make_shared<RecordingDelegate>();
    const DMXPort::Ptr in = self->createNewReceiverWithSubNet(0, 0);
    in->setDelegate(delegate);
    // Same address as the receiving port: if the manager took in its own packet, the delegate
    // would record an update beginning with 99.
    const DMXPort::Ptr out = self->createNewReceiverWithSubNet(0, 0);
    out->setPortMode(DMXPort::PortModeSend);
    out->channels()[0].store(99);
    out->setChanged(true);
    ASSERT_TRUE(PLWaitFor([&] { return !out->changed(); })) << "sent by the send pass";

    ASSERT_TRUE(peer.sendTo(self->boundPort(), ArtNetTestPeer::dmxPacket(0, 0, QByteArray("\x01\x02", 2))));
    ASSERT_TRUE(PLWaitFor([&] { return !delegate->updates().isEmpty(); }));
    EXPECT_EQ(delegate->updates(), QList<QByteArray>{QByteArray("\x01\x02\x00\x00", 4)});
    // Its announcement describes both ports, so taking it in would have left entries here.
    EXPECT_EQ(self->detectedNodes().lockCount(), 0) << "nor its own announcement";
}

TEST_F(LightingFixture, SendsChangedPortsTheirDelegateAllows)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    delegate->allowSend = false;
    const DMXPort::Ptr out = manager->createNewReceiverWithSubNet(5, 6);
    out->setPortMode(DMXPort::PortModeSend);
    out->setDelegate(delegate);
    out->channels()[0].store(11);
    // First and last channel are set to show that the whole universe is sent.
    out->channels()[511].store(22);
    out->setChanged(true);
    // A refused port keeps its changed flag, pass after pass.
    ASSERT_TRUE(PLWaitFor([&] { return delegate->willSendAsked.load() >= 2; }));
    EXPECT_TRUE(out->changed());

    // Nothing raises the changed flag again here; the packet goes out because the refused port
    // kept it.
    delegate->allowSend = true;
    QByteArray raw;
    // The returned packet has no channel data pointer, so the channels are read from the raw bytes
    // behind the header.
    const auto got = peer.receiveOpcode(kOpDmx, &raw);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->dmx.subNet, 5);
    EXPECT_EQ(got->dmx.universe, 6);
    EXPECT_EQ(got->dmx.length, 512);
    EXPECT_NE(got->dmx.sequence, 0);
    EXPECT_EQ(std::uint8_t(raw[kDmxHeaderSize]), 11);
    EXPECT_EQ(std::uint8_t(raw[kDmxHeaderSize + 511]), 22);
    // No wait is needed: the send pass clears the flag before it sends, so it is down by the time
    // the packet arrives.
    EXPECT_FALSE(out->changed());
}

TEST_F(LightingFixture, AStartOnATakenPortFails)
{
    // Asks for the port the fixture's manager already holds. The same object is started again
    // below, which shows that a failed start can be retried.
    auto second = std::make_shared<PLLightingManager>(PLLightingSettings{manager->boundPort(), 0});
    EXPECT_FALSE(second->start());
    EXPECT_EQ(second->status(), PLLightingManager::StatusFailed);
    manager->stop();
    EXPECT_EQ(manager->status(), PLLightingManager::StatusStopped);
    EXPECT_TRUE(second->start()) << "the port is free again once stopped";
}

// The chosen interface's address is the one bound and announced; loopback-only turns any other
// choice into 127.0.0.1. A change while running stops Art-Net until the next start.
TEST_F(LightingFixture, AChosenInterfaceIsBoundAndAnnounced)
{
    struct Case {
        std::uint32_t chosen, bound;
    };
    for (const Case c : {Case{0x7f000002u, 0x7f000002u}, Case{0x0a010203u, 0x7f000001u}}) {
        SCOPED_TRACE(c.chosen);
        manager->setArtNetIPAddress(c.chosen);
        EXPECT_EQ(manager->artNetIPAddress(), c.bound);
        EXPECT_EQ(manager->status(), PLLightingManager::StatusStopped) << "a new address closes the old socket";
        ASSERT_TRUE(manager->start());
        std::uint32_t from = 0;
        const auto poll = peer.receiveOpcode(kOpPoll, nullptr, &from);
        ASSERT_TRUE(poll);
        EXPECT_EQ(from, c.bound) << "sent from the chosen address";

        auto delegate = std::make_shared<RecordingDelegate>();
        const DMXPort::Ptr port = manager->createNewReceiverWithSubNet(0, 1);
        port->setDelegate(delegate);
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const QByteArray dmx = ArtNetTestPeer::dmxPacket(0, 1, QByteArray("\x11\x22", 2));
        // The wrong address goes first: a socket open to all addresses would take that datagram
        // too, and the update count would show it.
        for (std::uint32_t to : {0x7f000003u, c.bound}) {   // the first is not the bound address
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(manager->boundPort());
            a.sin_addr.s_addr = htonl(to);
            ::sendto(fd, dmx.constData(), size_t(dmx.size()), 0, reinterpret_cast<const sockaddr*>(&a), sizeof a);
        }
        ::close(fd);
        ASSERT_TRUE(PLWaitFor([&] { return !delegate->updates().isEmpty(); }));
        EXPECT_EQ(delegate->updates().size(), 1) << "only the datagram to the bound address arrives";
        // Clears the port away so that the next round starts with a single receiver on this
        // address.
        manager->deleteAllPorts();
    }
    manager->setArtNetIPAddress(0);
    EXPECT_EQ(manager->artNetIPAddress(), 0u);
    EXPECT_EQ(PLLightingManager::networkAddresses(), QList<std::uint32_t>{0x7f000001u});
}

// Calls the reply handler directly on a manager that was not started, so no sockets or waiting are
// involved.
TEST(PLLightingManager, KeepsDetectedNodesBounded)
{
    PLLogCapture log;
    PLLightingManager manager(PLLightingSettings{0, 0});
    PollReply r;
    r.numPorts = 1;
    r.portTypes = {0x80, 0, 0, 0};
    for (int i = 0; i < PLLightingManager::kMaxDetectedNodes + 50; ++i) {
        r.ip = 0x0a000000u + std::uint32_t(i);
        // The first 1024 replies add an entry and return true; the 50 after them find the table
        // full and return false.
        EXPECT_EQ(manager._receivedArtNetPollReply(r, 0), i < PLLightingManager::kMaxDetectedNodes) << i;
    }
    EXPECT_EQ(manager.detectedNodes().lockCount(), PLLightingManager::kMaxDetectedNodes);
    // The 50 refusals fall within one limiter interval, so they share a single line.
    EXPECT_EQ(log.count("discovered ports, no room"), 1);
    r.ip = 0x0a000000u;   // a node already known is still updated
    r.longName = QStringLiteral("renamed");
    // The name is part of the value, not of the key, so this replaces the existing entry without
    // needing room.
    EXPECT_TRUE(manager._receivedArtNetPollReply(r, 0));
    EXPECT_FALSE(manager._receivedArtNetPollReply(r, 0)) << "the same reply again changes nothing";
    bool renamed = false;
    for (const QVariantMap& v : manager.detectedNodes().lockCreateDictCopy())
        renamed = renamed || v.value("longName").toString() == QLatin1String("renamed");
    EXPECT_TRUE(renamed);
}

// Covers the 0 to 15 range at both ends: 16 and -1 give null, 15/15 gives a port.
TEST(PLLightingManager, ReceiversOnlyOnTheWire)
{
    PLLightingManager manager(PLLightingSettings{0, 0});
    EXPECT_FALSE(manager.createNewReceiverWithSubNet(16, 0));
    EXPECT_FALSE(manager.createNewReceiverWithSubNet(0, -1));
    const DMXPort::Ptr p = manager.createNewReceiverWithSubNet(15, 15);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->portMode(), DMXPort::PortModeReceive);
    EXPECT_TRUE(manager.ports().lockContainsIdenticalPtr(p));
    // Still raised because this manager has no send thread to take the flag.
    EXPECT_TRUE(manager.replyToDiscovery());
    manager.deleteAllPorts();
    EXPECT_EQ(manager.ports().lockCount(), 0);
    // The test's own pointer keeps the port alive after it left the array, so its state after
    // teardown can be read.
    EXPECT_TRUE(p->deleted());
    EXPECT_EQ(p->portMode(), DMXPort::PortModeOff);
}

} // namespace
