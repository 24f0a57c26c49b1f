// Remote servers against this layer's own server on loopback, and against a peer that accepts and
// never answers.
#include "platform/foundation/NotificationCenter.h"
#include "platform/oscquery/DIZAZQueryAttributes.h"
#include "platform/oscquery/DIZAZQueryHTTPServer.h"
#include "platform/oscquery/DIZAZQueryRemoteServer.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>
#include <atomic>
#include <mutex>
#include <thread>

namespace {

// Packet and path callbacks go into one list, so a test can compare their order across kinds.
// Going offline is counted apart and takes no place in that list. The lock and the atomic let
// callbacks arrive on another thread while the test polls.
class Recorder : public DIZAZQueryRemoteServerDelegate {
public:
    void remoteServerWentOffline(const std::shared_ptr<DIZAZQueryRemoteServer>&) override { ++offline; }
    void remoteServerReceivedOSCPacket(const std::shared_ptr<DIZAZQueryRemoteServer>&, const char* bytes, qsizetype sized) override
    {
        // The length is passed along, so the packet needs no terminating zero, and Latin-1 turns
        // each byte into one character.
        add("osc " + QString::fromLatin1(bytes, sized));
    }
    void remoteServerPathChanged(const std::shared_ptr<DIZAZQueryRemoteServer>&, const QString& p) override { add("changed " + p); }
    void remoteServerPathAdded(const std::shared_ptr<DIZAZQueryRemoteServer>&, const QString& p) override { add("added " + p); }
    void remoteServerPathRemoved(const std::shared_ptr<DIZAZQueryRemoteServer>&, const QString& p) override { add("removed " + p); }
    void remoteServerPathRenamedFromTo(const std::shared_ptr<DIZAZQueryRemoteServer>&, const QString& f, const QString& t) override
    {
        add("renamed " + f + " " + t);
    }

    void add(const QString& e)
    {
        std::lock_guard g(lock);
        events.append(e);
    }
    // Hands over the events and empties the list under one lock, so no event is lost or seen twice
    // between the two steps.
    QStringList take()
    {
        std::lock_guard g(lock);
        return std::exchange(events, {});
    }
    int count()
    {
        std::lock_guard g(lock);
        return int(events.size());
    }

    std::mutex lock;
    QStringList events;
    std::atomic<int> offline{0};
};

class RemoteTest : public ::testing::Test {
protected:
    // Port 0 lets the system pick a free port, which the tests then read from server.port(). A
    // failed start ends the test before its body runs.
    void SetUp() override { ASSERT_TRUE(startServer(0)); }
    void TearDown() override
    {
        // The list of remote servers is static and outlives the fixture, so an entry left behind
        // would still be there for the next test.
        if (remote)
            DIZAZQueryRemoteServer::removeServerAtAddress(remote->webServerAddressString(), remote->webServerPort());
    }

    // Also called a second time by the WebSocket test, with the earlier port, to bring the peer
    // back.
    bool startServer(std::uint16_t port)
    {
        DIZAZQueryHTTPServer::Callbacks cb;
        cb.query = [](const DIZAZQuery& q) {
            if (q.path == u"/")
                return DIZAZQueryReply::fromJSONBytes(R"({"FULL_PATH":"/","CONTENTS":{"a":{"FULL_PATH":"/a"}}})");
            if (q.path == u"/html")
                return DIZAZQueryReply::fromJSONBytes("<html>not json</html>");
            // The brackets balance, so the body is well-formed JSON of about 200 KB and only its
            // depth of 100000 arrays can be the reason to refuse it.
            if (q.path == u"/deep")
                return DIZAZQueryReply::fromJSONBytes("{\"a\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}");
            // Echoes the parsed query keys, so a test can see what arrived: "none" means that the
            // request had no parameters at all.
            if (q.path == u"/query")
                return DIZAZQueryReply(QJsonObject{{"KEYS", q.params ? q.params->keys().join(u',') : "none"}});
            return DIZAZQueryReply(404);
        };
        cb.hostInfo = [this] {
            std::lock_guard g(lock);
            return hostInfo;
        };
        server.setCallbacks(cb);
        return server.start(port, false);
    }

