// Mirx's own OSCQuery server answering "/" for a tree of 1,000 value nodes (10 plugins of 100
// items, as control surfaces publish them) against python3 -m http.server sending the same bytes
// from a file. One client for both: a fresh loopback connection per request, the whole reply read.
// The servers take turns request by request; each side's time is the median request. The mirror's half
// (MirrorHalf.h) and the LISTEN stream's (StreamHalf.h) add their own pairs, and the last line is
// the worst ratio.
// Args: [requests per round] [rounds] [streamed messages]. --baseline: python's side alone.
#include "bench/common/BenchArgs.h"
#include "bench/oscquery/MirrorHalf.h"
#include "bench/oscquery/StreamHalf.h"
#include "control/input/M5OSCManager.h"
#include "platform/foundation/PLExitWork.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <limits>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The length the headers give, or -1.
qsizetype contentLength(const QByteArray& response, qsizetype headerEnd)
{
    const QByteArray headers = response.left(headerEnd).toLower();
    const qsizetype at = headers.indexOf("\r\ncontent-length:");
    if (at < 0)
        return -1;
    const qsizetype end = headers.indexOf("\r\n", at + 2);
    bool ok = false;
    const qsizetype n = headers.mid(at + 17, end < 0 ? -1 : end - at - 17).trimmed().toLongLong(&ok);
    return ok ? n : -1;
}

// The whole response to "GET /" (headers and body), empty on failure. Read up to the length the
// headers give (a keep-alive server leaves the connection open), else to the end.
QByteArray fetchRoot(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return {};
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QByteArray out;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        static const char req[] = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        if (::send(fd, req, sizeof req - 1, 0) == ssize_t(sizeof req - 1)) {
            char buf[65536];
            qsizetype want = -1;
            for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) {
                out.append(buf, qsizetype(n));
                if (want < 0) {
                    const qsizetype headerEnd = out.indexOf("\r\n\r\n");
                    if (headerEnd >= 0) {
                        const qsizetype length = contentLength(out, headerEnd);
                        want = length < 0 ? std::numeric_limits<qsizetype>::max() : headerEnd + 4 + length;
                    }
                }
                if (want >= 0 && out.size() >= want)
                    break;
            }
        }
    }
    ::close(fd);
    return out;
}

