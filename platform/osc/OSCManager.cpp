/*
 * Keeps the OSC input and output ports and passes incoming messages on to the main address space.
 * Ports are made by factories that a subclass can override, then go through one adding step:
 * inputs get their delegate and start, outputs are announced around the change. Searches and label
 * building walk copies of the lists, so no list lock is held while a port is asked for its data.
 * Teardown raises the atomic deleted_ flag first; from then on creation returns nullptr and
 * arriving messages are dropped.
 */
#include "platform/osc/OSCManager.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLNetwork.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCUDPSocket.h"

#include <QSet>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace {
const QString kAboutToChange = QStringLiteral("OSCOutPortsAboutToChangeNotification");
const QString kChanged = QStringLiteral("OSCOutPortsChangedNotification");

// A port number from a snapshot: an integer in 0..65535, else false.
bool portFrom(const QVariant& v, std::uint16_t& out)
{
    if (!v.isValid())
        return false;
    bool ok = false;
    const double d = v.toDouble(&ok);
    // The range test comes before the cast, which would be undefined for a huge double; written as
    // a negation it also refuses NaN. 1.5 truncates to 1, differs from it and is refused, while
    // 5000.0 passes.
    if (!ok || !(d >= 0 && d <= 65535) || d != double(qint64(d)))
        return false;
    out = std::uint16_t(d);
    return true;
}
} // namespace

OSCManager::OSCManager() : zeroConf_(std::make_unique<OSCZeroConfManager>(this, kOSCZeroConfServiceType)) {}

// A virtual call from a destructor would not reach a subclass, so the class is named outright. A
// subclass with its own teardown must have it run before this point.
OSCManager::~OSCManager()
{
    if (!deleted_.load())
        OSCManager::prepareToBeDeleted();
}

QStringList OSCManager::inPortLabelArray() const
{
    QStringList out;
    for (const auto& p : inPorts_.lockCreateArrayCopy())
        out.append(p->portLabel());
    return out;
}

QStringList OSCManager::outPortLabelArray() const
{
    QStringList out;
    for (const auto& p : outPorts_.lockCreateArrayCopy())
        out.append(p->portLabel());
    return out;
}

OSCManager::InPortFactory OSCManager::inPortClass() const
{
    return [](std::uint16_t port, const QString& label) { return OSCInPort::createWithPort(port, label); };
}

OSCManager::OutPortFactory OSCManager::outPortClass() const
{
    return [](const QString& address, std::uint16_t port, const QString& label) {
        return OSCOutPort::createWithAddress(address, port, label);
    };
}

// --- inputs

OSCInPort::Ptr OSCManager::_addInput(const OSCInPort::Ptr& p)
{
    if (!p)
        return nullptr;
    // The delegate is set before start, so the first message to arrive already has a receiver. The
    // link is weak because the manager owns its inputs; a strong one would keep both alive in a
    // cycle.
    p->setDelegate(weak_from_this());
    p->start();
    inPorts_.lockAddObject(p);
    return p;
}

OSCInPort::Ptr OSCManager::createNewInput()
{
    if (deleted_.load())
        return nullptr;
    std::uint32_t port = kDefaultPort;
    // The search starts one above the highest port in use: with inputs on 1234 and 1240 it begins
    // at 1241, and gaps are not refilled. The 32-bit type lets 65535 + 1 become 65536, which ends
    // the loop below instead of wrapping to 0.
    for (const auto& p : inPorts_.lockCreateArrayCopy())
        port = std::max<std::uint32_t>(port, std::uint32_t(p->port()) + 1);
    const InPortFactory make = inPortClass();
    const QString label = getUniqueInputLabel();
    // Ports already taken by other programs are skipped, a bounded number of them.
    for (int tries = 0; tries < 200 && port <= 65535; ++tries, ++port) {
        if (findInputWithPort(std::uint16_t(port)))
            continue;
        if (OSCInPort::Ptr p = make(std::uint16_t(port), label))
            return _addInput(p);
    }
    PLLog("\t\terr: found no free UDP port for a new OSC input, in %s", __func__);
    return nullptr;
}

OSCInPort::Ptr OSCManager::createNewInputForPort(std::uint16_t port)
{
    return createNewInputForPort(port, getUniqueInputLabel());
}

OSCInPort::Ptr OSCManager::createNewInputForPort(std::uint16_t port, const QString& withLabel)
{
    if (deleted_.load())
        return nullptr;
    const QString label = withLabel.isEmpty() ? getUniqueInputLabel() : withLabel;
    // No other port is tried here: when the factory returns nullptr, _addInput hands it back and
    // the list stays as it was.
    return _addInput(inPortClass()(port, label));
}

