// JACK MIDI through RtMidi against a real JACK server (scripts/test starts the dummy one and
// names it in JACK_DEFAULT_SERVER). Other test programs may share the server at the same time,
// so every check looks for this program's own peer by name.
#include "platform/midi/PLMIDIRtBackend.h"

#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"
#include "tests/PLMIDIJackTestPeer.h"
#include "tests/PLMIDITestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Of this test program alone: test programs running at once each have their own virtual ports.
const QString kClient = QStringLiteral("MirxMIDITest%1").arg(::getpid());

class JackMIDI : public testing::Test {
protected:
    void SetUp() override
    {
        peer = std::make_unique<PLMIDIJackTestPeer>("midipeer");
        ASSERT_TRUE(peer->ok()) << "this test needs a running JACK server (JACK_DEFAULT_SERVER="
                                << qgetenv("JACK_DEFAULT_SERVER").constData() << "); scripts/test starts one";
    }
    void start(double rescanInterval = 0)
    {
        backend = std::make_shared<PLMIDIRtBackend>(PLMIDIRtBackend::Api::JACK, kClient);
        PLMIDIManagerSettings s;
        s.clientName = kClient;
        s.backends = {backend};
        s.rescanInterval = rescanInterval;
        manager = std::make_unique<RecordingMIDIManager>(s);
        manager->generalInit();
    }
    // The JACK name of one of the manager's own ports ("MirxMIDITest12-02:To MirxMIDITest12").
    QString ownPort(const QString& portName, bool input) const
    {
        for (const QString& p : peer->ports(input)) {
            PLMIDIPortInfo info;
            if (PLMIDIRtBackend::splitPortName(p, false, &info) && info.name == portName
                && PLMIDIRtBackend::isOwnClient(info.device, kClient, true))
                return p;
        }
        return QString();
    }

    std::unique_ptr<PLMIDIJackTestPeer> peer;
    std::shared_ptr<PLMIDIRtBackend> backend;
    std::unique_ptr<RecordingMIDIManager> manager;
};

} // namespace

TEST_F(JackMIDI, OtherProgramsPortsAreListedOwnPortsAreNot)
{
    start();
    ASSERT_TRUE(backend->isAvailable());
    const PLMIDINode::Ptr out = manager->findSourceNodeWithFullName(peer->outPort());
    const PLMIDINode::Ptr in = manager->findDestNodeWithFullName(peer->inPort());
    ASSERT_TRUE(out && in);
    EXPECT_EQ(out->deviceName(), peer->clientName());
    EXPECT_EQ(out->name(), "out");
    EXPECT_EQ(out->apiName(), "JACK");
    for (const PLMIDINode::Ptr& n : manager->sourceArray().lockCreateArrayCopy() + manager->destArray().lockCreateArrayCopy())
        EXPECT_FALSE(PLMIDIRtBackend::isOwnClient(n->deviceName(), kClient, true)) << qPrintable(n->fullName());
    // Other programs see this program's own two ports.
    EXPECT_FALSE(ownPort("To " + kClient, true).isEmpty());
    EXPECT_FALSE(ownPort("From " + kClient, false).isEmpty());
}

TEST_F(JackMIDI, MessagesFromAJackPortArriveParsed)
{
    start();
    const PLMIDINode::Ptr out = manager->findSourceNodeWithFullName(peer->outPort());
    ASSERT_TRUE(out);
    PLLogCapture log;
    ASSERT_TRUE(peer->send(midiHex("903c64")));
    ASSERT_TRUE(peer->send(midiHex("90c801")));   // 0xC8 where a data byte belongs: the note is dropped
    ASSERT_TRUE(peer->send(midiHex("903e50")));
    ASSERT_TRUE(peer->send(midiHex("f07f7f0101210203 04f7")));
    ASSERT_TRUE(peer->send(midiHex("f8")));
    EXPECT_TRUE(PLWaitFor([&] { return manager->wireFrom(out) == "903c64 c801 903e50 f07f7f010121020304f7 f8"; }))
        << qPrintable(manager->wireFrom(out));
    EXPECT_TRUE(log.has("malformed MIDI"));
}

TEST_F(JackMIDI, MessagesReachJackPorts)
{
    start();
    const PLMIDINode::Ptr in = manager->findDestNodeWithFullName(peer->inPort());
    ASSERT_TRUE(in);
    EXPECT_TRUE(in->sendMsg(PLMIDIMessage::createFromVals(0x90, 0, 60, 100)));
    EXPECT_TRUE(manager->sendMsgToDestWithFullName(PLMIDIMessage::createFromVals(0xB1, 1, 7, 64), peer->inPort()));
    QList<QByteArray> got;
    EXPECT_TRUE(PLWaitFor([&] {
        got += peer->takeReceived();
        return got.size() >= 2;
    }));
    EXPECT_EQ(got, QList<QByteArray>({midiHex("903c64"), midiHex("b10740")}));

    // The program's own ports, once another program connects to them.
    const QString from = ownPort("From " + kClient, false), to = ownPort("To " + kClient, true);
    ASSERT_TRUE(peer->connect(from, peer->inPort()));
    ASSERT_TRUE(peer->connect(peer->outPort(), to));
    EXPECT_TRUE(manager->virtualDest()->sendMsg(PLMIDIMessage::createFromVals(0xFA, 0, 0, 0)));
    got.clear();
    EXPECT_TRUE(PLWaitFor([&] {
        got += peer->takeReceived();
        return !got.isEmpty();
    }));
    EXPECT_EQ(got, QList<QByteArray>({midiHex("fa")}));
    peer->send(midiHex("fc"));
    EXPECT_TRUE(PLWaitFor([&] { return manager->wireFrom(manager->virtualSource()) == "fc"; }));
}

TEST_F(JackMIDI, RescansFollowJackPortsComingAndGoing)
{
    start(0.05);   // the hot-plug rescans of the thread
    jack_port_t* late = peer->addOutput("late");
    ASSERT_TRUE(late);
    const QString lateName = peer->clientName() + QStringLiteral(":late");
    EXPECT_TRUE(PLWaitFor([&] { return manager->findSourceNodeWithFullName(lateName) != nullptr; }));
    const PLMIDINode::Ptr node = manager->findSourceNodeWithFullName(lateName);
    peer->removePort(late);
    EXPECT_TRUE(PLWaitFor([&] { return !manager->findSourceNodeWithFullName(lateName); }));
    ASSERT_TRUE(node);
    EXPECT_FALSE(node->online());

    // A whole client going away takes its ports along.
    const QString outName = peer->outPort();
    peer.reset();
    manager->rescan();
    EXPECT_FALSE(manager->findSourceNodeWithFullName(outName));
}
