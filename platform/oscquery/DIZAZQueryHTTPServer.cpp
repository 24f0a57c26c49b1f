#include "platform/oscquery/DIZAZQueryHTTPServer.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/foundation/PLNetwork.h"
#include "platform/oscquery/DIZAZQueryAttributes.h"
#include "platform/oscquery/DIZAZQueryJSON.h"
#include "platform/oscquery/DIZAZQueryListenCommand.h"
#include "platform/oscquery/DIZAZQueryRequestHead.h"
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

#include <sys/socket.h>

namespace {

constexpr int kMaxConnections = 256;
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

// Set on each HTTP socket from the request line of the request being answered: an HTTP/1.0
// client keeps the connection only when it asks to.
constexpr char kHTTP10Property[] = "mirxHTTP10";
// The socket's RequestGate (a child of the socket), while it has one.
constexpr char kGateProperty[] = "mirxRequestGate";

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

// Every request head of an HTTP connection passes here before the HTTP server reads it (Qt's
// takes a head of any size and closes on a malformed one without an answer). Its slot is
// connected to readyRead before the HTTP server's, so it sees each byte first: until the HTTP
// server has the socket it peeks what is buffered; after, the HTTP server has read everything
// earlier, so what is buffered is new. It keeps the bytes since the last head (at most one head's
// worth) and refuses a bad head with its status.
class RequestGate : public QObject {
public:
    enum class State { Head, Answering, Refused };
    using QObject::QObject;

    State state = State::Head;
    bool withHttp = false;   // the HTTP server reads the socket
    bool reentered = false;  // the readyRead the gate sends itself
    qsizetype peeked = 0;    // bytes seen before the HTTP server had the socket
    QByteArray pending;      // bytes since the last head
};

// Takes the connections: checks each request's head (RequestGate), hands WebSocket upgrades to
// the WebSocket server and everything else to the HTTP server. (Qt 6.4's HTTP server consumes
// the upgrade request before handing it on, and the handshake then never completes.) A
// connection that sends nothing for the stall time is dropped, so a client that opens and waits,
// or trickles an endless request, holds no socket for long; upgraded connections leave this check
// for their WebSocket's own. At most kMaxConnections are open, WebSockets among them, and each
// buffers at most kSocketBufferBytes.
class StallingTcpServer : public QTcpServer {
public:
    int stallMs = 30000;
    QWebSocketServer* webSockets = nullptr;

    // The HTTP server answered the request on `socket`; the connection stays open for another.
    void answered(QTcpSocket* socket)
    {
        if (auto* gate = static_cast<RequestGate*>(socket->property(kGateProperty).value<void*>());
            gate && gate->state == RequestGate::State::Answering) {
            gate->state = RequestGate::State::Head;
            check(socket, gate);   // what came after the last head
        }
    }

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
            logOnce(socket, QStringLiteral("connection"), QStringLiteral("%1 open").arg(watched_.size()));
            socket->abort();
            socket->deleteLater();
            return;
        }
        socket->setReadBufferSize(kSocketBufferBytes);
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
        auto* gate = new RequestGate(socket);
        socket->setProperty(kGateProperty, QVariant::fromValue(static_cast<void*>(gate)));
        connect(socket, &QIODevice::readyRead, gate, [this, socket, gate] { take(socket, gate); });
    }

