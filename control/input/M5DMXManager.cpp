/*
 * Owns the dedicated DMX ports and keeps them in step with the base class. A dedicated port stands
 * in two lists, its typed one and the base's ports(), so code that adds or removes one must treat
 * both. Ports call back through the delegate protocol: received channels go on to the input's node
 * update, and set-up changes become notifications. Creation, deletion and loading also raise
 * _replyToDiscovery. A snapshot stores ports in list order without their indexes, so a load
 * numbers them afresh.
 */
#include "control/input/M5DMXManager.h"

#include "control/input/InputSeams.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/osc/OSCAddressSpace.h"

#include <QSet>

namespace {
// The dictionaries of a stored list, at most `max` of them; other entries are skipped.
QList<QVariantMap> entriesOf(const QVariant& v, const char* key)
{
    QList<QVariantMap> out;
    if (v.typeId() != QMetaType::QVariantList)
        return out;
    for (const QVariant& e : v.toList()) {
        if (e.typeId() != QMetaType::QVariantMap)
            continue;
        // Only accepted dictionaries count towards the limit. A list of exactly 256 loads in full
        // and logs nothing; the 257th logs once and ends the loop.
        if (out.size() == M5DMXManager::kMaxLoadedPorts) {
            PLLog("\t\terr: \"%s\" holds more than %d ports; the rest are left out", key, M5DMXManager::kMaxLoadedPorts);
            break;
        }
        out.append(e.toMap());
    }
    return out;
}
} // namespace

// The local static is initialised once, even when several threads ask at the same time; the others
// wait until start() has returned.
const M5DMXManager::Ptr& M5DMXManager::mainManager()
{
    // Never destroyed: its threads and sockets live until the process ends, and a teardown during
    // exit would meet objects that are already gone.
    static const Ptr* manager = new Ptr([] {
        Ptr m = create();
        m->start();
        return m;
    }());
    return *manager;
}

M5DMXManager::Ptr M5DMXManager::create(const PLLightingSettings& settings)
{
    // _self() needs a shared owner: shared_from_this() throws on an object that no shared_ptr
    // owns.
    return std::make_shared<M5DMXManager>(settings);
}

M5DMXManager::M5DMXManager(const PLLightingSettings& settings) : PLLightingManager(settings)
{
    dmxNode_ = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QStringLiteral("/DMX"), true);
    if (dmxNode_)
        dmxNode_->setHiddenInMenu(true);
}

M5DMXManager::~M5DMXManager()
{
    stop();   // the threads call this class's overrides
    // Others may still hold a port, so its nodes are taken out of the address space here instead
    // of living on with it.
    for (const auto& p : dedicatedInputs_.lockCreateArrayCopy())
        p->prepareToBeDeleted();
    for (const auto& p : dedicatedOutputs_.lockCreateArrayCopy())
        p->prepareToBeDeleted();
}

QString M5DMXManager::description() const
{
    return QStringLiteral("<M5DMXManager %1 in, %2 out>").arg(dedicatedInputs_.lockCount()).arg(dedicatedOutputs_.lockCount());
}

// Weak, because the manager owns the ports and a strong pointer back would keep both alive for
// ever. Not for use in the constructor or destructor, where there is no shared owner to take it
// from.
std::weak_ptr<DMXPortDelegateProtocol> M5DMXManager::_self()
{
    return std::static_pointer_cast<M5DMXManager>(shared_from_this());
}

void M5DMXManager::_post(const char* name)
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(name), this);
}

// Indexes are not stored: with inputs 1 and 3 left, input 3 is saved second and comes back as
// index 2, publishing under /DMX/2.
QVariantMap M5DMXManager::createSnapshot() const
{
    QVariantList inputs, outputs;
    for (const auto& p : dedicatedInputs_.lockCreateArrayCopy())
        inputs.append(p->createSnapshot());
    for (const auto& p : dedicatedOutputs_.lockCreateArrayCopy())
        outputs.append(p->createSnapshot());
    return {{QStringLiteral("dedicatedInputs"), inputs}, {QStringLiteral("dedicatedOutputs"), outputs}};
}

