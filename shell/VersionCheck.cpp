/*
 * Runs the launch's version check as a chain of guarded steps: settings, reachability, ping, HTTPS
 * request, then the reaction to the reply. Each step either passes control on or ends the chain
 * through finish(), which records one outcome and emits finished once. The ping and request
 * callbacks hold a QPointer, so an answer that comes after the object is gone does nothing. The
 * seams, where set, replace the defaults store, ping, panel and crash-reporter step.
 */
#include "shell/VersionCheck.h"

#include "MirxVersion.h"
#include "app/services/HostPinger.h"
#include "app/services/VersionServiceRequest.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLNetwork.h"
#include "platform/foundation/UserDefaults.h"
#include "shell/UpdatePanel.h"

#include <QNetworkInformation>
#include <QRegularExpression>
#include <QTimer>

namespace {

const QString kHostKey = QStringLiteral("versionServiceHost");
const QString kInstallationMode = QStringLiteral("installationMode");
const QString kPath = QStringLiteral("/version/mirx/mirx6VersionInfo.php");

// A function-local static, built on first use, so the hook can be set without regard to the order
// in which files' statics are initialised. It is shared by the whole process.
std::function<void()>& crashReporterHook()
{
    static std::function<void()> hook;
    return hook;
}

QUrl serviceAddress(const VersionCheck::Endpoint& endpoint, const char* action, const QByteArray& version)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(endpoint.host);
    if (endpoint.port != 443)
        url.setPort(endpoint.port);
    url.setPath(kPath);
    // The version must arrive percent-encoded already, as versionString returns it; strict parsing
    // takes the query as it stands and doesn't repair stray characters.
    url.setQuery(QStringLiteral("action=%1&version=%2").arg(QLatin1String(action), QString::fromLatin1(version)),
                 QUrl::StrictMode);
    return url;
}

// Where a backend answers, a machine that knows it is offline asks nothing; without one the ping
// decides.
bool reachabilityAllows()
{
    // A loopback-only run doesn't depend on the machine's outside connection, so the system's view
    // of it is not asked.
    if (PLNetworkLoopbackOnly())
        return true;
    if (!QNetworkInformation::instance()
        && !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return true;
    // Only a definite Disconnected stops the check; an unknown state or a merely local network
    // still goes on to the ping.
    return QNetworkInformation::instance()->reachability() != QNetworkInformation::Reachability::Disconnected;
}

} // namespace

// For example, "6.1alt3" gives "6.1", and "6.1 b2", with no "alt" in it, gives "6.1%20b2".
QByteArray VersionCheck::versionString(const QString& buildVersion)
{
    const qsizetype alt = buildVersion.indexOf(QLatin1String("alt"));
    return QUrl::toPercentEncoding(alt < 0 ? buildVersion : buildVersion.left(alt));
}

std::optional<VersionCheck::Endpoint> VersionCheck::parseHost(const QString& setting)
{
    // Each dot-separated label has 1 to 63 letters, digits or hyphens, with no hyphen at either
    // end. A scheme, a path or a bracketed IPv6 address doesn't match.
    static const QRegularExpression form(QStringLiteral(
        "^([A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*)"
        "(?::([0-9]{1,5}))?$"));
    const QRegularExpressionMatch m = form.match(setting);
    // 253 characters for the longest host name and 6 for a colon with five digits.
    if (!m.hasMatch() || setting.size() > 253 + 6)
        return std::nullopt;
    Endpoint e;
    e.host = m.captured(1).toLower();
    if (m.capturedLength(2) > 0) {
        // The pattern admits any five digits, so the range is tested here: "Example.org:8443"
        // gives "example.org" and 8443, while ":0" and ":70000" are refused. Without a port, the
        // Endpoint's 443 stays.
        const int port = m.captured(2).toInt();
        if (port < 1 || port > 65535)
            return std::nullopt;
        e.port = quint16(port);
    }
    return e;
}

QUrl VersionCheck::checkAddress(const Endpoint& endpoint, const QByteArray& version)
{
    return serviceAddress(endpoint, "versionCheck", version);
}

QUrl VersionCheck::detailsAddress(const Endpoint& endpoint, const QByteArray& version)
{
    return serviceAddress(endpoint, "versionDetails", version);
}

// Read only when the reply is handled, so it has to be set before then to take effect; an
// armCrashReporter seam goes before it.
void VersionCheck::setArmCrashReporter(std::function<void()> arm)
{
    crashReporterHook() = std::move(arm);
}

VersionCheck::VersionCheck(QObject* parent) : VersionCheck(Seams{}, parent) {}

VersionCheck::VersionCheck(Seams seams, QObject* parent) : QObject(parent), seams_(std::move(seams))
{
    if (seams_.buildVersion.isEmpty())
        seams_.buildVersion = QStringLiteral(MIRX_VERSION_STRING);
}

VersionCheck::~VersionCheck() = default;

UserDefaults& VersionCheck::defaults() const
{
    return seams_.defaults ? *seams_.defaults : UserDefaults::standardUserDefaults();
}

