#pragma once
// What a mirror (M5OSCQueryServer) uses of one remote OSCQuery server, behind one small face so
// that the mirror's logic runs the same against the protocol layer's DIZAZQueryRemoteServer and
// against a stand-in. forServer() holds the remote weakly: once it is gone every read answers
// empty and every call does nothing. Threads: as DIZAZQueryRemoteServer's.
#include "platform/oscquery/DIZAZQueryRemoteServer.h"

#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

class M5OSCQueryRemote {
public:
    virtual ~M5OSCQueryRemote() = default;

    static std::shared_ptr<M5OSCQueryRemote> forServer(const std::shared_ptr<DIZAZQueryRemoteServer>& server);

    virtual bool isAlive() const = 0;    // the remote object still exists
    virtual bool isListed() const = 0;   // among the protocol layer's live remote servers
    // Whether this is that remote (by identity).
    virtual bool matches(const DIZAZQueryRemoteServer* server) const = 0;

    virtual QString bonjourName() const = 0;
    virtual QString oscName() const = 0;
    virtual QString webServerAddressString() const = 0;
    virtual std::uint16_t webServerPort() const = 0;
    virtual QString oscServerAddressString() const = 0;
    virtual std::uint16_t oscServerPort() const = 0;

    // Blocking, with a time-out in seconds; never called from the main thread.
    virtual bool refreshHostInfoWithStallTimeout(double stallTimeout) = 0;
    virtual std::optional<QJsonObject> jsonObjectForOSCMethodAtAddress(const QString& address, const QString& query,
                                                                       double stallTimeout) = 0;
    virtual bool websocketWentOffline() const = 0;
    virtual void startListeningTo(const QString& address) = 0;
    virtual void stopListeningTo(const QString& address) = 0;
    virtual void addDelegate(const std::weak_ptr<DIZAZQueryRemoteServerDelegate>& delegate) = 0;
    virtual void removeDelegate(const DIZAZQueryRemoteServerDelegate* delegate) = 0;
};