void M5DMXManager::loadSnapshot(const QVariantMap& snapshot)
{
    // The old ports go first, so that their channel nodes have left the address space before
    // the new ports publish theirs.
    const auto oldInputs = dedicatedInputs_.lockCreateArrayCopy();
    const auto oldOutputs = dedicatedOutputs_.lockCreateArrayCopy();
    // The dedicated lists are emptied before the teardown, so that a thread copying them finds no
    // port that is half torn down; the two copies keep the ports alive meanwhile.
    dedicatedInputs_.lockRemoveAllObjects();
    dedicatedOutputs_.lockRemoveAllObjects();
    for (const auto& p : oldInputs) {
        // One by one, since ports() may also hold ports that are not dedicated and must stay.
        ports().lockRemoveIdenticalPtr(p);
        p->prepareToBeDeleted();
    }
    for (const auto& p : oldOutputs) {
        ports().lockRemoveIdenticalPtr(p);
        p->prepareToBeDeleted();
    }

    // The manager becomes each port's delegate once the port holds its stored address, so the
    // load itself reports nothing port by port.
    const auto self = _self();
    const QList<QVariantMap> inEntries = entriesOf(snapshot.value(QStringLiteral("dedicatedInputs")), "dedicatedInputs");
    QList<M5DMXInputPort::Ptr> inputs;
    for (qsizetype i = 0; i < inEntries.size(); ++i) {
        auto p = std::make_shared<M5DMXInputPort>();
        dedicatedInputs_.lockAddObject(p);
        ports().lockAddObject(p);
        p->setPortMode(DMXPort::PortModeReceive);
        inputs.append(p);
    }
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        // The index comes first because it publishes the channel nodes that the stored names are
        // then applied to.
        inputs[i]->setPortIndex(int(i + 1));
        inputs[i]->loadSnapshot(inEntries[i]);
        inputs[i]->setDelegate(self);
    }

    const QList<QVariantMap> outEntries = entriesOf(snapshot.value(QStringLiteral("dedicatedOutputs")), "dedicatedOutputs");
    QList<M5DMXOutputPort::Ptr> outputs;
    for (qsizetype i = 0; i < outEntries.size(); ++i) {
        auto p = std::make_shared<M5DMXOutputPort>();
        dedicatedOutputs_.lockAddObject(p);
        ports().lockAddObject(p);
        p->setPortMode(DMXPort::PortModeSend);
        outputs.append(p);
    }
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        outputs[i]->setPortIndex(int(i + 1));
        outputs[i]->loadSnapshot(outEntries[i]);
        outputs[i]->setDelegate(self);
    }

    _replyToDiscovery.store(true);
    // The manager stands for its own ports' set-up: the menus that list the outputs (filled
    // before the launch's load ends) hear of the load as of any other change.
    const auto d = delegate();
    // A delegate other than the manager is told first and the manager posts afterwards. When the
    // manager is its own delegate, the comparison below keeps it from posting twice. The null port
    // stands for the whole set.
    if (d)
        d->portSetupChanged(nullptr);
    if (d.get() != static_cast<DMXPortDelegateProtocol*>(this))
        portSetupChanged(nullptr);
}

void M5DMXManager::saveDedicatedToDefaults()
{
    const QVariantMap snapshot = createSnapshot();
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.registerDefaults({{QStringLiteral("dmxManager"), snapshot}});
    defaults.setObject(snapshot, QStringLiteral("dmxManager"));
    defaults.synchronize();
}

// Packs an address as subnet × 16 + universe, over dedicated and other ports alike: with 0, 1, 2
// and 5 used the result is 3. The result has no upper bound here; 256 means that the wire is full
// and is left to _noFreeAddress().
qint64 M5DMXManager::_lowestFreeAddress() const
{
    QSet<qint64> used;
    for (const DMXPort::Ptr& p : ports().lockCreateArrayCopy())
        used.insert(qint64(p->subNet()) * 16 + p->universe());
    qint64 v = 0;
    while (used.contains(v))
        ++v;
    return v;
}

bool M5DMXManager::_noFreeAddress(qint64 v)
{
    if (v < ArtNetWire::kPortAddresses)
        return false;
    // A port beyond subnet 15 would be made only to fail at every send.
    PLLog("\t\terr: every Art-Net address is in use: no new DMX port");
    _replyToDiscovery.store(true);
    // The caller has already announced a change, so the refusal still sends the closing
    // notification.
    _post("PLDMXSetupChangedNotification");
    return true;
}

int M5DMXManager::_unusedInputIndex() const
{
    // count + 1, unless a remaining input already publishes under that index (one was deleted
    // before it): two inputs must never share channel addresses.
    QSet<int> used;
    const auto inputs = dedicatedInputs_.lockCreateArrayCopy();
    for (const auto& p : inputs)
        used.insert(p->portIndex());
    // With inputs 1 and 3 left the count gives 3, which is in use, so the new input gets 4.
    int index = int(inputs.size()) + 1;
    while (used.contains(index))
        ++index;
    return index;
}

