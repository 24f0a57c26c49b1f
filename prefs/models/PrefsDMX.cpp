/*
 * Edits a lighting manager's dedicated input and output ports, the network interface it uses for
 * Art-Net, and the names and bit depths of input channels. The manager may be null, in which case
 * port edits do nothing and counts are 0. Ports are looked up by row on each call, so a row a
 * caller holds goes stale once ports are added, moved or removed. Port edits change the live
 * manager first and then save its dedicated ports, while the interface choice and RGBW mode have
 * store keys of their own. Discovery feeds auto setup: discover asks, discoveredNodes reads the
 * answers, and autoSetup spreads their addresses over the existing ports.
 */
#include "prefs/models/PrefsDMX.h"

#include "app/outputs/CanvasOutputs.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLNetwork.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/foundation/UserDefaults.h"
#include "prefs/models/PrefsDefaults.h"

#include <QHostAddress>
#include <QNetworkInterface>

#include <algorithm>
#include <map>
#include <set>

namespace {

const QString kInterface = QStringLiteral("preferredArtNetInterface");
const QString kSnapshot = QStringLiteral("dmxManager");
const QString kRGBW = QStringLiteral("rgbwMode");

// Null stands for a missing manager, a negative row and a row past the end alike; callers test for
// it and so turn a bad row into a refusal.
DMXPort::Ptr portAt(const M5DMXManager::Ptr& dmx, PrefsDMX::Kind kind, int row)
{
    if (!dmx || row < 0)
        return nullptr;
    if (kind == PrefsDMX::Inputs)
        return row < int(dmx->dedicatedInputs().lockCount()) ? dmx->dedicatedInputs().lockObjectAtIndex(row) : nullptr;
    return row < int(dmx->dedicatedOutputs().lockCount()) ? dmx->dedicatedOutputs().lockObjectAtIndex(row) : nullptr;
}

M5DMXInputPort::Ptr inputAt(const M5DMXManager::Ptr& dmx, int row)
{
    return std::dynamic_pointer_cast<M5DMXInputPort>(portAt(dmx, PrefsDMX::Inputs, row));
}

// Channel i (from 0) is taken in by a wider channel before it.
bool continues(const std::atomic<std::int32_t>* flags, int i)
{
    // A channel's flag is the number of channels after it that it takes in. With a 2 at index 4,
    // indexes 5 and 6 continue it; with a 1, only index 5 does. The tests on i keep the look back
    // from reading before the array.
    return (i >= 1 && flags[i - 1].load() != 0) || (i >= 2 && flags[i - 2].load() == 2);
}

qint64 intValue(const QVariant& v)
{
    // A missing or unreadable value counts as 0.
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok ? n : 0;
}

} // namespace

PrefsDMX::PrefsDMX(M5DMXManager::Ptr manager) : dmx_(std::move(manager)) {}

QStringList PrefsDMX::keys()
{
    return {kInterface, kSnapshot, kRGBW};
}

PrefsDMX::Shown PrefsDMX::load(bool force)
{
    Shown s;
    UserDefaults& d = PrefsDefaults::store();
    // A forced load removes the ports and stores the interface name only; applying that choice to
    // the manager is the work of setInterface.
    if (force) {
        if (dmx_)
            dmx_->deleteAllPorts();
        d.setObject(QStringLiteral("Automatic"), kInterface);
        d.synchronize();
    }
    s.interface = stored();
    const qint64 rgbw = d.integerForKey(kRGBW);
    // A stored mode outside 1 to 4 is shown as 1.
    s.rgbwMode = !force && rgbw >= 1 && rgbw <= 4 ? int(rgbw) : 1;
    return s;
}

// Reads two forms: "3/4" is subnet 3, universe 4 and gives 3 * 16 + 4 = 52, and a plain "52" gives
// the same. Each half must be 0 to 15 and a plain number 0 to 255. "3/" fails because its second
// half is no number, and "1/2/3" because it has too many parts.
std::optional<int> PrefsDMX::parseAddress(const QString& text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('/'));
    bool ok1 = false, ok2 = true;
    const int a = parts.value(0).trimmed().toInt(&ok1);
    if (parts.size() == 2) {
        const int b = parts[1].trimmed().toInt(&ok2);
        if (!ok1 || !ok2 || a < 0 || a > 15 || b < 0 || b > 15)
            return std::nullopt;
        return a * 16 + b;
    }
    if (parts.size() != 1 || !ok1 || a < 0 || a > 255)
        return std::nullopt;
    return a;
}

