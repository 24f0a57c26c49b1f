#pragma once
// One peer's OSCQuery server, found by zero-conf or given by host and port. Its HOST_INFO says
// where it takes OSC; its WebSocket brings OSC packets and path events, and carries LISTEN and
// IGNORE for the addresses the owner follows. The sockets live on the layer's event-loop thread
// ("DIZAZQueryProtocol"); the blocking calls (refreshHostInfoWithStallTimeout,
// jsonObjectForOSCMethodAtAddress) wait on the caller's thread, so they are made from a worker
// thread, never from the main, render or audio threads nor from a delegate call. Delegates are
// called on the layer's thread. A WebSocket that cannot connect is tried again after 1, 2, 4, 8,
// 16 and then every 30 s.
#include "platform/foundation/NotificationCenterTypes.h"
#include "platform/oscquery/DIZAZQueryRetrySchedule.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>

class DIZAZQueryRemoteServer;
class QWebSocket;

// Posted with the server as object (a DIZAZQueryRemoteServer*) on the thread that added or
// removed it; userInfo carries "bonjourName", "webServerAddressString" and "webServerPort".
// A listed server whose WebSocket drops is posted as removed, and as new once it reconnects, from
// the layer's thread; it stays in remoteServers() meanwhile.
inline const QString kDIZAZQueryRemoteServersNewServerNotification = QStringLiteral("kDIZAZQueryRemoteServersNewServerNotification");
inline const QString kDIZAZQueryRemoteServersRemovedServerNotification = QStringLiteral("kDIZAZQueryRemoteServersRemovedServerNotification");

class DIZAZQueryRemoteServerDelegate {
public:
    virtual ~DIZAZQueryRemoteServerDelegate() = default;
    virtual void remoteServerWentOffline(const std::shared_ptr<DIZAZQueryRemoteServer>&) {}
    // A text frame that is a JSON object but no path event.
    virtual void remoteServerWebsocketDeliveredJSONObject(const std::shared_ptr<DIZAZQueryRemoteServer>&, const QJsonObject&) {}
    // A binary frame: raw OSC packet bytes, valid for the call only.
    virtual void remoteServerReceivedOSCPacket(const std::shared_ptr<DIZAZQueryRemoteServer>&, const char* /*bytes*/, qsizetype /*sized*/) {}
    virtual void remoteServerPathChanged(const std::shared_ptr<DIZAZQueryRemoteServer>&, const QString& /*path*/) {}
    virtual void remoteServerPathAdded(const std::shared_ptr<DIZAZQueryRemoteServer>&, const QString& /*path*/) {}
    virtual void remoteServerPathRenamedFromTo(const std::shared_ptr<DIZAZQueryRemoteServer>&, const QString& /*from*/, const QString& /*to*/) {}
    virtual void remoteServerPathRemoved(const std::shared_ptr<DIZAZQueryRemoteServer>&, const QString& /*path*/) {}
};

class DIZAZQueryRemoteServer : public std::enable_shared_from_this<DIZAZQueryRemoteServer> {
public:
    // The live peers, in the order found.
    static QList<std::shared_ptr<DIZAZQueryRemoteServer>> remoteServers();
    // This machine's IPv4 addresses, loopback included, dotted.
    static QStringList hostIPv4Addresses();
    // A peer given by address (dotted IPv4 or a host name) and HTTP port; the existing one when
    // already known. None (logged) when the network policy forbids the host or the port is 0.
    // `bonjourName` defaults to "host:port".
    static std::shared_ptr<DIZAZQueryRemoteServer> addServerAtAddress(const QString& host, std::uint16_t port,
                                                                       const QString& bonjourName = {});
    static void removeServerAtAddress(const QString& host, std::uint16_t port);
    // Starts browsing "_oscjson._tcp" where zero-conf is available; found peers are added and
    // vanished ones removed. Once; later calls do nothing.
    static void startDiscovery();

    ~DIZAZQueryRemoteServer();
    DIZAZQueryRemoteServer(const DIZAZQueryRemoteServer&) = delete;
    DIZAZQueryRemoteServer& operator=(const DIZAZQueryRemoteServer&) = delete;

    QString bonjourName() const;
    // HOST_INFO's NAME; empty until host info is known.
    QString oscName() const;
    QString webServerAddressString() const;
    std::uint16_t webServerPort() const;
    // Where the peer takes OSC: empty and 0 until host info is known. A HOST_INFO naming another
    // host than the one reached (and not this machine) is refused: the address reached is used.
    QString oscServerAddressString() const;
    std::uint16_t oscServerPort() const;

    // Fetches HOST_INFO, waiting at most `stallTimeout` seconds; true when it came and was usable.
    // Connects the WebSocket when it is not connected.
    bool refreshHostInfoWithStallTimeout(double stallTimeout);
    // GET `address` with `query` (attribute keys joined by "&", or empty); the reply's JSON object,
    // or none on an error status, a non-JSON or too deep reply, or no reply within `stallTimeout`
    // seconds.
    std::optional<QJsonObject> jsonObjectForOSCMethodAtAddress(const QString& address, const QString& query,
                                                               double stallTimeout);

    // Whether the WebSocket dropped and has not connected again. One still connecting, or never
    // connected, has not gone offline: a fetch that beats the handshake keeps its users.
    bool websocketWentOffline() const;
    void startListeningTo(const QString& address);
    void stopListeningTo(const QString& address);

    void addDelegate(const std::weak_ptr<DIZAZQueryRemoteServerDelegate>& delegate);
    void removeDelegate(const DIZAZQueryRemoteServerDelegate* delegate);

    // The clock the WebSocket's retries are timed on (tests inject one); the next attempt's time.
    void setRetryClock(DIZAZQueryRetrySchedule::Clock clock);
    double nextWebSocketAttemptTime() const;
    int webSocketFailures() const;

    class Impl;

private:
    DIZAZQueryRemoteServer(const QString& host, std::uint16_t port, const QString& bonjourName);
    // On the layer's thread.
    void sendCommand(const QString& command, const QString& address);
    void openWebSocket();
    void webSocketConnected();
    void webSocketDisconnected(QWebSocket* ws);
    void retryWebSocketIfDue();
    void webSocketText(const QString& text);
    std::unique_ptr<Impl> impl_;
};