private:
    static constexpr qint64 kSocketBufferBytes = 4 * kDIZAZQueryMaxHeadBytes;
    static constexpr qsizetype kMaxLoggedRefusals = 4096;

    void take(QTcpSocket* socket, RequestGate* gate)
    {
        if (gate->reentered || gate->state == RequestGate::State::Refused)
            return;
        const qint64 available = socket->bytesAvailable();
        if (gate->withHttp) {
            gate->pending += socket->peek(available);
        } else if (available > gate->peeked) {
            gate->pending += socket->peek(available).sliced(gate->peeked);
            gate->peeked = available;
        }
        if (gate->state == RequestGate::State::Head)
            check(socket, gate);
        else if (gate->pending.size() > kDIZAZQueryMaxHeadBytes)
            refuse(socket, gate, 431, QStringLiteral("request head over 16 KiB"));
    }

    void check(QTcpSocket* socket, RequestGate* gate)
    {
        const DIZAZQueryRequestHead head = DIZAZQueryCheckRequestHead(gate->pending);
        switch (head.kind) {
        case DIZAZQueryRequestHead::Kind::Incomplete:
            return;
        case DIZAZQueryRequestHead::Kind::Refused:
            refuse(socket, gate, head.status, head.error);
            return;
        case DIZAZQueryRequestHead::Kind::Complete:
            break;
        }
        gate->pending.remove(0, head.headBytes);
        gate->state = RequestGate::State::Answering;
        socket->setProperty(kHTTP10Property, head.http10);
        if (gate->withHttp)
            return;   // the HTTP server reads it next
        gate->withHttp = true;
        if (webSockets && head.webSocket) {
            // The WebSocket owns the socket from here on, not this server's clean-up; it still
            // counts among the open connections while it lives.
            for (QTimer* t : socket->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
                delete t;
            socket->setProperty(kGateProperty, QVariant());
            delete gate;
            disconnect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
            socket->setParent(nullptr);
            // Values go out as they are sent: waiting to fill a segment until the client's
            // delayed acknowledgement came held a burst's last packets back 40 ms.
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            webSockets->handleConnection(socket);
            return;
        }
        addPendingConnection(socket);
        gate->reentered = true;
        Q_EMIT socket->readyRead();   // the head is already waiting
        gate->reentered = false;
    }

    // Answers `status` and closes. The rest the client sends is read and dropped for a moment
    // (at most the stall time) so that closing with unread bytes does not reset the connection
    // before the client has read the answer.
    void refuse(QTcpSocket* socket, RequestGate* gate, int status, const QString& why)
    {
        gate->state = RequestGate::State::Refused;
        gate->pending.clear();
        logOnce(socket, QString::number(status), why);
        disconnect(socket, &QIODevice::readyRead, nullptr, nullptr);
        if (socket->isTransactionStarted())
            socket->commitTransaction();   // the HTTP server's partial read of the head
        socket->skip(socket->bytesAvailable());
        socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + DIZAZQueryStatusText(status) +
                      "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        connect(socket, &QIODevice::readyRead, socket, [socket] { socket->skip(socket->bytesAvailable()); });
        const auto halfClose = [socket] {
            if (socket->bytesToWrite() == 0 && socket->state() == QAbstractSocket::ConnectedState)
                ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
        };
        connect(socket, &QIODevice::bytesWritten, socket, halfClose);
        socket->flush();
        halfClose();
        QTimer::singleShot(std::min(stallMs, 2000), socket, [socket] { socket->abort(); });
    }

    // One log line per peer address and kind of refusal.
    void logOnce(QTcpSocket* socket, const QString& kind, const QString& why)
    {
        const QString peer = socket->peerAddress().toString();
        if (logged_.size() >= kMaxLoggedRefusals)
            logged_.clear();
        if (!logged_.contains(peer + u' ' + kind)) {
            logged_.insert(peer + u' ' + kind);
            const QByteArray what = kind == u"connection" ? QByteArray("a connection") : "a request (" + kind.toUtf8() + ')';
            PLLog("\t\terr: OSCQuery server refused %s from %s: %s", what.constData(), peer.toUtf8().constData(),
                  PLLogBounded(why).constData());
        }
    }

    QList<QPointer<QTcpSocket>> watched_;
    QSet<QString> logged_;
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
    void listen(Client* c, const DIZAZQueryListenCommand& command);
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
    void answered(const QHttpServerRequest& request, QTcpSocket* socket)
    {
        if (closesAfterAnswer(request, socket)) {
            socket->disconnectFromHost();
            return;
        }
        if (impl_->tcp)
            impl_->tcp->answered(socket);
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
    if (const auto command = DIZAZQueryParseListenCommand(text, &error)) {
        listen(c, *command);
        return;
    }
    PLLog("\t\terr: OSCQuery server dropped a WebSocket message: %s",
          PLLogBounded(error.isEmpty() ? text : error).constData());
}

void DIZAZQueryHTTPServer::Impl::listen(Client* c, const DIZAZQueryListenCommand& command)
{
    const QString& address = command.address;
    switch (DIZAZQueryApplyListenCommand(c->listening, command, callbacks.wantsToListenTo)) {
    case DIZAZQueryListenChange::Added: {
        std::lock_guard g(lock);
        ++listenCounts[address];
        break;
    }
    case DIZAZQueryListenChange::Removed: {
        std::lock_guard g(lock);
        if (--listenCounts[address] <= 0)
            listenCounts.remove(address);
        break;
    }
    case DIZAZQueryListenChange::Refused:
        PLLog("\t\terr: OSCQuery server refused LISTEN \"%s\": client listens to %d addresses",
              PLLogBounded(address).constData(), kDIZAZQueryMaxListensPerClient);
        break;
    case DIZAZQueryListenChange::None:
    case DIZAZQueryListenChange::Declined: break;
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