QString PrefsDMX::addressText(int address)
{
    // The reverse of parseAddress: 52 / 16 is 3 and 52 % 16 is 4, giving "3/4".
    return QStringLiteral("%1/%2").arg(address / 16).arg(address % 16);
}

int PrefsDMX::portCount(Kind kind) const
{
    if (!dmx_)
        return 0;
    return int(kind == Inputs ? dmx_->dedicatedInputs().lockCount() : dmx_->dedicatedOutputs().lockCount());
}

int PrefsDMX::addressAt(Kind kind, int row) const
{
    const DMXPort::Ptr p = portAt(dmx_, kind, row);
    // A row without a port answers 0, which is also the address 0/0, so a caller that must tell
    // them apart has to check portCount.
    return p ? p->subNet() * 16 + p->universe() : 0;
}

bool PrefsDMX::setAddress(Kind kind, int row, const QString& text)
{
    const DMXPort::Ptr p = portAt(dmx_, kind, row);
    const std::optional<int> a = parseAddress(text);
    // Row and text are both checked before the first write, so a refused edit leaves the port on
    // its old address.
    if (!p || !a)
        return false;
    p->setSubNet(*a / 16);
    p->setUniverse(*a % 16);
    dmx_->saveDedicatedToDefaults();
    dmx_->setReplyToDiscovery(true);
    return true;
}

bool PrefsDMX::addPort(Kind kind)
{
    if (!dmx_)
        return false;
    const bool made = kind == Inputs ? bool(dmx_->createNewDedicatedInput()) : bool(dmx_->createNewDedicatedOutput());
    if (!made) {
        PLLog("err: could not create new dedicated port");
        return false;
    }
    dmx_->saveDedicatedToDefaults();
    return true;
}

void PrefsDMX::removePort(Kind kind, int row)
{
    const DMXPort::Ptr p = portAt(dmx_, kind, row);
    if (!p)
        return;
    dmx_->deletePort(p);
    dmx_->saveDedicatedToDefaults();
}

namespace {
template <class List>
bool moveIn(List& list, int from, int dropRow)
{
    // The guard is held over the range check and the move, so the list cannot change between them.
    auto g = list.writeGuard();
    auto& a = list.array();
    if (from < 0 || from >= a.size() || dropRow < 0 || dropRow > a.size())
        return false;
    // dropRow names the gap between rows, from 0 to the size. Taking the row out first shifts the
    // gaps below it up by one: row 1 dropped at gap 4 lands at 3, while row 3 dropped at gap 1
    // lands at 1. Dropping row 1 at gap 1 or 2 leaves it where it is, which counts as no move.
    const int to = from < dropRow ? dropRow - 1 : dropRow;
    if (to == from)
        return false;
    a.move(from, to);
    return true;
}
} // namespace

bool PrefsDMX::movePort(Kind kind, int from, int dropRow)
{
    if (!dmx_)
        return false;
    // moveIn has released the list's write guard by the time the ports are saved below, and an
    // unchanged order is not saved.
    const bool moved = kind == Inputs ? moveIn(dmx_->dedicatedInputs(), from, dropRow)
                                      : moveIn(dmx_->dedicatedOutputs(), from, dropRow);
    if (moved)
        dmx_->saveDedicatedToDefaults();
    return moved;
}

int PrefsDMX::setPortCount(Kind kind, int count)
{
    if (!dmx_)
        return 0;
    // Out-of-range counts are pulled in, not refused: -3 becomes 0 and 300 becomes 256.
    count = std::clamp(count, 0, 256);
    while (portCount(kind) < count) {
        const bool made = kind == Inputs ? bool(dmx_->createNewDedicatedInput()) : bool(dmx_->createNewDedicatedOutput());
        // Leaving the loop is needed because the count would not grow and the loop would not end.
        // The ports made so far are kept, and the count returned is the real one, which may be
        // below the one asked for.
        if (!made) {
            PLLog("err: could not create new dedicated port");
            break;
        }
    }
    // Ports go from the end, so the remaining rows keep their index and address.
    while (portCount(kind) > count)
        dmx_->deletePort(portAt(dmx_, kind, portCount(kind) - 1));
    dmx_->saveDedicatedToDefaults();
    return portCount(kind);
}

