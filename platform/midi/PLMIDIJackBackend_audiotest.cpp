// JACK MIDI against a real JACK server (scripts/test starts the dummy one and
// names it in JACK_DEFAULT_SERVER). Other test programs may share the server at the same time,
// so every check looks for this program's own peer by name.
#include "platform/midi/PLMIDIJackBackend.h"

#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"
#include "tests/PLMIDIJackTestPeer.h"
#include "tests/PLMIDITestSupport.h"

#include <gtest/gtest.h>

#include <jack/jack.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Every test program's manager is a client of this name, so they leave each other's ports out.
const QString kClient = QStringLiteral("MirxTest");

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
        backend = std::make_shared<PLMIDIJackBackend>(kClient);
        PLMIDIManagerSettings s;
        s.clientName = kClient;
        s.backends = {backend};
        s.rescanInterval = rescanInterval;
        manager = std::make_unique<RecordingMIDIManager>(s);
        manager->generalInit();
    }
    // The JACK name of one of the manager's own ports ("MirxTest-01:To MirxTest").
    QString ownPort(const QString& portName) const { return backend->jackClientName() + QLatin1Char(':') + portName; }

    std::unique_ptr<PLMIDIJackTestPeer> peer;
    std::shared_ptr<PLMIDIJackBackend> backend;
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
    const QString own = backend->jackClientName();
    ASSERT_FALSE(own.isEmpty());
    for (const PLMIDINode::Ptr& n : manager->sourceArray().lockCreateArrayCopy() + manager->destArray().lockCreateArrayCopy())
        EXPECT_NE(n->deviceName(), own) << qPrintable(n->fullName());
    // Other programs see this program's own two ports under their names.
    EXPECT_TRUE(peer->ports(true).contains(ownPort("To MirxTest")));
    EXPECT_TRUE(peer->ports(false).contains(ownPort("From MirxTest")));
}

TEST_F(JackMIDI, MessagesFromAJackPortArriveParsed)
{
    start();
    const PLMIDINode::Ptr out = manager->findSourceNodeWithFullName(peer->outPort());
    ASSERT_TRUE(out);
    PLLogCapture log;
    const QString expected = "903c64 c801 903e50 f07f7f010121020304f7 f8";
    EXPECT_TRUE(PLMIDIDeliver(
        [&] {
            peer->send(midiHex("903c64"));
            peer->send(midiHex("90c801"));   // 0xC8 where a data byte belongs: the note is dropped
            peer->send(midiHex("903e50"));
            peer->send(midiHex("f07f7f010121020304f7"));
            peer->send(midiHex("f8"));
        },
        [&] { return manager->wireFrom(out).contains(expected); }, [&] { manager->clear(); }))
        << qPrintable(manager->wireFrom(out));
    EXPECT_TRUE(log.has("malformed MIDI"));
}

TEST_F(JackMIDI, MessagesReachJackPorts)
{
    start();
    const PLMIDINode::Ptr in = manager->findDestNodeWithFullName(peer->inPort());
    ASSERT_TRUE(in);
    QList<QByteArray> got;
    const auto heard = [&](const QList<QByteArray>& want) {
        got += peer->takeReceived();
        for (qsizetype i = 0; i + want.size() <= got.size(); ++i)
            if (got.mid(i, want.size()) == want)
                return true;
        return false;
    };
    EXPECT_TRUE(PLMIDIDeliver(
        [&] {
            EXPECT_TRUE(in->sendMsg(PLMIDIMessage::createFromVals(0x90, 0, 60, 100)));
            EXPECT_TRUE(manager->sendMsgToDestWithFullName(PLMIDIMessage::createFromVals(0xB1, 1, 7, 64), peer->inPort()));
        },
        [&] { return heard({midiHex("903c64"), midiHex("b10740")}); }, [&] { got.clear(); }));

    // The program's own ports, once another program connects to them.
    const QString from = ownPort("From MirxTest"), to = ownPort("To MirxTest");
    ASSERT_TRUE(peer->connect(from, peer->inPort()));
    ASSERT_TRUE(peer->connect(peer->outPort(), to));
    EXPECT_TRUE(PLMIDIDeliver([&] { EXPECT_TRUE(manager->virtualDest()->sendMsg(PLMIDIMessage::createFromVals(0xFA, 0, 0, 0))); },
                              [&] { return heard({midiHex("fa")}); }, [&] { got.clear(); }));
    EXPECT_TRUE(PLMIDIDeliver([&] { peer->send(midiHex("fc")); },
                              [&] { return manager->wireFrom(manager->virtualSource()).startsWith("fc"); }));
}

