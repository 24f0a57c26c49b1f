/*
 * Keeps a process-wide list of OSCQuery peers and talks to them by blocking HTTP GETs and by a
 * WebSocket that retries. A peer enters the list by address or through zero-conf browsing;
 * refreshHostInfoWithStallTimeout then reads its OSC port and, on success, asks for the WebSocket,
 * which sends LISTEN and IGNORE and brings OSC packets and path events to the delegates. Sockets,
 * replies and timers live on the layer's thread, so other threads post work to it. The registry
 * lock and a peer's lock are not nested, and notifications and delegate calls go out with neither
 * held.
 */
#include "platform/oscquery/DIZAZQueryRemoteServer.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/foundation/PLNetwork.h"
#include "platform/oscquery/DIZAZQuery.h"
#include "platform/oscquery/DIZAZQueryAttributes.h"
#include "platform/oscquery/DIZAZQueryJSON.h"
#include "platform/oscquery/DIZAZQueryThread.h"
#include "platform/oscquery/DIZAZQueryZeroConf.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace {

constexpr qint64 kMaxReplyBytes = kDIZAZQueryMaxJSONBytes;
// 16 << 20 is 16,777,216 bytes, a quarter of what an HTTP reply may hold.
constexpr qint64 kMaxIncomingWebSocketMessage = 16 << 20;
constexpr int kMaxListens = 4096;
// How often the retry timer looks at the schedule, not how often it connects: an attempt starts at
// the first tick after it falls due, so up to about 250 ms late.
constexpr int kRetryCheckMs = 250;
constexpr int kHandshakeMs = 10000;

struct Registry {
    std::mutex lock;
    // Holds a strong reference to each listed peer, so a peer lives on after removal only while
    // someone else holds it.
    QList<std::shared_ptr<DIZAZQueryRemoteServer>> servers;
    bool discovering = false;
};

// Never destroyed: the layer's thread may still call into it at exit.
Registry& registry()
{
    static Registry* r = new Registry;
    return *r;
}

QNetworkAccessManager* networkAccess()
{
    // Made and used on the layer's thread only.
    static QNetworkAccessManager* nam = nullptr;
    if (!nam) {
        nam = new QNetworkAccessManager(DIZAZQueryThread::context());
        nam->setProxy(QNetworkProxy::NoProxy);   // peers are reached directly, never through a proxy
    }
    return nam;
}

// One blocking GET: the caller waits on the condition, the layer's thread fills it.
struct Fetch {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    QPointer<QNetworkReply> reply;   // layer thread only
    int status = 0;
    QByteArray body;
    QString error;
};

bool isLocalAddress(const QString& host)
{
    // QHostAddress parses literals and does not look up names, so "localhost" gives a null address
    // and needs its own comparison.
    const QHostAddress a(host);
    if (a.isLoopback() || host == u"localhost")
        return true;
    return DIZAZQueryRemoteServer::hostIPv4Addresses().contains(host);
}

} // namespace

class DIZAZQueryRemoteServer::Impl {
public:
    // Fixed at creation.
    QString host;
    std::uint16_t port = 0;
    QString bonjourName;

    mutable std::mutex lock;   // the fields below up to the layer-thread ones
    QString oscName;
    QString oscHost;
    std::uint16_t oscPort = 0;
    std::uint16_t wsPort = 0;
    bool wsOffline = false;   // a connected WebSocket dropped
    // Set by a successful refresh and cleared by removal. Opening and retrying both test it, so
    // work already queued when a peer is removed does not bring its socket back.
    bool wsWanted = false;
    QSet<QString> listening;
    QList<std::weak_ptr<DIZAZQueryRemoteServerDelegate>> delegates;
    DIZAZQueryRetrySchedule retry;

    // Layer thread only.
    QWebSocket* ws = nullptr;
    QTimer* retryTimer = nullptr;
    bool wsConnected = false;
    bool reportedAway = false;   // told the registry it went, so that it is told it came back

    // Copies the delegates out as strong references. The caller then walks the list without the
    // lock, so a delegate may add or remove delegates from its callback without deadlock, and none
    // of them dies halfway through the round.
    QList<std::shared_ptr<DIZAZQueryRemoteServerDelegate>> liveDelegates()
    {
        std::lock_guard g(lock);
        QList<std::shared_ptr<DIZAZQueryRemoteServerDelegate>> out;
        for (const auto& w : delegates)
            if (auto d = w.lock())
                out.append(d);
        return out;
    }
};

