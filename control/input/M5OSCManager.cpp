/*
 * Routes incoming OSC messages to nodes, keeps the ports in the user defaults and answers the
 * OSCQuery server's questions. A message enters at receivedOSCMessage, which tries published
 * names, then remembered routes, then the tree; a plain address is looked up under OSC, where
 * missing nodes are made up to a limit. Input threads share the route table and the node count
 * without a common lock on the reading side. Outgoing OSCQuery values take a separate way, through
 * publishToOSCQuery and an address space of their own.
 */
#include "control/input/M5OSCManager.h"

#include "control/input/DIZAZQueryServingServer.h"
#include "control/input/InputSeams.h"
#include "control/input/M5OSCInPort.h"
#include "control/input/M5OSCOutPort.h"
#include "control/input/M5OSCZeroConfManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLPaths.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/osc/OSCPacket.h"
#include "platform/oscquery/OSCNodeAdditions.h"

#include <QJsonObject>
#include <QSysInfo>
#include <mutex>
#include <vector>

const QString M5OSCManager::kInPortsDefaultsKey = QStringLiteral("OSCInPortSnapshotArray2");
// Read by loadPortsFromDefaults when the newer key holds no list; saving writes the newer key
// alone.
const QString M5OSCManager::kLegacyInPortsDefaultsKey = QStringLiteral("OSCInPortSnapshotArray");
const QString M5OSCManager::kOutPortsDefaultsKey = QStringLiteral("OSCOutPortArray");
const QString M5OSCManager::kRegexDefaultsKey = QStringLiteral("oscRegexEnabled");
const QString M5OSCManager::kOSCQueryEnabledDefaultsKey = QStringLiteral("oscqEnabled");
const QString M5OSCManager::kMaxCreatedNodesDefaultsKey = QStringLiteral("OSCMaxCreatedNodes");
const QString M5OSCManager::kDetectNodeKey = QStringLiteral("node");

