/*
 * Keeps the items, their keys and the side lists behind separate locks, so that a reader of one
 * need not wait for a writer of another. The key list is a record of its own, not a view of the
 * items: appendElement adds an item without recording its key, and reloadKeys builds the record
 * again. The two tap lists are replaced, not edited: a change builds a new list and publishes it
 * under sideLock_.
 */
#include "ui/builder/models/UIBuilderItemLists.h"

#include <algorithm>
#include <utility>

namespace {
// A list of its own with the item added: the pass's look never shares storage with an edit.
std::shared_ptr<const UIBuilderItemLists::ItemList> appended(const UIBuilderItemLists::ItemList& list,
                                                              const std::shared_ptr<UIBuilderItem>& item)
{
    auto next = std::make_shared<UIBuilderItemLists::ItemList>(list.cbegin(), list.cend());
    next->append(item);
    return next;
}
} // namespace

// The key and the item go in under separate locks, one after the other, so another thread can for
// a moment see the key without its item. Keeping keys unique is up to the caller, as nothing here
// tests for it.
void UIBuilderItemLists::append(const std::shared_ptr<UIBuilderItem>& item, const QString& key, UIBuilderSideList sideList)
{
    {
        std::unique_lock<std::shared_mutex> lock(keyLock_);
        keys_.append(key);
    }
    {
        std::unique_lock<std::shared_mutex> lock(itemLock_);
        items_.append(item);
    }
    if (sideList == UIBuilderSideList::None)
        return;
    // Declared before the lock and so destroyed after it.
    std::vector<std::shared_ptr<const ItemList>> dropped;   // let go after the lock
    std::lock_guard<std::mutex> lock(sideLock_);
    switch (sideList) {
    case UIBuilderSideList::Tap:
        tapsRead_.publish(appended(*tapsRead_.load(), item), &dropped);
        break;
    case UIBuilderSideList::AudioTap:
        audioTapsRead_.publish(appended(*audioTapsRead_.load(), item), &dropped);
        break;
    case UIBuilderSideList::OSCNode:
        keltStructInputs_.append(item);
        break;
    case UIBuilderSideList::None:
        break;
    }
}

// The search and the append share one exclusive lock, so two threads adding the same object cannot
// both pass the test. Identity counts here, not the key: two objects with equal keys both go in.
bool UIBuilderItemLists::appendElement(const std::shared_ptr<UIBuilderItem>& item)
{
    std::unique_lock<std::shared_mutex> lock(itemLock_);
    if (indexOfBuilderItem(items_, item.get()) >= 0)
        return false;
    items_.append(item);
    return true;
}

std::shared_ptr<UIBuilderItem> UIBuilderItemLists::itemForKey(const QString& key) const
{
    std::shared_lock<std::shared_mutex> lock(itemLock_);
    for (const auto& item : items_)
        if (item->key() == key)
            return item;
    return nullptr;
}

// The pointer is only compared, not followed, so an item that is not in the list gives null
// without being touched.
std::shared_ptr<UIBuilderItem> UIBuilderItemLists::sharedItem(const UIBuilderItem* item) const
{
    std::shared_lock<std::shared_mutex> lock(itemLock_);
    const auto i = indexOfBuilderItem(items_, item);
    return i < 0 ? nullptr : items_.at(i);
}

bool UIBuilderItemLists::contains(const UIBuilderItem* item) const
{
    std::shared_lock<std::shared_mutex> lock(itemLock_);
    return indexOfBuilderItem(items_, item) >= 0;
}

std::int32_t UIBuilderItemLists::indexOfKey(const QString& key) const
{
    std::shared_lock<std::shared_mutex> lock(itemLock_);
    for (qsizetype i = 0; i < items_.size(); ++i)
        if (items_.at(i)->key() == key)
            return std::int32_t(i);
    return -1;
}

bool UIBuilderItemLists::hasKey(const QString& key) const
{
    std::shared_lock<std::shared_mutex> lock(keyLock_);
    return keys_.contains(key);
}

// With "A 2" and "A 3" taken, "A" gives "A 4". The key is not reserved: the lock ends with the
// return, and a second caller gets the same name until the first one has been appended.
QString UIBuilderItemLists::firstFreeNumberedKey(const QString& base) const
{
    std::shared_lock<std::shared_mutex> lock(keyLock_);
    // One of the first count + 1 numbers is always free.
    for (qsizetype n = 2; n <= keys_.size() + 2; ++n) {
        const QString candidate = QStringLiteral("%1 %2").arg(base).arg(n);
        if (!keys_.contains(candidate))
            return candidate;
    }
    return QString();
}

void UIBuilderItemLists::reloadKeys()
{
    QStringList keys;
    {
        std::shared_lock<std::shared_mutex> lock(itemLock_);
        for (const auto& item : std::as_const(items_)) {   // a detach here would write under a shared lock
            const QString key = item->key();
            if (!key.isNull())
                keys.append(key);
        }
    }
    std::unique_lock<std::shared_mutex> lock(keyLock_);
    keys_ = keys;
}