// The program's manager is never destroyed, and its backends stay with it: its teardown lets go of
// the JACK client all the same, so that the client and its threads are gone before the
// application object (the ports, those the manager closed too, go with the client's close).
TEST_F(JackMIDI, TheManagersTeardownClosesTheJackClientThoughTheBackendStays)
{
    start();
    ASSERT_TRUE(manager->findSourceNodeWithFullName(peer->outPort()));
    const QString own = backend->jackClientName() + QLatin1Char(':');
    const auto ours = [&] {
        QStringList out;
        for (const QString& p : peer->ports(true) + peer->ports(false))
            if (p.startsWith(own))
                out << p;
        return out;
    };
    ASSERT_TRUE(ours().contains(ownPort("To MirxTest")));
    manager->prepareToBeDeleted();
    EXPECT_TRUE(PLWaitFor([&] { return ours().isEmpty(); })) << qPrintable(ours().join(QLatin1Char(' ')));
    EXPECT_FALSE(backend->isAvailable());
    EXPECT_FALSE(backend->refreshAvailability());   // not taken again
    EXPECT_TRUE(backend->jackClientName().isEmpty());
}

TEST_F(JackMIDI, RescansFollowJackPortsComingAndGoing)
{
    start(0.05);   // the hot-plug rescans of the thread
    ASSERT_TRUE(peer->addOutput(QStringLiteral("late")));
    const QString lateName = peer->clientName() + QStringLiteral(":late");
    EXPECT_TRUE(PLWaitFor([&] { return manager->findSourceNodeWithFullName(lateName) != nullptr; }));
    const PLMIDINode::Ptr node = manager->findSourceNodeWithFullName(lateName);
    ASSERT_TRUE(peer->removePort(QStringLiteral("late")));
    EXPECT_TRUE(PLWaitFor([&] { return !manager->findSourceNodeWithFullName(lateName); }));
    ASSERT_TRUE(node);
    EXPECT_FALSE(node->online());

    // A whole client going away takes its ports along.
    const QString outName = peer->outPort();
    peer.reset();
    manager->rescan();
    EXPECT_FALSE(manager->findSourceNodeWithFullName(outName));
}