namespace {
const QString kOSC = QStringLiteral("OSC");
const QString kMirx = QStringLiteral("Mirx");
const QString kOSCQUERY = QStringLiteral("OSCQUERY");
const QString kPortLabel = QStringLiteral("portLabel");

std::atomic<bool> g_regexMatching{false};

// The OSCQuery input port is one per process; the first manager opens it and is its delegate
// (a later one adopts it when that manager has gone).
std::mutex g_queryPortLock;
OSCInPort::Ptr g_queryPort;

// Whether anyone observes the detect or non-detect posts: most of the time nobody learns, and a
// post builds its user info. Asked again only after the observers changed; the answer and the
// change count it holds for travel in one word, as every input thread updates it.
std::atomic<std::uint64_t> g_detectListened{~std::uint64_t(0)};   // change count << 1 | listened

// With change count 5 and a listener the word is 11: 11 >> 1 gives 5 and the low bit gives true.
// The count is read before the observers are asked, so a change in between leaves an outdated
// count stored and the next call asks again.
bool detectListened()
{
    auto& center = NotificationCenter::defaultCenter();
    const std::uint64_t changes = center.observersChanged();
    const std::uint64_t known = g_detectListened.load(std::memory_order_acquire);
    if (known >> 1 == changes)   // (the first value matches no count)
        return (known & 1) != 0;
    const bool listened = center.hasObservers(DIZAZDetectNotification) || center.hasObservers(DIZAZNonDetectNotification);
    g_detectListened.store((changes << 1) | (listened ? 1 : 0), std::memory_order_release);
    return listened;
}

void postDetect(const OSCMessage::Ptr& msg, const OSCNode::Ptr& node)
{
    if (!detectListened())
        return;
    // One user-info map per input thread, filled for the post and emptied after it: no map is
    // built per message, and no node is kept alive by it.
    thread_local QVariantMap info{{M5OSCManager::kDetectNodeKey, QVariant()}};
    info[M5OSCManager::kDetectNodeKey] = QVariant::fromValue(node);
    NotificationCenter::defaultCenter().post(DIZAZDetectNotification, msg.get(), info);
    info[M5OSCManager::kDetectNodeKey] = QVariant();
}

void postNonDetect(const OSCMessage::Ptr& msg)
{
    if (detectListened())
        NotificationCenter::defaultCenter().post(DIZAZNonDetectNotification, msg.get());
}

// The steady clock does not jump when the system time is set, so the spacing of recounts in
// _reserveCreatedNodes holds.
std::int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

// --- process-wide

void M5OSCManager::_classSetUp()
{
    static std::once_flag once;
    // Later calls do nothing, so a setting made through setOSCRegexMatching is not overwritten
    // from the defaults again.
    std::call_once(once, [] {
        g_regexMatching.store(UserDefaults::standardUserDefaults().boolForKey(kRegexDefaultsKey));
        (void)OSCAddressSpace::mainAddressSpace();
        (void)oscQueryAddressSpace();
        (void)oscQueryServer();
    });
}

const M5OSCManager::Ptr& M5OSCManager::mainManager()
{
    // Never destroyed: its threads and sockets live until the process ends, and a teardown during
    // exit would meet objects that are already gone.
    static const Ptr* manager = new Ptr([] {
        Ptr m = create();
        oscQueryServer().setDelegate(std::static_pointer_cast<DIZAZQueryServerDelegate>(m));
        return m;
    }());
    return *manager;
}

// Relaxed is enough because no other data is published through this flag; a message handled during
// a change may still go by the former setting.
bool M5OSCManager::oscRegexMatching() { return g_regexMatching.load(std::memory_order_relaxed); }
void M5OSCManager::setOSCRegexMatching(bool on) { g_regexMatching.store(on); }

// One space for the process, apart from the space_ a manager routes its plain messages into. The
// static is initialised once even if several threads ask first at the same time.
const OSCAddressSpace::Ptr& M5OSCManager::oscQueryAddressSpace()
{
    static const OSCAddressSpace::Ptr space = [] {
        OSCAddressSpace::Ptr s = OSCAddressSpace::createWithName(QStringLiteral("/"));
        s->setNodeType(OSCNodeDirectory);
        s->setOSCDescription(QStringLiteral("root node"));
        return s;
    }();
    return space;
}

DIZAZQueryServer& M5OSCManager::oscQueryServer()
{
    static DIZAZQueryServer* const server = [] {
        auto* s = new DIZAZQueryServingServer(QStringLiteral("Mirx6-OSCQuery"));   // lives for the run
        s->setBonjourName(QSysInfo::machineHostName());
        s->setHTMLDirectory(PLResourcesFolder() + QStringLiteral("/oscqueryhtml"));
        return s;
    }();
    return *server;
}

OSCInPort::Ptr M5OSCManager::oscQueryInPort()
{
    std::lock_guard g(g_queryPortLock);
    return g_queryPort;
}

void M5OSCManager::setOSCQueryServerEnabled(bool enabled)
{
    if (enabled)
        oscQueryServer().start();
    else
        oscQueryServer().stop();
}

bool M5OSCManager::oscQueryServerEnabled() { return oscQueryServer().isRunning(); }

bool M5OSCManager::oscQueryServerEnabledInDefaults()
{
    // A missing entry, or one that does not read as a boolean, counts as enabled.
    return PLSnapshotValue::boolean(UserDefaults::standardUserDefaults().objectForKey(kOSCQueryEnabledDefaultsKey)).value_or(true);
}

bool M5OSCManager::wasOSCQueryServerAskedToListenToAddress(const QString& address)
{
    const DIZAZQueryServer& s = oscQueryServer();
    return s.isRunning() && s.isAnyClientListeningToOSCAddress(address);
}

OSCNode::Ptr M5OSCManager::nodeFromDetectNotification(const PLNotification& n)
{
    // Gives a null pointer when the notification carries no node, so callers must test the result.
    return n.userInfo.value(kDetectNodeKey).value<OSCNode::Ptr>();
}

// --- set-up and teardown

M5OSCManager::M5OSCManager(std::shared_ptr<OSCAddressSpace> space, UserDefaults* defaults)
    : space_(space ? std::move(space) : OSCAddressSpace::mainAddressSpace()),
      defaults_(defaults ? defaults : &UserDefaults::standardUserDefaults())
{
    // Needs space_ and defaults_, which the initialiser list has filled by now: the main address
    // space and the standard defaults stand in for null arguments.
    _makeDedicatedSources(M5DedicatedSourceKind::osc(), space_, defaults_);
    setZeroConfManager(std::make_unique<M5OSCZeroConfManager>(this, kOSCZeroConfServiceType));
    setInPortLabelBase(QStringLiteral("Mirx6"));
}

// The qualified name states which version runs, as a virtual call in a destructor goes no further
// than this class anyway. A manager that was prepared earlier passes through it a second time
// here.
M5OSCManager::~M5OSCManager() { M5OSCManager::prepareToBeDeleted(); }

// Cannot be part of the constructor: weak_from_this() is empty until a shared_ptr owns the
// manager, and the query port would be given no delegate.
void M5OSCManager::_generalInit()
{
    {
        std::lock_guard g(g_queryPortLock);
        if (!g_queryPort) {
            const InPortFactory make = inPortClass();
            // The counter is wider than a port number on purpose: in 16 bits, 65535 + 1 would be 0
            // and the loop would not end when no port is free.
            for (std::uint32_t port = kOSCQueryInPortFirst; port <= 65535 && !g_queryPort; ++port)
                g_queryPort = make(std::uint16_t(port), QString());
            if (!g_queryPort)
                PLLog("\t\terr: found no free UDP port for the OSCQuery input, in %s", __func__);
        }
        if (g_queryPort && !g_queryPort->delegate()) {
            g_queryPort->setPortLabel(QStringLiteral("Mirx6 OSCQuery Input"));
            g_queryPort->setDelegate(weak_from_this());
            g_queryPort->start();
        }
    }
    // The address of a base part can differ from that of the whole object, so the cast settles
    // which of them the notification centre is given.
    const void* self = static_cast<const OSCManager*>(this);
    auto& center = NotificationCenter::defaultCenter();
    aboutToChangeObserver_ = PLObserverToken(center.addObserver(
        QStringLiteral("OSCOutPortsAboutToChangeNotification"), self, [this](const PLNotification&) { oscOutputsAboutToChangeNotification(); }));
    changedObserver_ = PLObserverToken(center.addObserver(
        QStringLiteral("OSCOutPortsChangedNotification"), self, [this](const PLNotification&) { oscOutputsChangedNotification(); }));
}

void M5OSCManager::prepareToBeDeleted()
{
    // The observers go first: their lambdas hold a bare this and must not be called while the base
    // class takes the manager apart.
    aboutToChangeObserver_.reset();
    changedObserver_.reset();
    OSCManager::prepareToBeDeleted();
}

QString M5OSCManager::computerName() const { return QSysInfo::machineHostName(); }

OSCManager::InPortFactory M5OSCManager::inPortClass() const
{
    return [](std::uint16_t port, const QString& label) -> OSCInPort::Ptr { return M5OSCInPort::createWithPort(port, label); };
}

OSCManager::OutPortFactory M5OSCManager::outPortClass() const
{
    return [](const QString& address, std::uint16_t port, const QString& label) -> OSCOutPort::Ptr {
        return M5OSCOutPort::createWithAddress(address, port, label);
    };
}

// --- ports in the defaults

void M5OSCManager::savePortsToDefaults()
{
    QVariantList ins, outs;
    for (const auto& p : inPortArray().lockCreateArrayCopy())
        ins.append(p->createSnapshot());
    for (const auto& p : outPortArray().lockCreateArrayCopy()) {
        // An output of another class fails the cast and is saved; leaving a port out takes an
        // M5OSCOutPort that says so.
        const auto own = std::dynamic_pointer_cast<M5OSCOutPort>(p);
        if (!own || !own->keptOutOfDefaults())
            outs.append(p->createSnapshot());
    }
    defaults_->registerDefaults({{kInPortsDefaultsKey, ins}, {kOutPortsDefaultsKey, outs}});
    defaults_->setObject(ins, kInPortsDefaultsKey);
    defaults_->setObject(outs, kOutPortsDefaultsKey);
    defaults_->synchronize();
}

void M5OSCManager::clearPortsFromDefaults()
{
    deleteAllInputs();
    deleteAllOutputs();
    // Writes the emptied arrays instead of removing the keys. The next load then finds a list
    // under the newer key and does not turn to the legacy one, so old inputs do not come back.
    savePortsToDefaults();
}

void M5OSCManager::_loadInputsFrom(const QVariantList& entries, bool legacy)
{
    // An entry is either a snapshot map or a bare port number. A boolean is turned away before the
    // integer is read, so that true cannot end up as port 1; a number outside 0 to 65535 is
    // skipped.
    for (const QVariant& e : entries) {
        if (e.typeId() == QMetaType::QVariantMap) {
            QVariantMap snap = e.toMap();
            if (legacy) {
                // A legacy label gets the computer's name in front: "Main" on a host called studio
                // becomes "studio Main". A snapshot without a label string is used unchanged.
                if (const auto label = PLSnapshotValue::string(snap.value(kPortLabel)))
                    snap.insert(kPortLabel, QStringLiteral("%1 %2").arg(computerName(), *label));
            }
            createNewInputFromSnapshot(snap);
        } else if (e.typeId() != QMetaType::Bool) {
            if (const auto port = PLSnapshotValue::integer(e, 0, 65535))
                createNewInputForPort(std::uint16_t(*port));
        }
    }
}

void M5OSCManager::loadPortsFromDefaults()
{
    const QVariant ins = defaults_->objectForKey(kInPortsDefaultsKey);
    const QVariant legacy = defaults_->objectForKey(kLegacyInPortsDefaultsKey);
    // A list under the newer key wins even when it is empty. If neither key holds a list, the
    // present inputs are kept.
    if (ins.typeId() == QMetaType::QVariantList) {
        deleteAllInputs();
        _loadInputsFrom(ins.toList(), false);
    } else if (legacy.typeId() == QMetaType::QVariantList) {
        deleteAllInputs();
        _loadInputsFrom(legacy.toList(), true);
    }
    // Reached with no inputs when nothing was stored, when the list was empty, or when none of its
    // entries gave a port.
    if (inPortArray().lockCount() == 0)
        createNewInput();

    const QVariant outs = defaults_->objectForKey(kOutPortsDefaultsKey);
    // Without a stored list the present outputs and the zeroconf manager stay as they are; unlike
    // the inputs, the outputs get no substitute.
    if (outs.typeId() == QMetaType::QVariantList) {
        deleteAllOutputs();
        for (const QVariant& e : outs.toList())
            if (e.typeId() == QMetaType::QVariantMap)
                createNewOutputFromSnapshot(e.toMap());
        // Advertised services are resolved into outputs again.
        setZeroConfManager(std::make_unique<M5OSCZeroConfManager>(this, kOSCZeroConfServiceType));
    }
}

// --- incoming OSC

void M5OSCManager::receivedOSCMessage(const OSCMessage::Ptr& msg)
{
    // The value count matters for the next step, which takes the first value without a test of its
    // own.
    if (!msg || deleted() || msg->address().isEmpty() || msg->valueCount() == 0)
        return;
    // A MIDI value would go to the MIDI manager without a source node, which it ignores: such a
    // message reaches no node.
    if (msg->valueArray().first()->type() == OSCValMIDI)
        return;
    const QString& address = msg->address();
    // With the setting off, an address containing wildcard characters is treated as a plain one
    // and looked up literally.
    const bool wild = oscRegexMatching() && msg->wildcardsInAddress();

    // Null means that no published name exists, which is why isNull() is asked and not isEmpty().
    // Such a message goes to the dedicated address or nowhere, and neither detect post is made for
    // it. As a wildcard address it is dropped.
    const QString published = dedicated_->_publishedNameForSourceKey(address);
    if (!published.isNull()) {
        if (wild)
            return;
        if (const OSCNode::Ptr n = space_->findNodeForAddress(dedicated_->dedicatedAddressForPublishedName(published), false))
            n->dispatchMessage(msg);
        return;
    }

    if (!wild) {
        // Routes are remembered only for plain addresses that went under OSC, at the end of this
        // method, so a hit can skip the tests on the first component.
        if (const OSCNode::Ptr n = _cachedRoute(address)) {
            n->dispatchMessage(msg);
            postDetect(msg, n);
            return;
        }
    }

    // Read before the lookup: a route remembered with it is checked again after any later edit.
    const std::uint64_t generation = OSCNode::structureGeneration();
    QStringList path = OSCAddressSpace::addressArrayForString(address);
    if (path.isEmpty()) {
        postNonDetect(msg);
        return;
    }
    // These addresses are used as they come, without a prefix, and reach existing nodes; a plain
    // one that is unknown makes no node and ends in a non-detect post.
    if (path.first() == kMirx) {
        if (wild)
            _dispatchToMatches(space_, path, msg);
        else
            _dispatchToExisting(space_, path, msg);
        return;
    }
    // Looked up in the OSCQuery space with the first component still in the path. Wildcards are
    // not expanded here, whatever the setting.
    if (path.first() == kOSCQUERY) {
        _dispatchToExisting(oscQueryAddressSpace(), path, msg);
        return;
    }
    // The prefix is added without a look at the path: /synth/freq becomes OSC, synth, freq, and
    // /OSC/synth becomes OSC, OSC, synth.
    path.prepend(kOSC);
    if (wild) {
        _dispatchToMatches(space_, path, msg);
        return;
    }
    if (const OSCNode::Ptr n = _plainNode(path)) {
        // The key is the address as received, the path the prefixed one, so _cachedRoute can
        // compare it with node names up to the root.
        _cacheRoute(address, n, path, generation);
        n->dispatchMessage(msg);
        postDetect(msg, n);
    } else {
        postNonDetect(msg);
    }
}

void M5OSCManager::_dispatchToMatches(const std::shared_ptr<OSCAddressSpace>& space, const QStringList& path,
                                      const OSCMessage::Ptr& msg)
{
    for (const OSCNode::Ptr& n : space->findNodesMatchingAddressArray(path))
        n->dispatchMessage(msg);
    // Posted whether or not nodes matched, since a pattern gives no single node to report.
    postNonDetect(msg);
}

// Creation is off, so incoming messages cannot add nodes through this way.
void M5OSCManager::_dispatchToExisting(const std::shared_ptr<OSCAddressSpace>& space, const QStringList& path,
                                       const OSCMessage::Ptr& msg)
{
    if (const OSCNode::Ptr n = space->findNodeForAddressArray(path, false)) {
        n->dispatchMessage(msg);
        postDetect(msg, n);
    } else {
        postNonDetect(msg);
    }
}

OSCNode::Ptr M5OSCManager::_cachedRoute(const QString& address)
{
    // Read before the checks: an edit made during the walk leaves an older number stored with the
    // route, and the next message walks again.
    const std::uint64_t generation = OSCNode::structureGeneration();
    const std::shared_ptr<const RouteTable> table = routes_.load();
    if (!table)
        return nullptr;
    const auto it = table->constFind(address);
    if (it == table->constEnd())
        return nullptr;
    const Route& r = **it;
    // The route holds its node weakly, so remembering an address does not keep a removed node
    // alive.
    const OSCNode::Ptr node = r.node.lock();
    if (!node || node->deleted())
        return nullptr;
    // No node of any tree moved or went since the route was checked: it still holds.
    if (r.generation.load(std::memory_order_acquire) == generation)
        return node;
    OSCNode::Ptr cur = node;
    // Compares from the leaf upwards: for OSC, synth, freq it checks freq, synth and OSC, and the
    // parent of OSC must then be space_. A renamed or moved node fails somewhere on the way; the
    // caller looks the address up again and replaces the route if it finds a node.
    for (qsizetype k = r.path.size() - 1; k >= 0; --k) {
        if (cur->nodeName() != r.path[k])
            return nullptr;
        cur = cur->parentNode();
        if (!cur)
            return nullptr;
    }
    if (cur != space_)
        return nullptr;
    // Checked as of `generation`: until the next edit the walk above need not be repeated. (An
    // older generation stored over it by another thread only costs that walk again.)
    r.generation.store(generation, std::memory_order_release);
    return node;
}

void M5OSCManager::_cacheRoute(const QString& address, const OSCNode::Ptr& node, const QStringList& path,
                               std::uint64_t generation)
{
    // Longer addresses still reach their nodes, by a full lookup for each message.
    if (address.size() > kMaxRoutedAddressLength)
        return;
    std::shared_ptr<const RouteTable> dropped;   // released after the lock
    // Without the lock, two threads could copy the same table and the later publish would lose the
    // other's route.
    std::lock_guard g(routeEditLock_);
    dropped = routes_.load();
    // Readers use the published table without a lock, so it is never edited in place: a copy is
    // changed and then published whole.
    auto next = std::make_shared<RouteTable>();
    // A full table is dropped and begun afresh with the new route alone, which bounds its size.
    // Replacing a known address adds no entry, so the others are kept. The copy shares the Route
    // objects, so a generation renewed through the old table counts in the new one too.
    if (dropped && (dropped->size() < kMaxRoutes || dropped->contains(address)))
        *next = *dropped;
    next->insert(address, std::make_shared<const Route>(node, path, generation));
    routes_.publish(std::move(next));
}

OSCNode::Ptr M5OSCManager::_plainNode(const QStringList& path)
{
    if (OSCNode::Ptr n = space_->findNodeForAddressArray(path, false))
        return n;
    // How much of the path is there already: the rest is what this message would make.
    OSCNode::Ptr cur = space_;
    // If OSC and synth exist on the way to OSC, synth, osc, freq, have ends at 2 and two nodes are
    // missing.
    qsizetype have = 0;
    for (; have < path.size(); ++have) {
        OSCNode::Ptr next = cur->findLocalNodeNamed(path[have], false);
        if (!next)
            break;
        cur = std::move(next);
    }
    // All missing names are checked before any node is made, so a refusal leaves no half-built
    // path. Names already in the tree are not measured. The log speaks at refusal 1, 1000, 2000
    // and so on.
    for (qsizetype k = have; k < path.size(); ++k) {
        if (path[k].size() > kMaxCreatedNameLength) {
            const std::uint64_t n = ++longNamesRefused_;
            if (n == 1 || n % 1000 == 0)
                PLLog("OSC input: no node made for an address with a component of more than %d characters (%llu so far)",
                      kMaxCreatedNameLength, static_cast<unsigned long long>(n));
            return nullptr;
        }
    }
    const qint64 missing = path.size() - have;
    // Reserved before the nodes are made, so that threads creating at the same time cannot pass
    // the limit together. Two threads making the same path both reserve it; the count may then lie
    // too high until a recount.
    if (!_reserveCreatedNodes(missing))
        return nullptr;
    OSCNode::Ptr n = space_->findNodeForAddressArray(path, true);
    // Hands the whole reservation back when the lookup gave no node.
    if (!n)
        createdNodes_.fetch_sub(missing);
    return n;
}

bool M5OSCManager::_reserveCreatedNodes(qint64 count)
{
    // Read on each call, so a changed default applies from the next new address on; an entry that
    // does not read as a suitable integer gives the built-in limit.
    const qint64 limit = PLSnapshotValue::integer(defaults_->objectForKey(kMaxCreatedNodesDefaultsKey), 0)
                             .value_or(kDefaultMaxCreatedNodes);
    // A negative count means that nobody has counted yet. Of several threads counting at once, the
    // first to store wins; the others' results are discarded, so they cannot wipe out a
    // reservation made since.
    qint64 unknown = -1;
    if (createdNodes_.load() < 0)
        createdNodes_.compare_exchange_strong(unknown, _countNodesUnderOSC());
    // The second round runs only after a recount, and it does not recount again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        qint64 cur = createdNodes_.load();
        // With a limit of 100 and 98 nodes, a request for 2 fits and one for 3 does not. A failed
        // exchange loads the current count into cur, so the limit is tested anew before the next
        // try.
        while (cur + count <= limit) {
            if (createdNodes_.compare_exchange_weak(cur, cur + count)) {
                // Room was found, so the next time the limit is reached it is logged again.
                // Testing first spares a write to the shared flag on each reservation.
                if (limitLogged_.load(std::memory_order_relaxed))
                    limitLogged_.store(false);
                return true;
            }
        }
        // Nodes may have gone since they were counted (removed, renamed away): look again, but
        // not more than once a second.
        std::int64_t last = lastRecount_.load();
        const std::int64_t now = nowMs();
        // The exchange lets one thread through to the recount; another that arrives at the same
        // moment gives up and its message is refused.
        if (attempt > 0 || now - last < 1000 || !lastRecount_.compare_exchange_strong(last, now))
            break;
        createdNodes_.store(_countNodesUnderOSC());
    }
    // The exchange tells who was first, so one thread logs and the rest stay silent until a
    // reservation succeeds again.
    if (!limitLogged_.exchange(true))
        PLLog("OSC input: reached the limit of %lld nodes under /OSC (user default \"%s\"); messages to new addresses "
              "reach no node",
              static_cast<long long>(limit), qPrintable(kMaxCreatedNodesDefaultsKey));
    return false;
}

