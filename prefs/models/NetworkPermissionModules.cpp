/*
 * Runs three network checks for the permissions pane and turns each result into a status, texts
 * and a button. Every module keeps a small integer in cachedStatus_, and all its texts are chosen
 * from that value, so the value must be stored before the status update is requested. The
 * numbering is private to each module: "checking" is 4 for Bonjour, 3 for multicast and 5 for
 * incoming data. Slow work runs on a queue that holds the module weakly, so a job that outlives
 * its module ends without touching it.
 */
#include "prefs/models/NetworkPermissionModules.h"

#include "prefs/models/PLPermissionBus.h"

#include "platform/foundation/PLNetwork.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
const QString kChangePermissions = QStringLiteral("Change Permissions");
const QString kChecking = QStringLiteral("Checking...");
// Host byte order; sendProbe converts it for the socket.
constexpr std::uint32_t kMdnsGroup = 0xE00000FBu;   // 224.0.0.251
constexpr std::uint16_t kMdnsPort = 5353;
} // namespace

// ---- Bonjour (Avahi)

void BonjourPermissionModule::recheckWithBrowse()
{
    // Taking a new number makes any job still queued or running stale, even when this call returns
    // early below. With two quick rechecks numbered 1 and 2, job 1 finds 2 in the counter and
    // leaves the result to job 2.
    const std::uint64_t generation = ++checkGeneration_;
    // With no service types there is nothing to browse for, so the result is inconclusive at once
    // and no job is queued.
    if (serviceTypes_.isEmpty()) {
        cachedStatus_ = 3;
        updateStatus();
        return;
    }
    cachedStatus_ = 4;
    updateStatus();
    std::weak_ptr<PermissionModule> weak = weak_from_this();
    browserQueue_.async([weak, generation] {
        auto self = std::static_pointer_cast<BonjourPermissionModule>(weak.lock());
        if (!self || self->checkGeneration_.load() != generation)
            return;
        qint64 state = 3;
        const bool off = !PLNetworkAllowsZeroConf();
        // The bus is not asked when zero-conf is off, and the state stays at 3.
        if (!off) {
            // Only a running Avahi counts as authorized. Its absence, or having no bus to ask, is
            // inconclusive and not a denial.
            switch (PLPermissionBusHasName(true, QStringLiteral("org.freedesktop.Avahi"))) {
            case PLBusAnswer::Present: state = 1; break;
            case PLBusAnswer::Absent:
            case PLBusAnswer::NoBus: state = 3; break;
            }
        }
        // Checked again because a newer recheck may have started while the bus was being asked.
        if (self->checkGeneration_.load() != generation)
            return;
        // Stored before the status, because remedyText reads it once the status is 3 and would
        // otherwise choose its advice from an older check.
        self->zeroConfOff_ = off;
        self->cachedStatus_ = state;
        self->baseUpdateStatus();
    });
}

// The inconclusive result, 3, is reported as limited.
qint64 BonjourPermissionModule::currentStatus() const
{
    switch (cachedStatus_.load()) {
    case 0: return PermissionStatusNotDetermined;
    case 1: return PermissionStatusAuthorized;
    case 2: return PermissionStatusDenied;
    case 3: return PermissionStatusLimited;
    case 4: return PermissionStatusChecking;
    default: return PermissionStatusNotDetermined;
    }
}

QString BonjourPermissionModule::currentStatusString() const
{
    switch (cachedStatus_.load()) {
    case 1: return QStringLiteral("Authorized");
    case 2: return QStringLiteral("Denied");
    case 3: return QStringLiteral("Inconclusive");
    case 4: return kChecking;
    default: return QStringLiteral("Unknown");
    }
}

QString BonjourPermissionModule::currentErrorString() const
{
    switch (cachedStatus_.load()) {
    case 0: return QStringLiteral("Bonjour access has not been checked yet. Click the button to test.");
    case 2: return QStringLiteral("Bonjour access has been denied. ") + remedyText();
    // The remedy goes on a line of its own, and only if there is one, so the message never ends in
    // an empty line.
    case 3:
        return QStringLiteral("No Bonjour services were found and no denial was reported. There may be no active services on the network.")
               + (remedyText().isEmpty() ? QString() : QLatin1Char('\n') + remedyText());
    case 4: return QStringLiteral("Checking Bonjour access — if a system dialog appeared, please respond to it...");
    default: return {};
    }
}

QString BonjourPermissionModule::remedyText() const
{
    // Advice exists only for the inconclusive result, and not when there are no service types,
    // since starting a daemon would not change that outcome.
    if (cachedStatus_.load() != 3 || serviceTypes_.isEmpty())
        return {};
    if (zeroConfOff_)
        return QStringLiteral("Zero-conf is switched off for this run (MIRX_NETWORK=loopback).");
    return QStringLiteral("Install and start avahi-daemon so that services can be browsed.");
}

