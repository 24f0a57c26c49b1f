/*
 * Edits the OSC manager's ports and switches for a pane that addresses ports by row. Each port
 * setter looks its row up through at(), checks the typed text, changes the live port and only then
 * has the manager save, so text that fails the check leaves both port and store alone. Changes to
 * an existing output are also bracketed by the manager's two notifications. The three switches are
 * stored through PrefsDefaults instead, and two of them also act at once through the manager's
 * static functions.
 */
#include "prefs/models/PrefsOSC.h"

#include "control/routing/BoolNodeReceiver.h"
#include "platform/foundation/UserDefaults.h"
#include "prefs/models/PrefsDefaults.h"

#include <QHostAddress>

namespace {

const QString kRegex = QStringLiteral("oscRegexEnabled");
const QString kTrigger = QStringLiteral("BoolRxrDefOSCTriggerMode");
const QString kOSCQ = QStringLiteral("oscqEnabled");

// Gives an empty T for a row outside the array, such as -1, so callers need only one null test for
// a bad row and for a missing manager.
template <class T> T at(MutLockArray<T>& a, int row)
{
    return row >= 0 && row < int(a.lockCount()) ? a.lockObjectAtIndex(row) : T();
}

bool isDottedQuad(const QString& text)
{
    // split() keeps empty parts, so 10..0.1 has four parts and fails on the empty one, while 1.2.3
    // fails on the count.
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& p : parts) {
        bool ok = false;
        const int v = p.toInt(&ok);
        if (!ok || p.isEmpty() || p.size() > 3 || v < 0 || v > 255)
            return false;
    }
    return true;
}

} // namespace

PrefsOSC::PrefsOSC(M5OSCManager::Ptr manager) : osc_(std::move(manager)) {}

QStringList PrefsOSC::keys()
{
    return {kRegex,
            kTrigger,
            kOSCQ,
            QStringLiteral("OSCDedicatedDict"),
            QStringLiteral("OSCInPortArray"),
            M5OSCManager::kLegacyInPortsDefaultsKey,
            M5OSCManager::kInPortsDefaultsKey,
            M5OSCManager::kOutPortsDefaultsKey};
}

PrefsOSC::Shown PrefsOSC::load(bool force)
{
    Shown s;
    UserDefaults& d = PrefsDefaults::store();
    // Both clears come before the loads, which would otherwise read the earlier ports and
    // dedicated sources back in.
    if (force && osc_) {
        osc_->clearDedicatedFromDefaults();
        osc_->clearPortsFromDefaults();
        osc_->loadPortsFromDefaults();
        osc_->loadDedicatedFromDefaults();
    }
    // An absent key gives false or 0 here; a forced load takes the same values without looking at
    // the store or writing to it.
    s.regex = !force && d.hasKey(kRegex) && d.boolForKey(kRegex);
    s.triggerMode = !force && d.hasKey(kTrigger) ? int(d.integerForKey(kTrigger)) : 0;
    s.oscqEnabled = force ? true : M5OSCManager::oscQueryServerEnabledInDefaults();
    if (force)
        M5OSCManager::setOSCQueryServerEnabled(true);
    return s;
}

std::optional<std::uint16_t> PrefsOSC::parsePort(const QString& text)
{
    bool ok = false;
    // Parsed as 64 bits and checked before narrowing: 65537 is refused here, where a direct cast
    // would turn it into port 1.
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok || v < 1 || v > 65535)
        return std::nullopt;
    return std::uint16_t(v);
}

int PrefsOSC::inPortCount() const
{
    return osc_ ? int(osc_->inPortArray().lockCount()) : 0;
}

std::uint16_t PrefsOSC::inPortAt(int row) const
{
    // 0 stands for no such row; parsePort() refuses it, so it can't be mistaken for a port typed
    // in the pane.
    const OSCInPort::Ptr p = osc_ ? at(osc_->inPortArray(), row) : nullptr;
    return p ? p->port() : 0;
}

bool PrefsOSC::setInPort(int row, const QString& text)
{
    const OSCInPort::Ptr p = osc_ ? at(osc_->inPortArray(), row) : nullptr;
    const std::optional<std::uint16_t> port = parsePort(text);
    if (!p || !port)
        return false;
    // Typing the port's present number skips setPort() and counts as success. When setPort() fails
    // the method leaves before saving, so the stored ports keep the old number.
    if (*port != p->port() && !p->setPort(*port))
        return false;
    osc_->savePortsToDefaults();
    return true;
}

bool PrefsOSC::addInPort()
{
    if (!osc_ || !osc_->createNewInput())
        return false;
    osc_->savePortsToDefaults();
    return true;
}

void PrefsOSC::removeInPort(int row)
{
    const OSCInPort::Ptr p = osc_ ? at(osc_->inPortArray(), row) : nullptr;
    if (!p)
        return;
    osc_->removeInput(p);
    osc_->savePortsToDefaults();
}

