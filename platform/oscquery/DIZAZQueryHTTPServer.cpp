#include "platform/oscquery/DIZAZQueryHTTPServer.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/foundation/PLNetwork.h"
#include "platform/oscquery/DIZAZQueryAttributes.h"
#include "platform/oscquery/DIZAZQueryJSON.h"
#include "platform/oscquery/DIZAZQueryThread.h"

#include <QAbstractHttpServer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <mutex>

namespace {

constexpr int kMaxConnections = 256;
constexpr int kMaxListensPerClient = 1024;
constexpr qint64 kMaxIncomingWebSocketMessage = 1 << 20;
constexpr qint64 kMaxStaticFileBytes = 16 << 20;
constexpr int kPortTries = 100;

QByteArray mimeTypeFor(const QString& file)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == u"html" || suffix == u"htm")
        return "text/html";
    if (suffix == u"js")
        return "text/javascript";
    if (suffix == u"css")
        return "text/css";
    if (suffix == u"json")
        return "application/json";
    if (suffix == u"png")
        return "image/png";
    if (suffix == u"svg")
        return "image/svg+xml";
    return "application/octet-stream";
}

// Whether the request head in `head` asks for a WebSocket.
bool isWebSocketUpgrade(const QByteArray& head)
{
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.first(colon).trimmed().compare("upgrade", Qt::CaseInsensitive) == 0)
            return line.sliced(colon + 1).trimmed().compare("websocket", Qt::CaseInsensitive) == 0;
    }
    return false;
}

// Set on each HTTP socket from the request line of the request being read: an HTTP/1.0 client
// keeps the connection only when it asks to.
constexpr char kHTTP10Property[] = "mirxHTTP10";
constexpr char kHeadPendingProperty[] = "mirxHeadPending";

// Notes the protocol version from the request line while a request's head is still unread;
// runs before the HTTP server's own reader, which consumes the bytes.
void noteRequestLine(QTcpSocket* socket)
{
    if (!socket->property(kHeadPendingProperty).toBool())
        return;
    const QByteArray head = socket->peek(kDIZAZQueryMaxTargetBytes * 2);
    const qsizetype eol = head.indexOf('\n');
    if (eol < 0)
        return;
    socket->setProperty(kHTTP10Property, head.first(eol).trimmed().endsWith("HTTP/1.0"));
    socket->setProperty(kHeadPendingProperty, false);
}

