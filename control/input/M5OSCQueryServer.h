#pragma once
// One remote OSCQuery server as the program uses it: a mirror of its address space (an
// M5OSCAddressSpace named "/") kept in step with its path events, the OSC values it streams over
// its WebSocket applied to the mirror and handed to the delegates, the LISTEN subscriptions of
// the addresses items show (one LISTEN per address however many listeners, one IGNORE when the
// last goes), and values sent back through an ordinary OSC output of the program.
//
// Threads: fetches block on the network, so they run one at a time on the serial queue
// "com.palund.oscquery.addressspace"; every change of the mirror's structure and every notice
// about it happens on the main thread. Incoming OSC is applied and handed on on the protocol
// layer's thread. The delegate list, the message cache, the listen table and each listen list
// have their own locks (a list's inside the table's, never the other way); LISTEN and IGNORE go
// out after they are released. Scheduled work holds the proxy weakly, except the first output
// look-up and the root-fetch chain.
#include "control/input/M5OSCAddressSpace.h"
#include "control/input/M5OSCQueryRemote.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCOutPort.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

class M5OSCQueryServer;

class M5OSCQueryServerDelegate {
public:
    virtual ~M5OSCQueryServerDelegate() = default;
    virtual void queryServerAddressSpaceRenamedFromTo(const QString& from, const QString& to) { (void)from, (void)to; }
    virtual void queryServerAddressSpaceChanged(const std::shared_ptr<M5OSCQueryServer>&) {}
    virtual void queryServerGoingOffline(const std::shared_ptr<M5OSCQueryServer>&) {}
    virtual void queryServerReceivedOSCMessages(const std::shared_ptr<M5OSCQueryServer>&, const QList<OSCMessage::Ptr>&) {}
};

class M5OSCQueryServer : public DIZAZQueryRemoteServerDelegate, public std::enable_shared_from_this<M5OSCQueryServer> {
public:
    using Ptr = std::shared_ptr<M5OSCQueryServer>;
    // Runs work after a delay in seconds (the retries and the first output look-up); tests give
    // their own clock. The default runs it on the proxy's queue when its time comes.
    using Scheduler = std::function<void(double seconds, std::function<void()> work)>;

    // None without a remote.
    static Ptr createWithServer(const std::shared_ptr<DIZAZQueryRemoteServer>& server);
    static Ptr createWithRemote(const std::shared_ptr<M5OSCQueryRemote>& remote, Scheduler scheduler = {});
    ~M5OSCQueryServer() override;

    QString name() const;       // the remote's oscName
    QString fullName() const;   // "<bonjourName>-<oscName>"; null once the remote is gone
    QString description() const;
    const M5OSCAddressSpace::Ptr& addressSpace() const { return as_; }
    OSCOutPort::Ptr outPort() const;
    std::shared_ptr<M5OSCQueryRemote> actualServer() const;   // none once the remote is gone
    bool isValid() const;
    bool matchesServer(const DIZAZQueryRemoteServer* server) const;

    void sendMessage(const OSCMessage::Ptr& msg);

    void addDelegate(const std::weak_ptr<M5OSCQueryServerDelegate>& delegate);
    void removeDelegate(const M5OSCQueryServerDelegate* delegate);

    // Listeners are any objects, held weakly and compared by identity.
    void addListener(const std::weak_ptr<const void>& listener, const QString& forAddress);
    void removeListener(const void* listener, const QString& forAddress);
    void sendIgnoreMessagesForEmptyListenArrays();

    // Starts a root fetch at attempt 0 (also while one is pending); the handler runs once on the
    // main thread after the first usable reply.
    void populateAddressSpaceWithCompletionBlock(std::function<void()> handler = {});
    // Main thread.
    void populateOSCNodeWithOSCQueryJSONObj(const QJsonObject& obj);
    void dumpMessagesToDelegates();
    void informDelegatesOfAddressSpaceChange();
    void informDelegatesOfAddressSpaceRenamedFromTo(const QString& from, const QString& to);
    bool informDelegatesOfGoingOffline();

    bool rootResyncPending() const { return rootResyncPending_.load(); }
    bool offlineNoticeDelivered() const { return offlineNoticeDelivered_.load(); }
    static double _stallTimeoutForAttempt(int n);   // 30 * 2^min(n, 6)
    static double _retryDelayForAttempt(int n);     // 1, 2, 4, 8, 16, then 30
    // Runs `fn` on the proxy's queue and waits (tests, and callers that must see queued fetches done).
    void syncWithQueue(const std::function<void()>& fn = [] {});

    // --- the remote's delegate (the protocol layer's thread)
    void remoteServerWentOffline(const std::shared_ptr<DIZAZQueryRemoteServer>&) override;
    void remoteServerWebsocketDeliveredJSONObject(const std::shared_ptr<DIZAZQueryRemoteServer>&, const QJsonObject&) override {}
    void remoteServerReceivedOSCPacket(const std::shared_ptr<DIZAZQueryRemoteServer>&, const char* bytes, qsizetype sized) override;
    void remoteServerPathChanged(const std::shared_ptr<DIZAZQueryRemoteServer>&, const QString& path) override;
    void remoteServerPathAdded(const std::shared_ptr<DIZAZQueryRemoteServer>&, const QString& path) override;
    void remoteServerPathRenamedFromTo(const std::shared_ptr<DIZAZQueryRemoteServer>&, const QString& from, const QString& to) override;
    void remoteServerPathRemoved(const std::shared_ptr<DIZAZQueryRemoteServer>&, const QString& path) override;

    M5OSCQueryServer(const std::shared_ptr<M5OSCQueryRemote>& remote, Scheduler scheduler);   // use the factories

private:
    struct ListenArray {
        std::mutex lock;
        std::vector<std::weak_ptr<const void>> listeners;
    };

    void _generalInit();
    std::shared_ptr<M5OSCQueryRemote> _liveRemote() const;
    void _findOutPortIfNeeded();
    void _startRootResync();
    void _fetchRootAttempt(int n, std::function<void()> completion);
    void _rootResyncEnded() { rootResyncPending_.store(false); }
    void _deliverOfflineNotice();
    void _addMessage(const OSCMessage::Ptr& msg);
    void _fetchPath(const QString& path);
    QList<std::shared_ptr<M5OSCQueryServerDelegate>> _delegates();

    const std::shared_ptr<M5OSCQueryRemote> remote_;   // holds the protocol object weakly
    Scheduler scheduler_;
    M5OSCAddressSpace::Ptr as_;
    std::shared_ptr<SerialQueue> addressSpaceQueue_;
    std::atomic<bool> rootResyncPending_{false};
    std::atomic<bool> offlineNoticeDelivered_{false};

    mutable std::mutex outPortLock_;
    std::weak_ptr<OSCOutPort> outPort_;

    std::mutex delegateLock_;
    std::vector<std::weak_ptr<M5OSCQueryServerDelegate>> delegates_;

    std::mutex cacheLock_;
    QList<OSCMessage::Ptr> msgCache_;

    std::shared_mutex listenLock_;
    QHash<QString, std::shared_ptr<ListenArray>> listenArrays_;
};
