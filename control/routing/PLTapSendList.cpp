/*
 * Orders the class-wide tap list and answers questions about it. Sorting and comparing both reduce
 * a tap to a SortKey and rank the keys with compareKeys, so they agree on the order. The look-ups
 * and the menu builder instead take a copy of the live objects and read names and types from that
 * copy, skipping taps already marked deleted. Strong references picked up on the way are parked in
 * a KeepAlive, so that none is the last one dropped while the list is locked.
 */
#include "control/routing/PLTapSendList.h"

#include "control/routing/PLTapSend.h"

#include "control/routing/PLTapLayerProducer.h"
#include "control/routing/PLTapTypeInfo.h"
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <vector>

struct PLTapSendList::SortKey {
    // Stays false for a list slot whose tap is gone; the other fields then mean nothing.
    bool live = false;
    qint64 type = 0;
    // True only if the layer still exists and is a PLTapLayerProducer; layerIndex is valid only
    // then.
    bool hasLayer = false;
    qint32 layerIndex = 0;
    qint64 priority = 0;
    QString group;
    QString name;
};

// ---- Class-wide state

MutNRLockArray<PLTapSend>& PLTapSendList::taps()
{
    // Never destroyed: taps released during exit still find it.
    static auto* list = [] {
        auto* l = new MutNRLockArray<PLTapSend>;
        l->setZwrFlag(true);
        return l;
    }();
    return *list;
}

// ---- Order

PLTapSendList::SortKey PLTapSendList::sortKey(const PLTapSend& tap, KeepAlive& keep)
{
    SortKey k;
    k.live = true;
    k.type = tap.type();
    // One call fetches all three fields, so a concurrent rename cannot mix old and new values in a
    // key.
    const PLTapSend::OrderFields fields = tap.orderFields();
    k.priority = fields.priority;
    k.group = fields.group;
    k.name = fields.name;
    if (TapTypeIsLayerType(k.type)) {
        if (std::shared_ptr<MirxObject> layer = tap.layerPtr()) {
            if (const auto* p = dynamic_cast<const PLTapLayerProducer*>(layer.get())) {
                k.hasLayer = true;
                k.layerIndex = p->layerIndex();
            }
            // The caller decides when this reference goes; dropping it here could destroy the
            // layer under the list lock.
            keep.append(std::move(layer));
        }
    }
    return k;
}

int PLTapSendList::compareKeys(const SortKey& a, const SortKey& b)
{
    if (TapTypeIsLayerType(a.type) && TapTypeIsLayerType(b.type)) {
        if (a.type == PLTapType::MainOutput)
            return -1;
        if (b.type == PLTapType::MainOutput)
            return 1;
        if (!a.hasLayer || !b.hasLayer)
            return 0;
        if (a.layerIndex != b.layerIndex)
            return a.layerIndex < b.layerIndex ? -1 : 1;
        // The two taps of one layer: the pre-FX one first.
        return (a.type == PLTapType::Layer || a.type == PLTapType::Group) ? 1 : -1;
    }
    // Also decides between a layer tap and any other tap, where canvas position has no meaning.
    if (a.type != b.type)
        return a.type < b.type ? -1 : 1;
    return CompareTapOrder(a.priority, a.group, a.name, b.priority, b.group, b.name);
}

// The caller holds the list's write lock and must let keep outlive it: releasing a last tap
// reference runs a teardown that itself leaves the list.
void PLTapSendList::sortLocked(KeepAlive& keep)
{
    // Keys are read once per tap, so the order used while sorting cannot change under the sort.
    QList<ObjectHolder<PLTapSend>>& array = taps().array();
    std::vector<std::pair<ObjectHolder<PLTapSend>, SortKey>> items;
    items.reserve(size_t(array.size()));
    for (const auto& h : array) {
        SortKey k;
        if (std::shared_ptr<PLTapSend> t = h.object()) {
            k = sortKey(*t, keep);
            keep.append(std::move(t));
        }
        items.emplace_back(h, std::move(k));
    }
    // Stable, so taps that compare equal keep their previous relative order.
    std::stable_sort(items.begin(), items.end(), [](const auto& x, const auto& y) {
        if (x.second.live != y.second.live)
            return x.second.live;   // gone taps sort last
        if (!x.second.live)
            return false;
        return compareKeys(x.second, y.second) < 0;
    });
    array.clear();
    for (auto& item : items)
        array.append(std::move(item.first));
}