    // Replaces the whole object instead of merging, so a key left out here is also missing from
    // the next reply. The lock is the one the hostInfo callback takes.
    void setHostInfo(const QJsonObject& o)
    {
        std::lock_guard g(lock);
        hostInfo = o;
    }

    DIZAZQueryHTTPServer server;
    std::mutex lock;
    QJsonObject hostInfo{{"NAME", "peer"}, {"OSC_IP", "127.0.0.1"}, {"OSC_PORT", 4321}, {"OSC_TRANSPORT", "UDP"}};
    std::shared_ptr<DIZAZQueryRemoteServer> remote;
};

} // namespace

TEST_F(RemoteTest, AddingPostsAndListsTheServerOnce)
{
    std::atomic<int> added{0}, removed{0};
    auto& nc = NotificationCenter::defaultCenter();
    // No sender is named, because the server to be watched does not exist yet.
    const auto t1 = nc.addObserver(kDIZAZQueryRemoteServersNewServerNotification, nullptr, [&](const PLNotification&) { ++added; });
    const auto t2 = nc.addObserver(kDIZAZQueryRemoteServersRemovedServerNotification, nullptr, [&](const PLNotification&) { ++removed; });
    remote = DIZAZQueryRemoteServer::addServerAtAddress("127.0.0.1", server.port());
    ASSERT_TRUE(remote);
    // The same address and port give back the same object, and the count below stays at 1 because
    // nothing new is announced.
    EXPECT_EQ(DIZAZQueryRemoteServer::addServerAtAddress("127.0.0.1", server.port()), remote);
    EXPECT_EQ(added.load(), 1);
    EXPECT_TRUE(DIZAZQueryRemoteServer::remoteServers().contains(remote));
    EXPECT_FALSE(DIZAZQueryRemoteServer::addServerAtAddress("127.0.0.1", 0));
    // A loopback-only network refuses outside hosts.
    EXPECT_FALSE(DIZAZQueryRemoteServer::addServerAtAddress("192.0.2.1", 5678));
    EXPECT_TRUE(DIZAZQueryRemoteServer::hostIPv4Addresses().contains("127.0.0.1"));
    DIZAZQueryRemoteServer::removeServerAtAddress("127.0.0.1", server.port());
    EXPECT_EQ(removed.load(), 1);
    EXPECT_FALSE(DIZAZQueryRemoteServer::remoteServers().contains(remote));
    // With the pointer empty, TearDown does not remove the server a second time.
    remote.reset();
    nc.removeObserver(t1);
    nc.removeObserver(t2);
}

TEST_F(RemoteTest, HostInfoAndFetchesReadOnlyUsableReplies)
{
    remote = DIZAZQueryRemoteServer::addServerAtAddress("127.0.0.1", server.port());
    ASSERT_TRUE(remote);
    // The web address is known from the start, but the OSC address stays empty until host info has
    // been read.
    EXPECT_TRUE(remote->oscServerAddressString().isEmpty());
    ASSERT_TRUE(remote->refreshHostInfoWithStallTimeout(5));
    EXPECT_EQ(remote->oscName(), "peer");
    EXPECT_EQ(remote->oscServerAddressString(), "127.0.0.1");
    EXPECT_EQ(remote->oscServerPort(), 4321);

    const auto root = remote->jsonObjectForOSCMethodAtAddress("/", "", 5);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->value("FULL_PATH").toString(), "/");
    // The keys are expected in sorted order, not in the order sent: VALUE&TYPE comes back as
    // TYPE,VALUE.
    EXPECT_EQ(remote->jsonObjectForOSCMethodAtAddress("/query", "VALUE&TYPE", 5)->value("KEYS").toString(), "TYPE,VALUE");
    EXPECT_EQ(remote->jsonObjectForOSCMethodAtAddress("/query", "", 5)->value("KEYS").toString(), "none");
    PLLogCapture log;
    // Four ways to get an empty result: a 404, a body that is not JSON, JSON nested too deep, and
    // an address without its leading slash. The log text ties the third to its depth and not to
    // some other failure.
    EXPECT_FALSE(remote->jsonObjectForOSCMethodAtAddress("/missing", "", 5));
    EXPECT_FALSE(remote->jsonObjectForOSCMethodAtAddress("/html", "", 5));
    EXPECT_FALSE(remote->jsonObjectForOSCMethodAtAddress("/deep", "", 5));
    EXPECT_TRUE(log.has("nested too deep"));
    EXPECT_FALSE(remote->jsonObjectForOSCMethodAtAddress("no-slash", "", 5));
}

