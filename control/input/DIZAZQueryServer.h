#pragma once
// The application's own OSCQuery server as the OSC manager drives it: its name, whether it runs,
// and whether a client asked to LISTEN to an address. This kind keeps the running state only and
// has no clients; a serving kind overrides start, stop and the listening question and calls its
// delegate from its network threads. start and stop on main; the rest from any thread.
#include <QJsonObject>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>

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

private:
    const QString name_;
    mutable std::mutex lock_;   // bonjourName_, delegate_
    QString bonjourName_;
    std::weak_ptr<DIZAZQueryServerDelegate> delegate_;
    std::atomic<bool> running_{false};
};