// Counts the OSC node too, as _plainNode does when that node is missing: OSC with synth and freq
// below it makes 3. An open list takes the place of recursion, so a deep tree does not use up the
// call stack.
qint64 M5OSCManager::_countNodesUnderOSC() const
{
    const OSCNode::Ptr top = space_->findLocalNodeNamed(kOSC, false);
    if (!top)
        return 0;
    qint64 n = 0;
    std::vector<OSCNode::Ptr> todo{top};
    while (!todo.empty()) {
        const OSCNode::Ptr cur = std::move(todo.back());
        todo.pop_back();
        ++n;
        // Works on a copy of the child list, so other threads may add or remove children during
        // the count.
        for (const OSCNode::Ptr& c : cur->nodeContents().lockCreateArrayCopy())
            todo.push_back(c);
    }
    return n;
}

QString M5OSCManager::defaultEchoLabelForRawAddress(std::uint32_t address, std::uint16_t andPort) const
{
    // An output with both the address and the port is preferred; failing that, one with the same
    // address on another port lends its label. With neither, the string is null.
    if (const OSCOutPort::Ptr p = findOutputWithRawAddress(address, andPort))
        return p->portLabel();
    if (const OSCOutPort::Ptr p = findOutputWithRawAddress(address))
        return p->portLabel();
    return QString();
}

