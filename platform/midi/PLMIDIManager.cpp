/*
 * Turns the backends' port lists into node objects and carries incoming packets from one shared
 * input queue to receivedMIDI. A listing is a snapshot of the ports: _takeListing makes it, rescan
 * compares it with the last one applied, and _applyListing matches it against the existing nodes
 * through _rebuild. New nodes wait in toActivate_ and are activated once the lists hold them.
 * Rescans do nothing before generalInit, and prepareToBeDeleted ends both paths for good by
 * setting deleted_, which they check.
 */
#include "platform/midi/PLMIDIManager.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/midi/PLMIDIAlsaBackend.h"
#include "platform/midi/PLMIDIInputQueue.h"
#include "platform/midi/PLMIDIJackBackend.h"

#include <QSet>

#include <chrono>

namespace {
enum DropKind { kMalformed = 0, kQueueFull = 1 };
}

PLMIDIManager::PLMIDIManager(PLMIDIManagerSettings settings) : settings_(std::move(settings))
{
    if (settings_.clientName.isEmpty())
        settings_.clientName = QStringLiteral("Mirx6");
    // The callback holds a bare `this`, while the nodes share the queue and can outlive the
    // manager through their own pointers. The queue therefore has to be stopped before this object
    // goes, which prepareToBeDeleted does last.
    queue_ = std::make_shared<PLMIDIInputQueue>(
        [this](PLMIDIInputStream& s, const unsigned char* b, std::size_t n) { _handleInput(s, b, n); });
}

PLMIDIManager::~PLMIDIManager()
{
    // Called from a destructor, this runs the version of this class, and a subclass's receivedMIDI
    // is already out of reach. That is why a subclass has to tear down in its own destructor
    // first.
    prepareToBeDeleted();
}

QList<std::shared_ptr<PLMIDIBackend>> PLMIDIManager::systemBackends(const QString& clientName)
{
    return {std::make_shared<PLMIDIAlsaBackend>(clientName), std::make_shared<PLMIDIJackBackend>(clientName)};
}

QString PLMIDIManager::receivingNodeName() const
{
    return QStringLiteral("To ") + settings_.clientName;
}

QString PLMIDIManager::sendingNodeName() const
{
    return QStringLiteral("From ") + settings_.clientName;
}

void PLMIDIManager::receivedMIDI(const QList<PLMIDIMessage::Ptr>& messages, const PLMIDINode::Ptr& fromNode)
{
    (void)messages;
    (void)fromNode;
}

// --- set-up

void PLMIDIManager::generalInit()
{
    std::lock_guard g(setupLock_);
    if (started_ || deleted_.load())
        return;
    started_ = true;
    {
        // The names are asked for here and not in the constructor, where a virtual call would not
        // reach a subclass's override.
        const QString in = PLMIDINode::sanitizedName(receivingNodeName());
        const QString out = PLMIDINode::sanitizedName(sendingNodeName());
        const QString device = PLMIDINode::sanitizedName(settings_.clientName);
        // A lock of its own, so that virtualSource() and virtualDest() on other threads need not
        // wait for the set-up lock, which is held through whole rescans.
        std::lock_guard v(virtualLock_);
        virtualSource_ = std::make_shared<PLMIDINode>(true, true, in, device, in, queue_);
        virtualDest_ = std::make_shared<PLMIDINode>(false, true, out, device, out, queue_);
    }
    // The virtual nodes exist by now because _applyListing attaches the backends to them. The
    // queue starts before the first node is activated, so that input finds its thread running.
    queue_->start();
    _applyListing(_takeListing());
    virtualSource()->_activate();
    virtualDest()->_activate();
    for (const PLMIDINode::Ptr& n : std::as_const(toActivate_))
        n->_activate();
    toActivate_.clear();
    if (settings_.rescanInterval > 0) {
        rescanLoop_ = std::make_unique<PLThreadLoop>(settings_.rescanInterval, [this] { rescan(); });
        rescanLoop_->start();
    }
}

