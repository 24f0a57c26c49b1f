#pragma once
// The clip grid's menu entries of one kind (MBLayerItem per target layer, MBPageItem per media
// page): the list in the inspector's order, whether new ones start active, the rebuild against
// the live names that keeps known entries, the lookups, the pop-up menu of the active ones and
// the restore of a saved order. Holds nothing of the grid; the grid owns one list per kind.
//
// Threads: any. The list is a locked array read from copies, the flag an atomic; entries are
// safe to touch from the trigger road while the main thread rebuilds.
#include "platform/basics/MutLockArray.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>

template <class Item>
class MBEntryList {
public:
    using ItemPtr = std::shared_ptr<Item>;
    using Items = QList<ItemPtr>;

    Items copy() const { return items_.lockCreateArrayCopy(); }
    // The given order (the inspector's), nulls dropped.
    void replace(const Items& items)
    {
        Items kept;
        for (const auto& i : items)
            if (i)
                kept.append(i);
        items_.lockReplaceWithObjectsFromArray(kept);
    }

    bool autoAdd() const { return autoAdd_.load(); }
    void setAutoAdd(bool on) { autoAdd_.store(on); }

    // One entry per source, in source order: the known entry of that name, else `make`'s (skipped
    // when it gives null), started active when new entries are. `nameOf` gives a source's name.
    template <class Source>
    Items rebuild(const QList<Source>& sources, const std::function<QString(const Source&)>& nameOf,
                  const std::function<ItemPtr(const Source&)>& make)
    {
        Items old = copy();
        Items fresh;
        for (const Source& source : sources) {
            ItemPtr item = takeNamed(old, nameOf(source));
            if (!item) {
                item = make(source);
                if (!item)
                    continue;
                item->setActive(autoAdd());
            }
            fresh.append(item);
        }
        items_.lockReplaceWithObjectsFromArray(fresh);
        return fresh;
    }

    ItemPtr first(const std::function<bool(const Item&)>& test) const
    {
        for (const auto& item : copy())
            if (item && test(*item))
                return item;
        return nullptr;
    }
    ItemPtr named(const QString& name) const
    {
        if (name.isNull())
            return nullptr;
        return first([&](const Item& i) { return i.itemName() == name; });
    }

    // One menu item per active entry that has a name, in entry order.
    std::shared_ptr<PLMenuRep> menuOfActive() const
    {
        const auto menu = PLMenuRep::create();
        for (const auto& item : copy())
            if (item->active())
                if (const QString name = item->itemName(); !name.isEmpty())
                    menu->addItemWithTitle(name);
        return menu;
    }

    QVariantList createSnapshot() const
    {
        QVariantList list;
        for (const auto& item : copy())
            list.append(item->createSnapshot());
        return list;
    }
    // Restores saved entries onto live ones by name (`nameOf` a saved entry), moving each restored
    // entry to the next place; entries not saved keep their order behind them.
    void loadSnapshot(const QVariantList& saved, const std::function<QString(const QVariantMap&)>& nameOf)
    {
        Items live = copy();
        qsizetype k = 0;
        for (const QVariant& v : saved) {
            if (v.typeId() != QMetaType::QVariantMap)
                continue;
            const QVariantMap entry = v.toMap();
            const QString name = nameOf(entry);
            if (name.isEmpty())
                continue;
            qsizetype idx = -1;
            for (qsizetype i = 0; i < live.size() && idx < 0; ++i)
                if (live.at(i) && live.at(i)->itemName() == name)
                    idx = i;
            if (idx < 0)
                continue;
            live.at(idx)->loadSnapshot(entry);
            if (idx >= k) {
                live.move(idx, k);
                ++k;
            }
        }
        items_.lockReplaceWithObjectsFromArray(live);
    }

private:
    // Takes the first entry of that name out of `old`; null when there is none.
    static ItemPtr takeNamed(Items& old, const QString& name)
    {
        for (qsizetype i = 0; i < old.size(); ++i)
            if (old.at(i)->itemName() == name)
                return old.takeAt(i);
        return nullptr;
    }

    MutLockArray<ItemPtr> items_;
    std::atomic<bool> autoAdd_{true};
};
