#pragma once
// The registry of the remote OSCQuery servers the program can use: one M5OSCQueryServer per
// remote that the protocol layer announces, except the program's own server, listed once its
// first root fetch succeeded, sorted by full name (ignoring case). Every change of the list posts
// "kM5OSCQueryServersUpdatedNotification" (no object): on the main thread for additions, on the
// protocol layer's notification thread for removals. The list's reference is what keeps a
// listed proxy alive; holders refer to proxies weakly.
// Threads: any; the list has its own reader/writer lock, never held while calling out.
#include "control/input/M5OSCQueryServer.h"
#include "platform/foundation/PLObserverToken.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <shared_mutex>

inline const QString kM5OSCQueryServersUpdatedNotification = QStringLiteral("kM5OSCQueryServersUpdatedNotification");

class M5OSCQueryManager : public std::enable_shared_from_this<M5OSCQueryManager> {
public:
    using Ptr = std::shared_ptr<M5OSCQueryManager>;
    // What tells the program's own server apart: this machine's addresses and the port of the
    // program's OSCQuery input. Tests give their own.
    struct OwnServer {
        std::function<QStringList()> hostIPv4Addresses;
        std::function<int()> oscQueryInPort;
    };

    // The one registry, made on first use; it observes the protocol layer's announcements, then
    // starts its zero-conf browse.
    static const Ptr& mainManager();
    // A registry that observes nothing by itself (tests feed it with addRemote / removeRemote).
    static Ptr create(OwnServer own, M5OSCQueryServer::Scheduler scheduler = {});

    QList<M5OSCQueryServer::Ptr> servers() const;
    M5OSCQueryServer::Ptr findServerWithName(const QString& name) const;
    M5OSCQueryServer::Ptr findServerWithFullName(const QString& fullName) const;
    M5OSCQueryServer::Ptr findDefaultServer() const;

    // The protocol layer's announcements (object: the remote). An unknown or missing remote is ignored.
    void remoteServerAddedNotification(const DIZAZQueryRemoteServer* server);
    void remoteServerRemovedNotification(const DIZAZQueryRemoteServer* server);
    // The same steps for a remote given directly.
    void addRemote(const std::shared_ptr<M5OSCQueryRemote>& remote);
    void removeRemote(const DIZAZQueryRemoteServer* server);

    bool isOwnServer(const M5OSCQueryRemote& remote) const;

    M5OSCQueryManager(OwnServer own, M5OSCQueryServer::Scheduler scheduler);   // use the factories

private:
    void _listFetched(const M5OSCQueryServer::Ptr& proxy);

    OwnServer own_;
    M5OSCQueryServer::Scheduler scheduler_;
    mutable std::shared_mutex lock_;
    QList<M5OSCQueryServer::Ptr> servers_;
    PLObserverToken added_, removed_;
};
