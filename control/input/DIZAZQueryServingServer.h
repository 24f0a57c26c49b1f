#pragma once
// The application's own OSCQuery server that really serves: HTTP queries, HOST_INFO, the
// "oscqueryhtml" folder and WebSocket LISTEN clients on one TCP port, bound only while started
// (so a performer who switches it off leaves no port open). Queries, HOST_INFO, LISTEN checks and
// OSC from clients go to the delegate on the server's network thread.
// start and stop on main; the listening question and the sending from any thread.
#include "control/input/DIZAZQueryServer.h"

#include <atomic>
#include <cstdint>
#include <memory>

class DIZAZQueryHTTPServer;

class DIZAZQueryServingServer : public DIZAZQueryServer {
public:
    // The first TCP port tried; the next free one is taken when it is in use.
    static constexpr std::uint16_t kFirstWebServerPort = 3546;

    explicit DIZAZQueryServingServer(const QString& name, std::uint16_t firstPort = kFirstWebServerPort);
    ~DIZAZQueryServingServer() override;

    void start() override;   // logged and left stopped when no port can be bound
    void stop() override;
    bool isRunning() const override;
    bool isAnyClientListeningToOSCAddress(const QString& address) const override;
    void sendOSCPacketDataToClientsListeningToOSCAddress(const QByteArray& packet, const QString& address) override;
    void sendPathAddedToClients(const QString& path) override;
    void sendPathChangedToClients(const QString& path) override;
    void sendPathRenamedToClients(const QString& from, const QString& to) override;
    void sendPathRemovedToClients(const QString& path) override;
    std::uint16_t webServerPort() const override;

private:
    const std::uint16_t firstPort_;
    const std::unique_ptr<DIZAZQueryHTTPServer> http_;
    std::atomic<int> advertisement_{0};   // the zero-conf token while advertised
};