namespace {

// The fetch on the layer's thread: a plain GET, no redirects followed, dropped when it stalls or
// grows past the bound.
void startFetch(const std::shared_ptr<Fetch>& fetch, const QUrl& url, int stallMs)
{
    QNetworkRequest request(url);
    // A redirect comes back as its own 3xx status, which blockingGet treats as no body. Following
    // it would reach a host that PLNetworkAllowsDestination was not asked about.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(stallMs);
    QNetworkReply* reply = networkAccess()->get(request);
    // The QPointer clears itself once the reply is deleted, so an abort posted by a caller that
    // timed out finds null if the reply ended first.
    fetch->reply = reply;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxReplyBytes)
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [fetch, reply] {
        reply->deleteLater();
        std::lock_guard g(fetch->lock);
        fetch->status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Reads one byte more than the bound, so that a body past it still looks too long to
        // DIZAZQueryParseJSONObject, which has the same limit, instead of being cut to a length
        // that passes.
        if (reply->error() == QNetworkReply::NoError)
            fetch->body = reply->read(kMaxReplyBytes + 1);
        else
            fetch->error = reply->errorString();
        // Set under the lock and after the results, because the waiting thread reads status, body
        // and error as soon as it sees this flag.
        fetch->finished = true;
        fetch->done.notify_all();
    });
}

// The reply's body for a 200, or none (logged).
std::optional<QByteArray> blockingGet(const QString& host, std::uint16_t port, const QByteArray& target, double stallTimeout)
{
    const QByteArray logTarget = PLLogBounded(QString::fromUtf8(target), kPLLogBoundedPathChars);
    // The fetch runs on this very thread, so waiting here would keep it from starting and the wait
    // could end only by timing out.
    if (DIZAZQueryThread::isCurrent()) {
        PLLog("\t\terr: OSCQuery fetch of %s called on the layer's own thread - BAIL", logTarget.constData());
        return std::nullopt;
    }
    if (!PLNetworkAllowsDestination(host)) {
        PLLog("\t\terr: OSCQuery fetch of %s: host %s not allowed", logTarget.constData(), PLLogBounded(host).constData());
        return std::nullopt;
    }
    // Clamped to between 50 ms and an hour, which also keeps the conversion to int and the
    // fourfold limit below within range: 3,600,000 ms times 4 is 14,400,000.
    const int stallMs = int(std::clamp(stallTimeout, 0.05, 3600.0) * 1000);
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host);
    url.setPort(port);
    // The target is already percent-encoded, so it is parsed as encoded and resolved against the
    // host; setting it as a plain path would turn the "?" of "/?HOST_INFO" into part of the path.
    url = url.resolved(QUrl::fromEncoded(target, QUrl::StrictMode));
    // Shared with the posted work, because this function may time out and return while the reply
    // is still running and will write its result later.
    auto fetch = std::make_shared<Fetch>();
    DIZAZQueryThread::post([fetch, url, stallMs] { startFetch(fetch, url, stallMs); });
    // The transfer's own time-out ends a stalled reply; a peer that trickles bytes forever is
    // cut off here.
    std::unique_lock g(fetch->lock);
    // Four times the stall time, but at least two seconds beyond it: 5 s gives 20 s, while 50 ms
    // gives 2050 ms, which leaves a short stall time room for connecting and thread scheduling.
    const auto limit = std::chrono::milliseconds(std::max(4 * stallMs, stallMs + 2000));
    if (!fetch->done.wait_for(g, limit, [&] { return fetch->finished; })) {
        // A peer that trickles bytes is cut off rather than left to run on.
        DIZAZQueryThread::post([fetch] {
            if (fetch->reply)
                fetch->reply->abort();
        });
        PLLog("\t\terr: OSCQuery fetch of %s from %s:%u timed out", logTarget.constData(), PLLogBounded(host).constData(),
              unsigned(port));
        return std::nullopt;
    }
    // Qt reports an HTTP error such as 404 as an error too, but with a status. Status 0 means that
    // no HTTP answer came, and that is what gets logged as a failure.
    if (!fetch->error.isEmpty() && fetch->status == 0) {
        PLLog("\t\terr: OSCQuery fetch of %s from %s:%u failed: %s", logTarget.constData(), PLLogBounded(host).constData(),
              unsigned(port), PLLogBounded(fetch->error).constData());
        return std::nullopt;
    }
    if (fetch->status != 200)
        return std::nullopt;   // 404 and the like: an answer, not a fault
    return fetch->body;
}

