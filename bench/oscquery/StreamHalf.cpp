#include "bench/oscquery/StreamHalf.h"

#include "control/input/DIZAZQueryServer.h"
#include "control/input/M5OSCManager.h"
#include "platform/osc/OSCPacket.h"
#include "platform/oscquery/DIZAZQueryThread.h"

#include <QHash>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QThread>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <deque>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Polls `done` for up to `ms`; whether it came true.
bool waitFor(const std::function<bool()>& done, int ms = 10000)
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// The one client of both sides, on its own thread: counts binary frames and notes when the last came.
class Receiver : public QObject {
public:
    std::atomic<int> got{0};
    std::atomic<std::int64_t> lastNs{0};
    std::atomic<bool> connected{false};

    void open(std::uint16_t port, const QStringList& listenTo)
    {
        QMetaObject::invokeMethod(this, [this, port, listenTo] {
            socket_ = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
            connect(socket_, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray&) {
                lastNs.store(nowNs());
                got.fetch_add(1);
            });
            connect(socket_, &QWebSocket::connected, this, [this, listenTo] {
                for (const QString& a : listenTo)
                    socket_->sendTextMessage(QString::fromUtf8(
                        QJsonDocument(QJsonObject{{"COMMAND", "LISTEN"}, {"DATA", a}}).toJson(QJsonDocument::Compact)));
                connected.store(true);
            });
            socket_->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port)));
        });
    }
    void close()
    {
        QMetaObject::invokeMethod(this, [this] { delete socket_; socket_ = nullptr; }, Qt::BlockingQueuedConnection);
    }

private:
    QWebSocket* socket_ = nullptr;
};

// The bare sender: a QWebSocketServer on our server's thread (so that both take a run's place on
// the cores alike) that keeps what each client LISTENs to and sends a packet to the clients
// listening to its address, as ours does; the publishing thread asks first whether any client
// listens (one lock and a look-up, as ours) and keeps the address's last packet (as ours
// dispatches the value to its node).
class BareServer : public QObject {
public:
    std::atomic<std::uint16_t> port{0};
    std::atomic<int> clients{0};

    void start()
    {
        QMetaObject::invokeMethod(this, [this] {
            server_ = new QWebSocketServer(QStringLiteral("bare"), QWebSocketServer::NonSecureMode, this);
            connect(server_, &QWebSocketServer::newConnection, this, [this] {
                while (QWebSocket* s = server_->nextPendingConnection()) {
                    s->setParent(this);
                    sockets_.push_back({s, {}});
                    connect(s, &QWebSocket::textMessageReceived, this, [this, s](const QString& text) { _command(s, text); });
                    clients.fetch_add(1);
                }
            });
            if (server_->listen(QHostAddress::LocalHost, 0))
                port.store(server_->serverPort());
        }, Qt::BlockingQueuedConnection);
    }
    bool listenedTo(const QString& address)
    {
        std::lock_guard<std::mutex> lock(listenLock_);
        return listened_.contains(address);
    }
    // Queued as ours are: the server's thread is woken once for what arrived while it had work
    // waiting, not once a packet.
    void send(const QString& address, const QByteArray& bytes)
    {
        if (!listenedTo(address))
            return;
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(pendingLock_);
            wake = pending_.empty();
            pending_.push_back({address, bytes});
        }
        if (wake)
            QMetaObject::invokeMethod(this, [this] { _drain(); });
    }
    void keepLast(const QString& address, const QByteArray& bytes) { last_.insert(address, bytes); }
    // Back on the caller's thread after: our server's thread runs on, and the object is destroyed here.
    void stop()
    {
        QThread* caller = QThread::currentThread();
        QMetaObject::invokeMethod(this, [this, caller] {
            for (Client& c : sockets_)
                delete c.socket;
            sockets_.clear();
            delete server_;
            server_ = nullptr;
            moveToThread(caller);
        }, Qt::BlockingQueuedConnection);
    }

private:
    struct Client {
        QWebSocket* socket;
        QSet<QString> listening;
    };
    void _command(QWebSocket* s, const QString& text)
    {
        const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
        if (o.value(QStringLiteral("COMMAND")).toString() != QStringLiteral("LISTEN"))
            return;
        const QString address = o.value(QStringLiteral("DATA")).toString();
        for (Client& c : sockets_)
            if (c.socket == s)
                c.listening.insert(address);
        std::lock_guard<std::mutex> lock(listenLock_);
        listened_.insert(address);
    }
    void _drain()
    {
        for (;;) {
            std::pair<QString, QByteArray> packet;
            {
                std::lock_guard<std::mutex> lock(pendingLock_);
                if (pending_.empty())
                    return;
                packet = std::move(pending_.front());
                pending_.pop_front();
            }
            for (Client& c : sockets_)
                if (c.listening.contains(packet.first))
                    c.socket->sendBinaryMessage(packet.second);
        }
    }

    QWebSocketServer* server_ = nullptr;
    std::vector<Client> sockets_;
    std::mutex listenLock_;
    QSet<QString> listened_;
    std::mutex pendingLock_;
    std::deque<std::pair<QString, QByteArray>> pending_;
    QHash<QString, QByteArray> last_;   // the publishing thread's
};