void PLMIDIManager::prepareToBeDeleted()
{
    // One caller gets through. A second one returns at once, even while the first is still closing
    // things, so its return does not mean that the teardown is done.
    if (deleted_.exchange(true))
        return;
    // Stopped before the set-up lock is taken: a rescan under way needs that lock, and waiting for
    // it with the lock held would never end.
    if (rescanLoop_)
        rescanLoop_->stopAndWaitUntilDone();
    // A manager that is never destroyed (the program's) would otherwise keep the systems' clients,
    // and their threads, running past the application object. Closed before the nodes: the ports
    // still open then go with a client's close, not through a server one by one (a server that
    // stopped answering would hold the quit on each). A closing client waits for its threads once
    // the last node lets go of it.
    for (const auto& b : settings_.backends)
        b->close();
    {
        std::lock_guard g(setupLock_);
        for (const PLMIDINode::Ptr& n : sources_.lockCreateArrayCopy())
            n->_close();
        for (const PLMIDINode::Ptr& n : dests_.lockCreateArrayCopy())
            n->_close();
        if (auto v = virtualSource())
            v->_close();
        if (auto v = virtualDest())
            v->_close();
        sources_.lockRemoveAllObjects();
        dests_.lockRemoveAllObjects();
        toActivate_.clear();
    }
    // Outside the set-up lock, because a receivedMIDI override that calls rescan() needs that lock
    // to finish its work on the input thread.
    queue_->stop();
}

void PLMIDIManager::rescan(bool force)
{
    // Recursive, since setupChanged takes the same lock again further down.
    std::lock_guard g(setupLock_);
    if (deleted_.load() || !started_)
        return;
    Listing now = _takeListing();
    if (!force && now == lastListing_)
        return;
    // setupChanged takes no argument, so the listing just compared is handed over in these
    // members, and what gets applied is exactly what was found to differ. The flag is cleared
    // afterwards as well, in case an override returned without calling the base version;
    // lastListing_ is then still the old one and the next rescan tries again.
    pendingListing_ = std::move(now);
    hasPendingListing_ = true;
    setupChanged();
    hasPendingListing_ = false;
    const QList<PLMIDINode::Ptr> fresh = std::move(toActivate_);
    toActivate_.clear();
    for (const PLMIDINode::Ptr& n : fresh)
        n->_activate();
}

void PLMIDIManager::setupChanged()
{
    std::lock_guard g(setupLock_);
    if (deleted_.load())
        return;
    // The flag goes down before the listing is used, so a second call within the same rescan, or a
    // call from elsewhere, takes a new listing.
    if (hasPendingListing_) {
        hasPendingListing_ = false;
        _applyListing(pendingListing_);
    } else {
        _applyListing(_takeListing());
    }
}

PLMIDIManager::Listing PLMIDIManager::_takeListing()
{
    Listing l;
    for (int i = 0; i < settings_.backends.size(); ++i) {
        const std::shared_ptr<PLMIDIBackend>& b = settings_.backends.at(i);
        if (!b || !b->refreshAvailability()) {
            // An unavailable backend still gets an entry, which keeps `generations` in step with
            // settings_.backends. With the first backend at 3 and the second unavailable the list
            // is {3, 0}.
            l.generations.append(0);
            continue;
        }
        // Read ahead of the port lists. If it changes in between, the next listing carries the new
        // number, compares unequal and is applied in its turn.
        const std::uint64_t gen = b->generation();
        l.generations.append(gen);
        for (const PLMIDIPortInfo& p : b->sources())
            l.sources.append({i, gen, p});
        for (const PLMIDIPortInfo& p : b->destinations())
            l.dests.append({i, gen, p});
    }
    return l;
}

void PLMIDIManager::_applyListing(const Listing& listing)
{
    toActivate_ += _rebuild(sources_, listing.sources, true);
    toActivate_ += _rebuild(dests_, listing.dests, false);
    const PLMIDINode::Ptr virtuals[] = {virtualSource(), virtualDest()};
    for (int i = 0; i < settings_.backends.size() && i < listing.generations.size(); ++i) {
        const std::shared_ptr<PLMIDIBackend>& b = settings_.backends.at(i);
        const std::uint64_t gen = listing.generations.at(i);
        for (const PLMIDINode::Ptr& v : virtuals) {
            if (!v || !b)
                continue;
            // Each virtual port has an endpoint per available backend. With generations {3, 0} it
            // is given one on the first backend unless it has it already, and none on the second.
            v->_dropEndpoints(b.get(), gen);
            if (gen != 0 && !v->_hasEndpoint(b.get(), gen))
                v->_addEndpoint(b, gen, {});
        }
    }
    lastListing_ = listing;
}