// Called with no lock held, since observers may turn to the registry or the peer at once. It is
// posted from the thread at hand: the caller's for adding and removing, the layer's when a
// WebSocket drops or returns.
void postServerNotification(const QString& name, DIZAZQueryRemoteServer* server)
{
    NotificationCenter::defaultCenter().post(name, server,
                                             {{QStringLiteral("bonjourName"), server->bonjourName()},
                                              {QStringLiteral("webServerAddressString"), server->webServerAddressString()},
                                              {QStringLiteral("webServerPort"), qint64(server->webServerPort())}});
}

// Compares addresses of objects, not host and port, so a removed peer that someone still holds is
// not mistaken for a new one listed under the same address.
bool isInRegistry(const DIZAZQueryRemoteServer* server)
{
    std::lock_guard g(registry().lock);
    for (const auto& s : registry().servers)
        if (s.get() == server)
            return true;
    return false;
}

QByteArray commandText(const QString& command, const QString& address)
{
    return QJsonDocument(QJsonObject{{kPLOSCQ_WS_Command, command}, {kPLOSCQ_WS_Data, address}}).toJson(QJsonDocument::Compact);
}

} // namespace

// ---- registry

QList<std::shared_ptr<DIZAZQueryRemoteServer>> DIZAZQueryRemoteServer::remoteServers()
{
    // A list of its own rather than one sharing the registry's: callers read it outside the lock
    // while the registry changes in place once it holds the only other reference, and Qt finds
    // that out with a relaxed load, which orders nothing against the caller's reads.
    std::lock_guard g(registry().lock);
    const auto& servers = registry().servers;
    return QList<std::shared_ptr<DIZAZQueryRemoteServer>>(servers.cbegin(), servers.cend());
}

QStringList DIZAZQueryRemoteServer::hostIPv4Addresses()
{
    QStringList out;
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            out.append(a.toString());
    // Loopback is added when the interfaces do not list it, so a peer on this machine counts as
    // local even then.
    if (!out.contains(QStringLiteral("127.0.0.1")))
        out.append(QStringLiteral("127.0.0.1"));
    return out;
}

std::shared_ptr<DIZAZQueryRemoteServer> DIZAZQueryRemoteServer::addServerAtAddress(const QString& host, std::uint16_t port,
                                                                                   const QString& bonjourName)
{
    // Port 0 is refused because it cannot be connected to, and a disallowed host is refused here
    // before it can be listed or announced.
    if (host.isEmpty() || port == 0 || !PLNetworkAllowsDestination(host)) {
        PLLog("\t\terr: OSCQuery server at %s:%u not added", PLLogBounded(host).constData(), unsigned(port));
        return {};
    }
    std::shared_ptr<DIZAZQueryRemoteServer> server;
    {
        // Searching and appending under one lock keeps two threads from listing the same peer
        // twice. A match returns the listed peer with no notification and ignores the new name.
        // Hosts are compared as text, so "localhost" and its numeric form are two peers.
        std::lock_guard g(registry().lock);
        for (const auto& s : registry().servers)
            if (s->impl_->host == host && s->impl_->port == port)
                return s;
        // Without a zero-conf name the peer is called by host and port, for example "studio:8080".
        const QString name = bonjourName.isEmpty() ? QStringLiteral("%1:%2").arg(host).arg(port) : bonjourName;
        server.reset(new DIZAZQueryRemoteServer(host, port, name));
        registry().servers.append(server);
    }
    postServerNotification(kDIZAZQueryRemoteServersNewServerNotification, server.get());
    return server;
}