QByteArray bodyOf(const QByteArray& response)
{
    const qsizetype at = response.indexOf("\r\n\r\n");
    return at < 0 ? QByteArray() : response.mid(at + 4);
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Seconds for one request; negative when the reply came back short.
double timeRequest(std::uint16_t port, qsizetype expectBody)
{
    const auto t0 = Clock::now();
    if (bodyOf(fetchRoot(port)).size() != expectBody)
        return -1;
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

std::uint16_t freeTCPPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

QStringList buildTree()
{
    QStringList addresses;
    const OSCAddressSpace::Ptr& space = M5OSCManager::oscQueryAddressSpace();
    for (int p = 0; p < 10; ++p)
        for (int i = 0; i < 100; ++i) {
            const QString address = QStringLiteral("/OSCQUERY/Surface %1/fader_%2").arg(p).arg(i);
            const OSCNode::Ptr n = space->findNodeForAddress(address, true);
            n->setNodeType(OSCNodeTypeFloat);
            n->setTypeTagString(QStringLiteral("f"));
            n->setOSCDescription(QStringLiteral("Fader %1").arg(i));
            n->setRange({QVariantMap{{QStringLiteral("MIN"), 0.0}, {QStringLiteral("MAX"), 1.0}}});
            auto m = OSCMessage::createWithAddress(address);
            m->addFloat(float(i) / 100.0f);
            n->dispatchMessage(m);
            addresses.append(address);
        }
    return addresses;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("MIRX_NETWORK", "loopback");
    QCoreApplication app(argc, argv);
    PLExitWork::BeforeTheApplicationGoes exitWork;   // before the application object goes
    const BenchArgs args = benchArgs(argc, argv);
    const int perRound = int(args.number(0, 50));
    const int rounds = int(args.number(1, 11));
    const int streamed = int(args.number(2, 10000));

    (void)M5OSCManager::mainManager();   // the server's delegate, as in the program
    const QStringList addresses = buildTree();
    std::uint16_t ours = 0;
    QByteArray json;
    if (!args.baselineOnly) {
        M5OSCManager::setOSCQueryServerEnabled(true);
        ours = M5OSCManager::oscQueryServer().webServerPort();
        json = bodyOf(fetchRoot(ours));
        if (!ours || !json.startsWith("{\"FULL_PATH\":\"/\"")) {
            std::fprintf(stderr, "the OSCQuery server did not answer \"/\" (port %u)\n", unsigned(ours));
            return 1;
        }
    } else {
        // The same tree, written as the server would, without a server.
        M5OSCManager::setOSCQueryServerEnabled(true);
        json = bodyOf(fetchRoot(M5OSCManager::oscQueryServer().webServerPort()));
        M5OSCManager::setOSCQueryServerEnabled(false);
    }

    QTemporaryDir dir;
    QFile index(dir.filePath(QStringLiteral("index.html")));   // what http.server sends for "/"
    if (!index.open(QIODevice::WriteOnly) || index.write(json) != json.size())
        return 1;
    index.close();
    const std::uint16_t pyPort = freeTCPPort();
    QProcess python;
    python.setStandardOutputFile(QProcess::nullDevice());
    python.setStandardErrorFile(QProcess::nullDevice());   // one access line per request
    python.start(QStringLiteral("python3"), {QStringLiteral("-m"), QStringLiteral("http.server"), QString::number(pyPort),
                                             QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--directory"), dir.path()});
    if (!python.waitForStarted(5000))
        return 1;
    for (int i = 0; i < 100 && bodyOf(fetchRoot(pyPort)).size() != json.size(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    std::printf("bench_oscquery: GET / of %d nodes, %lld bytes of JSON; %d rounds of %d requests\n", 1000,
                static_cast<long long>(json.size()), rounds, perRound);
    // The two servers take turns request by request (who goes first alternating too), so that a
    // burst of load on the machine falls on both alike.
    std::vector<double> mirx, py;
    for (int r = 0; r < rounds; ++r)
        for (int i = 0; i < perRound; ++i) {
            const bool oursFirst = (r + i) % 2 == 0;
            if (oursFirst && !args.baselineOnly)
                mirx.push_back(timeRequest(ours, json.size()));
            py.push_back(timeRequest(pyPort, json.size()));
            if (!oursFirst && !args.baselineOnly)
                mirx.push_back(timeRequest(ours, json.size()));
        }
    python.terminate();
    python.waitForFinished(5000);
    if (std::any_of(mirx.begin(), mirx.end(), [](double s) { return s < 0; }) || std::any_of(py.begin(), py.end(), [](double s) { return s < 0; })) {
        std::fprintf(stderr, "a reply came back short\n");
        return 1;
    }
    const double pyMedian = median(py);
    std::printf("  python3 http.server, same file:  %8.3f ms per request (median)\n", pyMedian * 1000);
    if (args.baselineOnly)
        return 0;
    const double mirxMedian = median(mirx);
    {
        // Of which building the reply, without the network.
        std::vector<double> build;
        DIZAZQuery q{QStringLiteral("/"), std::nullopt};
        for (int i = 0; i < perRound; ++i) {
            const auto t0 = Clock::now();
            const auto r = M5OSCManager::mainManager()->serverWantsReplyForQuery(M5OSCManager::oscQueryServer(), &q);
            build.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
            if (!r || r->jsonBytes().size() != json.size())
                return 1;
        }
        std::printf("  of which the reply's JSON:        %8.3f ms (median)\n", median(build) * 1000);
    }
    std::printf("  Mirx OSCQuery server, \"/\":      %8.3f ms per request (median)\n", mirxMedian * 1000);
    double ratio = mirxMedian / pyMedian;
    std::printf("  serving ratio: %.2f\n", ratio);
    const StreamHalf stream = oscqueryStreamHalf(addresses, streamed);
    if (stream.burst.baseline <= 0) {
        std::fprintf(stderr, "the LISTEN stream lost messages\n");
        return 1;
    }
    const double streamRatio = stream.burst.ours / stream.burst.baseline;
    std::printf("  LISTEN stream, %d messages over 1,000 addresses: %.2f ms against a bare QWebSocketServer's %.2f ms, "
                "ratio %.2f\n", streamed, stream.burst.ours * 1e3, stream.burst.baseline * 1e3, streamRatio);
    std::printf("  at 10,000 a second the last arrives %.2f ms after its send (bare %.2f ms)\n", stream.oursLagMs,
                stream.bareLagMs);
    if (stream.oursLagMs < 0) {
        std::fprintf(stderr, "the paced LISTEN stream lost messages\n");
        return 1;
    }
    ratio = std::max(ratio, streamRatio);
    M5OSCManager::setOSCQueryServerEnabled(false);
    const BenchHalf mirror = oscqueryMirrorHalf();
    const double mirrorRatio = mirror.baseline > 0 ? mirror.ours / mirror.baseline : 0;
    std::printf("  mirror: %.6g against %.6g, ratio %.2f\n", mirror.ours, mirror.baseline, mirrorRatio);
    ratio = std::max(ratio, mirrorRatio);
    benchPrintRatio(ratio, "the worse of Mirx against the same work done by the baseline");
    return 0;
}