int PrefsOSC::outPortCount() const
{
    return osc_ ? int(osc_->outPortArray().lockCount()) : 0;
}

QString PrefsOSC::outAddressAt(int row) const
{
    const OSCOutPort::Ptr p = osc_ ? at(osc_->outPortArray(), row) : nullptr;
    return p ? p->addressString() : QString();
}

std::uint16_t PrefsOSC::outPortAt(int row) const
{
    const OSCOutPort::Ptr p = osc_ ? at(osc_->outPortArray(), row) : nullptr;
    return p ? p->port() : 0;
}

QString PrefsOSC::outLabelAt(int row) const
{
    const OSCOutPort::Ptr p = osc_ ? at(osc_->outPortArray(), row) : nullptr;
    return p ? p->portLabel() : QString();
}

bool PrefsOSC::setOutAddress(int row, const QString& text)
{
    const OSCOutPort::Ptr p = osc_ ? at(osc_->outPortArray(), row) : nullptr;
    // Checked before the first notification, so refused text announces no change.
    if (!p || !isDottedQuad(text.trimmed()))
        return false;
    osc_->oscOutputsAboutToChangeNotification();
    p->setAddressString(text.trimmed());
    osc_->oscOutputsChangedNotification();
    osc_->savePortsToDefaults();
    return true;
}

bool PrefsOSC::setOutPort(int row, const QString& text)
{
    const OSCOutPort::Ptr p = osc_ ? at(osc_->outPortArray(), row) : nullptr;
    const std::optional<std::uint16_t> port = parsePort(text);
    if (!p || !port)
        return false;
    osc_->oscOutputsAboutToChangeNotification();
    p->setPort(*port);
    osc_->oscOutputsChangedNotification();
    osc_->savePortsToDefaults();
    return true;
}

bool PrefsOSC::setOutLabel(int row, const QString& text)
{
    const OSCOutPort::Ptr p = osc_ ? at(osc_->outPortArray(), row) : nullptr;
    const QString label = text.trimmed();
    if (!p || label.isEmpty())
        return false;
    // A label held by another output is refused. Finding this same port is allowed, so confirming
    // an unchanged label succeeds.
    const OSCOutPort::Ptr other = osc_->findOutputWithLabel(label);
    if (other && other != p)
        return false;
    osc_->oscOutputsAboutToChangeNotification();
    p->setPortLabel(label);
    osc_->oscOutputsChangedNotification();
    osc_->savePortsToDefaults();
    return true;
}

bool PrefsOSC::addOutPort()
{
    if (!osc_ || !osc_->createNewOutput())
        return false;
    osc_->savePortsToDefaults();
    return true;
}

void PrefsOSC::removeOutPort(int row)
{
    const OSCOutPort::Ptr p = osc_ ? at(osc_->outPortArray(), row) : nullptr;
    if (!p)
        return;
    osc_->removeOutput(p);
    osc_->savePortsToDefaults();
}

void PrefsOSC::setRegex(bool on)
{
    M5OSCManager::setOSCRegexMatching(on);
    PrefsDefaults::storeSetting(kRegex, bool(on));
}

void PrefsOSC::setTriggerMode(int row)
{
    // Only stored; no live object is told from here.
    PrefsDefaults::storeSetting(kTrigger, qint64(row));
}

void PrefsOSC::setOSCQueryEnabled(bool on)
{
    PrefsDefaults::storeSetting(kOSCQ, bool(on));
    M5OSCManager::setOSCQueryServerEnabled(on);
}

QString PrefsOSC::oscqStatusHTML()
{
    DIZAZQueryServer& server = M5OSCManager::oscQueryServer();
    if (!server.isRunning())
        return QStringLiteral("Not Running.");
    const QStringList hosts = OSCManager::hostIPv4Addresses();
    // Read once, so both lists of links below carry the same port.
    const std::uint16_t port = server.webServerPort();
    const auto link = [](const QString& url) {
        const QString e = url.toHtmlEscaped();
        // arg() replaces both places of %1 with the escaped address, so the link's target and its
        // text are the same.
        return QStringLiteral("<a href=\"%1\">%1</a><br>").arg(e);
    };
    // No address and one address both take the singular heading.
    QString html = hosts.size() < 2 ? QStringLiteral("Server Address:<br><br>") : QStringLiteral("Server Addresses:<br><br>");
    for (const QString& h : hosts)
        html += link(QStringLiteral("http://%1:%2").arg(h).arg(port));
    html += QStringLiteral("<br><br>Interactive HTML Interface:<br><br>");
    for (const QString& h : hosts)
        html += link(QStringLiteral("http://%1:%2/index.html?HTML").arg(h).arg(port));
    return html;
}
