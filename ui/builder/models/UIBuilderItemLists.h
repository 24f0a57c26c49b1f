#pragma once
// A builder's lists: the items in creation order, the keys the create family took (each at most
// once), and the three side lists of elements the host reads directly every pass (video taps, audio
// taps, OSC nodes). Plain lists; the builder says what adding and removing mean for the items, the
// selection and the view.
//
// Threads: any. Locks, taken in this order where they nest: the item list's (shared), then the key
// list's. The side lists' lock is a leaf; the tap and audio tap lists are also published, so that
// a render pass reads them with no lock. Under the item list's lock the items are only asked for
// their keys (and, by keyedSnapshots, their snapshots); they never call back into the lists.
#include "platform/basics/PLPublished.h"
#include "ui/builder/models/UIBuilderItem.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
#include <mutex>
#include <shared_mutex>

// Which side list an element made by the create family also goes in.
enum class UIBuilderSideList { None, Tap, AudioTap, OSCNode };

class UIBuilderItemLists {
public:
    using ItemList = QList<std::shared_ptr<UIBuilderItem>>;

    // Takes the key, then appends the item to the item list and to its side list.
    void append(const std::shared_ptr<UIBuilderItem>& item, const QString& key, UIBuilderSideList sideList);
    // Appends to the item list only; false when that object is in it already.
    bool appendElement(const std::shared_ptr<UIBuilderItem>& item);
    // The first item, in list order, whose key equals it.
    std::shared_ptr<UIBuilderItem> itemForKey(const QString& key) const;
    // The list's own reference to the item, null when it is not in the list.
    std::shared_ptr<UIBuilderItem> sharedItem(const UIBuilderItem* item) const;
    bool contains(const UIBuilderItem* item) const;
    // The index of the first item bearing the key, -1 when none.
    std::int32_t indexOfKey(const QString& key) const;
    bool hasKey(const QString& key) const;
    // The first "base 2", "base 3", ... not in the key list.
    QString firstFreeNumberedKey(const QString& base) const;
    // The key list made again from the items' keys, in item order (keyless items skipped).
    void reloadKeys();
    // Takes the item at index out (null outside the list). Its key is freed unless another item
    // (an element its host added) still bears it.
    std::shared_ptr<UIBuilderItem> takeAt(std::int32_t index);
    // Empties the key list, the side lists and the item list, in that order; the removed items.
    ItemList clear();
    // Moves the item and the key to index, each clamped to its list.
    void moveTo(const UIBuilderItem* item, const QString& key, qsizetype index);

    ItemList items() const;
    // The items copied one by one under the lock: for a reader on another thread, whose copy must
    // not share the list's storage with main's edits.
    std::vector<std::shared_ptr<UIBuilderItem>> itemsUnshared() const;
    QStringList keys() const;
    std::int32_t count() const;
    ItemList dedTapInputs() const;
    ItemList dedAudioTapInputs() const;
    ItemList keltStructInputs() const;
    // The tap and audio tap lists as a render pass reads them: no lock, no allocation and no
    // reference moved; the list and its items stay alive while the look is held (keep it short).
    using Look = PLPublished<const ItemList>::Borrowed;
    Look lookAtDedTapInputs() const { return tapsRead_.borrow(); }
    Look lookAtDedAudioTapInputs() const { return audioTapsRead_.borrow(); }
    // Runs fn for every item in order under the item list's shared lock. Returning false stops.
    void forEach(const std::function<bool(const std::shared_ptr<UIBuilderItem>& item)>& fn) const;
    // key -> snapshot of every item whose key is in the key list (empty snapshots left out).
    QVariantMap keyedSnapshots() const;

private:
    mutable std::shared_mutex itemLock_;
    ItemList items_;
    mutable std::shared_mutex keyLock_;
    QStringList keys_;
    mutable std::mutex sideLock_;   // a leaf: the three side lists and the publishing of two
    ItemList keltStructInputs_;
    PLPublished<const ItemList> tapsRead_{std::make_shared<const ItemList>()};
    PLPublished<const ItemList> audioTapsRead_{std::make_shared<const ItemList>()};
};
