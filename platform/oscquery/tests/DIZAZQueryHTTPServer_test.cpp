// The server against real clients on loopback: curl for HTTP, python3-websockets for a LISTEN
// client, and raw sockets for clients that stall.
#include "platform/oscquery/DIZAZQueryAttributes.h"
#include "platform/oscquery/DIZAZQueryHTTPServer.h"
#include "platform/testing/PLChildProcess.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <atomic>
#include <mutex>
#include <vector>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

// Status 0 means that no HTTP answer came, either because curl couldn't be run or because it
// reports 000 for a failed connection.
struct Http {
    int status = 0;
    QByteArray body;
};

// --path-as-is stops curl from collapsing "/../" itself, which would hide those requests from the
// server. curl's own limit of 10 s ends before the 20 s wait for the process.
Http curl(std::uint16_t port, const QByteArray& target)
{
    PLChildProcess p;
    if (!p.start(QStringLiteral("curl"), {"-s", "--noproxy", "*", "--path-as-is", "--max-time", "10", "-o", "-", "-w", "\n%{http_code}",
                                          QStringLiteral("http://127.0.0.1:%1").arg(port) + QString::fromLatin1(target)})
        || !p.waitForFinished(20000))
        return {};
    const QByteArray out = p.readAllStandardOutput();
    // The status follows the last newline, so newlines inside the body do no harm. An empty 404
    // arrives as "\n404": nl is 0, the body is empty and the rest parses as 404.
    const qsizetype nl = out.lastIndexOf('\n');
    return {out.mid(nl + 1).toInt(), out.left(nl)};
}

QString pythonWithWebSockets()
{
    // A candidate counts only if it can import websockets, since several Pythons may be installed
    // with different packages. An empty result makes the callers skip their tests.
    for (const QString& candidate : {QStringLiteral("/usr/bin/python3"), QStandardPaths::findExecutable(QStringLiteral("python3"))})
        if (!candidate.isEmpty() && PLChildProcess::execute(candidate, {"-c", "import websockets"}) == 0)
            return candidate;
    return {};
}

// TCP_NODELAY of each connection this process holds on local `port` (the listening socket left
// out), read from the sockets themselves.
std::vector<int> noDelayOfConnectionsOn(std::uint16_t port)
{
    std::vector<int> out;
    // The server runs inside this process, so its connections are among these descriptors. Their
    // links name no real path, and QDir lists such entries only with QDir::System.
    for (const QString& name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const int fd = name.toInt();
        sockaddr_storage local{}, peer{};
        socklen_t localSize = sizeof local, peerSize = sizeof peer;
        // getsockname fails for descriptors that aren't sockets, and getpeername for a listening
        // socket, which has no peer. Only connected sockets get past this.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0
            || getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0)
            continue;
        std::uint16_t localPort = 0;
        if (local.ss_family == AF_INET)
            localPort = ntohs(reinterpret_cast<const sockaddr_in&>(local).sin_port);
        else if (local.ss_family == AF_INET6)
            localPort = ntohs(reinterpret_cast<const sockaddr_in6&>(local).sin6_port);
        int noDelay = 0;
        socklen_t size = sizeof noDelay;
        // Comparing the local port keeps the server's end of a connection; a client socket in this
        // process would have that port as its peer's instead.
        if (localPort == port && getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &size) == 0)
            out.push_back(noDelay);
    }
    return out;
}