QList<PrefsDMX::Interface> PrefsDMX::interfaces()
{
    QList<Interface> out;
    const bool loopbackOnly = PLNetworkLoopbackOnly();
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        const bool loopback = i.flags().testFlag(QNetworkInterface::IsLoopBack);
        // In loopback-only mode just the loopback interfaces are listed; otherwise just those of
        // type Ethernet, which leaves out loopback and wireless ones.
        if (loopbackOnly ? !loopback : i.type() != QNetworkInterface::Ethernet)
            continue;
        Interface e;
        e.name = i.humanReadableName();
        // Both flags are needed: an interface can be switched on and still not be running, for
        // instance without a cable.
        e.linkUp = i.flags().testFlag(QNetworkInterface::IsUp) && i.flags().testFlag(QNetworkInterface::IsRunning);
        if (e.linkUp) {
            // The first IPv4 address wins. An interface that has only IPv6 keeps an empty address
            // and is titled "NO IP ADDRESS".
            for (const QNetworkAddressEntry& a : i.addressEntries())
                if (a.ip().protocol() == QAbstractSocket::IPv4Protocol) {
                    e.address = a.ip().toString();
                    break;
                }
        }
        const QString head = QStringLiteral("%1 (%2) - ").arg(e.name, i.name());
        e.title = head + (!e.linkUp            ? QStringLiteral("DISCONNECTED")
                          : e.address.isEmpty() ? QStringLiteral("NO IP ADDRESS")
                                                : e.address);
        out.append(e);
    }
    return out;
}

QString PrefsDMX::stored()
{
    const QString s = PrefsDefaults::store().stringForKey(kInterface);
    return s.isEmpty() ? QStringLiteral("Automatic") : s;
}

PrefsDMX::Applied PrefsDMX::setInterface(const QString& choice, bool store)
{
    // Stored before the manager is looked at, so the choice is kept even when there is none to
    // apply it to. With store false the choice is applied and the stored one stays.
    if (store)
        PrefsDefaults::storeSetting(kInterface, QVariant(choice));
    if (!dmx_)
        return Applied::Stopped;
    if (choice == QLatin1String("Disabled")) {
        dmx_->stop();
        return Applied::Stopped;
    }
    std::optional<Interface> picked;
    if (choice != QLatin1String("Automatic")) {
        for (const Interface& i : interfaces())
            if (i.name == choice)
                picked = i;
        // The call goes on as for Automatic, but the stored name is not replaced, so the choice
        // can take effect again on a later call once the interface is back.
        if (!picked)
            PLLog("err: Art-Net interface \"%s\" is not there, using Automatic", qPrintable(choice));
    }
    // 0 stands for no particular address and is what Automatic passes on; boundAddress turns it
    // into an empty string.
    std::uint32_t addr = 0;
    if (picked) {
        const QHostAddress a(picked->address);
        // A chosen interface that is present but down, or has no IPv4 address, stops the manager
        // and does not fall back to Automatic. An empty address text is caught here too, since
        // QHostAddress then reports no IPv4 protocol.
        if (!picked->linkUp || a.protocol() != QAbstractSocket::IPv4Protocol) {
            dmx_->stop();
            return Applied::Stopped;
        }
        // In host byte order, the form boundAddress hands back to QHostAddress.
        addr = a.toIPv4Address();
    } else if (PLLightingManager::networkAddresses().isEmpty()) {
        PLLog("err: No available network addresses on auto ArtNet setup");
        dmx_->stop();
        return Applied::Stopped;
    }
    dmx_->setArtNetIPAddress(addr);
    // The address is set before the start. A manager that is already running is not started again,
    // because the test on the left settles the condition.
    if (dmx_->status() == PLLightingManager::StatusRunning || dmx_->start())
        return Applied::Started;
    PLLog("err: ArtNet manager errored out on artnet enable");
    return Applied::Failed;
}