// Whether the connection ends after the answer: "Connection: close", or HTTP/1.0 without
// "Connection: keep-alive".
bool closesAfterAnswer(const QHttpServerRequest& request, const QTcpSocket* socket)
{
    bool close = socket->property(kHTTP10Property).toBool();
    for (const auto& [name, value] : request.headers()) {
        if (name.compare("connection", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray& token : value.split(',')) {
            const QByteArray t = token.trimmed();
            if (t.compare("close", Qt::CaseInsensitive) == 0)
                return true;
            if (t.compare("keep-alive", Qt::CaseInsensitive) == 0)
                close = false;
        }
    }
    return close;
}

// Takes the connections: reads (without consuming) the first request's head and hands WebSocket
// upgrades to the WebSocket server, everything else to the HTTP server. (Qt 6.4's HTTP server
// consumes the upgrade request before handing it on, and the handshake then never completes.)
// A connection that sends nothing for the stall time is dropped, so a client that opens and
// waits, or trickles an endless request, holds no socket for long; upgraded connections leave
// this check for their WebSocket's own.
class StallingTcpServer : public QTcpServer {
public:
    int stallMs = 30000;
    QWebSocketServer* webSockets = nullptr;

protected:
    void incomingConnection(qintptr handle) override
    {
        watched_.removeAll(nullptr);
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return;
        }
        if (watched_.size() >= kMaxConnections) {
            PLLog("\t\terr: OSCQuery server refused a connection: %d open", int(watched_.size()));
            socket->abort();
            socket->deleteLater();
            return;
        }
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        timer->setInterval(stallMs);
        connect(timer, &QTimer::timeout, socket, [socket] {
            PLLog("\t\terr: OSCQuery server dropped a stalled client %s:%u",
                  socket->peerAddress().toString().toUtf8().constData(), unsigned(socket->peerPort()));
            socket->abort();
        });
        connect(socket, &QIODevice::readyRead, timer, qOverload<>(&QTimer::start));
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        timer->start();
        watched_.append(socket);
        socket->setProperty(kHeadPendingProperty, true);
        connect(socket, &QIODevice::readyRead, socket, [socket] { noteRequestLine(socket); });
        auto route = std::make_shared<QMetaObject::Connection>();
        *route = connect(socket, &QIODevice::readyRead, this, [this, socket, timer, route] {
            const QByteArray head = socket->peek(kDIZAZQueryMaxTargetBytes * 2);
            const bool complete = head.contains("\r\n\r\n") || head.contains("\n\n");
            if (!complete && head.size() < kDIZAZQueryMaxTargetBytes * 2)
                return;
            disconnect(*route);
            if (webSockets && isWebSocketUpgrade(head.left(head.indexOf("\r\n\r\n")))) {
                delete timer;
                watched_.removeAll(socket);
                // The WebSocket owns the socket from here on, not this server nor its clean-up.
                disconnect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
                socket->setParent(nullptr);
                webSockets->handleConnection(socket);
                return;
            }
            addPendingConnection(socket);
            Q_EMIT socket->readyRead();   // the head is already waiting
        });
    }

private:
    QList<QPointer<QTcpSocket>> watched_;
};

} // namespace

class DIZAZQueryHTTPServer::Impl {
public:
    class Http;

    struct Client {
        QWebSocket* socket = nullptr;
        QSet<QString> listening;
        QTimer* stall = nullptr;
    };

    // Set before start, read on the layer thread.
    Callbacks callbacks;
    QString htmlFolder;
    int stallMs = 30000;

    // Layer thread only.
    Http* http = nullptr;
    StallingTcpServer* tcp = nullptr;
    QList<Client*> clients;

    // Any thread.
    mutable std::mutex lock;   // listenCounts, boundPort, clientCount
    QHash<QString, int> listenCounts;
    std::uint16_t boundPort = 0;
    int clientCount = 0;

    void handle(const QHttpServerRequest& request, QHttpServerResponder& responder);
    void serveStaticFile(const QString& relative, QHttpServerResponder& responder);
    void addWebSocket(std::unique_ptr<QWebSocket> ws);
    void removeClient(Client* c);
    void textFrame(Client* c, const QString& text);
    void listen(Client* c, const QString& address, bool on);
    void broadcastText(const QByteArray& json);
    // {"COMMAND": command, "DATA": data} to every client, from any thread.
    void broadcastLater(const QString& command, const QJsonValue& data);
    void shutDown();
};

class DIZAZQueryHTTPServer::Impl::Http : public QAbstractHttpServer {
public:

    explicit Http(Impl* impl) : impl_(impl) {}

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        {
            QHttpServerResponder responder = makeResponder(request, socket);
            impl_->handle(request, responder);
        }
        answered(request, socket);
        return true;
    }
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
        answered(request, socket);
    }

private:
    // The answer is written; the connection closes (once it is sent) when the request asked so,
    // else it waits for the next request's head.
    static void answered(const QHttpServerRequest& request, QTcpSocket* socket)
    {
        if (closesAfterAnswer(request, socket)) {
            socket->disconnectFromHost();
            return;
        }
        socket->setProperty(kHeadPendingProperty, true);
        noteRequestLine(socket);
    }

    Impl* impl_;
};