// An unset host is a normal state and a malformed one an error, so they are logged differently,
// but both end in no endpoint.
std::optional<VersionCheck::Endpoint> VersionCheck::endpoint()
{
    const QString setting = defaults().stringForKey(kHostKey);
    if (setting.isEmpty()) {
        PLLog("\t\tversion check: no version service host set (\"%s\"), not checking", qPrintable(kHostKey));
        return std::nullopt;
    }
    auto e = parseHost(setting);
    if (!e)
        PLLog("\t\tERR: couldn't make URLString, %s: \"%s\" is not host[:port]", __func__, qPrintable(kHostKey));
    return e;
}

// May emit finished before it returns, when an early test skips the check, so listeners must be
// connected first.
void VersionCheck::startAfterStartingPoint()
{
    if (started_)
        return;
    started_ = true;
    if (defaults().boolForKey(kInstallationMode)) {
        PLLog("\t\tskipping internet, bailing");
        finish(Outcome::Skipped);
        return;
    }
    endpoint_ = endpoint();
    if (!endpoint_) {
        finish(Outcome::Skipped);
        return;
    }
    if (!reachabilityAllows()) {
        PLLog("\t\tversion check: the network is not reachable, not checking");
        finish(Outcome::Skipped);
        return;
    }
    // The ping may answer after this object is destroyed; the QPointer is then null.
    QPointer<VersionCheck> self = this;
    auto reached = [self](bool ok) {
        if (!self)
            return;
        if (!ok) {
            PLLog("\t\tversion check: the version service did not answer the ping");
            self->finish(Outcome::Skipped);
            return;
        }
        self->checkForNewVersionAndSendCrashes();
    };
    if (seams_.ping)
        seams_.ping(*endpoint_, reached);
    else
        HostPinger::pingAddressString(endpoint_->host, kPingSeconds, reached, endpoint_->port);
}

// Callable without startAfterStartingPoint, so it repeats the installation-mode test and reads the
// endpoint if there is none yet. It does no reachability test or ping of its own.
void VersionCheck::checkForNewVersionAndSendCrashes()
{
    // One request at a time, and none once an outcome is recorded.
    if (requesting_ || outcome_)
        return;
    if (defaults().boolForKey(kInstallationMode)) {
        PLLog("\t\tskipping internet, bailing");
        finish(Outcome::Skipped);
        return;
    }
    if (!endpoint_)
        endpoint_ = endpoint();
    if (!endpoint_) {
        finish(Outcome::Skipped);
        return;
    }
    version_ = versionString(seams_.buildVersion);
    const QUrl address = checkAddress(*endpoint_, version_);
    if (!address.isValid()) {
        PLLog("\t\tERR: couldn't make URLString, %s", __func__);
        finish(Outcome::Skipped);
        return;
    }
    // In loopback-only mode a host that isn't allowed ends as NoData, like a request without a
    // reply, and not as Skipped.
    if (PLNetworkLoopbackOnly() && !PLNetworkAllowsDestination(endpoint_->host)) {
        PLLog("\t\tversion check: MIRX_NETWORK=loopback, not asking %s", qPrintable(endpoint_->host));
        finish(Outcome::NoData);
        return;
    }
    QPointer<VersionCheck> self = this;
    requesting_ = true;
    VersionServiceRequest::get(address, seams_.requestTimeoutMs, this,
                               [self](const VersionServiceRequest::Result& r) {
                                   if (self)
                                       self->replyFinished(r);
                               });
}

void VersionCheck::replyFinished(const VersionServiceRequest::Result& r)
{
    requesting_ = false;
    if (!r.data) {
        // The timeout is rounded up to whole seconds: 10000 ms logs 10, and 1500 ms logs 2.
        if (r.timedOut)
            PLLog("\t\tversion check: no reply within %d s, giving up", (seams_.requestTimeoutMs + 999) / 1000);
        else
            PLLog("\t\tversion check: %s", qPrintable(r.failure));
        PLLog("\t\tERR: no internet available, can't check for updates or send crash logs/bug reports!");
        finish(Outcome::NoData);
        return;
    }
    // A reply marked as cut never counts as old, even if the part received reads "old". Any other
    // body means Latest.
    const bool old = !r.cut && r.body == "old";
    // The panel's modal session runs outside the reply's signal.
    QTimer::singleShot(0, this, [this, old] {
        if (old) {
            const QUrl details = detailsAddress(*endpoint_, version_);
            if (seams_.showUpdatePanel)
                seams_.showUpdatePanel(details);
            else
                UpdatePanel::run(details);
        }
        if (seams_.armCrashReporter)
            seams_.armCrashReporter();
        else if (crashReporterHook())
            crashReporterHook()();
        finish(old ? Outcome::Old : Outcome::Latest);
    });
}

// The first outcome stands and later calls do nothing. It is stored before the signal goes out, so
// a slot that calls outcome() already sees it.
void VersionCheck::finish(Outcome outcome)
{
    if (outcome_)
        return;
    outcome_ = outcome;
    emit finished(outcome);
}