QList<PLMIDINode::Ptr> PLMIDIManager::_rebuild(MutLockArray<PLMIDINode::Ptr>& array, const QList<Entry>& entries,
                                               bool source)
{
    // Two passes: the first gives every port that is still there its old node, the second makes
    // nodes for the rest. Names of kept nodes are thus all reserved before a new one is chosen,
    // and a kept node's full name never changes. The result follows the order of the entries.
    QList<PLMIDINode::Ptr> old = array.lockCreateArrayCopy();
    QList<PLMIDINode::Ptr> result(entries.size());
    QSet<QString> used;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Entry& e = entries.at(i);
        const PLMIDIBackend* b = settings_.backends.at(e.backend).get();
        for (qsizetype j = 0; j < old.size(); ++j) {
            if (old.at(j) && old.at(j)->_matches(b, e.generation, e.port.id)) {
                result[i] = old.at(j);
                used.insert(old.at(j)->fullName());
                // A claimed node is taken out, so no second entry can get it, and what remains in
                // `old` at the end are the vanished ports.
                old[j] = nullptr;
                break;
            }
        }
    }
    QList<PLMIDINode::Ptr> created;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (result.at(i)) {
            result.at(i)->_retryFailedOpens();
            continue;
        }
        const Entry& e = entries.at(i);
        const QString name = PLMIDINode::sanitizedName(e.port.name);
        const QString device = PLMIDINode::sanitizedName(e.port.device);
        const QString base = device == name ? name : device + QLatin1Char(':') + name;
        QString full = base;
        // With "Synth:Out" kept, two new ports of that device and name become "Synth:Out 2" and
        // "Synth:Out 3". Vanished nodes reserve nothing, so a port that returns under a new id can
        // have its former name back.
        for (int n = 2; used.contains(full); ++n)
            full = base + QLatin1Char(' ') + QString::number(n);
        used.insert(full);
        auto node = std::make_shared<PLMIDINode>(source, false, name, device, full, queue_);
        node->_addEndpoint(settings_.backends.at(e.backend), e.generation, e.port);
        result[i] = node;
        created.append(node);
    }
    // Closed before the list is replaced, so a node that look-ups have stopped finding is already
    // closed.
    for (const PLMIDINode::Ptr& gone : old)
        if (gone)
            gone->_close();
    array.lockReplaceWithObjectsFromArray(result);
    return created;
}

// --- input

void PLMIDIManager::_handleInput(PLMIDIInputStream& stream, const unsigned char* bytes, std::size_t count)
{
    // The stream does not keep its node alive: a packet still queued when the node has gone is
    // discarded here.
    const PLMIDINode::Ptr node = stream.node.lock();
    if (!node || !node->_receiving() || deleted_.load())
        return;
    QList<PLMIDIMessage::Ptr> messages;
    int dropped = stream.parser.parse(bytes, count, messages);
    dropped += stream.parser.endOfPacket();
    // This count belongs to the whole queue and not to this node, so its log line names no source.
    // It is picked up with the next packet handled, whichever source that came from.
    const std::uint64_t packetsDropped = queue_->takeDroppedCount();
    if (dropped || packetsDropped)
        _logDrop(*node, dropped, packetsDropped);
    // Each timecode message goes out with the position it set, so a batch ends after one. Active
    // sensing, which devices send three times a second, stays here (as RtMidi leaves it out on ALSA).
    QList<PLMIDIMessage::Ptr> batch;
    for (const PLMIDIMessage::Ptr& m : std::as_const(messages)) {
        if (m->type() == 0xFE)
            continue;
        // For messages A, T, B, where T sets a position, receivedMIDI gets {A, T} and then {B}. A
        // packet of active sensing alone causes no call.
        batch.append(m);
        if (node->_noteTimecode(*m)) {
            receivedMIDI(batch, node);
            batch.clear();
        }
    }
    if (!batch.isEmpty())
        receivedMIDI(batch, node);
}

void PLMIDIManager::_logDrop(const PLMIDINode& node, int dropped, std::uint64_t packetsDropped)
{
    const auto now = std::chrono::steady_clock::now();
    std::uint64_t left = 0;
    // admit is asked only when something was dropped, and separately for each kind; `left` is
    // filled anew by each line that is let through.
    if (dropped && dropLog_.admit(kMalformed, now, &left))
        PLLog("PLMIDI: dropped %d malformed MIDI bytes or messages from %s (%llu more times since the last report)",
              dropped, PLLogBounded(node.fullName()).constData(), static_cast<unsigned long long>(left));
    if (packetsDropped && dropLog_.admit(kQueueFull, now, &left))
        PLLog("PLMIDI: dropped %llu MIDI packets: input queue full or packet too large (%llu more times since the "
              "last report)",
              static_cast<unsigned long long>(packetsDropped), static_cast<unsigned long long>(left));
}