int PLTapSendList::compare(const PLTapSend& tap, const PLTapSend* other)
{
    if (!other)
        return 1;
    KeepAlive keep;
    const SortKey a = sortKey(tap, keep);
    const SortKey b = sortKey(*other, keep);
    return compareKeys(a, b);
}

void PLTapSendList::sort()
{
    {
        // Declared before the guard and so destroyed after it, once the lock is released.
        KeepAlive keep;
        auto g = taps().writeGuard();
        sortLocked(keep);
    }
    // Posted outside the block above, so observers can use the list without meeting its lock.
    if (!PLTapSend::tapSendNotificationsSuppressed())
        NotificationCenter::defaultCenter().post(PLTapSendArrayChangedNotification, nullptr);
}

// ---- Look-ups

std::shared_ptr<PLTapSend> PLTapSendList::findNamed(const QString& name)
{
    if (name.isNull())
        return nullptr;
    for (const auto& t : taps().lockCreateArrayCopyFromObjects())
        if (!t->deleted() && t->name() == name)
            return t;
    return nullptr;
}

QStringList PLTapSendList::namesMatchingType(qint64 mask)
{
    QStringList names;
    for (const auto& t : taps().lockCreateArrayCopyFromObjects()) {
        if (t->deleted() || !(t->type() & mask))
            continue;
        const QString n = t->name();
        if (!n.isEmpty())
            names.append(n);
    }
    return names;
}

// Numbering starts at 2 and takes the first gap: with "Cam" and "Cam 2" taken, "Cam" yields "Cam
// 3". The name is not reserved, so another tap may claim it before the caller does.
QString PLTapSendList::uniqueNameBasedOnString(const QString& string)
{
    if (string.isNull())
        return QString();
    QSet<QString> taken;
    for (const auto& t : taps().lockCreateArrayCopyFromObjects())
        if (!t->deleted())
            taken.insert(t->name());
    if (!taken.contains(string))
        return string;
    for (qint64 i = 2;; ++i) {
        const QString candidate = string + QLatin1Char(' ') + QString::number(i);
        if (!taken.contains(candidate))
            return candidate;
    }
}

std::optional<PLTapMenuEntries> PLTapSendList::menuEntriesOfTapsMatchingMask(qint64 mask)
{
    QList<std::shared_ptr<PLTapSend>> taps = PLTapSendList::taps().lockCreateArrayCopyFromObjects();
    taps.removeIf([](const std::shared_ptr<PLTapSend>& t) { return t->deleted(); });
    if (taps.isEmpty())
        return std::nullopt;
    PLTapMenuEntries out;
    // Taken before the mask is applied, so it may be a type absent from the entries. A mask that
    // matches nothing gives empty entries, not nullopt.
    out.startingType = taps.first()->type();
    // Made after the list lock is released: thumbnails may load images.
    for (const auto& t : taps) {
        const qint64 type = t->type();
        const QString n = t->name();
        if (!(type & mask) || n.isEmpty())
            continue;
        QString title = n;
        if (type == PLTapType::Layer || type == PLTapType::LayerPreFX || type == PLTapType::Group ||
            type == PLTapType::GroupPreFX) {
            const std::shared_ptr<MirxObject> layer = t->layerPtr();
            if (const auto* p = dynamic_cast<const PLTapLayerProducer*>(layer.get())) {
                // Four spaces per level: depth 2 indents by 8, and the clamp limits the indent to
                // 256. Only the title is indented; the entry also carries the plain name.
                const qint32 depth = std::clamp<qint32>(p->layerDepth(), 0, 64);
                title = QString(depth * 4, QLatin1Char(' ')) + n;
            }
        }
        out.entries.append(std::make_shared<PLTapMenuEntry>(title, n, type, t->subgroupTitle(), t->tapThumbnail(),
                                                            t->toolTipString()));
    }
    return out;
}