void M5OSCManager::oscOutputsAboutToChangeNotification() { InputSeams::oscOutputsAboutToChange(); }
void M5OSCManager::oscOutputsChangedNotification() { InputSeams::oscOutputsChanged(); }

// --- OSCQuery server delegate

QJsonObject M5OSCManager::hostInfoQueryFromServer(const DIZAZQueryServer& server)
{
    QJsonObject info;
    if (!server.name().isEmpty())
        info.insert(QStringLiteral("NAME"), server.name());
    // The entry is left out when no port could be opened for the query input.
    if (const OSCInPort::Ptr p = oscQueryInPort())
        info.insert(QStringLiteral("OSC_PORT"), int(p->port()));
    info.insert(QStringLiteral("OSC_TRANSPORT"), QStringLiteral("UDP"));
    // Tells a client which optional attributes and messages it can count on, so a flag must change
    // together with the support for it.
    info.insert(QStringLiteral("EXTENSIONS"), QJsonObject{
                                                  {QStringLiteral("TAGS"), false},
                                                  {QStringLiteral("ACCESS"), true},
                                                  {QStringLiteral("VALUE"), true},
                                                  {QStringLiteral("RANGE"), true},
                                                  {QStringLiteral("CLIPMODE"), false},
                                                  {QStringLiteral("UNIT"), false},
                                                  {QStringLiteral("CRITICAL"), false},
                                                  {QStringLiteral("HTML"), true},
                                                  {QStringLiteral("LISTEN"), true},
                                                  {QStringLiteral("IGNORE"), true},
                                                  {QStringLiteral("PATH_CHANGED"), true},
                                                  {QStringLiteral("PATH_RENAMED"), true},
                                                  {QStringLiteral("PATH_REMOVED"), true},
                                                  {QStringLiteral("PATH_ADDED"), true},
                                              });
    return info;
}