void DIZAZQueryRemoteServer::removeServerAtAddress(const QString& host, std::uint16_t port)
{
    std::shared_ptr<DIZAZQueryRemoteServer> server;
    {
        std::lock_guard g(registry().lock);
        for (qsizetype i = 0; i < registry().servers.size(); ++i)
            if (registry().servers[i]->impl_->host == host && registry().servers[i]->impl_->port == port) {
                // Taking the reference out keeps the peer alive through the teardown below, which
                // uses a raw Impl pointer, even if the registry held the last one.
                server = registry().servers.takeAt(i);
                break;
            }
    }
    if (!server)
        return;
    Impl* impl = server->impl_.get();
    {
        std::lock_guard g(impl->lock);
        // Cleared before the socket goes: an openWebSocket already posted by a refresh may run
        // after the teardown, and it gives up when it sees this.
        impl->wsWanted = false;
    }
    // The socket goes now, so a removed peer is not retried while someone still holds it.
    DIZAZQueryThread::runSync([impl] {
        if (impl->retryTimer)
            impl->retryTimer->stop();
        if (impl->ws) {
            // Signals are cut before the abort; otherwise the change to unconnected would run
            // webSocketDisconnected, which counts a failure and may announce the removal a second
            // time.
            impl->ws->disconnect();
            impl->ws->abort();
            impl->ws->deleteLater();
            impl->ws = nullptr;
        }
        impl->wsConnected = false;
    });
    {
        std::lock_guard g(impl->lock);
        // Set even if the WebSocket was never connected, so whoever still holds the peer sees from
        // websocketWentOffline that it is gone.
        impl->wsOffline = true;
    }
    postServerNotification(kDIZAZQueryRemoteServersRemovedServerNotification, server.get());
}

void DIZAZQueryRemoteServer::startDiscovery()
{
    {
        std::lock_guard g(registry().lock);
        // The flag is taken under the lock, so of several callers one starts the browsing and the
        // others return.
        if (registry().discovering)
            return;
        registry().discovering = true;
    }
    DIZAZQueryZeroConf::defaultZeroConf().startBrowsing(
        [](const DIZAZQueryZeroConfService& s) { addServerAtAddress(s.host, s.port, s.name); },
        [](const QString& name) {
            // remoteServers returns a separate list, so removing peers inside the loop does not
            // disturb it. The loop goes on after a match, because peers at different addresses may
            // carry one name.
            for (const auto& s : remoteServers())
                if (s->bonjourName() == name)
                    removeServerAtAddress(s->webServerAddressString(), s->webServerPort());
        });
}

// ---- one server

DIZAZQueryRemoteServer::DIZAZQueryRemoteServer(const QString& host, std::uint16_t port, const QString& bonjourName)
    : impl_(std::make_unique<Impl>())
{
    impl_->host = host;
    impl_->port = port;
    impl_->bonjourName = bonjourName;
    // The WebSocket shares the HTTP port until HOST_INFO names another. Nothing is connected here:
    // weak_from_this yields nothing until a shared_ptr owns the object.
    impl_->wsPort = port;
}

DIZAZQueryRemoteServer::~DIZAZQueryRemoteServer()
{
    // The socket and timer belong to the layer's thread and have to be destroyed there. By now no
    // shared reference is left, so the callbacks' weak pointers no longer lock and the pointers
    // can be taken without one.
    QWebSocket* ws = impl_->ws;
    QTimer* timer = impl_->retryTimer;
    impl_->ws = nullptr;
    impl_->retryTimer = nullptr;
    auto drop = [ws, timer] {
        if (ws) {
            ws->disconnect();
            ws->abort();
        }
        delete ws;
        delete timer;
    };
    // The last reference can go at the end of one of the socket's own signal handlers, so on this
    // thread deletion is deferred until the signal has returned. On any other thread the teardown
    // is waited for.
    if (DIZAZQueryThread::isCurrent()) {
        if (ws)
            ws->disconnect();
        if (ws)
            ws->deleteLater();
        if (timer)
            timer->deleteLater();
    } else {
        DIZAZQueryThread::runSync(drop);
    }
}

QString DIZAZQueryRemoteServer::bonjourName() const { return impl_->bonjourName; }

QString DIZAZQueryRemoteServer::oscName() const
{
    std::lock_guard g(impl_->lock);
    return impl_->oscName;
}

QString DIZAZQueryRemoteServer::webServerAddressString() const { return impl_->host; }

std::uint16_t DIZAZQueryRemoteServer::webServerPort() const { return impl_->port; }

QString DIZAZQueryRemoteServer::oscServerAddressString() const
{
    std::lock_guard g(impl_->lock);
    return impl_->oscHost;
}

