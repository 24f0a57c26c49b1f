/*
 * Keeps a local address space in step with one remote OSCQuery server and passes its events to
 * delegates. Blocking requests run on addressSpaceQueue_, and their results go to the main thread,
 * where the tree is changed and delegates are told. A full fetch from "/" builds the tree and
 * retries until it succeeds or the remote goes; path events then refresh single nodes, and a
 * failed one falls back to a full fetch. OSC packets pass through a message cache to node values
 * and delegates, and listeners are counted per address so that the remote streams only what is
 * wanted.
 */
#include "control/input/M5OSCQueryServer.h"

#include "control/input/M5OSCManager.h"
#include "control/input/M5OSCNode.h"
#include "control/input/M5OSCOutPort.h"
#include "control/input/M5OSCQueryMirrorUpdate.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/osc/OSCPacket.h"

#include <algorithm>
#include <cmath>

namespace {

// In seconds. Path fetches use this fixed time-out, while root fetches lengthen theirs with the
// attempt number.
constexpr double kPathFetchStallTimeout = 30;
constexpr double kFirstOutPortLookup = 0.15;
constexpr int kMaxEventPathLength = 4096;

// Event paths come from the remote, so they are checked before a request or a tree change uses
// them. The limit counts QChars, and exactly 4096 still passes.
bool isEventPath(const QString& path)
{
    return path.startsWith(QLatin1Char('/')) && path.size() <= kMaxEventPathLength;
}

} // namespace

M5OSCQueryServer::Ptr M5OSCQueryServer::createWithServer(const std::shared_ptr<DIZAZQueryRemoteServer>& server)
{
    return createWithRemote(M5OSCQueryRemote::forServer(server));
}

// Creation takes two steps because shared_from_this() does not work inside the constructor and
// _generalInit needs it. A missing remote gives null.
M5OSCQueryServer::Ptr M5OSCQueryServer::createWithRemote(const std::shared_ptr<M5OSCQueryRemote>& remote, Scheduler scheduler)
{
    if (!remote)
        return nullptr;
    auto s = std::make_shared<M5OSCQueryServer>(remote, std::move(scheduler));
    s->_generalInit();
    return s;
}

M5OSCQueryServer::M5OSCQueryServer(const std::shared_ptr<M5OSCQueryRemote>& remote, Scheduler scheduler)
    : remote_(remote), scheduler_(std::move(scheduler)), as_(M5OSCAddressSpace::createWithName(QStringLiteral("/"))),
      addressSpaceQueue_(std::make_shared<SerialQueue>(QStringLiteral("com.palund.oscquery.addressspace")))
{
    // A scheduler passed in takes over the delays of both the first port lookup and the root
    // retries. The default borrows the queue by raw pointer, valid as long as this object holds
    // addressSpaceQueue_.
    if (!scheduler_)
        scheduler_ = [q = addressSpaceQueue_.get()](double seconds, std::function<void()> work) {
            q->asyncAfter(seconds, std::move(work));
        };
}

void M5OSCQueryServer::_generalInit()
{
    remote_->addDelegate(std::weak_ptr<DIZAZQueryRemoteServerDelegate>(shared_from_this()));
    // The strong self keeps the object alive until this first lookup has run on the main thread.
    scheduler_(kFirstOutPortLookup, [self = shared_from_this()] { runOnMain([self] { self->_findOutPortIfNeeded(); }); });
}

M5OSCQueryServer::~M5OSCQueryServer()
{
    {
        // Addresses still in the map were started and not yet stopped, so the remote is told to
        // stop each before the mirror goes.
        std::shared_lock g(listenLock_);
        for (auto it = listenArrays_.cbegin(); it != listenArrays_.cend(); ++it)
            remote_->stopListeningTo(it.key());
    }
    // Passes the raw pointer: by now weak references to this object have expired and can no longer
    // identify it.
    remote_->removeDelegate(this);
}