OSCInPort::Ptr OSCManager::createNewInputFromSnapshot(const QVariantMap& snapshot)
{
    std::uint16_t port = 0;
    if (!portFrom(snapshot.value(QStringLiteral("port")), port))
        return nullptr;
    QString label = snapshot.value(QStringLiteral("portLabel")).toString();
    // A restored label gives way when an input already has it: a second "stage" comes back under a
    // fresh label made from the label base.
    if (label.isEmpty() || findInputWithLabel(label))
        label = getUniqueInputLabel();
    return createNewInputForPort(port, label);
}

OSCInPort::Ptr OSCManager::findInputWithLabel(const QString& label) const
{
    for (const auto& p : inPorts_.lockCreateArrayCopy())
        if (p->portLabel() == label)
            return p;
    return nullptr;
}

OSCInPort::Ptr OSCManager::findInputWithPort(std::uint16_t port) const
{
    for (const auto& p : inPorts_.lockCreateArrayCopy())
        if (p->port() == port)
            return p;
    return nullptr;
}

void OSCManager::removeInput(const OSCInPort::Ptr& port)
{
    if (!port)
        return;
    inPorts_.lockRemoveIdenticalPtr(port);
    port->prepareToBeDeleted();
}

// The list is emptied under its lock, but the ports are torn down after the lock is released, so
// teardown does not hold up other threads that use the list. Meanwhile old keeps the ports alive.
void OSCManager::deleteAllInputs()
{
    QList<OSCInPort::Ptr> old;
    {
        auto g = inPorts_.writeGuard();
        old.swap(inPorts_.array());
    }
    for (const auto& p : old)
        p->prepareToBeDeleted();
}

// --- outputs

void OSCManager::_postAboutToChange() { NotificationCenter::defaultCenter().post(kAboutToChange, this); }
void OSCManager::_postChanged() { NotificationCenter::defaultCenter().post(kChanged, this); }

// Both posts happen outside the list lock, so observers can read the list: at the first it still
// lacks the port, at the second it has it. A nullptr from the factory posts nothing.
OSCOutPort::Ptr OSCManager::_addOutput(const OSCOutPort::Ptr& p)
{
    if (!p)
        return nullptr;
    _postAboutToChange();
    outPorts_.lockAddObject(p);
    _postChanged();
    return p;
}

OSCOutPort::Ptr OSCManager::createNewOutput()
{
    return createNewOutputToAddress(QStringLiteral("127.0.0.1"), kDefaultPort, getUniqueOutputLabel());
}

OSCOutPort::Ptr OSCManager::createNewOutputToAddress(const QString& address, std::uint16_t atPort)
{
    return createNewOutputToAddress(address, atPort, getUniqueOutputLabel());
}

OSCOutPort::Ptr OSCManager::createNewOutputToAddress(const QString& address, std::uint16_t atPort, const QString& withLabel)
{
    if (deleted_.load())
        return nullptr;
    const QString label = withLabel.isEmpty() ? getUniqueOutputLabel() : withLabel;
    return _addOutput(outPortClass()(address, atPort, label));
}

OSCOutPort::Ptr OSCManager::createNewOutputFromSnapshot(const QVariantMap& snapshot)
{
    std::uint16_t port = 0;
    const QVariant address = snapshot.value(QStringLiteral("addressString"));
    // The type is checked because toString would turn a number such as 12 into the text "12" and
    // let it pass as an address.
    if (!portFrom(snapshot.value(QStringLiteral("port")), port) || address.typeId() != QMetaType::QString)
        return nullptr;
    QString label = snapshot.value(QStringLiteral("portLabel")).toString();
    if (label.isEmpty() || findOutputWithLabel(label))
        label = getUniqueOutputLabel();
    return createNewOutputToAddress(address.toString(), port, label);
}

OSCOutPort::Ptr OSCManager::findOutputWithLabel(const QString& label) const
{
    for (const auto& p : outPorts_.lockCreateArrayCopy())
        if (p->portLabel() == label)
            return p;
    return nullptr;
}

OSCOutPort::Ptr OSCManager::findOutputWithAddress(const QString& address, std::uint16_t andPort) const
{
    std::uint32_t raw = 0;
    const bool numeric = OSCUDPSocket::resolveIPv4(address, false, &raw);
    for (const auto& p : outPorts_.lockCreateArrayCopy()) {
        if (p->port() != andPort)
            continue;
        if (p->addressString().compare(address.trimmed(), Qt::CaseInsensitive) == 0 || (numeric && p->rawAddress() == raw))
            return p;
    }
    return nullptr;
}

// With several outputs to one host the earliest in the list wins, whatever its port.
OSCOutPort::Ptr OSCManager::findOutputWithRawAddress(std::uint32_t address) const
{
    for (const auto& p : outPorts_.lockCreateArrayCopy())
        if (p->rawAddress() == address)
            return p;
    return nullptr;
}

