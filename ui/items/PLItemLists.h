#pragma once
// Steps every item that owns receivers, senders or presets takes on those lists (the UI items and
// the stand-alone colour and string items): tearing elements down outside the list's lock,
// showing one receiver or sender of a list in its inspector, and turning an OSCQuery value drop
// into the snapshot of a sender pointed at it.
// Threads: any thread; nothing is called while a list's lock is held.
#include "platform/basics/MutLockArray.h"

#include <QList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class DataSender;
class MIDIOSCDMXSender;
class PLNodeReceiver;

namespace PLItemLists {

// Empties the list under its lock and tears the taken elements down outside it (their teardown
// may call back into the owner). Answers how many there were.
template <class T> qsizetype retireAll(MutLockArray<std::shared_ptr<T>>& list)
{
    QList<std::shared_ptr<T>> taken;
    {
        const auto guard = list.writeGuard();
        taken.swap(list.array());
    }
    for (const auto& e : taken)
        if (e)
            e->prepareToBeDeleted();
    return taken.size();
}

// The same for the element at the index; false for an index outside the list.
template <class T> bool retireAt(MutLockArray<std::shared_ptr<T>>& list, qint64 index)
{
    std::shared_ptr<T> gone;
    {
        const auto guard = list.writeGuard();
        if (index >= 0 && index < list.array().size())
            gone = list.array().takeAt(index);
    }
    if (gone)
        gone->prepareToBeDeleted();
    return bool(gone);
}

// The element at `from` is put back at `to` (an index of the list without it). False when either
// is outside the list or they are equal.
template <class T> bool moveWithin(MutLockArray<std::shared_ptr<T>>& list, qint64 from, qint64 to)
{
    const auto guard = list.writeGuard();
    auto& a = list.array();
    if (from < 0 || to < 0 || from >= a.size() || to >= a.size() || from == to)
        return false;
    a.move(from, to);
    return true;
}

// Shows the receiver at `index` in its class's inspector and hides the others of the list (null
// entries keep their place); an index outside the list hides them all.
void inspectOnlyReceiverAt(const QList<std::shared_ptr<PLNodeReceiver>>& receivers, qint64 index);
// The same over the senders: `partOf` picks the sender of each holder that is shown (null: the
// holder is skipped).
using SenderPart = std::function<std::shared_ptr<MIDIOSCDMXSender>(const DataSender& holder)>;
void inspectOnlySenderAt(const QList<std::shared_ptr<DataSender>>& senders, qint64 index, const SenderPart& partOf);

// The sender snapshot for a remote OSC value of type code valType (OSC framework codes) with its
// optional range: an enabled OSC sender to `address` with the value-type part for that type.
QVariantMap senderSnapshotForOSCValue(const QString& address, qint32 valType, std::optional<double> minimum, std::optional<double> maximum);

// The sender snapshot for a dropped OSCQuery value {"serverName" text, "snap" dictionary},
// through UIItemsSeams::resolveOSCSendDrop: an enabled OSC sender to the remote value's address and
// its server's output port, with the value-type part for the value's type as `typeFor` passes it
// on (0 writes none). None when anything cannot be found.
std::optional<QVariantMap> senderSnapshotForOSCSendDrop(const QVariantMap& dict, const std::function<qint32(qint32)>& typeFor);

} // namespace PLItemLists