// A non-null result does not hold the remote itself. It may go right afterwards, so callers still
// have to cope with empty answers.
std::shared_ptr<M5OSCQueryRemote> M5OSCQueryServer::_liveRemote() const
{
    return remote_->isAlive() ? remote_ : nullptr;
}

QString M5OSCQueryServer::name() const
{
    return remote_->oscName();
}

QString M5OSCQueryServer::fullName() const
{
    // Without this check a lost remote would give a bare "-". With bonjour name "Studio" and OSC
    // name "synth" the result is "Studio-synth".
    if (!remote_->isAlive())
        return {};
    return QStringLiteral("%1-%2").arg(remote_->bonjourName(), remote_->oscName());
}

QString M5OSCQueryServer::description() const
{
    return QStringLiteral("<M5OSCQueryServer %1:%2, %3>")
        .arg(remote_->webServerAddressString())
        .arg(remote_->webServerPort())
        .arg(remote_->bonjourName());
}

// Null both before a port was found and after the found one has been destroyed; in the second case
// _findOutPortIfNeeded looks again.
OSCOutPort::Ptr M5OSCQueryServer::outPort() const
{
    std::lock_guard g(outPortLock_);
    return outPort_.lock();
}

std::shared_ptr<M5OSCQueryRemote> M5OSCQueryServer::actualServer() const
{
    return _liveRemote();
}

bool M5OSCQueryServer::isValid() const
{
    return remote_->isAlive();
}

bool M5OSCQueryServer::matchesServer(const DIZAZQueryRemoteServer* server) const
{
    return remote_->matches(server);
}

// --- output

void M5OSCQueryServer::_findOutPortIfNeeded()
{
    if (outPort())
        return;
    const QString address = remote_->oscServerAddressString();
    const std::uint16_t port = remote_->oscServerPort();
    // Liveness is tested after the two reads, so passing it means the remote existed during both
    // and the address and port belong together.
    if (!remote_->isAlive() || address.isEmpty() || port == 0)
        return;
    const M5OSCManager::Ptr& manager = M5OSCManager::mainManager();
    OSCOutPort::Ptr found = manager ? manager->findOutputWithAddress(address, port) : nullptr;
    // An output the manager already has is used as it stands. Only one created here is marked as
    // kept out of the defaults.
    if (!found && manager) {
        found = manager->createNewOutputToAddress(address, port);
        if (const auto own = std::dynamic_pointer_cast<M5OSCOutPort>(found))
            own->setKeptOutOfDefaults(true);
    }
    if (!found) {
        PLLog("\t\terr: couldn't make OSCOutPort for %s:%d in %s", qPrintable(address), int(port), __func__);
        return;
    }
    // The lock is taken just for the store, not during the calls to the manager. Only a weak
    // reference stays here, so the port must be owned elsewhere.
    std::lock_guard g(outPortLock_);
    outPort_ = found;
}

void M5OSCQueryServer::sendMessage(const OSCMessage::Ptr& msg)
{
    if (!msg) {
        PLLog("ERR: passed msg nil in %s", __func__);
        return;
    }
    if (!remote_->isAlive()) {
        PLLog("ERR: server nil in %s", __func__);
        return;
    }
    // Until a port has been found, messages are dropped without a log line.
    if (const OSCOutPort::Ptr out = outPort())
        out->sendThisMessage(msg);
}

// --- delegates

void M5OSCQueryServer::addDelegate(const std::weak_ptr<M5OSCQueryServerDelegate>& delegate)
{
    const auto d = delegate.lock();
    if (!d)
        return;
    std::lock_guard g(delegateLock_);
    // Compares the objects behind the weak pointers, so adding a delegate twice still brings it
    // one call per event.
    if (std::none_of(delegates_.begin(), delegates_.end(), [&](const auto& w) { return w.lock() == d; }))
        delegates_.push_back(delegate);
    std::erase_if(delegates_, [](const auto& w) { return w.expired(); });
}