bool PrefsDMX::running() const
{
    return dmx_ && dmx_->status() == PLLightingManager::StatusRunning;
}

bool PrefsDMX::failed() const
{
    return dmx_ && dmx_->status() == PLLightingManager::StatusFailed;
}

void PrefsDMX::stop()
{
    if (dmx_)
        dmx_->stop();
}

bool PrefsDMX::alertWouldBeHidden() { return CanvasOutputs::willFullscreenHideAModal(); }

QString PrefsDMX::boundAddress() const
{
    const std::uint32_t a = dmx_ ? dmx_->artNetIPAddress() : 0;
    return a ? QHostAddress(a).toString() : QString();
}

void PrefsDMX::setRGBWMode(int mode)
{
    PrefsDefaults::storeSetting(kRGBW, qint64(std::clamp(mode, 1, 4)));
}

// Goes by the stored choice and not by the manager's state: after setInterface("Disabled", false)
// the manager is stopped, yet this may still answer false.
bool PrefsDMX::disabled() const
{
    return PrefsDefaults::store().stringForKey(kInterface) == QLatin1String("Disabled");
}

int PrefsDMX::channelCount(int inputRow) const
{
    return inputAt(dmx_, inputRow) ? DMXPort::kChannelCount : 0;
}

PrefsDMX::Channel PrefsDMX::channel(int inputRow, int channel) const
{
    Channel c;
    const M5DMXInputPort::Ptr p = inputAt(dmx_, inputRow);
    // Callers count channels from 1, the arrays from 0. A channel outside the range gets a default
    // Channel back.
    const int i = channel - 1;
    if (!p || i < 0 || i >= DMXPort::kChannelCount)
        return c;
    const QList<OSCNode::Ptr> nodes = p->oscNodesArray();
    const OSCNode::Ptr node = i < nodes.size() ? nodes.at(i) : nullptr;
    // A hidden node means the user gave the channel no name, so its address is not shown as one;
    // setChannelName sets that flag when a name is cleared.
    if (node && !node->hiddenInMenu())
        c.name = node->nodeName();
    if (disabled()) {
        c.value = QStringLiteral("DISABLED");
    } else {
        const std::int32_t v = p->finalChannelData()[i].load();
        c.value = v < 0 ? QStringLiteral("-") : QString::number(v);
    }
    // A channel taken in by a wider one before it reports -1 and cannot be edited: with a depth of
    // 1 on channel 5, that is channel 6.
    const bool cont = continues(p->bitDepthFlags(), i);
    c.bitDepth = cont ? -1 : int(p->bitDepthFlags()[i].load());
    c.editable = !cont;
    return c;
}

bool PrefsDMX::setChannelName(int inputRow, int channel, const QString& text)
{
    const M5DMXInputPort::Ptr p = inputAt(dmx_, inputRow);
    const int i = channel - 1;
    if (!p || i < 0 || i >= DMXPort::kChannelCount || continues(p->bitDepthFlags(), i))
        return false;
    const QList<OSCNode::Ptr> nodes = p->oscNodesArray();
    const OSCNode::Ptr node = i < nodes.size() ? nodes.at(i) : nullptr;
    const QString name = text.trimmed();
    // The name becomes one part of an address: a "/" would put it elsewhere in the tree.
    if (!node || name.contains(QLatin1Char('/')))
        return false;
    const OSCAddressSpace::Ptr& space = OSCAddressSpace::mainAddressSpace();
    const QString from = node->fullName();
    // Clearing the name sends the node back to its numbered address: port index 2, channel 7 gives
    // /DMX/2/7. The name Strobe gives /Dedicated DMX/Strobe, with no port in it, so a name can be
    // used once across all the ports.
    const QString to = name.isEmpty() ? QStringLiteral("/DMX/%1/%2").arg(p->portIndex()).arg(channel)
                                      : QStringLiteral("/Dedicated DMX/%1").arg(name);
    if (from.isNull())
        return false;
    if (from != to) {
        const OSCNode::Ptr there = space->findNodeForAddress(to);
        // Refused when another node already holds the address. A name that is unchanged skips this
        // block and still counts as success.
        if ((there && there != node) || !space->renameAddress(from, to))
            return false;
    }
    // Reached only once the address is right, so a refused rename leaves the node's visibility as
    // it was.
    node->setHiddenInMenu(name.isEmpty());
    dmx_->saveDedicatedToDefaults();
    return true;
}