// --- look-ups

PLMIDINode::Ptr PLMIDIManager::virtualSource() const
{
    std::lock_guard g(virtualLock_);
    return virtualSource_;
}

PLMIDINode::Ptr PLMIDIManager::virtualDest() const
{
    std::lock_guard g(virtualLock_);
    return virtualDest_;
}

QStringList PLMIDIManager::sourceNodeFullNameArray() const
{
    QStringList out;
    for (const PLMIDINode::Ptr& n : sources_.lockCreateArrayCopy())
        out.append(n->fullName());
    return out;
}

QStringList PLMIDIManager::destNodeFullNameArray() const
{
    QStringList out;
    for (const PLMIDINode::Ptr& n : dests_.lockCreateArrayCopy())
        out.append(n->fullName());
    return out;
}

PLMIDINode::Ptr PLMIDIManager::_find(const MutLockArray<PLMIDINode::Ptr>& array, const QString& text, int field)
{
    // An empty text would otherwise match a node whose own field is empty. The search runs on a
    // copy of the list, and the first match wins, which matters for names and device names, as
    // several nodes can share them.
    if (text.isEmpty())
        return nullptr;
    for (const PLMIDINode::Ptr& n : array.lockCreateArrayCopy()) {
        const QString v = field == 0 ? n->fullName() : field == 1 ? n->name() : n->deviceName();
        if (v == text)
            return n;
    }
    return nullptr;
}

PLMIDINode::Ptr PLMIDIManager::findSourceNodeWithFullName(const QString& fullName) const
{
    return _find(sources_, fullName, 0);
}

PLMIDINode::Ptr PLMIDIManager::findSourceNodeNamed(const QString& name) const
{
    return _find(sources_, name, 1);
}

PLMIDINode::Ptr PLMIDIManager::findDestNodeWithFullName(const QString& fullName) const
{
    return _find(dests_, fullName, 0);
}

PLMIDINode::Ptr PLMIDIManager::findDestNodeNamed(const QString& name) const
{
    return _find(dests_, name, 1);
}

PLMIDINode::Ptr PLMIDIManager::findDestNodeWithDeviceName(const QString& deviceName) const
{
    return _find(dests_, deviceName, 2);
}

bool PLMIDIManager::sendMsgToDestWithFullName(const PLMIDIMessage::Ptr& msg, const QString& fullName)
{
    if (!msg || fullName.isEmpty() || deleted_.load())
        return false;
    PLMIDINode::Ptr dest = findDestNodeWithFullName(fullName);
    // Listed ports come first: one that has the same full name as the virtual destination gets the
    // message in its place.
    if (!dest) {
        PLMIDINode::Ptr v = virtualDest();
        if (v && v->fullName() == fullName)
            dest = v;
    }
    return dest && dest->sendMsg(msg);
}

// --- enable states

QVariantMap PLMIDIManager::createSnapshot() const
{
    QVariantMap full;
    // Holds only what is listed now: the state of an unplugged source and that of the virtual
    // source are not in it.
    for (const PLMIDINode::Ptr& n : sources_.lockCreateArrayCopy())
        full.insert(n->fullName(), n->enabled());
    return {{QStringLiteral("fullSrc"), full}};
}

void PLMIDIManager::loadSnapshot(const QVariantMap& snapshot)
{
    const QVariant full = snapshot.value(QStringLiteral("fullSrc"));
    // A "fullSrc" map wins even when it is empty; "src" is then not looked at.
    const bool byFullName = full.metaType().id() == QMetaType::QVariantMap;
    const QVariant old = snapshot.value(QStringLiteral("src"));
    if (!byFullName && old.metaType().id() != QMetaType::QVariantMap)
        return;
    const QVariantMap states = byFullName ? full.toMap() : old.toMap();
    for (const PLMIDINode::Ptr& n : sources_.lockCreateArrayCopy()) {
        // Short names need not be unique: an old {"src": {"out": false}} disables both "A:out" and
        // "B:out".
        const QString key = byFullName ? n->fullName() : n->name();
        const auto it = states.constFind(key);
        if (it == states.constEnd())
            continue;
        if (const auto on = PLSnapshotValue::boolean(*it))
            n->setEnabled(*on);
    }
}