// Starts a fresh server for each test on a port the system picks, with callbacks that give fixed
// answers. OSC packets from clients collect in `packets` under `lock`, so a test can poll for them
// while the server delivers.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DIZAZQueryHTTPServer::Callbacks cb;
        cb.query = [](const DIZAZQuery& q) {
            // Only the root exists. With parameters it echoes their names, which shows how the
            // query was parsed; without them it returns ready bytes with FULL_PATH before
            // DESCRIPTION, an order that a trip through QJsonObject would reverse.
            if (q.path == u"/")
                return q.params ? DIZAZQueryReply(QJsonObject{{"KEYS", q.params->keys().join(u',')}})
                                : DIZAZQueryReply::fromJSONBytes(R"({"FULL_PATH":"/","DESCRIPTION":"root node"})");
            return DIZAZQueryReply(404);
        };
        cb.hostInfo = [] { return QJsonObject{{kPLOSCQ_HostInfo_Name, "test"}, {kPLOSCQ_HostInfo_OSCPort, 9}}; };
        cb.oscPacket = [this](const char* bytes, qsizetype sized) {
            std::lock_guard g(lock);
            packets.append(QByteArray(bytes, sized));
        };
        // Gives the LISTEN tests one address that the application turns down.
        cb.wantsToListenTo = [](const QString& a) { return a != u"/refused"; };
        server.setCallbacks(cb);
        // Port 0 asks for any free port, so port() must be read afterwards. A failed ASSERT in
        // SetUp keeps the test body from running.
        ASSERT_TRUE(server.start(0));
        ASSERT_NE(server.port(), 0);
    }

    // Runs a python3-websockets client script (its argv[1] is the server's URL) until some client
    // listens to `address`.
    ::testing::AssertionResult runClient(PLChildProcess& client, const QString& python, const char* script, const QString& address)
    {
        if (!client.start(python, {"-c", script, QStringLiteral("ws://127.0.0.1:%1/").arg(server.port())}))
            return ::testing::AssertionFailure() << "the client did not start";
        // The script must keep its connection open after LISTEN, or this poll could miss it. On a
        // time-out the client's stderr goes into the message, as a Python error is otherwise
        // invisible.
        if (!PLWaitFor([&] { return server.isAnyClientListeningTo(address); }, std::chrono::seconds(20)))
            return ::testing::AssertionFailure() << "no LISTEN to " << address.toStdString() << ": "
                                                 << client.readAllStandardError().toStdString();
        return ::testing::AssertionSuccess();
    }

    DIZAZQueryHTTPServer server;
    std::mutex lock;
    QList<QByteArray> packets;
};

} // namespace

TEST_F(ServerTest, AnswersQueriesHostInfoAndErrors)
{
    const Http root = curl(server.port(), "/");
    EXPECT_EQ(root.status, 200);
    EXPECT_EQ(root.body, QByteArray(R"({"FULL_PATH":"/","DESCRIPTION":"root node"})"));
    // Sent as TYPE, CONTENTS and expected back in sorted order.
    EXPECT_EQ(curl(server.port(), "/?TYPE&CONTENTS").body, QByteArray(R"({"KEYS":"CONTENTS,TYPE"})"));
    // Answered by the hostInfo callback: the query callback would have returned a KEYS object
    // here.
    EXPECT_EQ(curl(server.port(), "/?HOST_INFO").body, QByteArray(R"({"NAME":"test","OSC_PORT":9})"));
    // No HTML folder is set in this test, so even the index page is a 404.
    for (const char* target : {"/nothing", "/../", "/%2e%2e/", "/a/../", "/oscqueryhtml/index.html"}) {
        SCOPED_TRACE(target);
        const Http r = curl(server.port(), target);
        EXPECT_EQ(r.status, 404);
        EXPECT_TRUE(r.body.isEmpty());
    }
    const Http huge = curl(server.port(), "/" + QByteArray(20000, 'a'));
    EXPECT_NE(huge.status, 200);
}