void M5OSCQueryServer::removeDelegate(const M5OSCQueryServerDelegate* delegate)
{
    std::lock_guard g(delegateLock_);
    // An expired entry may be the one leaving from its destructor; it goes with the purge.
    std::erase_if(delegates_, [&](const auto& w) {
        const auto d = w.lock();
        return !d || d.get() == delegate;
    });
}

// Collects strong references under the lock and lets callers notify after it is released. A
// delegate can then add or remove itself from within a callback without a deadlock, and stays
// alive for that round.
QList<std::shared_ptr<M5OSCQueryServerDelegate>> M5OSCQueryServer::_delegates()
{
    QList<std::shared_ptr<M5OSCQueryServerDelegate>> out;
    std::lock_guard g(delegateLock_);
    for (const auto& w : delegates_)
        if (auto d = w.lock())
            out.append(std::move(d));
    return out;
}

void M5OSCQueryServer::informDelegatesOfAddressSpaceChange()
{
    const Ptr self = shared_from_this();
    for (const auto& d : _delegates())
        d->queryServerAddressSpaceChanged(self);
}

void M5OSCQueryServer::informDelegatesOfAddressSpaceRenamedFromTo(const QString& from, const QString& to)
{
    for (const auto& d : _delegates())
        d->queryServerAddressSpaceRenamedFromTo(from, to);
}

// Tells whether anyone heard the notice. The list is taken once, so the answer matches the
// delegates actually called.
bool M5OSCQueryServer::informDelegatesOfGoingOffline()
{
    const Ptr self = shared_from_this();
    const auto delegates = _delegates();
    for (const auto& d : delegates)
        d->queryServerGoingOffline(self);
    return !delegates.isEmpty();
}

// The notice counts as delivered only when a delegate was there to get it. With none registered
// the flag stays false, and a later call can try again.
void M5OSCQueryServer::_deliverOfflineNotice()
{
    if (offlineNoticeDelivered_.load())
        return;
    if (informDelegatesOfGoingOffline())
        offlineNoticeDelivered_.store(true);
}

// --- root fetch

double M5OSCQueryServer::_stallTimeoutForAttempt(int n)
{
    // Doubles from 30 seconds: attempt 0 gets 30, attempt 1 gets 60, attempt 3 gets 240, and from
    // attempt 6 on it stays at 1920. The clamp also keeps the shift in range.
    return 30.0 * double(1 << std::clamp(n, 0, 6));
}

double M5OSCQueryServer::_retryDelayForAttempt(int n)
{
    // Attempts 0 to 4 wait 1, 2, 4, 8 and 16 seconds, later ones 30.
    return n < 5 ? double(1 << std::max(n, 0)) : 30.0;
}

// Starts a fetch even while a resync is pending, since the handler belongs to this request.
// Setting the flag keeps _startRootResync from adding another beside it.
void M5OSCQueryServer::populateAddressSpaceWithCompletionBlock(std::function<void()> handler)
{
    rootResyncPending_.store(true);
    _fetchRootAttempt(0, std::move(handler));
}

void M5OSCQueryServer::_startRootResync()
{
    // exchange tests and sets in one step, so a burst of failed path fetches leads to one resync
    // instead of one each.
    if (rootResyncPending_.exchange(true))
        return;
    _fetchRootAttempt(0, {});
}