M5DMXInputPort::Ptr M5DMXManager::createNewDedicatedInput()
{
    _post("PLDMXSetupAboutToChangeNotification");
    const qint64 v = _lowestFreeAddress();
    if (_noFreeAddress(v))
        return nullptr;
    auto p = std::make_shared<M5DMXInputPort>();
    // Address 18 becomes subnet 1, universe 2. Address and index are set before the port joins the
    // lists, and the delegate comes last, so that the set-up steps are not reported one by one and
    // a creation posts one pair of notifications.
    p->setSubNet(int(v / 16));
    p->setUniverse(int(v % 16));
    p->setPortIndex(_unusedInputIndex());
    dedicatedInputs_.lockAddObject(p);
    ports().lockAddObject(p);
    p->setPortMode(DMXPort::PortModeReceive);
    p->setDelegate(_self());
    _replyToDiscovery.store(true);
    _post("PLDMXSetupChangedNotification");
    return p;
}

M5DMXOutputPort::Ptr M5DMXManager::createNewDedicatedOutput()
{
    _post("PLDMXSetupAboutToChangeNotification");
    const qint64 v = _lowestFreeAddress();
    if (_noFreeAddress(v))
        return nullptr;
    auto p = std::make_shared<M5DMXOutputPort>();
    p->setSubNet(int(v / 16));
    p->setUniverse(int(v % 16));
    p->setPortIndex(int(dedicatedOutputs_.lockCount()) + 1);
    dedicatedOutputs_.lockAddObject(p);
    ports().lockAddObject(p);
    p->setPortMode(DMXPort::PortModeSend);
    p->setDelegate(_self());
    _replyToDiscovery.store(true);
    _post("PLDMXSetupChangedNotification");
    return p;
}

void M5DMXManager::deletePort(const DMXPort::Ptr& port)
{
    if (!port)
        return;
    // Switched off before it leaves the lists and loses its nodes. At most one of the casts below
    // matches; a port of neither kind has only ports() to leave.
    port->setPortMode(DMXPort::PortModeOff);
    if (const auto in = std::dynamic_pointer_cast<M5DMXInputPort>(port))
        dedicatedInputs_.lockRemoveIdenticalPtr(in);
    if (const auto out = std::dynamic_pointer_cast<M5DMXOutputPort>(port))
        dedicatedOutputs_.lockRemoveIdenticalPtr(out);
    port->prepareToBeDeleted();
    ports().lockRemoveIdenticalPtr(port);
    _post("PLDMXSetupChangedNotification");
    _replyToDiscovery.store(true);
}

void M5DMXManager::deleteAllPorts()
{
    for (const auto& p : dedicatedInputs_.lockCreateArrayCopy())
        p->prepareToBeDeleted();
    for (const auto& p : dedicatedOutputs_.lockCreateArrayCopy())
        p->prepareToBeDeleted();
    dedicatedInputs_.lockRemoveAllObjects();
    dedicatedOutputs_.lockRemoveAllObjects();
    PLLightingManager::deleteAllPorts();
}

void M5DMXManager::startDMXDetect()
{
    // Each input keeps its own request, so several inputs may each report a channel.
    for (const auto& p : dedicatedInputs_.lockCreateArrayCopy())
        p->startDMXDetect();
}

bool M5DMXManager::_receivedArtNetPollReply(const ArtNetWire::PollReply& reply, std::uint32_t fromAddr)
{
    // A flood of the same reply, or of replies with no room left, must not flood the observers.
    if (!PLLightingManager::_receivedArtNetPollReply(reply, fromAddr))
        return false;
    _post("PLDMXSetupChangedNotification");
    return true;
}

void M5DMXManager::threadProc()
{
    // The fixtures write their channels first, so their values go out in the same pass.
    InputSeams::dmxFixturesPortsWillSend();
    PLLightingManager::threadProc();
}

void M5DMXManager::portSetupChanged(const std::shared_ptr<DMXPort>& port)
{
    (void)port;
    _post("PLDMXSetupChangedNotification");
}

void M5DMXManager::portChannelsUpdated(const std::shared_ptr<DMXPort>& port)
{
    // A port that is no dedicated input gives a null cast and is ignored.
    if (auto* in = dynamic_cast<M5DMXInputPort*>(port.get()))
        in->updateNodeValues();
}

bool M5DMXManager::portWillSend(const std::shared_ptr<DMXPort>& port)
{
    (void)port;
    return true;
}