void DIZAZQueryHTTPServer::Impl::handle(const QHttpServerRequest& request, QHttpServerResponder& responder)
{
    using Status = QHttpServerResponder::StatusCode;
    if (request.method() != QHttpServerRequest::Method::Get) {
        responder.write(Status::MethodNotAllowed);
        return;
    }
    // Fully encoded, so that the parser decodes exactly once.
    const QUrl url = request.url();
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    const DIZAZQueryRequestTarget parsed = DIZAZQueryParseRequestTarget(target);
    switch (parsed.kind) {
    case DIZAZQueryRequestTarget::Kind::Refused:
        PLLog("\t\terr: OSCQuery server refused \"%s\": %s", PLLogBounded(QString::fromUtf8(target)).constData(),
              parsed.error.toUtf8().constData());
        responder.write(Status(parsed.refusedStatus));
        return;
    case DIZAZQueryRequestTarget::Kind::StaticFile:
        serveStaticFile(parsed.staticFile, responder);
        return;
    case DIZAZQueryRequestTarget::Kind::HostInfo:
        if (!callbacks.hostInfo) {
            responder.write(Status::NotFound);
            return;
        }
        responder.write(QJsonDocument(callbacks.hostInfo()).toJson(QJsonDocument::Compact), "application/json");
        return;
    case DIZAZQueryRequestTarget::Kind::Query:
        break;
    }
    if (!callbacks.query) {
        responder.write(Status::NotFound);
        return;
    }
    const DIZAZQueryReply reply = callbacks.query(parsed.query);
    if (reply.isError())
        responder.write(Status(reply.errorCode()));
    else
        responder.write(reply.jsonBytes(), "application/json");
}

void DIZAZQueryHTTPServer::Impl::serveStaticFile(const QString& relative, QHttpServerResponder& responder)
{
    using Status = QHttpServerResponder::StatusCode;
    if (htmlFolder.isEmpty()) {
        responder.write(Status::NotFound);
        return;
    }
    // The parser left no dot segments; the canonical check also keeps symbolic links inside.
    const QString root = QFileInfo(htmlFolder).canonicalFilePath();
    const QFileInfo info(QDir(root).filePath(relative));
    const QString file = info.canonicalFilePath();
    if (root.isEmpty() || file.isEmpty() || !file.startsWith(root + u'/') || !info.isFile()) {
        responder.write(Status::NotFound);
        return;
    }
    if (info.size() > kMaxStaticFileBytes) {
        PLLog("\t\terr: OSCQuery server will not send \"%s\": too large", PLLogBounded(relative, kPLLogBoundedPathChars).constData());
        responder.write(Status::NotFound);
        return;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        responder.write(Status::NotFound);
        return;
    }
    responder.write(f.readAll(), mimeTypeFor(file));
}

void DIZAZQueryHTTPServer::Impl::addWebSocket(std::unique_ptr<QWebSocket> ws)
{
    auto* c = new Client;
    c->socket = ws.release();
    c->socket->setParent(http);
    c->socket->setMaxAllowedIncomingMessageSize(kMaxIncomingWebSocketMessage);
    clients.append(c);
    {
        std::lock_guard g(lock);
        clientCount = int(clients.size());
    }
    // A silent client is pinged; one that answers nothing for the stall time is dropped.
    c->stall = new QTimer(c->socket);
    c->stall->setInterval(stallMs);
    c->stall->setSingleShot(true);
    auto* pinger = new QTimer(c->socket);
    pinger->setInterval(std::max(100, stallMs / 3));
    QObject::connect(pinger, &QTimer::timeout, c->socket, [c] { c->socket->ping(); });
    QObject::connect(c->stall, &QTimer::timeout, c->socket, [c] {
        PLLog("\t\terr: OSCQuery server dropped a silent WebSocket client");
        c->socket->abort();
    });
    auto alive = [c] { c->stall->start(); };
    QObject::connect(c->socket, &QWebSocket::pong, c->stall, alive);
    QObject::connect(c->socket, &QWebSocket::textMessageReceived, c->socket, [this, c, alive](const QString& text) {
        alive();
        textFrame(c, text);
    });
    QObject::connect(c->socket, &QWebSocket::binaryMessageReceived, c->socket, [this, alive](const QByteArray& bytes) {
        alive();
        if (callbacks.oscPacket && !bytes.isEmpty())
            callbacks.oscPacket(bytes.constData(), bytes.size());
    });
    QObject::connect(c->socket, &QWebSocket::disconnected, c->socket, [this, c] { removeClient(c); });
    c->stall->start();
    pinger->start();
}