void BonjourPermissionModule::updateButtonForCurrentStatus()
{
    switch (cachedStatus_.load()) {
    case 0: setButton(QStringLiteral("Check Bonjour"), true); break;
    case 1: setButton(kChangePermissions, true); break;
    case 2: setButton(QStringLiteral("Allow Local Network"), true); break;
    case 3: setButton(QStringLiteral("Check Again"), true); break;
    // Disabled while checking; the update that follows the result enables it again.
    case 4: setButton(kChecking, false); break;
    default: break;
    }
}

// ---- multicast send

QByteArray MulticastSendPermissionModule::probeDatagram()
{
    // A DNS question for _services._dns-sd._udp.local. It comes to 46 bytes: 12 of header, 29 of
    // labels with their length bytes, 1 terminator and 4 for type and class.
    QByteArray d;
    // Header: ID 0, flags 0, one question, no answer, authority or additional records.
    d.append("\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00", 12);
    for (const char* label : {"_services", "_dns-sd", "_udp", "local"}) {
        // Each label is preceded by its length in one byte, so "_udp" is written as 4 and then its
        // four characters.
        d.append(char(qstrlen(label)));
        d.append(label);
    }
    // The zero-length label ends the name. It is appended as a character, since a zero inside a C
    // string would end that string and add nothing.
    d.append('\0');
    // The explicit length is needed because the data begins with a zero byte.
    d.append("\x00\x0c\x00\x01", 4);   // type PTR, class IN
    return d;
}

