// The mirror against a real remote: tests/peers/oscquery_peer.py on loopback, reached through
// the protocol layer, with its OSC port a UDP socket of the test.
#include "control/input/M5OSCQueryServer.h"

#include "control/input/M5OSCQueryManager.h"
#include "control/input/M5OSCQueryServerHolder.h"

#include "control/input/M5OSCNode.h"
#include "control/input/M5OSCOutPort.h"
#include "control/input/tests/OSCQueryTestRemote.h"
#include "platform/testing/PLChildProcess.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QNetworkDatagram>
#include <QUdpSocket>

namespace {

// The peer script, found from the test program upwards (the build tree sits in the checkout).
QString peerScript()
{
    QDir dir(QCoreApplication::applicationDirPath());
    do {
        const QString candidate = dir.filePath(QStringLiteral("tests/peers/oscquery_peer.py"));
        if (QFileInfo::exists(candidate))
            return candidate;
    } while (dir.cdUp());
    return {};
}

class Peer {
public:
    bool start(std::uint16_t oscPort, std::uint16_t port = 0)
    {
        const QString script = peerScript();
        if (script.isEmpty())
            return false;
        if (!process_.start(QStringLiteral("/usr/bin/python3"),
                            {script, "--osc-port", QString::number(oscPort), "--port", QString::number(port)}))
            return false;
        return PLWaitFor([&] { return port_ > 0 || (read(), port_ > 0); });
    }
    ~Peer()
    {
        if (process_.isRunning()) {
            process_.write("quit\n");
            process_.waitForFinished(3000);   // killed by the process object if not
        }
    }
    std::uint16_t port() const { return port_; }
    bool command(const QByteArray& line)
    {
        const QString op = QString::fromUtf8(line.left(line.indexOf(' ')));
        const int before = int(lines_.count("OK " + op));
        process_.write(line + "\n");
        return PLWaitFor([&] { return read(), int(lines_.count("OK " + op)) > before; });
    }
    int count(const QString& line)
    {
        read();
        return int(lines_.count(line));
    }

private:
    void read()
    {
        buffer_ += process_.readAllStandardOutput();
        qsizetype nl;
        while ((nl = buffer_.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(buffer_.left(nl));
            buffer_.remove(0, nl + 1);
            if (line.startsWith("PORT "))
                port_ = std::uint16_t(line.mid(5).toUInt());
            lines_ << line;
        }
    }
    PLChildProcess process_;
    QByteArray buffer_;
    QStringList lines_;
    std::uint16_t port_ = 0;
};

TEST(QueryServerPeerTest, MirrorsListensFollowsAndWritesBack)
{
    QUdpSocket oscIn;
    ASSERT_TRUE(oscIn.bind(QHostAddress::LocalHost, 0));
    Peer peer;
    ASSERT_TRUE(peer.start(oscIn.localPort())) << "tests/peers/oscquery_peer.py needs /usr/bin/python3 with python3-websockets";

    const auto remote = DIZAZQueryRemoteServer::addServerAtAddress(QStringLiteral("127.0.0.1"), peer.port());
    ASSERT_NE(remote, nullptr);
    const M5OSCQueryServer::Ptr server = M5OSCQueryServer::createWithServer(remote);
    const auto delegate = std::make_shared<RecordingDelegate>();
    server->addDelegate(delegate);
    bool fetched = false;
    server->populateAddressSpaceWithCompletionBlock([&] { fetched = true; });
    ASSERT_TRUE(PLWaitFor([&] { return fetched; }));

    const auto node = [&](const char* a) { return std::dynamic_pointer_cast<M5OSCNode>(server->addressSpace()->findNodeForAddress(a)); };
    ASSERT_NE(node("/ints/slider"), nullptr);
    EXPECT_EQ(node("/ints/slider")->nodeValue()->currentValForIndex(0)->intValue(), 500);
    EXPECT_EQ(node("/ints/slider")->oscDescription(), "a wide int");
    EXPECT_EQ(node("/floats/grid")->nodeValue()->numberOfValues(), 12);
    EXPECT_EQ(node("/ints/mode")->nodeValue()->possibleValsForIndex(0)->size(), 3);
    EXPECT_NE(node("/flags/off"), nullptr);

    // Two listeners, one LISTEN; both gone, one IGNORE.
    auto a = std::make_shared<int>(1), b = std::make_shared<int>(2);
    server->addListener(a, "/floats/cutoff");
    server->addListener(b, "/floats/cutoff");
    EXPECT_TRUE(PLWaitFor([&] { return peer.count("LISTEN /floats/cutoff") == 1; }));
    server->removeListener(a.get(), "/floats/cutoff");
    server->removeListener(b.get(), "/floats/cutoff");
    EXPECT_TRUE(PLWaitFor([&] { return peer.count("IGNORE /floats/cutoff") == 1; }));
    PLWaitFor([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(peer.count("LISTEN /floats/cutoff"), 1);

    // Streamed values land in the mirror and reach the delegate; a malformed packet is dropped.
    PLLogCapture log;
    ASSERT_TRUE(peer.command("rawosc 2f6100"));
    ASSERT_TRUE(peer.command("osc /floats/cutoff [0.75]"));
    ASSERT_TRUE(PLWaitFor([&] { return delegate->deliveryCount() > 0; }));
    EXPECT_FLOAT_EQ(node("/floats/cutoff")->nodeValue()->currentValForIndex(0)->floatValue(), 0.75f);
    EXPECT_TRUE(log.has("dropped a malformed OSC packet"));

    // Path events.
    ASSERT_TRUE(peer.command("add /extra/knob f [0.1]"));
    ASSERT_TRUE(PLWaitFor([&] { return node("/extra/knob") != nullptr; }));
    EXPECT_EQ(node("/extra/knob")->typeTagString(), "f");
    ASSERT_TRUE(peer.command("rename /extra/knob /extra/dial"));
    ASSERT_TRUE(PLWaitFor([&] { return node("/extra/dial") != nullptr; }));
    EXPECT_EQ(node("/extra/knob"), nullptr);
    ASSERT_TRUE(peer.command("remove /extra"));
    ASSERT_TRUE(PLWaitFor([&] { return node("/extra") == nullptr; }));

    // Write-back goes to the OSC port HOST_INFO named, through an ordinary output.
    ASSERT_TRUE(PLWaitFor([&] { return server->outPort() != nullptr; }));
    // It lasts only as long as the mirror: never saved as a user's output.
    const auto out = std::dynamic_pointer_cast<M5OSCOutPort>(server->outPort());
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(out->keptOutOfDefaults());
    const OSCMessage::Ptr msg = node("/ints/slider")->createOSCMessage();
    server->sendMessage(msg);
    ASSERT_TRUE(PLWaitFor([&] { return oscIn.hasPendingDatagrams(); }));
    const QByteArray datagram = oscIn.receiveDatagram().data();
    EXPECT_TRUE(datagram.startsWith("/ints/slider"));

    DIZAZQueryRemoteServer::removeServerAtAddress(QStringLiteral("127.0.0.1"), peer.port());
}

struct FoundAgain : M5OSCQueryServerHolderDelegate {
    std::atomic<int> found = 0;
    std::atomic<int> gone = 0;
    void queryServerFoundAgain(const M5OSCQueryServer::Ptr&) override { ++found; }
    void queryServerGoingOffline(const M5OSCQueryServer::Ptr&) override { ++gone; }
};

TEST(QueryServerPeerTest, RegistryListsAnnouncedPeersAndHoldersSurviveARestart)
{
    const M5OSCQueryManager::Ptr& registry = M5OSCQueryManager::mainManager();
    const auto holder = M5OSCQueryServerHolder::create();
    const auto d = std::make_shared<FoundAgain>();
    holder->setDelegate(d);

    std::uint16_t port = 0;
    QString fullName;
    {
        Peer peer;
        ASSERT_TRUE(peer.start(9));
        port = peer.port();
        fullName = QStringLiteral("127.0.0.1:%1-oscquery_peer").arg(port);
        holder->setServerWithFullName(fullName);
        ASSERT_NE(DIZAZQueryRemoteServer::addServerAtAddress(QStringLiteral("127.0.0.1"), port), nullptr);
        ASSERT_TRUE(PLWaitFor([&] { return registry->findServerWithFullName(fullName) != nullptr; }));
        ASSERT_TRUE(PLWaitFor([&] { return holder->server() != nullptr; }));
        EXPECT_EQ(d->found, 1);
        DIZAZQueryRemoteServer::removeServerAtAddress(QStringLiteral("127.0.0.1"), port);
        EXPECT_EQ(registry->findServerWithFullName(fullName), nullptr);
        // Work already scheduled (its first output look-up) may hold the proxy a moment longer.
        EXPECT_TRUE(PLWaitFor([&] { return holder->server() == nullptr; }));
        EXPECT_EQ(holder->desiredFullName(), fullName);
    }

    // The peer comes back on its port and is announced again: the holder finds it.
    Peer again;
    ASSERT_TRUE(again.start(9, port));
    ASSERT_NE(DIZAZQueryRemoteServer::addServerAtAddress(QStringLiteral("127.0.0.1"), port), nullptr);
    ASSERT_TRUE(PLWaitFor([&] { return holder->server() != nullptr; }));
    EXPECT_EQ(d->found, 2);
    EXPECT_NE(holder->server()->addressSpace()->findNodeForAddress("/floats/grid"), nullptr);
    DIZAZQueryRemoteServer::removeServerAtAddress(QStringLiteral("127.0.0.1"), port);
    EXPECT_TRUE(PLWaitFor([&] { return holder->server() == nullptr; }));
    holder->prepareToBeDeleted();
}

// On a busy machine the first fetch can finish before the WebSocket is up: a socket still
// connecting has not gone offline, so the holder keeps the server and it goes live once connected.
TEST(QueryServerPeerTest, AHolderKeepsAPeerWhoseWebSocketOpensAfterTheFetch)
{
    const M5OSCQueryManager::Ptr& registry = M5OSCQueryManager::mainManager();
    const auto holder = M5OSCQueryServerHolder::create();
    const auto d = std::make_shared<FoundAgain>();
    holder->setDelegate(d);
    Peer peer;
    ASSERT_TRUE(peer.start(9));
    ASSERT_TRUE(peer.command("wsdelay 2"));
    const QString fullName = QStringLiteral("127.0.0.1:%1-oscquery_peer").arg(peer.port());
    holder->setServerWithFullName(fullName);
    ASSERT_NE(DIZAZQueryRemoteServer::addServerAtAddress(QStringLiteral("127.0.0.1"), peer.port()), nullptr);
    ASSERT_TRUE(PLWaitFor([&] { return registry->findServerWithFullName(fullName) != nullptr; }));
    ASSERT_TRUE(PLWaitFor([&] { return peer.count("CLIENT") > 0; }));
    {
        const M5OSCQueryServer::Ptr server = holder->server();
        ASSERT_NE(server, nullptr);
        EXPECT_EQ(d->gone, 0);
        EXPECT_EQ(d->found, 1);
        // Live: a listener's LISTEN reaches the peer over the late socket (sent again by the
        // connection when it lands while the socket comes up).
        const auto listener = std::make_shared<int>(1);
        server->addListener(listener, "/floats/cutoff");
        EXPECT_TRUE(PLWaitFor([&] { return peer.count("LISTEN /floats/cutoff") > 0; }));
        server->removeListener(listener.get(), "/floats/cutoff");
    }
    DIZAZQueryRemoteServer::removeServerAtAddress(QStringLiteral("127.0.0.1"), peer.port());
    EXPECT_TRUE(PLWaitFor([&] { return holder->server() == nullptr; }));
    holder->prepareToBeDeleted();
}

TEST(QueryServerPeerTest, APeerThatNeverAnswersHoldsNothingUp)
{
    std::uint16_t port = 0;
    M5OSCQueryServer::Ptr server;
    bool fetched = false;
    {
        Peer peer;
        ASSERT_TRUE(peer.start(9));
        ASSERT_TRUE(peer.command("silent on"));
        port = peer.port();
        const auto remote = DIZAZQueryRemoteServer::addServerAtAddress(QStringLiteral("127.0.0.1"), port);
        ASSERT_NE(remote, nullptr);
        server = M5OSCQueryServer::createWithServer(remote);
        server->populateAddressSpaceWithCompletionBlock([&] { fetched = true; });
        // The fetch waits on the proxy's own queue; the main thread goes on meanwhile.
        ASSERT_TRUE(PLWaitFor([&] { return peer.count("HTTP /?HOST_INFO") + peer.count("HTTP /") > 0; }));
        PLWaitFor([] { return false; }, std::chrono::milliseconds(200));
        EXPECT_TRUE(server->rootResyncPending());
        EXPECT_FALSE(fetched);
        DIZAZQueryRemoteServer::removeServerAtAddress(QStringLiteral("127.0.0.1"), port);
    }
    // The peer is gone: the waiting fetch fails, and with the remote no longer listed the
    // retries end without the handler.
    EXPECT_TRUE(PLWaitFor([&] { return !server->rootResyncPending(); }, std::chrono::seconds(40)));
    EXPECT_FALSE(fetched);
}

} // namespace