void publishBare(BareServer& bare, const OSCMessage::Ptr& m)
{
    const QString address = m->address();
    if (const auto packet = OSCPacket::createWithContent(m)) {
        const QByteArray bytes(packet->payload(), int(packet->bufferLength()));
        bare.keepLast(address, bytes);
        bare.send(address, bytes);
    }
}

// Seconds from the first send until the client has them all; negative when some never came.
double burst(Receiver& client, const std::vector<OSCMessage::Ptr>& messages, const std::function<void(const OSCMessage::Ptr&)>& send)
{
    const int before = client.got.load();
    const std::int64_t t0 = nowNs();
    for (const auto& m : messages)
        send(m);
    const int want = before + int(messages.size());
    if (!waitFor([&] { return client.got.load() >= want; }))
        return -1;
    return double(client.lastNs.load() - t0) / 1e9;
}

// Ten messages each millisecond: milliseconds from the last send until the last arrives.
double paced(Receiver& client, const std::vector<OSCMessage::Ptr>& messages, const std::function<void(const OSCMessage::Ptr&)>& send)
{
    const int before = client.got.load();
    const auto t0 = Clock::now();
    std::int64_t lastSend = 0;
    for (size_t i = 0; i < messages.size(); ++i) {
        if (i % 10 == 0)
            std::this_thread::sleep_until(t0 + std::chrono::milliseconds(i / 10));
        send(messages[i]);
        lastSend = nowNs();
    }
    const int want = before + int(messages.size());
    if (!waitFor([&] { return client.got.load() >= want; }))
        return -1;
    return std::max<double>(0, double(client.lastNs.load() - lastSend) / 1e6);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

StreamHalf oscqueryStreamHalf(const QStringList& addresses, int count)
{
    StreamHalf out;
    std::vector<OSCMessage::Ptr> messages;
    messages.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        auto m = OSCMessage::createWithAddress(addresses.at(i % addresses.size()));
        m->addFloat(float(i % 1000) / 1000.0f);
        messages.push_back(m);
    }

    QThread clientThread;
    clientThread.start();
    Receiver ours, plain;
    ours.moveToThread(&clientThread);
    plain.moveToThread(&clientThread);
    BareServer bare;
    // On our server's thread: each thread's place on the cores sets the level of a run's bursts.
    bare.moveToThread(DIZAZQueryThread::thread());
    bare.start();

    const auto finish = [&] {
        ours.close();
        plain.close();
        bare.stop();
        clientThread.quit();
        clientThread.wait();
    };
    ours.open(M5OSCManager::oscQueryServer().webServerPort(), addresses);
    plain.open(bare.port.load(), addresses);
    const bool ready = waitFor([&] { return ours.connected.load() && plain.connected.load() && bare.clients.load() == 1; }) &&
                       waitFor([&] { return M5OSCManager::wasOSCQueryServerAskedToListenToAddress(addresses.last()); }) &&
                       waitFor([&] { return bare.listenedTo(addresses.last()); });
    if (!ready || !bare.port.load()) {
        std::fprintf(stderr, "the LISTEN clients did not connect\n");
        finish();
        return out;
    }

    const auto sendOurs = [](const OSCMessage::Ptr& m) { M5OSCManager::publishToOSCQuery(m); };
    const auto sendBare = [&](const OSCMessage::Ptr& m) { publishBare(bare, m); };
    std::vector<double> oursTimes, bareTimes;
    // A first burst each, untimed: the sockets' buffers and the threads' queues grow to size.
    burst(ours, messages, sendOurs);
    burst(plain, messages, sendBare);
    constexpr int kRounds = 15;
    for (int r = 0; r < kRounds; ++r) {
        // Alternating which side goes first, so neither has the quieter half of the run.
        if (r % 2 == 0) {
            oursTimes.push_back(burst(ours, messages, sendOurs));
            bareTimes.push_back(burst(plain, messages, sendBare));
        } else {
            bareTimes.push_back(burst(plain, messages, sendBare));
            oursTimes.push_back(burst(ours, messages, sendOurs));
        }
    }
    const bool lost = std::any_of(oursTimes.begin(), oursTimes.end(), [](double s) { return s < 0; }) ||
                      std::any_of(bareTimes.begin(), bareTimes.end(), [](double s) { return s < 0; });
    if (!lost)
        out.burst = {median(oursTimes), median(bareTimes)};
    out.oursLagMs = paced(ours, messages, sendOurs);
    out.bareLagMs = paced(plain, messages, sendBare);
    finish();
    return out;
}