std::uint16_t DIZAZQueryRemoteServer::oscServerPort() const
{
    std::lock_guard g(impl_->lock);
    return impl_->oscPort;
}

// Blocks for the HOST_INFO reply, and stores nothing until every check has passed, so a failed
// refresh leaves the earlier values as they were. Success is also what first allows the WebSocket
// to open.
bool DIZAZQueryRemoteServer::refreshHostInfoWithStallTimeout(double stallTimeout)
{
    const auto body = blockingGet(impl_->host, impl_->port, "/?HOST_INFO", stallTimeout);
    if (!body)
        return false;
    QString error;
    const auto info = DIZAZQueryParseJSONObject(*body, &error);
    if (!info) {
        PLLog("\t\terr: HOST_INFO of %s unreadable: %s", PLLogBounded(impl_->bonjourName).constData(),
              error.toUtf8().constData());
        return false;
    }
    const QJsonValue name = info->value(kPLOSCQ_HostInfo_Name);
    const QJsonValue oscIP = info->value(kPLOSCQ_HostInfo_OSCIP);
    const QJsonValue oscPort = info->value(kPLOSCQ_HostInfo_OSCPort);
    const QJsonValue transport = info->value(kPLOSCQ_HostInfo_OSCTransport);
    const QJsonValue wsPort = info->value(kPLOSCQ_HostInfo_WSPort);
    // Gives 0 for anything but a whole JSON number from 1 to 65535: 9000 passes, while 9000.5,
    // 65536 and the string "9000" do not. The range is tested before the cast, which would
    // otherwise wrap or be undefined.
    auto portFrom = [](const QJsonValue& v) -> std::uint16_t {
        const double d = v.toDouble(-1);
        return (v.isDouble() && d >= 1 && d <= 65535 && d == std::floor(d)) ? std::uint16_t(d) : 0;
    };
    const std::uint16_t port = portFrom(oscPort);
    // A missing transport counts as UDP; a named one has to be UDP in any letter case.
    if (port == 0 || (transport.isString() && transport.toString().compare(u"UDP", Qt::CaseInsensitive) != 0)) {
        PLLog("\t\terr: HOST_INFO of %s names no UDP OSC port", PLLogBounded(impl_->bonjourName).constData());
        return false;
    }
    // OSC goes to the host reached, or to this machine: a peer cannot point it at a third host.
    QString host = impl_->host;
    if (oscIP.isString() && !oscIP.toString().isEmpty() && oscIP.toString() != impl_->host) {
        const QString named = oscIP.toString();
        if (isLocalAddress(named) && PLNetworkAllowsDestination(named))
            host = named;
        else
            PLLog("\t\terr: HOST_INFO of %s names OSC host %s: refused, using %s", PLLogBounded(impl_->bonjourName).constData(),
                  PLLogBounded(named).constData(), PLLogBounded(impl_->host).constData());
    }
    {
        std::lock_guard g(impl_->lock);
        // The name is the peer's own text, so it is cut to 256 UTF-16 units; a value that is not a
        // string clears it.
        impl_->oscName = name.isString() ? name.toString().left(256) : QString();
        impl_->oscHost = host;
        impl_->oscPort = port;
        // A missing or invalid WebSocket port keeps the one in use. A changed port takes effect at
        // the next connection, since openWebSocket leaves an existing socket alone.
        if (const std::uint16_t w = portFrom(wsPort))
            impl_->wsPort = w;
        impl_->wsWanted = true;
    }
    // Connect (or keep) the WebSocket.
    std::weak_ptr<DIZAZQueryRemoteServer> weak = weak_from_this();
    // Posted with a weak pointer, so queued work does not keep a dropped peer alive. Repeated
    // refreshes are harmless because openWebSocket returns when a socket exists.
    DIZAZQueryThread::post([weak] {
        if (auto self = weak.lock())
            self->openWebSocket();
    });
    return true;
}

// Blocks like the refresh and gives none on the layer's own thread, so a delegate told of a
// changed path has to fetch from another thread. A status such as 404 also gives none, without a
// log line.
std::optional<QJsonObject> DIZAZQueryRemoteServer::jsonObjectForOSCMethodAtAddress(const QString& address, const QString& query,
                                                                                   double stallTimeout)
{
    if (!address.startsWith(u'/'))
        return std::nullopt;
    const auto body = blockingGet(impl_->host, impl_->port, DIZAZQueryEncodeRequestTarget(address, query), stallTimeout);
    if (!body)
        return std::nullopt;
    QString error;
    auto json = DIZAZQueryParseJSONObject(*body, &error);
    if (!json)
        PLLog("\t\terr: OSCQuery reply for %s from %s unreadable: %s", PLLogBounded(address, kPLLogBoundedPathChars).constData(),
              PLLogBounded(impl_->bonjourName).constData(), error.toUtf8().constData());
    return json;
}

