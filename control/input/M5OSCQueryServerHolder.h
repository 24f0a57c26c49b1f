#pragma once
// What a plugin keeps instead of a proxy: the chosen remote server by its full name. It survives
// the server going away (the name stays), finds it again when a server of that name is listed
// again ("kM5OSCQueryServersUpdatedNotification"), and relays the proxy's events to its own
// delegate. Snapshot: {"desiredFullName": name}, written only when a name is chosen.
// Threads: any. The property lock guards name, proxy and delegate; joining and leaving a proxy's
// delegates and calling the own delegate happen with it released, so a proxy calling back cannot
// lock against it.
#include "control/input/M5OSCQueryManager.h"
#include "platform/foundation/PLObserverToken.h"

#include <QVariantMap>
#include <atomic>
#include <memory>
#include <mutex>

class M5OSCQueryServerHolderDelegate {
public:
    virtual ~M5OSCQueryServerHolderDelegate() = default;
    virtual void queryServerAddressSpaceRenamedFromTo(const QString& from, const QString& to) { (void)from, (void)to; }
    virtual void queryServerAddressSpaceChanged(const M5OSCQueryServer::Ptr&) {}
    virtual void queryServerGoingOffline(const M5OSCQueryServer::Ptr&) {}
    virtual void queryServerFoundAgain(const M5OSCQueryServer::Ptr&) {}
    virtual void queryServerReceivedOSCMessages(const M5OSCQueryServer::Ptr&, const QList<OSCMessage::Ptr>&) {}
};

class M5OSCQueryServerHolder : public M5OSCQueryServerDelegate, public std::enable_shared_from_this<M5OSCQueryServerHolder> {
public:
    using Ptr = std::shared_ptr<M5OSCQueryServerHolder>;
    static const QString kDesiredFullNameKey;   // "desiredFullName"

    // Looks servers up in `registry` (the main registry when none).
    static Ptr create(M5OSCQueryManager::Ptr registry = nullptr);
    ~M5OSCQueryServerHolder() override;

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);

    void selectDefaultServer();
    void setServerWithFullName(const QString& fullName);
    void setServer(const M5OSCQueryServer::Ptr& server);
    M5OSCQueryServer::Ptr server() const;
    QString desiredFullName() const;
    std::shared_ptr<M5OSCQueryServerHolderDelegate> delegate() const;
    void setDelegate(const std::weak_ptr<M5OSCQueryServerHolderDelegate>& delegate);

    void queryServersUpdatedNotification();

    // --- the proxy's delegate
    void queryServerAddressSpaceRenamedFromTo(const QString& from, const QString& to) override;
    void queryServerAddressSpaceChanged(const M5OSCQueryServer::Ptr& server) override;
    void queryServerGoingOffline(const M5OSCQueryServer::Ptr& server) override;
    void queryServerReceivedOSCMessages(const M5OSCQueryServer::Ptr& server, const QList<OSCMessage::Ptr>& msgs) override;

    explicit M5OSCQueryServerHolder(M5OSCQueryManager::Ptr registry);   // use create()

private:
    void _join(const M5OSCQueryServer::Ptr& server);
    void _leave(const M5OSCQueryServer::Ptr& server);

    const M5OSCQueryManager::Ptr registry_;
    std::atomic<bool> deleted_{false};
    mutable std::mutex propLock_;
    QString desiredFullName_;
    std::weak_ptr<M5OSCQueryServer> server_;
    std::weak_ptr<M5OSCQueryServerHolderDelegate> delegate_;
    PLObserverToken updated_;
};