// One round of the retry chain: request on the queue, result on the main thread, then either
// finish or schedule round n + 1. The completion runs only after a usable reply has been applied;
// a lost remote ends the chain without it.
void M5OSCQueryServer::_fetchRootAttempt(int n, std::function<void()> completion)
{
    if (!_liveRemote()) {
        _rootResyncEnded();
        return;
    }
    const double stall = _stallTimeoutForAttempt(n);
    // Holds self strongly, so the mirror lives as long as the chain goes on. Path fetches hold it
    // weakly instead.
    addressSpaceQueue_->async([self = shared_from_this(), n, stall, completion = std::move(completion)] {
        const auto remote = self->_liveRemote();
        // Checked again because the block may have waited behind other requests. A remote that is
        // alive but no longer listed ends the chain too, or retries for a removed server would go
        // on.
        if (!remote || !remote->isListed()) {
            runOnMain([self] { self->_rootResyncEnded(); });
            return;
        }
        // Without an OSC address no output port can be looked up later, so the host info is
        // fetched first, here where blocking is allowed.
        if (remote->oscServerAddressString().isEmpty())
            remote->refreshHostInfoWithStallTimeout(stall);
        const std::optional<QJsonObject> reply = remote->jsonObjectForOSCMethodAtAddress(QStringLiteral("/"), QString(), stall);
        const bool usable = reply && M5OSCQueryMirrorUpdate::isUsableOSCQueryReply(*reply);
        runOnMain([self, n, completion, reply, usable] {
            // The order matters to observers: the port is looked up and the tree filled before
            // delegates are told, and the completion comes after them.
            if (usable) {
                self->_rootResyncEnded();
                self->_findOutPortIfNeeded();
                QJsonObject root = *reply;
                root[QStringLiteral("FULL_PATH")] = QStringLiteral("/");   // the reply to "/" describes "/"
                self->populateOSCNodeWithOSCQueryJSONObj(root);
                self->informDelegatesOfAddressSpaceChange();
                if (completion)
                    completion();
                // Catches a remote that went offline earlier, when no delegate was registered to
                // hear it. If the notice was already delivered, nothing happens.
                if (self->remote_->websocketWentOffline())
                    self->_deliverOfflineNotice();
                return;
            }
            // Logs attempts 0, 10, 20 and so on, so a long outage does not fill the log. The name
            // is spelled out because __func__ inside a lambda names the call operator.
            if (n % 10 == 0)
                PLLog("\t\terr: couldn't fetch the address space of %s, retrying, %s", qPrintable(self->fullName()),
                      "_fetchRootAttempt");
            // After attempt 0 fails, attempt 1 starts a second later with a 60 second time-out.
            self->scheduler_(_retryDelayForAttempt(n), [self, n, completion] { self->_fetchRootAttempt(n + 1, completion); });
        });
    });
}

void M5OSCQueryServer::populateOSCNodeWithOSCQueryJSONObj(const QJsonObject& obj)
{
    M5OSCQueryMirrorUpdate::populateOSCNodeWithOSCQueryJSONObj(*as_, obj);
}

void M5OSCQueryServer::syncWithQueue(const std::function<void()>& fn)
{
    addressSpaceQueue_->sync(fn);
}

// --- path events

void M5OSCQueryServer::_fetchPath(const QString& path)
{
    if (!isEventPath(path)) {
        PLLog("\t\terr: %s, path event without a usable path, ignored", __func__);
        return;
    }
    // The weak reference lets the mirror be destroyed while events are waiting. It is locked again
    // on the main thread, as the object may go between the two steps.
    addressSpaceQueue_->async([weak = weak_from_this(), path] {
        const Ptr self = weak.lock();
        if (!self)
            return;
        const auto remote = self->_liveRemote();
        std::optional<QJsonObject> reply;
        // With the remote gone the reply stays empty and takes the failure branch below, where the
        // resync ends at its own check for a live remote.
        if (remote)
            reply = remote->jsonObjectForOSCMethodAtAddress(path, QString(), kPathFetchStallTimeout);
        runOnMain([weak, path, reply] {
            const Ptr self = weak.lock();
            if (!self)
                return;
            // A failed path fetch leaves unknown what changed, so the whole tree is fetched
            // instead.
            if (!reply || !M5OSCQueryMirrorUpdate::isUsableOSCQueryReply(*reply)) {
                self->_startRootResync();
                return;
            }
            // The reply goes where it was asked for, whatever place it claims.
            QJsonObject obj = *reply;
            // Otherwise a reply for "/synth" claiming "/" would be applied to the root and remove
            // the root's other children.
            if (obj.value(QStringLiteral("FULL_PATH")).toString() != path) {
                PLLog("\t\terr: %s, reply for %s claims another FULL_PATH, placed where asked", "_fetchPath", qPrintable(path));
                obj[QStringLiteral("FULL_PATH")] = path;
            }
            self->populateOSCNodeWithOSCQueryJSONObj(obj);
            self->informDelegatesOfAddressSpaceChange();
        });
    });
}

