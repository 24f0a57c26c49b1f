// The mirror against a real remote: tests/peers/oscquery_peer.py on loopback, reached through
// the protocol layer, with its OSC port a UDP socket of the test.
#include "control/input/M5OSCQueryServer.h"

#include "control/input/M5OSCQueryManager.h"
#include "control/input/M5OSCQueryServerHolder.h"

#include "control/input/M5OSCNode.h"
#include "control/input/M5OSCOutPort.h"
#include "control/input/tests/OSCQueryTestRemote.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <chrono>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Spawned from here rather than through QProcess: Qt starts a child with a clone sharing this
// process's memory, in which the thread sanitizer's fork handling marks this very process as
// forked and refuses its next thread.
class Peer {
public:
    bool start(std::uint16_t oscPort, std::uint16_t port = 0)
    {
        const QString script = peerScript();
        if (script.isEmpty())
            return false;
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0)
            return false;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]), ::close(in[1]);
            return false;
        }
        QList<QByteArray> args{"/usr/bin/python3", QFile::encodeName(script), "--osc-port", QByteArray::number(oscPort),
                               "--port", QByteArray::number(port)};
        std::vector<char*> argv;
        for (QByteArray& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const bool spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]), ::close(out[1]);
        toPeer_ = in[1], fromPeer_ = out[0];
        if (!spawned) {
            pid_ = -1;
            return false;
        }
        ::fcntl(fromPeer_, F_SETFL, ::fcntl(fromPeer_, F_GETFL) | O_NONBLOCK);
        ::signal(SIGPIPE, SIG_IGN);   // a peer gone fails the waits rather than killing the test
        return PLWaitFor([&] { return port_ > 0 || (read(), port_ > 0); });
    }
    ~Peer()
    {
        if (pid_ > 0) {
            write("quit\n");
            if (!reaped(3000))
                ::kill(pid_, SIGKILL), reaped(3000);
        }
        if (toPeer_ >= 0)
            ::close(toPeer_);
        if (fromPeer_ >= 0)
            ::close(fromPeer_);
    }
    std::uint16_t port() const { return port_; }
    bool command(const QByteArray& line)
    {
        const QString op = QString::fromUtf8(line.left(line.indexOf(' ')));
        const int before = int(lines_.count("OK " + op));
        write(line + "\n");
        return PLWaitFor([&] { return read(), int(lines_.count("OK " + op)) > before; });
    }
    int count(const QString& line)
    {
        read();
        return int(lines_.count(line));
    }

private:
    void write(const QByteArray& bytes)
    {
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = ::write(toPeer_, bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0 && errno != EINTR)
                return;
            done += n > 0 ? n : 0;
        }
    }
    bool reaped(int ms)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
        return true;
    }
    void read()
    {
        char chunk[4096];
        ssize_t n;
        while ((n = ::read(fromPeer_, chunk, sizeof chunk)) > 0)
            buffer_.append(chunk, n);
        qsizetype nl;
        while ((nl = buffer_.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(buffer_.left(nl));
            buffer_.remove(0, nl + 1);
            if (line.startsWith("PORT "))
                port_ = std::uint16_t(line.mid(5).toUInt());
            lines_ << line;
        }
    }
    pid_t pid_ = -1;
    int toPeer_ = -1;
    int fromPeer_ = -1;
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
    void queryServerFoundAgain(const M5OSCQueryServer::Ptr&) override { ++found; }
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
