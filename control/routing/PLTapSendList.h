#pragma once
// The class-wide list of taps: its order (the main output first, then the layers' taps by layer
// with each layer's pre-FX tap first, then by type, subgroup priority, subgroup and name) and the
// look-ups by name and type and the menu entries.
//
// Threads: any. The list has its own lock; sortLocked runs under its write guard.
#include "control/routing/PLTapMenuEntry.h"
#include "platform/basics/MutNRLockArray.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class MirxObject;
class PLTapSend;

class PLTapSendList {
public:
    // Taps (and layers) referenced while sorting, declared before the list's write guard, so that
    // they are released after the unlock: a tap whose last owner lets go meanwhile then tears
    // itself down outside the lock it needs.
    using KeepAlive = QList<std::shared_ptr<MirxObject>>;

    static MutNRLockArray<PLTapSend>& taps();
    // Re-sorts the list, then posts the list-changed notification (no object) unless suppressed.
    static void sort();
    static void sortLocked(KeepAlive& keep);   // under the list's write guard
    // <0, 0 or >0 as `a` sorts before, with or after `other` (a missing one sorts first).
    static int compare(const PLTapSend& a, const PLTapSend* other);

    static std::shared_ptr<PLTapSend> findNamed(const QString& name);
    // Names of the live named taps whose type shares a bit with the mask, in list order.
    static QStringList namesMatchingType(qint64 mask);
    // The string when no live tap has it, else "string 2", "string 3", ... the first free one.
    static QString uniqueNameBasedOnString(const QString& string);
    // The menu entries of the matching named taps in list order; nothing when the list is empty.
    static std::optional<PLTapMenuEntries> menuEntriesOfTapsMatchingMask(qint64 mask);

private:
    struct SortKey;
    static SortKey sortKey(const PLTapSend& tap, KeepAlive& keep);
    static int compareKeys(const SortKey& a, const SortKey& b);
};