TEST_F(RemoteTest, HostInfoCannotPointOSCAtAThirdHost)
{
    remote = DIZAZQueryRemoteServer::addServerAtAddress("127.0.0.1", server.port());
    ASSERT_TRUE(remote);
    PLLogCapture log;
    setHostInfo({{"NAME", "peer"}, {"OSC_IP", "198.51.100.7"}, {"OSC_PORT", 9000}});
    ASSERT_TRUE(remote->refreshHostInfoWithStallTimeout(5));
    // The foreign address is dropped but the rest of the reply is used: the OSC address is the one
    // the server was added by, while port 9000 is taken over. Host info without OSC_TRANSPORT is
    // accepted too.
    EXPECT_EQ(remote->oscServerAddressString(), "127.0.0.1");
    EXPECT_EQ(remote->oscServerPort(), 9000);
    EXPECT_TRUE(log.has("refused"));
    // This machine is not a third host.
    setHostInfo({{"NAME", "peer"}, {"OSC_IP", "127.0.0.2"}, {"OSC_PORT", 9001}});
    ASSERT_TRUE(remote->refreshHostInfoWithStallTimeout(5));
    EXPECT_EQ(remote->oscServerAddressString(), "127.0.0.2");
    // Unusable host info changes nothing.
    for (const QJsonObject& bad : {QJsonObject{{"NAME", "peer"}}, QJsonObject{{"OSC_PORT", "9000"}},
                                   QJsonObject{{"OSC_PORT", 70000}}, QJsonObject{{"OSC_PORT", 9002}, {"OSC_TRANSPORT", "TCP"}}}) {
        // In turn: no port, a port given as a string, a port above 65535, and a transport other
        // than UDP.
        setHostInfo(bad);
        EXPECT_FALSE(remote->refreshHostInfoWithStallTimeout(5));
        // 9001 is left from the last good reply. A 9002 here would mean that the port was stored
        // before the transport was checked.
        EXPECT_EQ(remote->oscServerPort(), 9001);
    }
}

