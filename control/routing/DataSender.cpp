/*
 * Holds at most one live MIDI, OSC or DMX sender in a slot array indexed by kind, and relays its
 * changes to an owner. A switch empties the slots under sendersLock_, tears the old sender down
 * after the lock is released, then builds the new one and replays the settings cached for its
 * kind. Changes come back through senderDetailsChanged, which refreshes that cache before the
 * owner hears of them, so an owner that takes a snapshot inside its callback reads current values.
 * Once deleted_ is set, setters, switches and loads return without effect.
 */
#include "control/routing/DataSender.h"

#include "control/routing/DMXSender.h"
#include "control/routing/MIDISender.h"
#include "control/routing/OSCSender.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"

namespace {
const QString kDataSenderType = QStringLiteral("dataSenderType");
const QString kEnabled = QStringLiteral("enabled");
} // namespace

DataSender::Ptr DataSender::createWithDelegate(const std::shared_ptr<MIDIOSCDMXSenderDelegateProtocol>& delegate)
{
    if (!delegate) {
        PLLog("\t\terr: %s - BAIL", __func__);
        return nullptr;
    }
    // Key is private to the class, so holders are made here and owned by a shared_ptr, which
    // useKind needs for shared_from_this.
    return std::make_shared<DataSender>(Key{}, delegate);
}

DataSender::DataSender(Key, const std::shared_ptr<MIDIOSCDMXSenderDelegateProtocol>& delegate) : delegate_(delegate) {}

DataSender::~DataSender()
{
    if (!deleted_.load())
        prepareToBeDeleted();
}

void DataSender::prepareToBeDeleted()
{
    {
        // The owner goes first: a report raised while the sender is torn down then finds no owner
        // to call.
        std::lock_guard g(delegateLock_);
        delegate_.reset();
    }
    dropSenders();
    enabled_.store(false);
    deleted_.store(true);
}

QString DataSender::description() const
{
    return QStringLiteral("<DataSender %1>").arg(dataSenderType());
}

// ---- masks and types

void DataSender::setMask(Kind kind, std::int32_t mask)
{
    if (deleted())
        return;
    // Stored before the lookup, so a sender made later by useKind starts with this mask and one
    // already in place gets it directly.
    masks_[kind].store(mask);
    if (const auto s = senderOfKind(kind))
        s->setSupportedTypesMask(mask);
}

void DataSender::setType(Kind kind, std::int32_t type)
{
    if (deleted())
        return;
    types_[kind].store(type);
    if (const auto s = senderOfKind(kind))
        s->setSenderType(type);
}

void DataSender::setOscSenderTypesMask(std::int32_t mask) { setMask(KindOSC, mask); }
void DataSender::setOscSenderType(std::int32_t type) { setType(KindOSC, type); }
void DataSender::setMidiSenderTypesMask(std::int32_t mask) { setMask(KindMIDI, mask); }
void DataSender::setMidiSenderType(std::int32_t type) { setType(KindMIDI, type); }
void DataSender::setDmxSenderTypesMask(std::int32_t mask) { setMask(KindDMX, mask); }
void DataSender::setDmxSenderType(std::int32_t type) { setType(KindDMX, type); }

// ---- the kind

std::shared_ptr<MIDIOSCDMXSender> DataSender::senderOfKind(std::int32_t kind) const
{
    // The bounds protect the array index: 0 and 4 both give null. The returned shared_ptr keeps
    // the sender alive even if a switch empties the slot meanwhile.
    if (kind <= KindNone || kind > KindDMX)
        return nullptr;
    std::lock_guard g(sendersLock_);
    return senders_[kind];
}

std::shared_ptr<MIDISender> DataSender::midiSender() const
{
    return std::static_pointer_cast<MIDISender>(senderOfKind(KindMIDI));
}

std::shared_ptr<OSCSender> DataSender::oscSender() const
{
    return std::static_pointer_cast<OSCSender>(senderOfKind(KindOSC));
}

std::shared_ptr<DMXSender> DataSender::dmxSender() const
{
    return std::static_pointer_cast<DMXSender>(senderOfKind(KindDMX));
}

void DataSender::useNone()
{
    if (deleted())
        return;
    // No cache is cleared here, so a later switch back still finds its settings. The report below
    // finds no sender and goes straight to the owner.
    dropSenders();
    dataSenderType_.store(KindNone);
    senderDetailsChanged(nullptr);
}

void DataSender::dropSenders()
{
    Senders old;
    {
        // Swapping keeps the lock short, and a sender that reports during its teardown can take
        // this non-recursive mutex again without a deadlock.
        std::lock_guard g(sendersLock_);
        old.swap(senders_);
    }
    tearDown(old);
}

void DataSender::tearDown(const Senders& senders)
{
    for (const auto& s : senders)
        if (s)
            s->prepareToBeDeleted();
}

void DataSender::useMIDI() { useKind(KindMIDI); }
void DataSender::useOSC() { useKind(KindOSC); }
void DataSender::useDMX() { useKind(KindDMX); }