void M5OSCManager::serverReceivedOSCPacket(const DIZAZQueryServer& server, const char* bytes, qsizetype sized)
{
    (void)server;
    // Handled in the name of the query input port, which is null if none could be opened.
    OSCPacket::parseRawBuffer(bytes, sized, oscQueryInPort(), 0, 0);
}

bool M5OSCManager::serverWantsToListenTo(const DIZAZQueryServer& server, const QString& address)
{
    (void)server;
    // Asks about the present tree without creating: an address whose node does not exist yet is
    // declined.
    return oscQueryAddressSpace()->findNodeForAddress(address, false) != nullptr;
}

std::optional<DIZAZQueryReply> M5OSCManager::serverWantsReplyForQuery(const DIZAZQueryServer& server, const DIZAZQuery* query)
{
    (void)server;
    // No query gives no reply at all, whereas a query for an unknown path is answered with 404.
    if (!query)
        return std::nullopt;
    const OSCNode::Ptr node = oscQueryAddressSpace()->findNodeForAddress(query->path, false);
    if (!node)
        return DIZAZQueryReply(404);
    return OSCNodeAdditions::createReplyForOSCQuery(*node, *query);
}

void M5OSCManager::publishToOSCQuery(const OSCMessage::Ptr& msg)
{
    if (!msg)
        return;
    const QString address = msg->address();
    // The node first: a listening client's answer comes in on the server's thread, and must not
    // be overwritten by the value it answered.
    if (const OSCNode::Ptr node = oscQueryAddressSpace()->findNodeForAddress(address, false))
        node->dispatchMessage(msg);
    // The node above has its value even when this is false, as with a stopped server, so a client
    // that asks later can still read it.
    if (wasOSCQueryServerAskedToListenToAddress(address)) {
        const std::shared_ptr<OSCPacket> packet = OSCPacket::createWithContent(msg);
        // QByteArray copies the payload, so the bytes passed on do not depend on how long the
        // packet lives.
        if (packet)
            oscQueryServer().sendOSCPacketDataToClientsListeningToOSCAddress(QByteArray(packet->payload(), int(packet->bufferLength())), address);
    }
}