void M5OSCQueryServer::remoteServerPathChanged(const std::shared_ptr<DIZAZQueryRemoteServer>&, const QString& path)
{
    _fetchPath(path);
}

void M5OSCQueryServer::remoteServerPathAdded(const std::shared_ptr<DIZAZQueryRemoteServer>&, const QString& path)
{
    // Handled like a change: applying the reply creates the node if it is missing.
    _fetchPath(path);
}

void M5OSCQueryServer::remoteServerPathRenamedFromTo(const std::shared_ptr<DIZAZQueryRemoteServer>&, const QString& from,
                                                     const QString& to)
{
    if (!isEventPath(from) || !isEventPath(to)) {
        PLLog("\t\terr: %s, rename without usable paths, ignored", __func__);
        return;
    }
    // Does no work on the queue but passes through it, so the rename lines up behind fetches
    // requested earlier instead of overtaking them.
    addressSpaceQueue_->async([weak = weak_from_this(), from, to] {
        runOnMain([weak, from, to] {
            const Ptr self = weak.lock();
            if (!self)
                return;
            self->as_->renameAddress(from, to);
            self->informDelegatesOfAddressSpaceRenamedFromTo(from, to);
        });
    });
}

void M5OSCQueryServer::remoteServerPathRemoved(const std::shared_ptr<DIZAZQueryRemoteServer>&, const QString& path)
{
    if (!isEventPath(path)) {
        PLLog("\t\terr: %s, removal without a usable path, ignored", __func__);
        return;
    }
    // Goes through the queue for the same reason as a rename: a fetch of this path asked for
    // earlier must not bring the node back afterwards.
    addressSpaceQueue_->async([weak = weak_from_this(), path] {
        runOnMain([weak, path] {
            const Ptr self = weak.lock();
            if (!self)
                return;
            self->as_->setNode(nullptr, path);
            self->informDelegatesOfAddressSpaceChange();
        });
    });
}

void M5OSCQueryServer::remoteServerWentOffline(const std::shared_ptr<DIZAZQueryRemoteServer>&)
{
    _deliverOfflineNotice();
}

// --- incoming OSC

void M5OSCQueryServer::remoteServerReceivedOSCPacket(const std::shared_ptr<DIZAZQueryRemoteServer>&, const char* bytes,
                                                     qsizetype sized)
{
    QString error;
    const std::optional<QList<OSCMessage::Ptr>> msgs = OSCPacket::parseMessages(bytes, sized, 0, 0, &error);
    // A packet that does not parse is dropped whole; none of its messages reach the cache.
    if (!msgs) {
        PLLog("\t\terr: %s, dropped a malformed OSC packet from %s: %s", __func__, qPrintable(fullName()), qPrintable(error));
        return;
    }
    for (const OSCMessage::Ptr& m : *msgs)
        _addMessage(m);
    dumpMessagesToDelegates();
}

void M5OSCQueryServer::_addMessage(const OSCMessage::Ptr& msg)
{
    // Nulls are kept out here because dumpMessagesToDelegates dereferences the cached messages
    // unchecked.
    if (!msg)
        return;
    std::lock_guard g(cacheLock_);
    msgCache_.append(msg);
}