void DIZAZQueryHTTPServer::Impl::removeClient(Client* c)
{
    if (!clients.removeOne(c))
        return;
    {
        std::lock_guard g(lock);
        for (const QString& a : c->listening)
            if (--listenCounts[a] <= 0)
                listenCounts.remove(a);
        clientCount = int(clients.size());
    }
    // Nothing of the socket reaches `c` once it is gone: its signals and timers stop here.
    c->socket->disconnect();
    for (QTimer* t : c->socket->findChildren<QTimer*>())
        t->stop();
    c->socket->deleteLater();
    delete c;
}

void DIZAZQueryHTTPServer::Impl::textFrame(Client* c, const QString& text)
{
    QString error;
    const auto json = DIZAZQueryParseJSONObject(text.toUtf8(), &error);
    const QString command = json ? json->value(kPLOSCQ_WS_Command).toString() : QString();
    const QJsonValue data = json ? json->value(kPLOSCQ_WS_Data) : QJsonValue();
    if ((command == kPLOSCQ_WS_Listen || command == kPLOSCQ_WS_Ignore) && data.isString() && data.toString().startsWith(u'/')) {
        listen(c, data.toString(), command == kPLOSCQ_WS_Listen);
        return;
    }
    PLLog("\t\terr: OSCQuery server dropped a WebSocket message: %s",
          PLLogBounded(error.isEmpty() ? text : error).constData());
}

void DIZAZQueryHTTPServer::Impl::listen(Client* c, const QString& address, bool on)
{
    if (on) {
        if (c->listening.contains(address))
            return;
        if (c->listening.size() >= kMaxListensPerClient) {
            PLLog("\t\terr: OSCQuery server refused LISTEN \"%s\": client listens to %d addresses",
                  PLLogBounded(address).constData(), kMaxListensPerClient);
            return;
        }
        if (callbacks.wantsToListenTo && !callbacks.wantsToListenTo(address))
            return;
        c->listening.insert(address);
        std::lock_guard g(lock);
        ++listenCounts[address];
    } else if (c->listening.remove(address)) {
        std::lock_guard g(lock);
        if (--listenCounts[address] <= 0)
            listenCounts.remove(address);
    }
}

void DIZAZQueryHTTPServer::Impl::broadcastLater(const QString& command, const QJsonValue& data)
{
    const QByteArray json = QJsonDocument(QJsonObject{{kPLOSCQ_WS_Command, command}, {kPLOSCQ_WS_Data, data}})
                                .toJson(QJsonDocument::Compact);
    DIZAZQueryThread::post([this, json] {
        if (http)
            broadcastText(json);
    });
}

void DIZAZQueryHTTPServer::Impl::broadcastText(const QByteArray& json)
{
    const QString text = QString::fromUtf8(json);
    for (Client* c : std::as_const(clients))
        c->socket->sendTextMessage(text);
}

void DIZAZQueryHTTPServer::Impl::shutDown()
{
    for (Client* c : std::as_const(clients)) {
        c->socket->disconnect();
        c->socket->abort();
        delete c->socket;
        delete c;
    }
    clients.clear();
    delete http;   // owns tcp
    http = nullptr;
    tcp = nullptr;
    std::lock_guard g(lock);
    listenCounts.clear();
    boundPort = 0;
    clientCount = 0;
}

DIZAZQueryHTTPServer::DIZAZQueryHTTPServer() : impl_(std::make_unique<Impl>()) {}

DIZAZQueryHTTPServer::~DIZAZQueryHTTPServer()
{
    stop();
    // Sends posted before now run first and still find this object.
    DIZAZQueryThread::runSync([] {});
}