bool PrefsDMX::setChannelBitDepth(int inputRow, int channel, const QString& text)
{
    const M5DMXInputPort::Ptr p = inputAt(dmx_, inputRow);
    const int i = channel - 1;
    bool ok = false;
    const int depth = text.trimmed().toInt(&ok);
    // The channels taken in must fit as well: the last channel accepts only depth 0, the one
    // before it at most 1. A channel that already belongs to a wider one has to be freed there
    // first.
    if (!p || !ok || i < 0 || i >= DMXPort::kChannelCount || depth < 0 || depth > 2 ||
        i + depth >= DMXPort::kChannelCount || continues(p->bitDepthFlags(), i))
        return false;
    std::atomic<std::int32_t>* flags = p->bitDepthFlags();
    // The channels taken in lose their own width, or it would reach on past them. If channel 3
    // holds 1 and channel 1 is set to 2, a leftover 1 would still mark channel 4 as a
    // continuation.
    for (int k = 1; k <= depth; ++k)
        flags[i + k].store(0);
    flags[i].store(depth);
    p->setChanged(true);
    dmx_->saveDedicatedToDefaults();
    return true;
}

bool PrefsDMX::discover()
{
    if (!dmx_ || disabled())
        return false;
    // True means that the poll was asked for, not that a node was found.
    dmx_->pollForDiscovery();
    return true;
}

QList<QVariantMap> PrefsDMX::discoveredNodes() const
{
    if (!dmx_ || disabled())
        return {};
    // Works on a copy made under the list's lock. The std::map sorts it by key, because a QHash
    // has no fixed order and the rows could otherwise change places between calls.
    const QHash<QString, QVariantMap> all = dmx_->detectedNodes().lockCreateDictCopy();
    const std::map<QString, QVariantMap> sorted(all.keyValueBegin(), all.keyValueEnd());
    QList<QVariantMap> rows;
    for (const auto& [key, node] : sorted)
        rows.append(node);
    return rows;
}

QList<int> PrefsDMX::autoSetupAddresses(const QList<QVariantMap>& nodes, Kind kind)
{
    // Sets merge nodes that share an address and give the result in ascending order.
    std::set<int> sending, receiving;
    for (const QVariantMap& n : nodes) {
        const qint64 address = intValue(n.value(QStringLiteral("subNet"))) * 16 + intValue(n.value(QStringLiteral("universe")));
        if (address < 0 || address > 255)
            continue;   // not an address this wire carries
        const qint64 mode = intValue(n.value(QStringLiteral("portMode")));
        if (mode == DMXPort::PortModeSend)
            sending.insert(int(address));
        else if (mode == DMXPort::PortModeReceive)
            receiving.insert(int(address));
    }
    QList<int> out;
    if (kind == Inputs) {
        out = QList<int>(sending.begin(), sending.end());
    } else {
        // Outputs skip an address that some node already sends on. If nodes send on 5 and 7 and
        // receive on 5 and 9, inputs get 5 and 7 and outputs only 9.
        for (int a : receiving)
            if (!sending.count(a))
                out.append(a);
    }
    return out;
}

bool PrefsDMX::autoSetup(Kind kind)
{
    if (!dmx_ || disabled())
        return false;
    if (CanvasOutputs::willFullscreenHideAModal()) {
        PLLog("err: Attempted auto setup DMX when Canvas willFullscreenHideAModal");
        return false;
    }
    const QList<int> addresses = autoSetupAddresses(discoveredNodes(), kind);
    // No ports are made or removed. With three addresses and two ports the third address is
    // dropped; with one address and two ports the second port keeps the address it had.
    const int n = std::min(int(addresses.size()), portCount(kind));
    for (int row = 0; row < n; ++row) {
        const DMXPort::Ptr p = portAt(dmx_, kind, row);
        p->setSubNet(addresses[row] / 16);
        p->setUniverse(addresses[row] % 16);
    }
    if (portCount(kind) > 0)
        dmx_->setReplyToDiscovery(true);
    dmx_->saveDedicatedToDefaults();
    return true;
}