void M5OSCQueryServer::dumpMessagesToDelegates()
{
    QList<OSCMessage::Ptr> msgs;
    {
        std::lock_guard g(cacheLock_);
        // The swap empties the cache under the lock, so a message is handed out once, and new ones
        // can be cached while these are being applied.
        msgs.swap(msgCache_);
    }
    for (const OSCMessage::Ptr& m : msgs) {
        // false keeps the lookup from creating nodes, so incoming messages cannot grow the tree. A
        // message without a matching node still goes to the delegates.
        const auto node = std::dynamic_pointer_cast<M5OSCNode>(as_->findNodeForAddress(m->address(), false));
        if (const M5OSCNodeValue::Ptr val = node ? node->nodeValue() : nullptr)
            val->applyOSCMessage(m);
    }
    // Delegates come after all values are applied, so one that reads the mirror during the call
    // finds this batch already in it.
    const Ptr self = shared_from_this();
    for (const auto& d : _delegates())
        d->queryServerReceivedOSCMessages(self, msgs);
}

// --- listening

void M5OSCQueryServer::addListener(const std::weak_ptr<const void>& listener, const QString& forAddress)
{
    if (listener.expired() || forAddress.isEmpty())
        return;
    const auto remote = _liveRemote();
    if (!remote) {
        PLLog("\t\tERR: %s, bailing, remote server nil", __func__);
        return;
    }
    // Decided under the locks but acted on after their release, so the remote is not called with
    // listenLock_ held.
    bool send = false;
    {
        std::unique_lock g(listenLock_);
        std::shared_ptr<ListenArray>& a = listenArrays_[forAddress];
        if (!a)
            a = std::make_shared<ListenArray>();
        std::lock_guard ga(a->lock);
        // Only the first listener of an address starts the stream: a second one on "/synth/cutoff"
        // is just added. Expired entries count as well, because the remote has not been told to
        // stop while they are in the list.
        send = a->listeners.empty();
        a->listeners.push_back(listener);
    }
    if (send)
        remote->startListeningTo(forAddress);
}

void M5OSCQueryServer::removeListener(const void* listener, const QString& forAddress)
{
    if (!listener || forAddress.isEmpty())
        return;
    // The shared pointer keeps the array valid even if another thread erases its map entry once
    // listenLock_ is released.
    std::shared_ptr<ListenArray> a;
    {
        std::shared_lock g(listenLock_);
        a = listenArrays_.value(forAddress);
    }
    if (!a)
        return;
    bool empty = false;
    {
        std::lock_guard ga(a->lock);
        // Removes all entries of this listener at once, also when it was added several times.
        std::erase_if(a->listeners, [&](const std::weak_ptr<const void>& w) {
            const auto l = w.lock();
            return l && l.get() == listener;
        });
        // A listener leaving from its destructor is already expired and cannot be matched: only
        // live entries count, and the purge takes the rest.
        empty = std::none_of(a->listeners.begin(), a->listeners.end(), [](const auto& w) { return !w.expired(); });
    }
    // Called after the array's lock is released: the sweep takes listenLock_ first and the array
    // locks second, and that order must hold everywhere.
    if (empty)
        sendIgnoreMessagesForEmptyListenArrays();
}

// Sweeps all addresses, not just the one that became empty, so listeners that expired without
// removeListener are cleared on the way. Without a live remote the lists stay as they are.
void M5OSCQueryServer::sendIgnoreMessagesForEmptyListenArrays()
{
    const auto remote = _liveRemote();
    if (!remote)
        return;
    QStringList ignored;
    {
        std::unique_lock g(listenLock_);
        for (auto it = listenArrays_.begin(); it != listenArrays_.end();) {
            bool empty;
            {
                // This scope has to close before the erase below, which may destroy the
                // ListenArray together with its lock.
                std::lock_guard ga(it.value()->lock);
                std::erase_if(it.value()->listeners, [](const auto& w) { return w.expired(); });
                empty = it.value()->listeners.empty();
            }
            if (empty) {
                ignored.append(it.key());
                // The entry goes along with the stop message, so the next addListener finds a new
                // empty array and starts the stream again.
                it = listenArrays_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Sent from the collected list after the locks are released.
    for (const QString& address : ignored)
        remote->stopListeningTo(address);
}
