#pragma once
// The thread-safe model of a menu: a title, an auto-enable flag, a weak delegate and the ordered
// top-level items (PLMenuItemRep or subclasses), whose submenus make it the root of a tree.
//
// Any thread. PLSystemMenus (ui/workspace) turns a model into a QMenu on the main thread.
//
// Flat index: walking the tree depth first in menu order, each leaf (an item without submenu:
// plain, separator or search) is numbered by the leaves before it. An item with a submenu has no
// index of its own; where one is reported it is the index its first leaf would have. Every
// hier... operation counts this way.
//
// Locks: varLock (plain mutex) guards title, flag and delegate and is never held while items are
// walked. The item array has its own reader/writer lock. Walks hold the read lock of each level
// for their duration, nesting submenu read locks beneath (root first); item locks are taken
// inside, one item at a time. A walk that must edit releases its read lock before the write lock.
// Copying takes the source's read lock before the copy's write lock. Callbacks given to a walk
// (hierFirstItemPassingTest) run under those read locks and must not edit the menu tree.
//
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/MirxObject.h"
#include "ui/workspace/models/PLMenuItemRep.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <limits>
#include <memory>
#include <mutex>

class PLSystemMenus;

class PLMenuRep : public MirxObject, public std::enable_shared_from_this<PLMenuRep> {
public:
    using ItemPtr = std::shared_ptr<PLMenuItemRep>;
    using ItemArray = MutLockArray<ItemPtr>;
    // Negative, zero or positive, as a is ordered before, with or after b.
    using Comparator = std::function<int(const ItemPtr& a, const ItemPtr& b)>;
    using ItemTest = std::function<bool(const ItemPtr& item)>;

    // "Not found": the largest signed 64-bit value.
    static constexpr qint64 NotFound = std::numeric_limits<qint64>::max();

    PLMenuRep();
    explicit PLMenuRep(const QString& title);
    ~PLMenuRep() override;
    PLMenuRep(const PLMenuRep&) = delete;
    PLMenuRep& operator=(const PLMenuRep&) = delete;

    static std::shared_ptr<PLMenuRep> create(const QString& title = QString());

    // Settings, under varLock.
    QString title() const;
    void setTitle(const QString& title);
    bool autoenablesItems() const;
    void setAutoenablesItems(bool autoenablesItems);
    std::shared_ptr<MirxObject> delegate() const;   // held weakly
    void setDelegate(const std::shared_ptr<MirxObject>& delegate);

    // Top level edits, each one locked array operation.
    void addItem(const ItemPtr& item);
    ItemPtr addItemWithTitle(const QString& title);   // null for a null title
    void addItemsWithTitles(const QStringList& titles);
    ItemPtr addSeparatorItem();
    bool insertItem(const ItemPtr& item, qint64 atIndex);   // false past the end
    ItemPtr insertItemWithTitle(const QString& title, qint64 atIndex);
    void removeItem(const ItemPtr& item);   // that very object
    void removeItemAtIndex(qint64 index);
    void removeAllItems();
    // Moves every item of the other menu, in order, to the end of this one.
    void addItemsFromMenuRep(const std::shared_ptr<PLMenuRep>& menu);
    void shallowSortItemsWithComparator(const Comparator& comparator);

    // Top level queries.
    qint64 numberOfItems() const;
    ItemPtr itemAtIndex(qint64 index) const;
    ItemArray& itemArray() { return itemArray_; }
    const ItemArray& itemArray() const { return itemArray_; }
    qint64 indexOfItem(const ItemPtr& item) const;
    qint64 indexOfItemWithTitle(const QString& title) const;
    ItemPtr itemWithTitle(const QString& title) const;
    qint64 indexOfItemWithTag(qint64 tag) const;
    ItemPtr itemWithTag(qint64 tag) const;
    QStringList allItemNames() const;

