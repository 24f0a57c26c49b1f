#pragma once
// The application's own OSCQuery server as the OSC manager drives it: its name, whether it runs,
// and whether a client asked to LISTEN to an address. This kind keeps the running state only and
// has no clients; the serving kind (DIZAZQueryServingServer) overrides start, stop, the listening
// question and the sending, and calls its delegate from its network thread. start and stop on
// main; the rest from any thread.
#include "platform/oscquery/DIZAZQuery.h"
#include "platform/oscquery/DIZAZQueryReply.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class DIZAZQueryServer;

class DIZAZQueryServerDelegate {
public:
    virtual ~DIZAZQueryServerDelegate() = default;
    // The HOST_INFO reply.
    virtual QJsonObject hostInfoQueryFromServer(const DIZAZQueryServer& server) = 0;
    // OSC that arrived over a client's connection.
    virtual void serverReceivedOSCPacket(const DIZAZQueryServer& server, const char* bytes, qsizetype sized) = 0;
    // Whether a client may LISTEN to the address.
    virtual bool serverWantsToListenTo(const DIZAZQueryServer& server, const QString& address) = 0;
    // The answer to a path query; none for no query.
    virtual std::optional<DIZAZQueryReply> serverWantsReplyForQuery(const DIZAZQueryServer& server, const DIZAZQuery* query) = 0;
};

class DIZAZQueryServer {
public:
    explicit DIZAZQueryServer(const QString& name);
    virtual ~DIZAZQueryServer() = default;
    DIZAZQueryServer(const DIZAZQueryServer&) = delete;
    DIZAZQueryServer& operator=(const DIZAZQueryServer&) = delete;

    const QString& name() const { return name_; }
    QString bonjourName() const;
    void setBonjourName(const QString& name);
    std::shared_ptr<DIZAZQueryServerDelegate> delegate() const;
    void setDelegate(const std::weak_ptr<DIZAZQueryServerDelegate>& d);

    virtual void start() { running_.store(true); }
    virtual void stop() { running_.store(false); }
    virtual bool isRunning() const { return running_.load(); }
    virtual bool isAnyClientListeningToOSCAddress(const QString& address) const;
    // An OSC packet to the clients that LISTEN to the address; nothing without clients.
    virtual void sendOSCPacketDataToClientsListeningToOSCAddress(const QByteArray& packet, const QString& address);
    // Notices to the connected clients that the node at a path was added, changed (read its
    // subtree again), renamed or removed; nothing without clients.
    virtual void sendPathAddedToClients(const QString& path);
    virtual void sendPathChangedToClients(const QString& path);
    virtual void sendPathRenamedToClients(const QString& from, const QString& to);
    virtual void sendPathRemovedToClients(const QString& path);
    // The TCP port clients query, 0 while not serving.
    virtual std::uint16_t webServerPort() const { return 0; }
    QString htmlDirectory() const;
    void setHTMLDirectory(const QString& directory);   // takes effect at the next start

private:
    const QString name_;
    mutable std::mutex lock_;   // bonjourName_, htmlDirectory_, delegate_
    QString bonjourName_;
    QString htmlDirectory_;
    std::weak_ptr<DIZAZQueryServerDelegate> delegate_;
    std::atomic<bool> running_{false};
};