void DataSender::useKind(Kind kind)
{
    if (deleted())
        return;
    bool showNew = false;
    Senders old;
    {
        std::lock_guard g(sendersLock_);
        if (senders_[kind])
            return;
        for (auto& s : senders_) {
            if (s)
                showNew = showNew || s->inspected();
            // The pointer difference is the slot number: an OSC sender moves from slot 2 to
            // old[2], and the move leaves its slot null.
            old[&s - senders_.data()] = std::move(s);
        }
    }
    // Tearing down takes the old sender out of its inspector.
    tearDown(old);

    dataSenderType_.store(kind);
    std::shared_ptr<MIDIOSCDMXSender> s;
    switch (kind) {
    case KindMIDI: s = std::make_shared<MIDISender>(); break;
    case KindOSC: s = std::make_shared<OSCSender>(); break;
    case KindDMX: s = std::make_shared<DMXSender>(); break;
    case KindNone: return;
    }
    // The cache of this kind is taken before the new sender can report: its first reports would
    // replace the earlier settings with its defaults.
    std::optional<QVariantMap> earlier;
    {
        std::lock_guard g(lastSnapLock_);
        earlier = lastSnaps_[kind];
    }
    // Until the slot is filled below, a report from the new sender finds no sender of this kind
    // and caches nothing.
    s->setDelegate(shared_from_this());
    s->setSenderType(types_[kind].load());
    s->setSupportedTypesMask(masks_[kind].load());
    {
        std::lock_guard g(sendersLock_);
        senders_[kind] = s;
    }
    // Loaded after the holder's default type is set, so a cached type wins over that default.
    if (earlier)
        s->loadSnapshot(*earlier);
    if (showNew) {
        switch (kind) {
        case KindMIDI: MIDISender::inspectThisObject(std::static_pointer_cast<MIDISender>(s)); break;
        case KindOSC: OSCSender::inspectThisObject(std::static_pointer_cast<OSCSender>(s)); break;
        case KindDMX: DMXSender::inspectThisObject(std::static_pointer_cast<DMXSender>(s)); break;
        case KindNone: break;
        }
    }
    senderDetailsChanged(s.get());
}

void DataSender::switchToOutPortAtIndex(qint64 index)
{
    if (deleted())
        return;
    const std::int32_t kind = dataSenderType();
    if (kind <= KindNone || kind > KindDMX)
        return;
    if (!senderOfKind(kind))
        useKind(Kind(kind));
    if (const auto s = senderOfKind(kind))
        s->switchToOutPortAtIndex(index);
}

// ---- reports, flag, owner

void DataSender::senderDetailsChanged(MirxObject*)
{
    if (deleted())
        return;
    // The argument is ignored: the current kind's sender is asked, so a late report from a
    // replaced sender doesn't store its settings under the current kind.
    const std::int32_t kind = dataSenderType();
    if (const auto s = senderOfKind(kind)) {
        QVariantMap snap = s->createSnapshot();
        std::lock_guard g(lastSnapLock_);
        lastSnaps_[kind] = std::move(snap);
    }
    if (const auto owner = delegate())
        owner->senderDetailsChanged(this);
}

void DataSender::setEnabled(bool enabled)
{
    if (deleted())
        return;
    // The exchange succeeds only from the opposite value: setEnabled(true) on an enabled holder
    // expects false, finds true and returns without a report.
    bool was = !enabled;
    if (!enabled_.compare_exchange_strong(was, enabled))
        return;
    const auto s = senderOfKind(dataSenderType());
    senderDetailsChanged(s.get());
}

std::shared_ptr<MIDIOSCDMXSenderDelegateProtocol> DataSender::delegate() const
{
    std::lock_guard g(delegateLock_);
    return delegate_.lock();
}

void DataSender::setDelegate(const std::shared_ptr<MIDIOSCDMXSenderDelegateProtocol>& delegate)
{
    if (deleted())
        return;
    std::lock_guard g(delegateLock_);
    delegate_ = delegate;
}

// ---- snapshots

QVariantMap DataSender::createSnapshot() const
{
    const std::int32_t kind = dataSenderType();
    QVariantMap snap;
    if (kind > KindNone && kind <= KindDMX) {
        std::lock_guard g(lastSnapLock_);
        if (lastSnaps_[kind])
            snap = *lastSnaps_[kind];
    }
    snap.insert(kDataSenderType, qint64(kind));
    snap.insert(kEnabled, enabled());
    return snap;
}

void DataSender::addSnapshotToArray(QVariantList& array) const
{
    array.append(createSnapshot());
}

void DataSender::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    std::int32_t kind = dataSenderType();
    // A value outside 0 to 3, such as 7, yields nothing and the current kind stays.
    if (const auto k = PLSnapshotValue::integer(snapshot.value(kDataSenderType), KindNone, KindDMX))
        kind = std::int32_t(*k);
    // Set directly rather than through setEnabled, so the flag makes no report of its own.
    if (const auto e = PLSnapshotValue::boolean(snapshot.value(kEnabled)))
        enabled_.store(*e);
    if (kind == KindNone) {
        useNone();
        return;
    }
    useKind(Kind(kind));
    if (const auto s = senderOfKind(kind))
        s->loadSnapshot(snapshot);
}
