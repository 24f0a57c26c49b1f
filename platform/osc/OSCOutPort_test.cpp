/*
 * Exercises the output port over real loopback sockets: sends from three threads to an input port,
 * refusal of other destinations, and snapshot, size limit and teardown. The first two tests assert
 * loopback-only mode first because their results depend on it. Inbox gathers what the input port
 * delivers and lets a test wait for it.
 */
#include "platform/foundation/PLNetwork.h"
#include "platform/osc/OSCInPort.h"
#include "platform/osc/OSCOutPort.h"
#include "platform/osc/OSCPacket.h"
#include "tests/OSCTestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>

namespace {

class Inbox : public OSCInPortDelegateProtocol {
public:
    void receivedOSCMessage(const OSCMessage::Ptr& m) override
    {
        std::lock_guard g(lock);
        got.append(m);
        cv.notify_all();
    }
    // The predicate also covers messages that came before the wait began. After 20 seconds it
    // answers false, so a lost datagram fails the test instead of hanging it.
    bool waitFor(int n)
    {
        std::unique_lock g(lock);
        return cv.wait_for(g, std::chrono::seconds(20), [&] { return got.size() >= n; });
    }
    std::mutex lock;
    std::condition_variable cv;
    QList<OSCMessage::Ptr> got;
};

TEST(OSCOutPort, SendsToALoopbackInputFromAnyThread)
{
    ASSERT_TRUE(PLNetworkLoopbackOnly()) << "tests run with MIRX_NETWORK=loopback";
    const OSCInPort::Ptr in = OSCInPort::createWithPort(0, "in");
    ASSERT_NE(in, nullptr);
    auto inbox = std::make_shared<Inbox>();
    in->setDelegate(inbox);
    in->start();

    const OSCOutPort::Ptr out = OSCOutPort::createWithAddress("localhost", in->port(), "out");
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(out->destinationAllowed());
    // Host byte order: 0x7f is 127 and the last byte is 1.
    EXPECT_EQ(out->rawAddress(), 0x7f000001u);

    std::vector<std::thread> senders;
    for (int t = 0; t < 3; ++t)
        senders.emplace_back([&, t] {
            const OSCMessage::Ptr m = OSCMessage::createWithAddress("/from/thread");
            m->addInt(t);
            EXPECT_TRUE(out->sendThisMessage(m));
        });
    // Joined while out is still alive, since the threads hold it by reference.
    for (std::thread& t : senders)
        t.join();
    ASSERT_TRUE(inbox->waitFor(3));
    std::lock_guard g(inbox->lock);
    // Arrival order among the threads is not fixed, so the test looks at the address they share
    // and not at the number.
    EXPECT_EQ(inbox->got.first()->address(), "/from/thread");
}

TEST(OSCOutPort, RefusesDestinationsOffLoopback)
{
    ASSERT_TRUE(PLNetworkLoopbackOnly()) << "tests run with MIRX_NETWORK=loopback";
    // Set up before the port, because the refusal is logged during creation.
    PLLogCapture log;
    const OSCOutPort::Ptr out = OSCOutPort::createWithAddress("192.0.2.10", 9000, "outside");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(log.count("refused destination 192.0.2.10"), 1);
    EXPECT_FALSE(out->destinationAllowed());
    const OSCMessage::Ptr m = OSCMessage::createWithAddress("/x");
    m->addFloat(1);
    EXPECT_FALSE(out->sendThisMessage(m));

    // A host name is not even looked up while the network is loopback-only.
    out->setAddressString("example.invalid", 9000);
    EXPECT_EQ(log.count("refused destination example.invalid"), 1);
    EXPECT_FALSE(out->sendThisMessage(m));

    // The one-argument form keeps port 9000, and the same port object recovers once its
    // destination is allowed.
    out->setAddressString("127.0.0.1");
    EXPECT_TRUE(out->destinationAllowed());
    EXPECT_EQ(out->addressString(), "127.0.0.1");
    EXPECT_EQ(out->port(), 9000);
}

TEST(OSCOutPort, SnapshotTeardownAndOversizedPackets)
{
    const OSCOutPort::Ptr out = OSCOutPort::createWithAddress(" 127.0.0.1 ", 7000, "lights");
    ASSERT_NE(out, nullptr);
    const QVariantMap snap = out->createSnapshot();
    EXPECT_EQ(snap.value("portLabel").toString(), "lights");
    EXPECT_EQ(snap.value("addressString").toString(), "127.0.0.1");
    EXPECT_EQ(snap.value("port").toInt(), 7000);

    PLLogCapture log;
    // sendThisPacket does not look at the contents, so zeros will do: the length alone stops it.
    EXPECT_FALSE(out->sendThisPacket(OSCPacket(QByteArray(OSCPacket::kMaxUDPPayload + 4, '\0'))));
    EXPECT_EQ(log.count("too large"), 1);

    out->prepareToBeDeleted();
    const OSCMessage::Ptr m = OSCMessage::createWithAddress("/x");
    EXPECT_FALSE(out->sendThisMessage(m));
    EXPECT_FALSE(out->sendThisMessage(nullptr));
}

} // namespace