bool DIZAZQueryRemoteServer::websocketWentOffline() const
{
    std::lock_guard g(impl_->lock);
    return impl_->wsOffline;
}

void DIZAZQueryRemoteServer::startListeningTo(const QString& address)
{
    {
        std::lock_guard g(impl_->lock);
        if (impl_->listening.contains(address))
            return;
        if (impl_->listening.size() >= kMaxListens) {
            PLLog("\t\terr: LISTEN %s to %s refused: %d addresses followed", PLLogBounded(address).constData(),
                  PLLogBounded(impl_->bonjourName).constData(), kMaxListens);
            return;
        }
        // Remembered before it is sent: with no connection the command is dropped and
        // webSocketConnected sends it later. An address added while connecting may go out twice,
        // which DIZAZQueryApplyListenCommand answers with None.
        impl_->listening.insert(address);
    }
    sendCommand(kPLOSCQ_WS_Listen, address);
}

void DIZAZQueryRemoteServer::stopListeningTo(const QString& address)
{
    {
        std::lock_guard g(impl_->lock);
        // An address not followed sends nothing. Once removed, it is also left out of the LISTENs
        // repeated after a reconnection.
        if (!impl_->listening.remove(address))
            return;
    }
    sendCommand(kPLOSCQ_WS_Ignore, address);
}

void DIZAZQueryRemoteServer::addDelegate(const std::weak_ptr<DIZAZQueryRemoteServerDelegate>& delegate)
{
    // An expired delegate is ignored and a second registration changes nothing, so each event
    // reaches a delegate once. The list keeps weak pointers and does not extend a delegate's life.
    const auto d = delegate.lock();
    if (!d)
        return;
    std::lock_guard g(impl_->lock);
    for (const auto& w : impl_->delegates)
        if (w.lock() == d)
            return;
    impl_->delegates.append(delegate);
}

void DIZAZQueryRemoteServer::removeDelegate(const DIZAZQueryRemoteServerDelegate* delegate)
{
    std::lock_guard g(impl_->lock);
    // Expired entries are dropped along the way. A removed delegate can still get a call from a
    // round that had copied the list before the removal.
    impl_->delegates.removeIf([delegate](const std::weak_ptr<DIZAZQueryRemoteServerDelegate>& w) {
        const auto d = w.lock();
        return !d || d.get() == delegate;
    });
}

void DIZAZQueryRemoteServer::setRetryClock(DIZAZQueryRetrySchedule::Clock clock)
{
    std::lock_guard g(impl_->lock);
    // Replaces the whole schedule, so the failures counted so far and the pending attempt time are
    // lost.
    impl_->retry = DIZAZQueryRetrySchedule(std::move(clock));
}

double DIZAZQueryRemoteServer::nextWebSocketAttemptTime() const
{
    std::lock_guard g(impl_->lock);
    return impl_->retry.nextAttemptTime();
}

int DIZAZQueryRemoteServer::webSocketFailures() const
{
    std::lock_guard g(impl_->lock);
    return impl_->retry.failures();
}

// ---- the WebSocket, on the layer's thread

void DIZAZQueryRemoteServer::sendCommand(const QString& command, const QString& address)
{
    std::weak_ptr<DIZAZQueryRemoteServer> weak = weak_from_this();
    const QString text = QString::fromUtf8(commandText(command, address));
    // The connection is tested when the work runs, not when it is posted, because the socket may
    // come or go in between. Posting also keeps a LISTEN and a following IGNORE from one thread in
    // order.
    DIZAZQueryThread::post([weak, text] {
        auto self = weak.lock();
        if (self && self->impl_->ws && self->impl_->wsConnected)
            self->impl_->ws->sendTextMessage(text);
    });
}

