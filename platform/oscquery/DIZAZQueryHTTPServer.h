#pragma once
// An OSCQuery server on one TCP port: HTTP GET answers queries through the handler (JSON bytes or
// an error status), "?HOST_INFO" through the host-info callback, and "/oscqueryhtml/…" from a
// static folder; WebSocket upgrades on the same port take LISTEN and IGNORE commands per client
// and binary frames of OSC, and receive the OSC packets and path events the owner sends.
// All sockets live on the layer's own event-loop thread ("DIZAZQueryProtocol"); every callback
// runs there. start, stop and the destructor wait for that thread, so a callback never waits on
// the thread that may be stopping the server (main, typically). Set the callbacks before start;
// start, stop and the rest from any thread, the destructor never from a callback.
#include "platform/oscquery/DIZAZQuery.h"
#include "platform/oscquery/DIZAZQueryReply.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class DIZAZQueryHTTPServer {
public:
    struct Callbacks {
        std::function<DIZAZQueryReply(const DIZAZQuery&)> query;    // none: every query is 404
        std::function<QJsonObject()> hostInfo;                       // none: HOST_INFO is 404
        std::function<void(const char* bytes, qsizetype sized)> oscPacket;  // OSC from a client
        std::function<bool(const QString& address)> wantsToListenTo;       // none: every address
    };

    DIZAZQueryHTTPServer();
    ~DIZAZQueryHTTPServer();   // stops
    DIZAZQueryHTTPServer(const DIZAZQueryHTTPServer&) = delete;
    DIZAZQueryHTTPServer& operator=(const DIZAZQueryHTTPServer&) = delete;

    void setCallbacks(Callbacks callbacks);
    // The folder served under "/oscqueryhtml/"; empty (the default) serves none.
    void setHTMLFolder(const QString& directory);
    // A client that sends nothing for this long (an unfinished request, a silent WebSocket) is
    // dropped. Default 30 s; taken at start.
    void setStallTimeoutMs(int ms);

    // Listens on `port`, or when taken and `orNextFree`, on the next free port above it (up to 100
    // tries); port 0 takes any free port. Binds PLNetworkBindAddress(). Waits until bound; false
    // (logged) when no port could be bound. A running server is stopped first.
    bool start(std::uint16_t port, bool orNextFree = true);
    void stop();
    bool isRunning() const;
    // The bound port, 0 when stopped.
    std::uint16_t port() const;

    // Whether some connected client asked to LISTEN to `address`.
    bool isAnyClientListeningTo(const QString& address) const;
    // One binary frame of OSC to every client listening to `address`.
    void sendOSCPacketToListeners(const QString& address, const QByteArray& bytes);
    // A text frame to every client: {"COMMAND": command, "DATA": data}, e.g. PATH_CHANGED.
    void sendPathEvent(const QString& command, const QString& path);
    void sendPathRenamed(const QString& oldPath, const QString& newPath);
    // Connected WebSocket clients (for tests and the status line).
    int webSocketClientCount() const;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};