TEST_F(ServerTest, StaticFilesStayInsideTheFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir root(dir.path());
    ASSERT_TRUE(root.mkpath("oscqueryhtml/js"));
    // The ASSERT inside returns from the lambda only, not from the test. The file is closed when
    // `f` goes out of scope, so the bytes are on disk before a request asks for them.
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(root.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write("oscqueryhtml/index.html", "<html>tree</html>");
    write("oscqueryhtml/js/app.js", "app();");
    write("secret.txt", "secret");
    // The link's own path is inside the folder while its target is outside, so a check of the
    // requested path alone would serve the secret.
    ASSERT_TRUE(QFile::link(root.filePath("secret.txt"), root.filePath("oscqueryhtml/link.txt")));
    // Set on a server that is already running; the requests below expect it to take effect without
    // a restart.
    server.setHTMLFolder(root.filePath("oscqueryhtml"));

    EXPECT_EQ(curl(server.port(), "/oscqueryhtml/").body, QByteArray("<html>tree</html>"));
    EXPECT_EQ(curl(server.port(), "/oscqueryhtml/js/app.js").body, QByteArray("app();"));
    // %2e is an encoded dot and %2F an encoded slash, so the climb has to be caught after decoding
    // as well as before. The last two are a directory and a name that doesn't exist, which get the
    // same 404.
    for (const char* target : {"/oscqueryhtml/../secret.txt", "/oscqueryhtml/%2e%2e/secret.txt", "/oscqueryhtml/%2E%2E%2Fsecret.txt",
                               "/oscqueryhtml/link.txt", "/oscqueryhtml/js", "/oscqueryhtml/missing.html"}) {
        SCOPED_TRACE(target);
        const Http r = curl(server.port(), target);
        EXPECT_EQ(r.status, 404);
        EXPECT_FALSE(r.body.contains("secret"));
    }
}

TEST_F(ServerTest, DropsStalledClients)
{
    server.setStallTimeoutMs(300);
    ASSERT_TRUE(server.start(0));   // the time-out is taken at start
    PLLogCapture log;
    QTcpSocket unfinished;
    unfinished.connectToHost("127.0.0.1", server.port());
    ASSERT_TRUE(unfinished.waitForConnected(5000));
    unfinished.write("GET / HTTP/1.1\r\nHost: x\r\n");   // never ends its headers
    unfinished.flush();
    // The server has to hang up by itself, as the client neither sends more nor closes. The 10 s
    // leave ample room over the 300 ms time-out.
    EXPECT_TRUE(PLWaitFor([&] { return unfinished.state() == QAbstractSocket::UnconnectedState; }, std::chrono::seconds(10)));
    EXPECT_TRUE(log.has("stalled client"));
    // The server still answers.
    EXPECT_EQ(curl(server.port(), "/").status, 200);
}

// A client that reads to end-of-file gets it right after the answer when it asked to close, and
// can send a second request on the same connection when it did not.
TEST_F(ServerTest, ClosesAfterTheAnswerWhenTheRequestSaysSo)
{
    struct Case {
        const char* name;
        QByteArray head;
        bool closes;
    };
    // HTTP/1.1 keeps a connection unless told to close, and HTTP/1.0 closes unless told to keep
    // it. The second case hides the token in a list, in another letter case, and asks for a
    // missing path, so an error answer must close too.
    const Case cases[] = {
        {"1.1 close", "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", true},
        {"1.1 close among tokens", "GET /nothing HTTP/1.1\r\nHost: x\r\nConnection: TE, Close\r\n\r\n", true},
        {"1.0", "GET / HTTP/1.0\r\n\r\n", true},
        {"1.0 keep-alive", "GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", false},
        {"1.1", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTcpSocket client;
        client.connectToHost("127.0.0.1", server.port());
        ASSERT_TRUE(client.waitForConnected(5000));
        // Reads until the server closes (well inside the 30 s it gives a silent client) or,
        // when `headersWillDo`, until the headers are in.
        const auto send = [&](const QByteArray& request, bool headersWillDo) {
            client.write(request);
            client.flush();
            QByteArray got;
            // waitForReadyRead moves the socket's data without an event loop and also lets it
            // notice that the server has closed. If neither condition comes true, the loop ends
            // after 5 s and the state checks below fail.
            PLWaitFor([&] {
                client.waitForReadyRead(50);
                got += client.readAll();
                return client.state() == QAbstractSocket::UnconnectedState || (headersWillDo && got.contains("\r\n\r\n"));
            }, std::chrono::seconds(5));
            return got + client.readAll();
        };
        const QByteArray got = send(c.head, !c.closes);
        EXPECT_TRUE(got.startsWith("HTTP/1.")) << got.constData();
        if (c.closes) {
            EXPECT_EQ(client.state(), QAbstractSocket::UnconnectedState);
            continue;
        }
        EXPECT_EQ(client.state(), QAbstractSocket::ConnectedState);
        // The first read may have stopped at the end of the headers, so the rest of that body can
        // stand at the front of `second`; hence contains and not startsWith.
        const QByteArray second = send("GET /?HOST_INFO HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", false);
        EXPECT_TRUE(second.contains(R"("NAME":"test")")) << second.constData();
        EXPECT_EQ(client.state(), QAbstractSocket::UnconnectedState);
    }
}

// Sends the pieces one after another on one connection (a pause between them, so that they
// arrive apart) and reads until the server closes.
QByteArray exchange(std::uint16_t port, const QList<QByteArray>& pieces)
{
    QTcpSocket client;
    client.connectToHost("127.0.0.1", port);
    if (!client.waitForConnected(5000))
        return {};
    QByteArray got;
    for (const QByteArray& piece : pieces) {
        client.write(piece);
        // A large piece takes several rounds. Reading between them keeps an answer the server
        // sends before the piece is through, and a failed wait, as when the server closes early,
        // ends the loop.
        while (client.bytesToWrite() > 0 && client.waitForBytesWritten(5000))
            got += client.readAll();
        client.waitForReadyRead(30);
        got += client.readAll();
    }
    PLWaitFor([&] {
        client.waitForReadyRead(50);
        got += client.readAll();
        return client.state() == QAbstractSocket::UnconnectedState;
    }, std::chrono::seconds(10));
    return got + client.readAll();
}

// A GET that asks to close, whose head is `bytes` long with its blank line.
QByteArray closingHeadOfSize(qsizetype bytes, const QByteArray& target = "/")
{
    const QByteArray start = "GET " + target + " HTTP/1.1\r\nConnection: close\r\nX-Pad: ";
    // The 4 is the final "\r\n\r\n". For "/" the start is 42 bytes, so a head of 16384 gets 16338
    // of padding. `bytes` must be at least start.size() + 4.
    return start + QByteArray(bytes - start.size() - 4, 'a') + "\r\n\r\n";
}

TEST_F(ServerTest, AnswersOversizedAndMalformedHeadsWithAStatusAndCloses)
{
    PLLogCapture log;
    // Exactly 16 KiB is still accepted. The pieces are 5000, 11382 and 2 bytes, the last being the
    // second half of the blank line.
    const QByteArray exact = closingHeadOfSize(16 * 1024);
    // Split across packets, the boundary inside the blank line.
    const QByteArray ok = exchange(server.port(), {exact.first(5000), exact.sliced(5000, exact.size() - 5002), exact.last(2)});
    EXPECT_TRUE(ok.startsWith("HTTP/1.1 200")) << ok.left(80).constData();
    EXPECT_TRUE(ok.contains("root node"));

    // One byte over the limit: the first piece fills the whole allowance and still lacks the final
    // newline.
    const QByteArray over = closingHeadOfSize(16 * 1024 + 1);
    const char* tooLarge = "HTTP/1.1 431 Request Header Fields Too Large\r\n";
    EXPECT_TRUE(exchange(server.port(), {over.first(16 * 1024), over.sliced(16 * 1024)}).startsWith(tooLarge));
    // 1 MiB of one header with no end, so the refusal can't wait for the blank line.
    EXPECT_TRUE(exchange(server.port(), {"GET / HTTP/1.1\r\nX: " + QByteArray(1 << 20, 'a')}).startsWith(tooLarge));
    // A second request on a kept connection is held to the same limit.
    const QByteArray kept = exchange(server.port(), {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", "GET / HTTP/1.1\r\nX: " + QByteArray(20000, 'a')});
    EXPECT_TRUE(kept.startsWith("HTTP/1.1 200")) << kept.left(80).constData();
    EXPECT_TRUE(kept.contains(tooLarge)) << kept.right(80).constData();

    const char* badRequest = "HTTP/1.1 400 Bad Request\r\n";
    EXPECT_TRUE(exchange(server.port(), {"\x16\x03\x01\x02\x00garbage"}).startsWith(badRequest));
    // The request line has no HTTP version. No blank line follows it, so the answer has to come
    // from that line alone.
    EXPECT_TRUE(exchange(server.port(), {"GET /\r\n"}).startsWith(badRequest));
    // The first request is answered as usual and the connection kept, so both statuses appear in
    // one stream.
    const QByteArray keptBad = exchange(server.port(), {"GET / HTTP/1.1\r\n\r\n", "GET /\r\n\r\n"});
    EXPECT_TRUE(keptBad.startsWith("HTTP/1.1 200") && keptBad.contains(badRequest)) << keptBad.constData();

    // One line per peer and kind of refusal, and the server goes on answering.
    EXPECT_EQ(log.count("refused a request (431)"), 1);
    EXPECT_EQ(log.count("refused a request (400)"), 1);
    EXPECT_EQ(curl(server.port(), "/").status, 200);
}

TEST_F(ServerTest, RestartsOnTheNextFreePort)
{
    const std::uint16_t taken = server.port();
    DIZAZQueryHTTPServer second;
    // The first server still holds `taken`, so this start has to move on to a higher port. The
    // `strict` server passes false, which makes a taken port an error.
    ASSERT_TRUE(second.start(taken));
    EXPECT_GT(second.port(), taken);
    DIZAZQueryHTTPServer strict;
    EXPECT_FALSE(strict.start(taken, false));
    EXPECT_FALSE(strict.isRunning());
    server.stop();
    EXPECT_EQ(server.port(), 0);
    // The second server listens elsewhere, so nothing answers on the old port and curl reports
    // status 0.
    EXPECT_EQ(curl(taken, "/").status, 0);
}

TEST_F(ServerTest, WebSocketClientListensAndSendsOSC)
{
    const QString python = pythonWithWebSockets();
    if (python.isEmpty())
        GTEST_SKIP() << "python3-websockets is not installed";
    // LISTEN twice to one address, once to a refused one, a malformed command, and one OSC packet;
    // then print what comes back.
    const char* script = R"(
import asyncio, sys, websockets
async def main():
    async with websockets.connect(sys.argv[1]) as ws:
        await ws.send('{"COMMAND":"LISTEN","DATA":"/a/b"}')
        await ws.send('{"COMMAND":"LISTEN","DATA":"/a/b"}')
        await ws.send('{"COMMAND":"LISTEN","DATA":"/refused"}')
        await ws.send('not json')
        await ws.send(b'/x\x00\x00,i\x00\x00\x00\x00\x00\x07')
        for _ in range(2):
            m = await asyncio.wait_for(ws.recv(), 20)
            print(m.hex() if isinstance(m, bytes) else 'text ' + m, flush=True)
        await ws.send('{"COMMAND":"IGNORE","DATA":"/a/b"}')
        await asyncio.sleep(30)
asyncio.run(main())
)";
    PLLogCapture log;
    PLChildProcess client;
    ASSERT_TRUE(runClient(client, python, script, "/a/b"));
    EXPECT_FALSE(server.isAnyClientListeningTo("/refused"));
    // Listening to "/a/b" says nothing about its parent; addresses match whole.
    EXPECT_FALSE(server.isAnyClientListeningTo("/a"));
    // The stream's socket sends each packet at once.
    EXPECT_EQ(noDelayOfConnectionsOn(server.port()), std::vector<int>{1});
    ASSERT_TRUE(PLWaitFor([&] {
        std::lock_guard g(lock);
        return !packets.isEmpty();
    }));
    // The explicit length is needed because the packet contains NUL bytes: 4 for the address, 4
    // for the type tag ",i" and 4 for the integer 7.
    EXPECT_EQ(packets.first(), QByteArray("/x\0\0,i\0\0\0\0\0\x07", 12));
    // The client sends its packet after the malformed text, so the packet's arrival also shows
    // that the bad message didn't end the connection.
    EXPECT_TRUE(log.has("dropped a WebSocket message"));

    // Nobody listens to "/other". Had the packet been delivered, its hex would come first in the
    // client's output and fail the comparison below.
    server.sendOSCPacketToListeners("/other", "nobody");
    server.sendOSCPacketToListeners("/a/b", "osc");
    server.sendPathEvent(kPLOSCQ_WS_PathChanged, "/a/b");
    QByteArray out;
    ASSERT_TRUE(PLWaitFor([&] {
        out += client.readAllStandardOutput();
        return out.count('\n') >= 2;
    }, std::chrono::seconds(20)));
    // 6f7363 is "osc" in hex, a binary message; the path event arrives as text. The client prints
    // just two messages, so a second copy of the packet, owed to the double LISTEN, would take the
    // event's place here.
    EXPECT_EQ(out, QByteArray("6f7363\ntext {\"COMMAND\":\"PATH_CHANGED\",\"DATA\":\"/a/b\"}\n"));
    // One IGNORE is enough after two LISTENs, so repeated LISTENs aren't counted.
    EXPECT_TRUE(PLWaitFor([&] { return !server.isAnyClientListeningTo("/a/b"); }));
    // The client is still in its final sleep, so giving up an address must not drop the
    // connection.
    EXPECT_EQ(server.webSocketClientCount(), 1);
    client.kill();
    client.waitForFinished();
    EXPECT_TRUE(PLWaitFor([&] { return server.webSocketClientCount() == 0; }));
}

// A client that goes away without IGNORE leaves nothing listened to; one that LISTENs past the
// cap gets its 1,024 addresses and no more, and room again after an IGNORE.
TEST_F(ServerTest, ListensEndWithTheClientAndStopAtTheCap)
{
    const QString python = pythonWithWebSockets();
    if (python.isEmpty())
        GTEST_SKIP() << "python3-websockets is not installed";
    // /l/0 to /l/1023 fill the 1,024 places and /l/1024 is refused. The IGNORE of /l/0 then frees
    // one, which /l/last takes. The long sleep keeps the connection open until the test kills the
    // client.
    const char* script = R"(
import asyncio, json, sys, websockets
async def main():
    async with websockets.connect(sys.argv[1]) as ws:
        for i in range(1025):
            await ws.send(json.dumps({"COMMAND": "LISTEN", "DATA": "/l/%d" % i}))
        await ws.send('{"COMMAND":"IGNORE","DATA":"/l/0"}')
        await ws.send('{"COMMAND":"LISTEN","DATA":"/l/last"}')
        await asyncio.sleep(60)
asyncio.run(main())
)";
    PLLogCapture log;
    PLChildProcess client;
    // The commands are taken in order: the last one in means all are.
    ASSERT_TRUE(runClient(client, python, script, "/l/last"));
    EXPECT_TRUE(server.isAnyClientListeningTo("/l/1"));
    EXPECT_TRUE(server.isAnyClientListeningTo("/l/1023"));
    EXPECT_FALSE(server.isAnyClientListeningTo("/l/1024"));
    EXPECT_FALSE(server.isAnyClientListeningTo("/l/0"));
    // Only /l/1024 was turned down; a second line would mean that /l/last had found no room.
    EXPECT_EQ(log.count("refused LISTEN"), 1);

    // Gone without a word: nothing stays listened to.
    client.kill();
    client.waitForFinished();
    // The killed process sends no closing handshake, so the server has to notice the lost
    // connection itself and drop the addresses with it.
    EXPECT_TRUE(PLWaitFor([&] { return server.webSocketClientCount() == 0; }, std::chrono::seconds(20)));
    for (const char* a : {"/l/1", "/l/1023", "/l/last"})
        EXPECT_FALSE(server.isAnyClientListeningTo(a)) << a;
}
