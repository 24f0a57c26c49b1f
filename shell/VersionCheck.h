#pragma once
// Once per launch, after the starting point closed: when a version-service host is set
// ("versionServiceHost", "host[:port]", empty by default) and answers a 5-second ping, Mirx asks it
// over HTTPS whether this build is old. Exactly "old" opens the update panel; any reply arms the
// crash reporter; no reply (a refusal, a TLS error, a foreign redirect, 10 s without an answer)
// leaves both alone for this launch. Installation mode asks nothing. Nothing waits on the network:
// the ping and the request (VersionServiceRequest) are asynchronous.
// Made, run and destroyed on the main thread.
#include "app/services/VersionServiceRequest.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class UserDefaults;

class VersionCheck : public QObject {
    Q_OBJECT
public:
    static constexpr int kRequestTimeoutMs = 10000;
    static constexpr double kPingSeconds = 5.0;

    enum class Outcome { Skipped, NoData, Latest, Old };

    struct Endpoint {
        QString host;
        quint16 port = 443;
    };

    struct Seams {
        UserDefaults* defaults = nullptr;                        // non-owning; the standard ones when null
        QString buildVersion;                                    // the project's version when empty
        std::function<void(const QUrl& details)> showUpdatePanel;   // modal; UpdatePanel when empty
        std::function<void()> armCrashReporter;                  // the process's hook when empty
        // The reachability test and the ping; HostPinger within kPingSeconds when empty.
        std::function<void(const Endpoint&, std::function<void(bool)>)> ping;
        int requestTimeoutMs = kRequestTimeoutMs;
    };

    // The build version cut at the first "alt", percent-encoded for a query.
    static QByteArray versionString(const QString& buildVersion);
    // "host[:port]": a host name or IPv4 address and a port of 1 to 65535; anything else is none.
    static std::optional<Endpoint> parseHost(const QString& setting);
    static QUrl checkAddress(const Endpoint& endpoint, const QByteArray& version);
    static QUrl detailsAddress(const Endpoint& endpoint, const QByteArray& version);

    // What arms the crash reporter after the check (the step that will hand on the reports of
    // earlier crashes); empty for now: main installs the crash handler itself, first thing.
    static void setArmCrashReporter(std::function<void()> arm);

    explicit VersionCheck(QObject* parent = nullptr);
    explicit VersionCheck(Seams seams, QObject* parent = nullptr);
    ~VersionCheck() override;

    // The launch's step: installation mode and the host setting, the reachability test and the
    // ping, then checkForNewVersionAndSendCrashes. At most once per object.
    void startAfterStartingPoint();
    void checkForNewVersionAndSendCrashes();

    std::optional<Outcome> outcome() const { return outcome_; }

signals:
    void finished(VersionCheck::Outcome outcome);

private:
    UserDefaults& defaults() const;
    std::optional<Endpoint> endpoint();
    void replyFinished(const VersionServiceRequest::Result& result);
    void finish(Outcome outcome);

    Seams seams_;
    bool started_ = false;
    std::optional<Endpoint> endpoint_;
    QByteArray version_;
    bool requesting_ = false;
    std::optional<Outcome> outcome_;
};