TEST_F(RemoteTest, WebSocketBringsPacketsAndEventsAndComesBackAfterTheRetries)
{
    // Retry times are measured on this clock, which moves only through advance(), so the waits of
    // 1, 2 and 4 s cost no real time and can be compared exactly. It has a lock because the remote
    // server may read it from another thread.
    double now = 100;
    std::mutex clockLock;
    auto clock = [&] {
        std::lock_guard g(clockLock);
        return now;
    };
    auto advance = [&](double s) {
        std::lock_guard g(clockLock);
        now += s;
    };
    remote = DIZAZQueryRemoteServer::addServerAtAddress("127.0.0.1", server.port());
    ASSERT_TRUE(remote);
    remote->setRetryClock(clock);
    auto rec = std::make_shared<Recorder>();
    remote->addDelegate(rec);
    // Going and coming back are announced, so that the registry fetches the peer afresh.
    std::atomic<int> added{0}, removed{0};
    auto& nc = NotificationCenter::defaultCenter();
    // Limited to this server and registered after it was added, so the first announcement is not
    // counted and added reaches 1 only through the return.
    const PLObserverToken addedToken(nc.addObserver(kDIZAZQueryRemoteServersNewServerNotification, remote.get(),
                                                    [&](const PLNotification&) { ++added; }));
    const PLObserverToken removedToken(nc.addObserver(kDIZAZQueryRemoteServersRemovedServerNotification, remote.get(),
                                                      [&](const PLNotification&) { ++removed; }));
    EXPECT_FALSE(remote->websocketWentOffline());   // not yet connected is not offline
    // Asked for before there is a connection: the wait below succeeds only if the path is
    // remembered and sent once the socket is up.
    remote->startListeningTo("/a");
    ASSERT_TRUE(remote->refreshHostInfoWithStallTimeout(5));
    ASSERT_TRUE(PLWaitFor([&] { return server.isAnyClientListeningTo("/a"); }));
    EXPECT_FALSE(remote->websocketWentOffline());

    server.sendOSCPacketToListeners("/a", "packet");
    server.sendPathEvent(kPLOSCQ_WS_PathAdded, "/b");
    server.sendPathEvent(kPLOSCQ_WS_PathChanged, "/a");
    // Has no leading slash and must yield no event. Six sends therefore give five entries, and a
    // stray one would show between "changed /a" and "renamed /b /c".
    server.sendPathEvent(kPLOSCQ_WS_PathRemoved, "not a path");
    server.sendPathRenamed("/b", "/c");
    server.sendPathEvent(kPLOSCQ_WS_PathRemoved, "/c");
    ASSERT_TRUE(PLWaitFor([&] { return rec->count() >= 5; }));
    EXPECT_EQ(rec->take(), QStringList({"osc packet", "added /b", "changed /a", "renamed /b /c", "removed /c"}));
    remote->stopListeningTo("/a");
    EXPECT_TRUE(PLWaitFor([&] { return !server.isAnyClientListeningTo("/a"); }));
    // Listening is switched on again so that the reconnect further down has a path to restore.
    remote->startListeningTo("/a");
    ASSERT_TRUE(PLWaitFor([&] { return server.isAnyClientListeningTo("/a"); }));

    // The peer goes away: offline once, then attempts at 1, 2, 4 s on the injected clock.
    const std::uint16_t port = server.port();
    // The port is read before the stop, because the peer must return on the same one for the
    // retries to find it.
    server.stop();
    ASSERT_TRUE(PLWaitFor([&] { return rec->offline.load() == 1; }));
    EXPECT_TRUE(remote->websocketWentOffline());
    // Posted on the socket's thread just after the delegates hear of it.
    EXPECT_TRUE(PLWaitFor([&] { return removed.load() == 1; }));
    EXPECT_TRUE(DIZAZQueryRemoteServer::remoteServers().contains(remote));   // still retried
    for (int failures = 1; failures <= 3; ++failures) {
        SCOPED_TRACE(failures);
        // The first failure is counted without the clock having moved. Each later one follows from
        // the advance at the end of the round before.
        ASSERT_TRUE(PLWaitFor([&] { return remote->webSocketFailures() == failures; }));
        const double delay = remote->nextWebSocketAttemptTime() - clock();
        // Doubles with each failure: 1 << 0 is 1, 1 << 1 is 2, 1 << 2 is 4.
        EXPECT_EQ(delay, double(1 << (failures - 1)));
        // Nothing is tried before its time.
        PLWaitFor([] { return false; }, std::chrono::milliseconds(400));
        // The condition above is never true, so it is a plain pause: real time passes while the
        // injected clock stands still, and an early attempt would have raised the count.
        EXPECT_EQ(remote->webSocketFailures(), failures);
        advance(delay);
    }
    // It comes back on the same port: the next due attempt connects and LISTENs again.
    ASSERT_TRUE(startServer(port));
    // The loop took the clock from 100 over 101 and 103 to 107. Eight more seconds also cover a
    // fourth wait, should the attempt due at 107 have failed before the server was back.
    advance(8);
    ASSERT_TRUE(PLWaitFor([&] { return server.isAnyClientListeningTo("/a"); }));
    EXPECT_FALSE(remote->websocketWentOffline());
    EXPECT_EQ(remote->webSocketFailures(), 0);
    // Still 1: the failed attempts in between did not announce the loss again.
    EXPECT_EQ(rec->offline.load(), 1);
    EXPECT_TRUE(PLWaitFor([&] { return added.load() == 1; }));
    EXPECT_EQ(removed.load(), 1);
}