void DIZAZQueryRemoteServer::openWebSocket()
{
    Impl* impl = impl_.get();
    std::uint16_t wsPort;
    {
        std::lock_guard g(impl->lock);
        if (!impl->wsWanted)
            return;
        wsPort = impl->wsPort;
    }
    if (impl->ws)
        return;   // connected or connecting
    std::weak_ptr<DIZAZQueryRemoteServer> weak = weak_from_this();
    // Made here rather than in the constructor because a QTimer works on the thread that created
    // it. One timer serves every attempt, while each attempt gets a new socket.
    if (!impl->retryTimer) {
        impl->retryTimer = new QTimer;
        impl->retryTimer->setInterval(kRetryCheckMs);
        QObject::connect(impl->retryTimer, &QTimer::timeout, impl->retryTimer, [weak] {
            if (auto self = weak.lock())
                self->retryWebSocketIfDue();
        });
    }
    impl->ws = new QWebSocket;
    impl->ws->setProxy(QNetworkProxy::NoProxy);
    impl->ws->setMaxAllowedIncomingMessageSize(kMaxIncomingWebSocketMessage);
    QWebSocket* ws = impl->ws;
    QObject::connect(ws, &QWebSocket::connected, ws, [weak] {
        if (auto self = weak.lock())
            self->webSocketConnected();
    });
    // A refused connection never emits disconnected; every way down ends unconnected.
    QObject::connect(ws, &QWebSocket::stateChanged, ws, [weak, ws](QAbstractSocket::SocketState state) {
        if (state != QAbstractSocket::UnconnectedState)
            return;
        if (auto self = weak.lock())
            self->webSocketDisconnected(ws);
    });
    // A peer that takes the connection but never answers the upgrade is given up on.
    QTimer::singleShot(kHandshakeMs, ws, [ws] {
        if (ws->state() != QAbstractSocket::ConnectedState)
            ws->abort();
    });
    QObject::connect(ws, &QWebSocket::textMessageReceived, ws, [weak](const QString& text) {
        if (auto self = weak.lock())
            self->webSocketText(text);
    });
    QObject::connect(ws, &QWebSocket::binaryMessageReceived, ws, [weak](const QByteArray& bytes) {
        // Locking once for the whole delivery keeps the peer alive while delegates run. The bytes
        // belong to the signal, so a delegate that needs them later has to copy them.
        auto self = weak.lock();
        if (!self || bytes.isEmpty())
            return;
        for (const auto& d : self->impl_->liveDelegates())
            d->remoteServerReceivedOSCPacket(self, bytes.constData(), bytes.size());
    });
    QUrl url;
    url.setScheme(QStringLiteral("ws"));
    url.setHost(impl->host);
    url.setPort(wsPort);
    url.setPath(QStringLiteral("/"));
    // Opened last, so that a failure reported at once already finds its handlers connected.
    ws->open(url);
}

void DIZAZQueryRemoteServer::webSocketConnected()
{
    Impl* impl = impl_.get();
    impl->wsConnected = true;
    QStringList listening;
    {
        std::lock_guard g(impl->lock);
        impl->wsOffline = false;
        impl->retry.succeeded();
        // Copied under the lock and sent without it. An address added after the copy is not
        // missed: its own LISTEN is posted to this thread and runs once this function is done.
        listening = impl->listening.values();
    }
    if (impl->retryTimer)
        impl->retryTimer->stop();
    // A peer that came back hears every LISTEN again.
    for (const QString& a : listening)
        impl->ws->sendTextMessage(QString::fromUtf8(commandText(kPLOSCQ_WS_Listen, a)));
    // Announced again, so that its users fetch the restarted peer afresh.
    if (std::exchange(impl->reportedAway, false) && isInRegistry(this))
        postServerNotification(kDIZAZQueryRemoteServersNewServerNotification, this);
}

