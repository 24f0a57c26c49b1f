/*
 * Holds an item's receivers, senders and description, and moves them in and out of snapshots and
 * inspectors. Removing and reordering is left to PLItemLists, which tears elements down after the
 * list's lock is released. The description has a lock of its own, apart from those of the lists.
 * Lists may contain null entries, so the loops here test each element before using it.
 */
#include "ui/items/PLItemRouting.h"

#include "control/routing/DataSender.h"
#include "control/routing/MIDIOSCDMXSender.h"
#include "control/routing/NodeReceiverPaneProtocol.h"
#include "control/routing/PLNodeReceiver.h"
#include "control/routing/SenderPaneProtocol.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "ui/items/PLItemLists.h"

#include <algorithm>

namespace {

// These names end up in stored snapshots; after renaming one, that entry of an older snapshot is
// no longer found.
const QString kReceiversKey = QStringLiteral("rcvrs");
const QString kSendersKey = QStringLiteral("sndrs");
const QString kIgnoreKey = QStringLiteral("NoRcrNoVis");

} // namespace

void PLItemRouting::clearReceivers()
{
    // Only drops the list's references and does not call prepareToBeDeleted();
    // retireAllReceivers() is the one that tears the receivers down.
    const auto guard = receivers_.writeGuard();
    receivers_.array().clear();
}

qsizetype PLItemRouting::retireAllReceivers()
{
    return PLItemLists::retireAll(receivers_);
}

bool PLItemRouting::retireReceiverAt(qint64 index)
{
    return PLItemLists::retireAt(receivers_, index);
}

bool PLItemRouting::moveReceiver(qint64 from, qint64 to)
{
    return PLItemLists::moveWithin(receivers_, from, to);
}

bool PLItemRouting::usingAReceiver() const
{
    const auto guard = receivers_.readGuard();
    // Stops at the first enabled receiver; an empty list answers false.
    return std::any_of(receivers_.array().cbegin(), receivers_.array().cend(), [](const auto& r) { return r && r->enabled(); });
}

PLItemRouting::ReceiverList PLItemRouting::receiversAtIndices(const ReceiverList& receivers, const QList<qint64>& indices)
{
    // Sorting a copy makes the result follow the list's order, not the order of the indices. With
    // four receivers, {3, -1, 0, 9} skips -1, picks 0 and 3 and stops at 9. An index given twice
    // picks its receiver twice.
    QList<qint64> sorted = indices;
    std::sort(sorted.begin(), sorted.end());
    ReceiverList picked;
    for (qint64 i : sorted) {
        if (i < 0)
            continue;
        if (i >= receivers.size())
            break;
        if (receivers.at(i))
            picked.append(receivers.at(i));
    }
    return picked;
}

std::shared_ptr<PLNodeReceiver> PLItemRouting::firstReceiverOr(const std::function<std::shared_ptr<PLNodeReceiver>()>& make) const
{
    // value(0) answers null for an empty list, where at(0) would not be allowed. A null first
    // entry leads to make() as well.
    auto first = receivers().value(0);
    return first ? first : make();
}

qsizetype PLItemRouting::retireAllSenders()
{
    return PLItemLists::retireAll(senders_);
}

bool PLItemRouting::retireSenderAt(qint64 index)
{
    return PLItemLists::retireAt(senders_, index);
}

bool PLItemRouting::moveSender(qint64 from, qint64 to)
{
    return PLItemLists::moveWithin(senders_, from, to);
}

std::shared_ptr<DataSender> PLItemRouting::firstSenderOr(const std::function<std::shared_ptr<DataSender>()>& make) const
{
    auto first = senders().value(0);
    return first ? first : make();
}

void PLItemRouting::loadSenders(const QVariantList& snapshots, const std::function<std::shared_ptr<DataSender>()>& make)
{
    // Has to come before the loop: senders that make() puts in the list would otherwise be torn
    // down with the old ones.
    retireAllSenders();
    for (const QVariant& v : snapshots) {
        // An entry that is not a dictionary makes no sender (it would load as an empty one).
        if (v.typeId() != QMetaType::QVariantMap)
            continue;
        // The new sender is loaded but not added here, so make() itself must put it in the list; a
        // null answer skips the entry.
        if (auto sd = make())
            sd->loadSnapshot(v.toMap());
    }
}

QString PLItemRouting::description() const
{
    std::lock_guard lock(descriptionLock_);
    return description_;
}

void PLItemRouting::setDescription(const QString& description)
{
    std::lock_guard lock(descriptionLock_);
    description_ = description;
}

void PLItemRouting::describeReceivers(const QString& description) const
{
    // Passes the text to the receivers without storing it, just as setDescription() stores it
    // without telling them. A change that should reach both needs both calls.
    const auto guard = receivers_.readGuard();
    for (const auto& r : receivers_.array())
        if (r)
            r->setReceiverDescription(description);
}

void PLItemRouting::addToSnapshot(QVariantMap& snapshot) const
{
    QVariantList rcvrs;
    for (const auto& r : receivers())
        if (r)
            r->addSnapshotToArray(rcvrs);
    // Tests the collected array, not the list, so a list of nothing but null entries writes no
    // key.
    if (!rcvrs.isEmpty())
        snapshot.insert(kReceiversKey, rcvrs);
    QVariantList sndrs;
    for (const auto& sd : senders())
        if (sd)
            sd->addSnapshotToArray(sndrs);
    if (!sndrs.isEmpty())
        snapshot.insert(kSendersKey, sndrs);
    // Written only when set, because loadIgnoreFlag() reads a missing key as false.
    if (ignoreReceiversIfNotVisible())
        snapshot.insert(kIgnoreKey, true);
}

void PLItemRouting::loadIgnoreFlag(const QVariantMap& snapshot)
{
    // A snapshot without the key, or with an unreadable value, switches the flag off instead of
    // leaving it alone.
    setIgnoreReceiversIfNotVisible(PLSnapshotValue::boolean(snapshot.value(kIgnoreKey)).value_or(false));
}

bool PLItemRouting::uninspectAll(const SenderParts& partsOf) const
{
    // Hidden receivers do not count towards the answer, which speaks of senders alone.
    for (const auto& r : receivers()) {
        if (!r || !r->inspected())
            continue;
        if (auto pane = PLNodeReceiver::inspectorNamed(r->inspectorClassName()))
            pane->uninspectThisObject(r.get());
    }
    bool senderHidden = false;
    for (const auto& sd : senders()) {
        if (!sd)
            continue;
        // One holder can have several parts, each with a pane of its own class.
        for (const auto& part : partsOf(*sd)) {
            if (!part || !part->inspected())
                continue;
            if (auto pane = MIDIOSCDMXSender::inspectorNamed(part->inspectorClassName())) {
                pane->uninspectThisObject(part.get());
                // Asked for after the part is taken out, so that the refresh no longer finds it in
                // the pane.
                pane->setNeedsRefresh(true);
                senderHidden = true;
            }
        }
    }
    return senderHidden;
}