void DIZAZQueryHTTPServer::setCallbacks(Callbacks callbacks) { impl_->callbacks = std::move(callbacks); }

void DIZAZQueryHTTPServer::setHTMLFolder(const QString& directory) { impl_->htmlFolder = directory; }

void DIZAZQueryHTTPServer::setStallTimeoutMs(int ms) { impl_->stallMs = std::max(50, ms); }

bool DIZAZQueryHTTPServer::start(std::uint16_t port, bool orNextFree)
{
    stop();
    Impl* impl = impl_.get();
    bool ok = false;
    DIZAZQueryThread::runSync([impl, port, orNextFree, &ok] {
        impl->http = new Impl::Http(impl);
        impl->tcp = new StallingTcpServer;
        impl->tcp->stallMs = impl->stallMs;
        const QHostAddress address(PLNetworkBindAddress());
        const int tries = (port == 0 || !orNextFree) ? 1 : kPortTries;
        for (int i = 0; i < tries && port + i <= 65535; ++i) {
            if (impl->tcp->listen(address, quint16(port + i))) {
                ok = true;
                break;
            }
        }
        if (!ok) {
            PLLog("\t\terr: OSCQuery server could not listen on port %u%s: %s", unsigned(port),
                  tries > 1 ? " or the next ones" : "", impl->tcp->errorString().toUtf8().constData());
            delete impl->tcp;
            impl->shutDown();
            return;
        }
        impl->tcp->setParent(impl->http);
        impl->http->bind(impl->tcp);
        auto* ws = new QWebSocketServer(QStringLiteral("OSCQuery"), QWebSocketServer::NonSecureMode, impl->http);
        ws->setHandshakeTimeout(std::chrono::milliseconds(impl->stallMs));
        impl->tcp->webSockets = ws;
        QObject::connect(ws, &QWebSocketServer::newConnection, impl->http, [impl, ws] {
            while (ws->hasPendingConnections())
                impl->addWebSocket(std::unique_ptr<QWebSocket>(ws->nextPendingConnection()));
        });
        std::lock_guard g(impl->lock);
        impl->boundPort = impl->tcp->serverPort();
    });
    return ok;
}

void DIZAZQueryHTTPServer::stop()
{
    Impl* impl = impl_.get();
    if (!isRunning())
        return;
    DIZAZQueryThread::runSync([impl] { impl->shutDown(); });
}

bool DIZAZQueryHTTPServer::isRunning() const { return port() != 0; }

std::uint16_t DIZAZQueryHTTPServer::port() const
{
    std::lock_guard g(impl_->lock);
    return impl_->boundPort;
}

bool DIZAZQueryHTTPServer::isAnyClientListeningTo(const QString& address) const
{
    std::lock_guard g(impl_->lock);
    return impl_->listenCounts.contains(address);
}

void DIZAZQueryHTTPServer::sendOSCPacketToListeners(const QString& address, const QByteArray& bytes)
{
    if (!isAnyClientListeningTo(address))
        return;
    Impl* impl = impl_.get();
    DIZAZQueryThread::post([impl, address, bytes] {
        if (!impl->http)
            return;
        for (Impl::Client* c : std::as_const(impl->clients))
            if (c->listening.contains(address))
                c->socket->sendBinaryMessage(bytes);
    });
}

void DIZAZQueryHTTPServer::sendPathEvent(const QString& command, const QString& path)
{
    impl_->broadcastLater(command, path);
}

void DIZAZQueryHTTPServer::sendPathRenamed(const QString& oldPath, const QString& newPath)
{
    impl_->broadcastLater(kPLOSCQ_WS_PathRenamed, QJsonObject{{kPLOSCQ_WS_RenamedOld, oldPath}, {kPLOSCQ_WS_RenamedNew, newPath}});
}

int DIZAZQueryHTTPServer::webSocketClientCount() const
{
    std::lock_guard g(impl_->lock);
    return impl_->clientCount;
}