void DIZAZQueryRemoteServer::webSocketDisconnected(QWebSocket* ws)
{
    Impl* impl = impl_.get();
    // A late signal from a socket already replaced is ignored, as it would tear down the current
    // one.
    if (!ws || ws != impl->ws)
        return;
    const bool wasConnected = impl->wsConnected;
    impl->wsConnected = false;
    if (impl->ws) {
        // This runs inside the socket's own stateChanged signal, so the socket is deleted later,
        // not here. Clearing the pointer is what lets openWebSocket make a new one.
        impl->ws->disconnect();
        impl->ws->deleteLater();
        impl->ws = nullptr;
    }
    bool wanted;
    {
        std::lock_guard g(impl->lock);
        if (wasConnected)
            impl->wsOffline = true;
        // Counts both a refused attempt and the loss of a working connection; a successful
        // connection reports the opposite to the schedule.
        impl->retry.failed();
        wanted = impl->wsWanted;
    }
    // Delegates and observers hear of a connection that was lost, not of attempts that failed, so
    // a peer that stays away is reported once however often it is retried.
    if (wasConnected) {
        PLLog("\t\terr: OSCQuery server %s went offline", PLLogBounded(impl->bonjourName).constData());
        auto self = shared_from_this();
        for (const auto& d : impl->liveDelegates())
            d->remoteServerWentOffline(self);
        // A server given by address has no zero-conf to say it went: its WebSocket closing says
        // so. It stays listed here and is retried; it is announced again when it answers.
        if (wanted && isInRegistry(this)) {
            impl->reportedAway = true;
            postServerNotification(kDIZAZQueryRemoteServersRemovedServerNotification, this);
        }
    }
    // Started even when the next attempt is far off; the ticks do nothing until the schedule says
    // it is due.
    if (wanted && impl->retryTimer)
        impl->retryTimer->start();
}

void DIZAZQueryRemoteServer::retryWebSocketIfDue()
{
    bool due;
    {
        std::lock_guard g(impl_->lock);
        due = impl_->wsWanted && impl_->retry.isDue();
    }
    if (due) {
        // Stopped while an attempt is under way. If the attempt fails, webSocketDisconnected
        // starts the timer again.
        impl_->retryTimer->stop();
        openWebSocket();
    }
}

void DIZAZQueryRemoteServer::webSocketText(const QString& text)
{
    QString error;
    const auto json = DIZAZQueryParseJSONObject(text.toUtf8(), &error);
    if (!json) {
        PLLog("\t\terr: OSCQuery server %s sent an unreadable WebSocket message: %s",
              PLLogBounded(impl_->bonjourName).constData(), error.toUtf8().constData());
        return;
    }
    // The peer and the delegates are held for the whole message, so a callback that drops the last
    // outside reference does not destroy either during the loops.
    auto self = shared_from_this();
    const auto delegates = impl_->liveDelegates();
    const QString command = json->value(kPLOSCQ_WS_Command).toString();
    const QJsonValue data = json->value(kPLOSCQ_WS_Data);
    auto isPath = [](const QJsonValue& v) { return v.isString() && v.toString().startsWith(u'/'); };
    if (command == kPLOSCQ_WS_PathChanged || command == kPLOSCQ_WS_PathAdded || command == kPLOSCQ_WS_PathRemoved) {
        // A path event without an address that starts with "/" is dropped here, so delegates can
        // rely on that form.
        if (!isPath(data)) {
            PLLog("\t\terr: OSCQuery server %s sent %s without a path", PLLogBounded(impl_->bonjourName).constData(),
                  command.toUtf8().constData());
            return;
        }
        const QString path = data.toString();
        for (const auto& d : delegates) {
            if (command == kPLOSCQ_WS_PathChanged)
                d->remoteServerPathChanged(self, path);
            else if (command == kPLOSCQ_WS_PathAdded)
                d->remoteServerPathAdded(self, path);
            else
                d->remoteServerPathRemoved(self, path);
        }
        return;
    }
    if (command == kPLOSCQ_WS_PathRenamed) {
        // If DATA is not an object this is an empty one, both lookups come back undefined, and the
        // path test below rejects the message.
        const QJsonObject o = data.toObject();
        const QJsonValue from = o.value(kPLOSCQ_WS_RenamedOld);
        const QJsonValue to = o.value(kPLOSCQ_WS_RenamedNew);
        if (!isPath(from) || !isPath(to)) {
            PLLog("\t\terr: OSCQuery server %s sent PATH_RENAMED without two paths", PLLogBounded(impl_->bonjourName).constData());
            return;
        }
        for (const auto& d : delegates)
            d->remoteServerPathRenamedFromTo(self, from.toString(), to.toString());
        return;
    }
    // Messages with any other command, or none, are handed on whole; the path commands above
    // returned before this, so delegates do not get them twice.
    for (const auto& d : delegates)
        d->remoteServerWebsocketDeliveredJSONObject(self, *json);
}