OSCOutPort::Ptr OSCManager::findOutputWithRawAddress(std::uint32_t address, std::uint16_t andPort) const
{
    for (const auto& p : outPorts_.lockCreateArrayCopy())
        if (p->rawAddress() == address && p->port() == andPort)
            return p;
    return nullptr;
}

void OSCManager::removeOutput(const OSCOutPort::Ptr& port)
{
    // A port not in the list is left alone, without notifications or teardown. For one that is,
    // teardown precedes the second post, so its observers find the port already torn down.
    if (!port || !outPorts_.lockContainsIdenticalPtr(port))
        return;
    _postAboutToChange();
    outPorts_.lockRemoveIdenticalPtr(port);
    port->prepareToBeDeleted();
    _postChanged();
}

void OSCManager::deleteAllOutputs()
{
    _postAboutToChange();
    QList<OSCOutPort::Ptr> old;
    {
        auto g = outPorts_.writeGuard();
        old.swap(outPorts_.array());
    }
    for (const auto& p : old)
        p->prepareToBeDeleted();
    _postChanged();
}

// --- labels and addresses

QString OSCManager::_uniqueLabel(const QString& base) const
{
    QSet<QString> taken;
    for (const QString& l : inPortLabelArray())
        taken.insert(l);
    for (const QString& l : outPortLabelArray())
        taken.insert(l);
    if (!taken.contains(base))
        return base;
    // Ends because taken is finite: with "Mirx6" and "Mirx6 2" in it, n = 3 gives the free "Mirx6
    // 3".
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1 %2").arg(base).arg(n);
        if (!taken.contains(candidate))
            return candidate;
    }
}

QString OSCManager::getUniqueInputLabel() const { return _uniqueLabel(inPortLabelBase()); }
QString OSCManager::getUniqueOutputLabel() const { return _uniqueLabel(QStringLiteral("OSC Output")); }

QString OSCManager::inPortLabelBase() const
{
    std::lock_guard g(lock_);
    return inPortLabelBase_;
}

void OSCManager::setInPortLabelBase(const QString& base)
{
    if (base.isEmpty())
        return;
    std::lock_guard g(lock_);
    inPortLabelBase_ = base;
}

QStringList OSCManager::hostIPv4Addresses()
{
    const QString loopback = QStringLiteral("127.0.0.1");
    if (PLNetworkLoopbackOnly())
        return {loopback};
    QStringList out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) == 0) {
        for (const ifaddrs* i = list; i; i = i->ifa_next) {
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK))
                continue;
            const auto* a = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
            const QString dotted = OSCUDPSocket::dottedIPv4(ntohl(a->sin_addr.s_addr));
            if (!out.contains(dotted))
                out.append(dotted);
        }
        ::freeifaddrs(list);
    }
    // Also reached when getifaddrs fails, so the result has at least one entry.
    if (out.isEmpty())
        out.append(loopback);
    return out;
}

// --- messages, zero-conf, teardown

void OSCManager::receivedOSCMessage(const OSCMessage::Ptr& msg)
{
    if (msg && !deleted_.load())
        OSCAddressSpace::mainAddressSpace()->dispatchMessage(msg);
}

// The pointer is borrowed and must not be kept: setZeroConfManager and teardown destroy the object
// behind it.
OSCZeroConfManager* OSCManager::zeroConfManager() const
{
    std::lock_guard g(lock_);
    return zeroConf_.get();
}

// now is read before the move empties z. The old manager is destroyed and the new one started with
// lock_ released, so either may call zeroConfManager without locking the same mutex twice. Passing
// nullptr just removes the current one.
void OSCManager::setZeroConfManager(std::unique_ptr<OSCZeroConfManager> z)
{
    std::unique_ptr<OSCZeroConfManager> old;
    OSCZeroConfManager* now = z.get();
    {
        std::lock_guard g(lock_);
        old = std::move(zeroConf_);
        zeroConf_ = std::move(z);
    }
    old.reset();   // its browse ends before the new one's begins
    if (now)
        now->startBrowsing();
}

void OSCManager::prepareToBeDeleted()
{
    // exchange lets one caller through even when several threads arrive together. Zero-conf, which
    // points back to this manager, goes before the ports. The outputs are emptied here rather than
    // through deleteAllOutputs, so no notifications go out for an object that may be in its
    // destructor.
    if (deleted_.exchange(true))
        return;
    setZeroConfManager(nullptr);
    deleteAllInputs();
    QList<OSCOutPort::Ptr> old;
    {
        auto g = outPorts_.writeGuard();
        old.swap(outPorts_.array());
    }
    for (const auto& p : old)
        p->prepareToBeDeleted();
}