std::shared_ptr<UIBuilderItem> UIBuilderItemLists::takeAt(std::int32_t index)
{
    std::unique_lock<std::shared_mutex> lock(itemLock_);
    if (index < 0 || index >= items_.size())
        return nullptr;
    auto item = items_.takeAt(index);
    const QString key = item->key();
    // The search runs after the removal, so the taken item does not count as its own bearer. If
    // two items bear "a", taking one leaves "a" in the key list and taking the other frees it.
    bool stillBorne = false;
    for (const auto& other : items_)
        stillBorne = stillBorne || other->key() == key;
    if (!key.isNull() && !stillBorne) {
        // Nested inside the item lock, so no item can join the list between the search and the
        // removal of the key.
        std::unique_lock<std::shared_mutex> keyLock(keyLock_);
        keys_.removeOne(key);
    }
    return item;
}

UIBuilderItemLists::ItemList UIBuilderItemLists::clear()
{
    {
        std::unique_lock<std::shared_mutex> lock(keyLock_);
        keys_.clear();
    }
    std::vector<std::shared_ptr<const ItemList>> dropped;   // let go after the locks
    {
        std::lock_guard<std::mutex> lock(sideLock_);
        keltStructInputs_.clear();
        tapsRead_.publish(std::make_shared<const ItemList>(), &dropped);
        audioTapsRead_.publish(std::make_shared<const ItemList>(), &dropped);
    }
    ItemList removed;
    std::unique_lock<std::shared_mutex> lock(itemLock_);
    // Swapped out rather than cleared: the references pass to the caller, and no item is destroyed
    // under itemLock_.
    removed.swap(items_);
    return removed;
}

// Both locks are held across the two moves, so no reader of either list sees it while only one has
// its new order. The lists can differ in length: index 5 with 4 items and 3 keys means place 3 for
// the item and 2 for the key.
void UIBuilderItemLists::moveTo(const UIBuilderItem* item, const QString& key, qsizetype index)
{
    std::unique_lock<std::shared_mutex> lock(itemLock_);
    std::unique_lock<std::shared_mutex> keyLock(keyLock_);
    const auto from = indexOfBuilderItem(items_, item);
    // An item that was found means the list is not empty, so the upper bound is at least 0 and the
    // clamp has a valid range.
    if (from >= 0)
        items_.move(from, std::clamp<qsizetype>(index, 0, items_.size() - 1));
    const qsizetype keyFrom = keys_.indexOf(key);
    if (keyFrom >= 0)
        keys_.move(keyFrom, std::clamp<qsizetype>(index, 0, keys_.size() - 1));
}

UIBuilderItemLists::ItemList UIBuilderItemLists::items() const
{
    std::shared_lock<std::shared_mutex> lock(itemLock_);
    // A QList copy shares its storage until one side edits, so this costs a reference count and
    // not a copy of the items.
    return items_;
}

std::vector<std::shared_ptr<UIBuilderItem>> UIBuilderItemLists::itemsUnshared() const
{
    std::shared_lock<std::shared_mutex> lock(itemLock_);
    return std::vector<std::shared_ptr<UIBuilderItem>>(items_.cbegin(), items_.cend());
}

QStringList UIBuilderItemLists::keys() const
{
    std::shared_lock<std::shared_mutex> lock(keyLock_);
    return keys_;
}

std::int32_t UIBuilderItemLists::count() const
{
    std::shared_lock<std::shared_mutex> lock(itemLock_);
    return std::int32_t(items_.size());
}

UIBuilderItemLists::ItemList UIBuilderItemLists::dedTapInputs() const
{
    // Needs no lock, because a published list is const and gets replaced as a whole.
    return *tapsRead_.load();
}

UIBuilderItemLists::ItemList UIBuilderItemLists::dedAudioTapInputs() const
{
    return *audioTapsRead_.load();
}

UIBuilderItemLists::ItemList UIBuilderItemLists::keltStructInputs() const
{
    std::lock_guard<std::mutex> lock(sideLock_);
    return keltStructInputs_;
}

// fn runs under itemLock_, which is not recursive, so it must not call back into methods of this
// class that take that lock.
void UIBuilderItemLists::forEach(const std::function<bool(const std::shared_ptr<UIBuilderItem>& item)>& fn) const
{
    std::shared_lock<std::shared_mutex> lock(itemLock_);
    for (const auto& item : items_)
        if (!fn(item))
            return;
}

// An element added by appendElement is left out while its key is not in the key list. Should two
// items bear the same key, the later one in the list replaces the earlier in the map.
QVariantMap UIBuilderItemLists::keyedSnapshots() const
{
    QVariantMap snap;
    std::shared_lock<std::shared_mutex> lock(itemLock_);
    for (const auto& item : items_) {
        const QVariantMap itemSnap = item->createSnapshot();
        const QString key = item->key();
        if (itemSnap.isEmpty() || key.isNull())
            continue;
        // Taken for each item rather than around the loop, so that createSnapshot and key run
        // without the key lock.
        std::shared_lock<std::shared_mutex> keyLock(keyLock_);
        if (keys_.contains(key))
            snap.insert(key, itemSnap);
    }
    return snap;
}