// A closed port stays in the client, cut from every peer and renamed, and the next port of its
// direction takes it again under its own name: libjack may free a port it is still walking when
// one is unregistered while it handles a notice. Messages go through the port taken again.
TEST_F(JackMIDI, AClosedPortIsCutAndRenamedAndTheNextPortTakesItAgain)
{
    start();
    ASSERT_TRUE(backend->isAvailable());
    jack_status_t status{};
    const std::unique_ptr<jack_client_t, int (*)(jack_client_t*)> client(jack_client_open("MirxMIDILook", JackNoStartServer, &status),
                                                                         &jack_client_close);
    jack_client_t* look = client.get();
    ASSERT_TRUE(look);
    const auto ours = [&] {
        QStringList out;
        const QByteArray pattern = (QLatin1Char('^') + backend->jackClientName() + QLatin1Char(':')).toUtf8();
        if (const char** ports = jack_get_ports(look, pattern.constData(), JACK_DEFAULT_MIDI_TYPE, 0)) {
            for (const char** p = ports; *p; ++p)
                out << QString::fromUtf8(*p);
            jack_free(ports);
        }
        return out;
    };
    const auto connections = [&](const QString& name) {
        jack_port_t* port = jack_port_by_name(look, name.toUtf8().constData());
        const char** c = port ? jack_port_get_all_connections(look, port) : nullptr;
        int n = 0;
        for (const char** p = c; p && *p; ++p)
            ++n;
        if (c)
            jack_free(c);
        return n;
    };

    auto a = backend->openVirtualDestination(QStringLiteral("Probe A"));
    ASSERT_TRUE(a);
    const QString probeA = ownPort(QStringLiteral("Probe A")), probeB = ownPort(QStringLiteral("Probe B"));
    ASSERT_TRUE(peer->connect(probeA, peer->inPort()));
    EXPECT_TRUE(PLWaitFor([&] { return connections(probeA) == 1; }));
    const QStringList open = ours();
    a.reset();
    EXPECT_TRUE(PLWaitFor([&] { return !ours().contains(probeA); })) << qPrintable(ours().join(' '));
    const QStringList closed = ours();
    EXPECT_EQ(closed.size(), open.size()) << qPrintable(closed.join(' '));
    QStringList spares;
    for (const QString& p : closed)
        if (!open.contains(p))
            spares << p;
    ASSERT_EQ(spares.size(), 1) << qPrintable(closed.join(' '));
    EXPECT_EQ(connections(spares[0]), 0);

    auto b = backend->openVirtualDestination(QStringLiteral("Probe B"));
    ASSERT_TRUE(b);
    EXPECT_TRUE(PLWaitFor([&] { return ours().contains(probeB) && !ours().contains(spares[0]); })) << qPrintable(ours().join(' '));
    EXPECT_EQ(ours().size(), open.size());
    EXPECT_EQ(connections(probeB), 0);
    ASSERT_TRUE(peer->connect(probeB, peer->inPort()));
    QList<QByteArray> got;
    const unsigned char start[] = {0xFA};
    EXPECT_TRUE(PLMIDIDeliver([&] { EXPECT_TRUE(b->send(start, 1)); },
                              [&] {
                                  got += peer->takeReceived();
                                  return got.contains(midiHex("fa"));
                              },
                              [&] { got.clear(); }));
}

// Ports of other programs come and go all through a show; every note a controller plays
// meanwhile arrives. (A cycle the loaded dummy server drops loses its events: a note is sent again
// then, as each test here does.)
TEST_F(JackMIDI, NotesArriveWhileOtherProgramsPortsComeAndGo)
{
    start();
    const PLMIDINode::Ptr out = manager->findSourceNodeWithFullName(peer->outPort());
    ASSERT_TRUE(out);
    PLMIDIJackTestPeer churner("midichurn");
    ASSERT_TRUE(churner.ok());
    std::atomic<bool> stop{false};
    std::atomic<int> churned{0};
    std::thread churn([&] {
        for (int i = 0; !stop.load(); ++i) {
            const QString name = QStringLiteral("c%1").arg(i % 4);
            if (churner.addOutput(name) && churner.removePort(name))
                ++churned;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    ASSERT_TRUE(PLWaitFor([&] { return churned.load() > 10; }));
    int arrived = 0;
    for (int n = 0; n < 40; ++n) {
        const QByteArray note = QByteArray::fromHex("90") + char(n) + char(100);
        const QString wire = QString::fromLatin1(note.toHex());
        if (!PLMIDIDeliver([&] { peer->send(note); }, [&] { return manager->wireFrom(out).contains(wire); },
                           [&] { manager->clear(); }, 3))
            break;
        ++arrived;
    }
    stop.store(true);
    churn.join();
    EXPECT_EQ(arrived, 40) << "note " << arrived << " never arrived; ports churned " << churned.load();
}