    // The tree. Each operation with a carryIndex counter is the companion its public form
    // starts at 0; the counter ends at the number of leaves passed.
    bool hierContainsItem(const ItemPtr& item) const;
    qint64 hierNumberOfItems() const;
    qint64 hierNumberOfItemsCarryIndex(qint64& carryIndex) const;
    ItemPtr hierItemAtIndex(qint64 index) const;
    ItemPtr hierItemAtIndex(qint64 index, qint64& carryIndex) const;
    qint64 hierIndexOfItem(const ItemPtr& item) const;
    qint64 hierIndexOfItem(const ItemPtr& item, qint64& carryIndex) const;
    qint64 hierIndexOfItemWithTitle(const QString& title) const;
    qint64 hierIndexOfItemWithTitle(const QString& title, qint64& carryIndex) const;
    ItemPtr hierItemWithTitle(const QString& title) const;
    ItemPtr hierItemWithTitle(const QString& title, qint64& carryIndex) const;
    ItemPtr hierItemWithIndentedTitle(const QString& title) const;
    ItemPtr hierItemWithIndentedTitle(const QString& title, qint64& carryIndex) const;
    ItemPtr hierItemWithTag(qint64 tag) const;
    ItemPtr hierItemWithTag(qint64 tag, qint64& carryIndex) const;
    ItemPtr hierItemWithRepresentedObject(const QVariant& object) const;
    ItemPtr hierItemWithRepresentedObject(const QVariant& object, qint64& carryIndex) const;
    ItemPtr hierItemWithUserInfo(const QVariant& object) const;
    ItemPtr hierItemWithUserInfo(const QVariant& object, qint64& carryIndex) const;
    ItemPtr hierFirstItemPassingTest(const ItemTest& test) const;
    ItemPtr hierSingleItemWithTitle(const QString& title) const;
    ItemPtr hierSingleItemWithIndentedTitle(const QString& title) const;
    bool hierRemoveItem(const ItemPtr& item);
    QStringList allItemNamesRecursively() const;
    QList<ItemPtr> allItemsRecursively() const;
    // When item lies inside a top-level item's submenu, `array` gets the items, outermost first,
    // whose submenus lead to it. True when the item was found anywhere in the tree.
    bool tracePathToMenuItem(const ItemPtr& item, QList<ItemPtr>* array) const;

    // Selection by flat index.
    qint64 hierSelectItem(const ItemPtr& item);
    qint64 hierSelectItem(const ItemPtr& item, qint64& carryIndex);
    void hierSelectItemAtIndex(qint64 index);
    void hierSelectItemAtIndex(qint64 index, qint64& carryIndex);

    // Distinct item objects at every level; payloads are shared.
    std::shared_ptr<PLMenuRep> copy() const;
    void hierNullifyTargetsAndActions();
    void prepareToBeDeleted();

    QString description() const override;
    bool isPLMenuRep() const override { return true; }

private:
    friend class PLSystemMenus;

    // Calls visit(item, isLeaf, carryIndex) for every item depth first, a parent before its
    // submenu, under nested read locks; stops when visit answers true. True when stopped.
    using Visitor = std::function<bool(const ItemPtr& item, bool isLeaf, qint64 carryIndex)>;
    bool hierWalk(const Visitor& visit, qint64& carryIndex) const;
    ItemPtr hierFirstMatch(const std::function<bool(const ItemPtr&)>& matches, qint64& carryIndex) const;
    // The first item whose value (represented object or user info) is valid and equals object.
    ItemPtr hierFirstItemWithValue(QVariant (PLMenuItemRep::*value)() const, const QVariant& object,
                                   qint64& carryIndex) const;
    void allItemNamesRecursively(QStringList& names) const;
    void allItemsRecursively(QList<ItemPtr>& items) const;

    mutable std::mutex varLock;   // title_, autoenablesItems_, delegate_
    bool autoenablesItems_ = true;
    std::weak_ptr<MirxObject> delegate_;
    QString title_;
    ItemArray itemArray_;
};