// True means that the system accepted the whole datagram for sending; no reply is awaited. The
// address and port are given in host byte order.
bool MulticastSendPermissionModule::sendProbe(std::uint32_t ipv4HostOrder, std::uint16_t port)
{
    // Asked before a socket is opened, so a forbidden destination gets no traffic at all.
    if (!PLNetworkAllowsDestination(ipv4HostOrder))
        return false;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(ipv4HostOrder);
    const QByteArray d = probeDatagram();
    const ssize_t sent = ::sendto(fd, d.constData(), size_t(d.size()), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    ::close(fd);
    // A failed send returns -1, which cannot equal the datagram's size, so errors and short sends
    // both give false.
    return sent == d.size();
}

bool MulticastSendPermissionModule::canSendMulticast()
{
    return sendProbe(kMdnsGroup, kMdnsPort);
}

void MulticastSendPermissionModule::requestPermissionOrOpenSettings()
{
    // The first request starts the check. During a check nothing happens, which prevents a second
    // polling chain; once there is a result, the status is just refreshed.
    if (cachedStatus_.load() == 0)
        checkWithPolling();
    else if (cachedStatus_.load() != 3)
        updateStatus();
}

void MulticastSendPermissionModule::checkWithPolling()
{
    // Must be set before the first attempt is queued, as an attempt that finds it false gives up.
    isPolling_ = true;
    cachedStatus_ = 3;
    updateStatus();
    if (!PLNetworkAllowsDestination(kMdnsGroup)) {
        // Nothing may be sent: say so at once instead of failing five times.
        forbidden_ = true;
        isPolling_ = false;
        cachedStatus_ = 2;
        updateStatus();
        return;
    }
    attempt(1);
}

// Each attempt queues the next one, so at most one is pending in a chain. The first waits 0.5 s
// and later ones 1 s, which puts the fifth and last about 4.5 s after the start, plus the time
// spent sending.
void MulticastSendPermissionModule::attempt(int number)
{
    std::weak_ptr<PermissionModule> weak = weak_from_this();
    checkQueue_.asyncAfter(number == 1 ? 0.5 : 1.0, [weak, number] {
        auto self = std::static_pointer_cast<MulticastSendPermissionModule>(weak.lock());
        // Ends the chain quietly if the module is gone or polling has stopped.
        if (!self || !self->isPolling_)
            return;
        if (canSendMulticast()) {
            self->isPolling_ = false;
            self->cachedStatus_ = 1;
        } else if (number >= 5) {
            self->isPolling_ = false;
            self->cachedStatus_ = 2;
        } else {
            // Returns without a status update, so the pane goes on showing the check until an
            // attempt succeeds or the fifth one fails.
            self->attempt(number + 1);
            return;
        }
        self->baseUpdateStatus();
    });
}

qint64 MulticastSendPermissionModule::currentStatus() const
{
    switch (cachedStatus_.load()) {
    case 0: return PermissionStatusNotDetermined;
    case 1: return PermissionStatusAuthorized;
    case 2: return PermissionStatusDenied;
    case 3: return PermissionStatusChecking;
    default: return PermissionStatusNotDetermined;
    }
}

QString MulticastSendPermissionModule::currentStatusString() const
{
    switch (cachedStatus_.load()) {
    case 0: return QStringLiteral("Not Checked");
    case 1: return QStringLiteral("Authorized");
    case 2: return QStringLiteral("Denied");
    case 3: return kChecking;
    default: return QStringLiteral("Unknown");
    }
}

QString MulticastSendPermissionModule::currentErrorString() const
{
    switch (cachedStatus_.load()) {
    case 0: return QStringLiteral("Click \"Check Multicast\" to test whether UDP multicast sends are permitted.");
    case 2: return QStringLiteral("Multicast send is blocked. ") + remedyText();
    case 3: return QStringLiteral("Testing multicast send — if a system dialog appeared, please respond to it...");
    default: return {};
    }
}

QString MulticastSendPermissionModule::remedyText() const
{
    if (cachedStatus_.load() != 2)
        return {};
    // Tells a send ruled out by the run's own network setting from one that was tried and failed,
    // where the route is worth checking.
    if (forbidden_)
        return QStringLiteral("Multicast is switched off for this run (MIRX_NETWORK=loopback).");
    return QStringLiteral("Check that a network interface is up with a multicast route (ip route show 224.0.0.0/4).");
}

void MulticastSendPermissionModule::updateButtonForCurrentStatus()
{
    switch (cachedStatus_.load()) {
    case 0: setButton(QStringLiteral("Check Multicast"), true); break;
    case 1: setButton(kChangePermissions, true); break;
    case 2: setButton(QStringLiteral("Allow Local Network"), true); break;
    case 3: setButton(kChecking, false); break;
    default: break;
    }
}

// ---- incoming data (firewalld)

std::shared_ptr<IncomingNetworkDataPermissionModule> IncomingNetworkDataPermissionModule::create()
{
    // The check takes a weak pointer to the module, which works only once a shared pointer owns
    // it. That is why it starts here and not in the constructor.
    auto m = std::shared_ptr<IncomingNetworkDataPermissionModule>(new IncomingNetworkDataPermissionModule);
    m->performCheck();
    return m;
}

// Returns 0 when the state cannot be learned, 1 when firewalld is present but not running, and 4
// when it is running. A running firewall is not reported as blocking, because its zones decide
// which ports are open.
qint64 IncomingNetworkDataPermissionModule::appFirewallStatus()
{
    const QString service = QStringLiteral("org.fedoraproject.FirewallD1");
    if (PLPermissionBusHasName(true, service) != PLBusAnswer::Present)
        return 0;
    // The service name is passed twice because firewalld's main interface has the same name.
    const QVariant state = PLPermissionBusProperty(true, service, QStringLiteral("/org/fedoraproject/FirewallD1"), service,
                                                   QStringLiteral("state"));
    if (!state.isValid())
        return 0;
    return state.toString() == QLatin1String("RUNNING") ? 4 : 1;
}

void IncomingNetworkDataPermissionModule::performCheck()
{
    cachedStatus_ = 5;
    updateStatus();
    std::weak_ptr<PermissionModule> weak = weak_from_this();
    checkQueue_.async([weak] {
        // Runs before the module is locked, so a slow bus does not keep the module alive; if it
        // has gone by then, the result is dropped.
        const qint64 result = appFirewallStatus();
        if (auto self = std::static_pointer_cast<IncomingNetworkDataPermissionModule>(weak.lock())) {
            self->cachedStatus_ = result;
            self->baseUpdateStatus();
        }
    });
}

qint64 IncomingNetworkDataPermissionModule::currentStatus() const
{
    switch (cachedStatus_.load()) {
    // A firewall that is off blocks nothing, so it counts as authorized just like an explicit
    // permission.
    case 1:
    case 2: return PermissionStatusAuthorized;
    case 3: return PermissionStatusDenied;
    case 5: return PermissionStatusChecking;
    // Covers both 0, state unknown, and 4, firewall on with unknown rules. The two differ in their
    // texts.
    default: return PermissionStatusNotDetermined;
    }
}

QString IncomingNetworkDataPermissionModule::currentStatusString() const
{
    switch (cachedStatus_.load()) {
    case 1: return QStringLiteral("Firewall Off");
    case 2: return QStringLiteral("Allowed");
    case 3: return QStringLiteral("Blocked");
    case 4: return QStringLiteral("Undetermined");
    case 5: return kChecking;
    default: return QStringLiteral("Unknown");
    }
}

QString IncomingNetworkDataPermissionModule::currentErrorString() const
{
    switch (cachedStatus_.load()) {
    case 0: return QStringLiteral("Unable to determine the Application Firewall state.");
    case 3: return QStringLiteral("The firewall is blocking incoming connections for this app. ") + remedyText();
    case 4: return QStringLiteral("The firewall is enabled; whether it lets this app's ports in depends on its zones. ") + remedyText();
    case 5: return QStringLiteral("Querying firewall state...");
    default: return {};
    }
}

QString IncomingNetworkDataPermissionModule::remedyText() const
{
    switch (cachedStatus_.load()) {
    // These are the two statuses whose error text appends this remedy, so keep both switches in
    // step.
    case 3:
    case 4: return QStringLiteral("Open the OSC, OSCQuery and Art-Net ports with firewall-cmd --add-port=PORT/udp.");
    default: return {};
    }
}

void IncomingNetworkDataPermissionModule::updateButtonForCurrentStatus()
{
    switch (cachedStatus_.load()) {
    case 2: setButton(kChangePermissions, true); break;
    case 5: setButton(kChecking, false); break;
    // Every settled result except "Allowed" offers another check, since the firewall may be
    // changed while the pane is open.
    case 0:
    case 1:
    case 3:
    case 4: setButton(QStringLiteral("Check Again"), true); break;
    default: break;
    }
}