TEST(DIZAZQueryRemoteServerStall, APeerThatNeverAnswersTimesOut)
{
    QTcpServer silent;   // accepts, reads nothing, answers nothing
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    auto remote = DIZAZQueryRemoteServer::addServerAtAddress("127.0.0.1", silent.serverPort());
    ASSERT_TRUE(remote);
    PLLogCapture log;
    std::atomic<bool> done{false};
    // Both results start out as successes, so the checks at the end pass only if the calls really
    // overwrote them with failures.
    std::optional<QJsonObject> got = QJsonObject{{"x", 1}};
    bool hostInfo = true;
    std::thread worker([&] {
        got = remote->jsonObjectForOSCMethodAtAddress("/", "", 0.2);
        hostInfo = remote->refreshHostInfoWithStallTimeout(0.2);
        done = true;
    });
    EXPECT_TRUE(PLWaitFor([&] { return done.load(); }, std::chrono::seconds(30)));
    // got and hostInfo are plain variables written by the worker; the join makes it sound to read
    // them here.
    worker.join();
    EXPECT_FALSE(got);
    EXPECT_FALSE(hostInfo);
    EXPECT_TRUE(log.has("failed") || log.has("timed out"));
    // Host info that never came leaves the OSC address as empty as before the call.
    EXPECT_TRUE(remote->oscServerAddressString().isEmpty());
    DIZAZQueryRemoteServer::removeServerAtAddress("127.0.0.1", silent.serverPort());
}

TEST(DIZAZQueryRemoteServerStall, APeerThatTricklesIsCutOff)
{
    // Answers with a long body a byte at a time: never stalled, never done.
    QTcpServer trickle;
    ASSERT_TRUE(trickle.listen(QHostAddress::LocalHost));
    QObject::connect(&trickle, &QTcpServer::newConnection, &trickle, [&] {
        QTcpSocket* s = trickle.nextPendingConnection();
        // Promises 1000000 bytes and sends the first. At one more every 20 ms the rest would take
        // over five hours, and spaces after the brace are valid JSON so far, so the content gives
        // no reason to stop early.
        s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000000\r\n\r\n{");
        // The timer belongs to the socket and goes with it, so nothing is written to a deleted
        // socket.
        auto* t = new QTimer(s);
        QObject::connect(t, &QTimer::timeout, s, [s] { s->write(" "); });
        t->start(20);
    });
    auto remote = DIZAZQueryRemoteServer::addServerAtAddress("127.0.0.1", trickle.serverPort());
    ASSERT_TRUE(remote);
    PLLogCapture log;
    std::atomic<bool> done{false};
    std::optional<QJsonObject> got = QJsonObject{{"x", 1}};
    // The fetch blocks, and the trickling socket and its timer need this thread's event loop, so
    // it has to run on a thread of its own. Gaps of 20 ms stay far below the 0.2 s stall limit;
    // only a bound on the whole fetch can end it.
    std::thread worker([&] {
        got = remote->jsonObjectForOSCMethodAtAddress("/", "", 0.2);
        done = true;
    });
    EXPECT_TRUE(PLWaitFor([&] { return done.load(); }, std::chrono::seconds(30)));
    worker.join();
    EXPECT_FALSE(got);
    EXPECT_TRUE(log.has("timed out"));
    DIZAZQueryRemoteServer::removeServerAtAddress("127.0.0.1", trickle.serverPort());
}
