/*
 * Holds one level of a menu as a locked array of items and searches the whole tree by going down
 * through the items' submenus. The title, the autoenable flag and the weak delegate are guarded by
 * varLock, the items by the array's own lock. Tree lookups, index queries and selection share one
 * depth-first walk, hierWalk, which numbers the leaves and carries the count from menu to menu in
 * carryIndex; overloads without that argument start at 0. Locks are taken from the top down, a
 * menu's array before its items and submenus. Some listing methods work on a snapshot instead, so
 * no array lock is held while they call into items.
 */
#include "ui/workspace/models/PLMenuRep.h"

#include "platform/foundation/MainThread.h"
#include "ui/controls/additions/StringAdditions.h"

PLMenuRep::PLMenuRep() = default;

PLMenuRep::PLMenuRep(const QString& title) : title_(title) {}

PLMenuRep::~PLMenuRep()
{
    std::lock_guard g(varLock);
    title_ = QString();
}

std::shared_ptr<PLMenuRep> PLMenuRep::create(const QString& title)
{
    return std::make_shared<PLMenuRep>(title);
}

// ---- settings

QString PLMenuRep::title() const
{
    std::lock_guard g(varLock);
    return title_;
}

void PLMenuRep::setTitle(const QString& title)
{
    std::lock_guard g(varLock);
    title_ = title;
}

bool PLMenuRep::autoenablesItems() const
{
    std::lock_guard g(varLock);
    return autoenablesItems_;
}

void PLMenuRep::setAutoenablesItems(bool autoenablesItems)
{
    std::lock_guard g(varLock);
    autoenablesItems_ = autoenablesItems;
}

// The delegate is held weakly, so this gives null once its owner has let it go.
std::shared_ptr<MirxObject> PLMenuRep::delegate() const
{
    std::lock_guard g(varLock);
    return delegate_.lock();
}

void PLMenuRep::setDelegate(const std::shared_ptr<MirxObject>& delegate)
{
    std::lock_guard g(varLock);
    delegate_ = delegate;
}

// ---- top level edits

void PLMenuRep::addItem(const ItemPtr& item)
{
    if (item)
        itemArray_.lockAddObject(item);
}

PLMenuRep::ItemPtr PLMenuRep::addItemWithTitle(const QString& title)
{
    // Only a null title is refused. An empty one is a present title and makes an item.
    if (title.isNull())
        return nullptr;
    ItemPtr item = PLMenuItemRep::createWithTitle(title);
    itemArray_.lockAddObject(item);
    return item;
}

// The lock is taken anew for each title, so items added by another thread may land between these.
// Null titles are skipped.
void PLMenuRep::addItemsWithTitles(const QStringList& titles)
{
    for (const QString& title : titles)
        addItemWithTitle(title);
}

PLMenuRep::ItemPtr PLMenuRep::addSeparatorItem()
{
    ItemPtr item = PLMenuItemRep::createSeparatorItem();
    itemArray_.lockAddObject(item);
    return item;
}

// The index may equal the count, which appends: with 3 items, 0 to 3 are accepted, while -1 and 4
// return false and change nothing.
bool PLMenuRep::insertItem(const ItemPtr& item, qint64 atIndex)
{
    if (!item)
        return false;
    // One write guard covers both the range check and the insertion, so the count cannot change
    // between them.
    auto g = itemArray_.writeGuard();
    const bool accepted = atIndex >= 0 && atIndex <= itemArray_.count();
    if (accepted)
        itemArray_.insertObject(item, atIndex);
    return accepted;
}

PLMenuRep::ItemPtr PLMenuRep::insertItemWithTitle(const QString& title, qint64 atIndex)
{
    if (title.isNull())
        return nullptr;
    ItemPtr item = PLMenuItemRep::createWithTitle(title);
    // Null for a rejected index, so the caller never gets an item that was not put into the menu.
    return insertItem(item, atIndex) ? item : nullptr;
}

void PLMenuRep::removeItem(const ItemPtr& item)
{
    // Goes by pointer and not by isEqual, under which every separator equals every other and the
    // wrong one could be removed.
    if (item)
        itemArray_.lockRemoveIdenticalPtr(item);
}

void PLMenuRep::removeItemAtIndex(qint64 index)
{
    itemArray_.lockRemoveObjectAtIndex(index);
}

void PLMenuRep::removeAllItems()
{
    itemArray_.lockRemoveAllObjects();
}

// Moves the items in order to the end of this menu and takes them out of the source.
void PLMenuRep::addItemsFromMenuRep(const std::shared_ptr<PLMenuRep>& menu)
{
    // Moving a menu's items to its own end would never empty it.
    if (!menu || menu.get() == this)
        return;
    // One item is moved per round, and the source's lock is released before this menu's lock is
    // taken. The two are never held together, so two threads moving items in opposite directions
    // cannot deadlock. Between the locks the item is in neither menu.
    for (;;) {
        ItemPtr item;
        {
            auto g = menu->itemArray_.writeGuard();
            if (!menu->itemArray_.array().isEmpty())
                item = menu->itemArray_.array().takeFirst();
        }
        if (!item)
            break;
        itemArray_.lockAddObject(item);
    }
}

void PLMenuRep::shallowSortItemsWithComparator(const Comparator& comparator)
{
    if (!comparator)
        return;
    // Turns the three-way result of the comparator into the "less than" that sorting needs:
    // negative puts a first, while 0 in both directions means equal. Submenus keep their order.
    itemArray_.lockSortUsing([&comparator](const ItemPtr& a, const ItemPtr& b) { return comparator(a, b) < 0; });
}

// ---- top level queries

qint64 PLMenuRep::numberOfItems() const
{
    return itemArray_.lockCount();
}

PLMenuRep::ItemPtr PLMenuRep::itemAtIndex(qint64 index) const
{
    return itemArray_.lockObjectAtIndex(index);
}

qint64 PLMenuRep::indexOfItem(const ItemPtr& item) const
{
    if (!item)
        return NotFound;
    const qsizetype i = itemArray_.lockIndexOfIdenticalPtr(item);
    // The array has its own NotFound constant, which is translated here to the one callers of this
    // class test for.
    return i == ItemArray::NotFound ? NotFound : qint64(i);
}

qint64 PLMenuRep::indexOfItemWithTitle(const QString& title) const
{
    if (title.isNull())
        return NotFound;
    auto r = itemArray_.readGuard();
    const QList<ItemPtr>& items = itemArray_.array();
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!items.at(i))
            continue;
        const QString t = items.at(i)->title();
        // The null check is needed because Qt treats a null QString as equal to an empty one.
        // Without it, a search for "" would find untitled items.
        if (!t.isNull() && t == title)
            return i;
    }
    return NotFound;
}

PLMenuRep::ItemPtr PLMenuRep::itemWithTitle(const QString& title) const
{
    if (title.isNull())
        return nullptr;
    auto r = itemArray_.readGuard();
    for (const ItemPtr& item : itemArray_.array()) {
        if (!item)
            continue;
        const QString t = item->title();
        if (!t.isNull() && t == title)
            return item;
    }
    return nullptr;
}

qint64 PLMenuRep::indexOfItemWithTag(qint64 tag) const
{
    auto r = itemArray_.readGuard();
    const QList<ItemPtr>& items = itemArray_.array();
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items.at(i) && items.at(i)->tag() == tag)
            return i;
    return NotFound;
}

PLMenuRep::ItemPtr PLMenuRep::itemWithTag(qint64 tag) const
{
    auto r = itemArray_.readGuard();
    for (const ItemPtr& item : itemArray_.array())
        if (item && item->tag() == tag)
            return item;
    return nullptr;
}

QStringList PLMenuRep::allItemNames() const
{
    QStringList names;
    // Iterates over a snapshot, so the array is not locked while titles are read. Items without a
    // title are left out, so positions in the result need not match item indexes.
    for (const ItemPtr& item : itemArray_.lockCreateArrayCopy()) {
        if (!item)
            continue;
        const QString t = item->title();
        if (!t.isNull())
            names.append(t);
    }
    return names;
}

// ---- the tree

bool PLMenuRep::hierWalk(const Visitor& visit, qint64& carryIndex) const
{
    auto r = itemArray_.readGuard();
    for (const ItemPtr& item : itemArray_.array()) {
        if (!item)
            continue;
        // Read once, so the leaf flag given to the visitor and the decision to descend agree even
        // if another thread swaps the submenu meanwhile. The shared pointer also keeps it alive
        // during the walk.
        const std::shared_ptr<PLMenuRep> submenu = item->submenu();
        if (visit(item, !submenu, carryIndex))
            return true;
        if (submenu) {
            if (submenu->hierWalk(visit, carryIndex))
                return true;
        } else {
            ++carryIndex;
        }
    }
    return false;
}

// Ignores the leaf flag, so an item with a submenu can match and wins over a matching item inside
// it.
PLMenuRep::ItemPtr PLMenuRep::hierFirstMatch(const std::function<bool(const ItemPtr&)>& matches,
                                             qint64& carryIndex) const
{
    ItemPtr found;
    hierWalk(
        [&](const ItemPtr& item, bool, qint64) {
            if (!matches(item))
                return false;
            found = item;
            return true;
        },
        carryIndex);
    return found;
}

PLMenuRep::ItemPtr PLMenuRep::hierFirstItemWithValue(QVariant (PLMenuItemRep::*value)() const, const QVariant& object,
                                                     qint64& carryIndex) const
{
    // An invalid QVariant means "no value" and is never looked for; otherwise it could match items
    // that carry nothing.
    if (!object.isValid())
        return nullptr;
    return hierFirstMatch(
        [&](const ItemPtr& item) {
            // Calls the getter through a member pointer. For the virtual userInfo this still
            // reaches a subclass's override.
            const QVariant v = ((*item).*value)();
            return v.isValid() && v == object;
        },
        carryIndex);
}

bool PLMenuRep::hierContainsItem(const ItemPtr& item) const
{
    if (!item)
        return false;
    qint64 carry = 0;
    return hierFirstMatch([&item](const ItemPtr& i) { return i == item; }, carry) != nullptr;
}

qint64 PLMenuRep::hierNumberOfItems() const
{
    qint64 carry = 0;
    return hierNumberOfItemsCarryIndex(carry);
}

// Returns the running total and not just this menu's share: starting from 5, a tree with 4 leaves
// gives 9. This lets several menus be numbered as one sequence.
qint64 PLMenuRep::hierNumberOfItemsCarryIndex(qint64& carryIndex) const
{
    hierWalk([](const ItemPtr&, bool, qint64) { return false; }, carryIndex);
    return carryIndex;
}

PLMenuRep::ItemPtr PLMenuRep::hierItemAtIndex(qint64 index) const
{
    qint64 carry = 0;
    return hierItemAtIndex(index, carry);
}

PLMenuRep::ItemPtr PLMenuRep::hierItemAtIndex(qint64 index, qint64& carryIndex) const
{
    ItemPtr found;
    hierWalk(
        [&](const ItemPtr& item, bool isLeaf, qint64 at) {
            // The leaf test is needed because an item with a submenu shares its number with the
            // first leaf below it. In x, A > (b, c), index 1 must give b and not A.
            if (!isLeaf || at != index)
                return false;
            found = item;
            return true;
        },
        carryIndex);
    return found;
}

qint64 PLMenuRep::hierIndexOfItem(const ItemPtr& item) const
{
    qint64 carry = 0;
    return hierIndexOfItem(item, carry);
}

// For an item with a submenu the result is the number of the first leaf below it, so passing it to
// hierItemAtIndex gives that leaf and not the item.
qint64 PLMenuRep::hierIndexOfItem(const ItemPtr& item, qint64& carryIndex) const
{
    if (!item)
        return NotFound;
    qint64 found = NotFound;
    hierWalk(
        [&](const ItemPtr& i, bool, qint64 at) {
            if (i != item)
                return false;
            found = at;
            return true;
        },
        carryIndex);
    return found;
}

qint64 PLMenuRep::hierIndexOfItemWithTitle(const QString& title) const
{
    qint64 carry = 0;
    return hierIndexOfItemWithTitle(title, carry);
}

qint64 PLMenuRep::hierIndexOfItemWithTitle(const QString& title, qint64& carryIndex) const
{
    // Returns before the walk, so carryIndex is not advanced by this menu's leaves, unlike after a
    // search that finds nothing.
    if (title.isNull())
        return NotFound;
    qint64 found = NotFound;
    hierWalk(
        [&](const ItemPtr& item, bool, qint64 at) {
            const QString t = item->title();
            if (t.isNull() || t != title)
                return false;
            found = at;
            return true;
        },
        carryIndex);
    return found;
}

PLMenuRep::ItemPtr PLMenuRep::hierItemWithTitle(const QString& title) const
{
    qint64 carry = 0;
    return hierItemWithTitle(title, carry);
}

PLMenuRep::ItemPtr PLMenuRep::hierItemWithTitle(const QString& title, qint64& carryIndex) const
{
    if (title.isNull())
        return nullptr;
    return hierFirstMatch(
        [&title](const ItemPtr& item) {
            const QString t = item->title();
            return !t.isNull() && t == title;
        },
        carryIndex);
}

PLMenuRep::ItemPtr PLMenuRep::hierItemWithIndentedTitle(const QString& title) const
{
    qint64 carry = 0;
    return hierItemWithIndentedTitle(title, carry);
}

PLMenuRep::ItemPtr PLMenuRep::hierItemWithIndentedTitle(const QString& title, qint64& carryIndex) const
{
    if (title.isNull())
        return nullptr;
    return hierFirstMatch(
        [&title](const ItemPtr& item) {
            const QString t = item->title();
            // Only the item's title is stripped. The caller passes the title without indentation.
            return !t.isNull() && stringByDeletingPrependedWhitespaces(t) == title;
        },
        carryIndex);
}

PLMenuRep::ItemPtr PLMenuRep::hierItemWithTag(qint64 tag) const
{
    qint64 carry = 0;
    return hierItemWithTag(tag, carry);
}

PLMenuRep::ItemPtr PLMenuRep::hierItemWithTag(qint64 tag, qint64& carryIndex) const
{
    return hierFirstMatch([tag](const ItemPtr& item) { return item->tag() == tag; }, carryIndex);
}

PLMenuRep::ItemPtr PLMenuRep::hierItemWithRepresentedObject(const QVariant& object) const
{
    qint64 carry = 0;
    return hierItemWithRepresentedObject(object, carry);
}

PLMenuRep::ItemPtr PLMenuRep::hierItemWithRepresentedObject(const QVariant& object, qint64& carryIndex) const
{
    return hierFirstItemWithValue(&PLMenuItemRep::representedObject, object, carryIndex);
}

PLMenuRep::ItemPtr PLMenuRep::hierItemWithUserInfo(const QVariant& object) const
{
    qint64 carry = 0;
    return hierItemWithUserInfo(object, carry);
}

PLMenuRep::ItemPtr PLMenuRep::hierItemWithUserInfo(const QVariant& object, qint64& carryIndex) const
{
    return hierFirstItemWithValue(&PLMenuItemRep::userInfo, object, carryIndex);
}

// The test runs while the menus on the path are locked for reading, so it may look at items but
// must not add or remove any there.
PLMenuRep::ItemPtr PLMenuRep::hierFirstItemPassingTest(const ItemTest& test) const
{
    if (!test)
        return nullptr;
    qint64 carry = 0;
    return hierFirstMatch(test, carry);
}

PLMenuRep::ItemPtr PLMenuRep::hierSingleItemWithTitle(const QString& title) const
{
    if (title.isNull())
        return nullptr;
    // Leaves only. Where an item "Bold" has a submenu that also contains "Bold", this finds the
    // inner one, while hierItemWithTitle finds the outer.
    return hierFirstItemPassingTest([&title](const ItemPtr& item) {
        if (item->hasSubmenu())
            return false;
        const QString t = item->title();
        return !t.isNull() && t == title;
    });
}

PLMenuRep::ItemPtr PLMenuRep::hierSingleItemWithIndentedTitle(const QString& title) const
{
    if (title.isNull())
        return nullptr;
    return hierFirstItemPassingTest([&title](const ItemPtr& item) {
        if (item->hasSubmenu())
            return false;
        const QString t = item->title();
        return !t.isNull() && stringByDeletingPrependedWhitespaces(t) == title;
    });
}

// Removes the item from the menu that directly holds it, searching each child's submenu before
// moving to the next child.
bool PLMenuRep::hierRemoveItem(const ItemPtr& item)
{
    if (!item)
        return false;
    bool ownItem = false;
    {
        auto r = itemArray_.readGuard();
        // The const view makes the loop use the const iterators of QList. A mutable list could
        // detach, which is a write, and only the read lock is held here.
        for (const ItemPtr& child : std::as_const(itemArray_).array()) {
            if (!child)
                continue;
            if (child == item) {
                // Only noted here, as removal needs the write lock. Submenus remove their own
                // items inside the recursive call, where just the read locks of their ancestors
                // are held.
                ownItem = true;
                break;
            }
            if (const std::shared_ptr<PLMenuRep> submenu = child->submenu())
                if (submenu->hierRemoveItem(item))
                    return true;
        }
    }
    // A reader never upgrades in place: the read lock is gone before the write lock is taken.
    return ownItem && itemArray_.lockRemoveIdenticalPtr(item);
}

QStringList PLMenuRep::allItemNamesRecursively() const
{
    QStringList names;
    allItemNamesRecursively(names);
    return names;
}

// Includes the titles of items that have submenus, each placed before the names found below it.
void PLMenuRep::allItemNamesRecursively(QStringList& names) const
{
    for (const ItemPtr& item : itemArray_.lockCreateArrayCopy()) {
        if (!item)
            continue;
        const QString t = item->title();
        if (!t.isNull())
            names.append(t);
        if (const std::shared_ptr<PLMenuRep> submenu = item->submenu())
            submenu->allItemNamesRecursively(names);
    }
}

QList<PLMenuRep::ItemPtr> PLMenuRep::allItemsRecursively() const
{
    QList<ItemPtr> items;
    allItemsRecursively(items);
    return items;
}

// Collects leaves only. An item with a submenu is replaced by what the submenu contains, so one
// with an empty submenu adds nothing.
void PLMenuRep::allItemsRecursively(QList<ItemPtr>& items) const
{
    for (const ItemPtr& item : itemArray_.lockCreateArrayCopy()) {
        if (!item)
            continue;
        if (const std::shared_ptr<PLMenuRep> submenu = item->submenu())
            submenu->allItemsRecursively(items);
        else
            items.append(item);
    }
}

bool PLMenuRep::tracePathToMenuItem(const ItemPtr& item, QList<ItemPtr>* array) const
{
    if (!item || !array)
        return false;
    auto r = itemArray_.readGuard();
    for (const ItemPtr& child : itemArray_.array()) {
        if (!child)
            continue;
        if (child == item)
            return true;
        // The child searches its own submenu and fills in the deeper part of the path first.
        // Prepending on the way back then puts the outermost item in front: for A > B > T, B is
        // added and then A, giving A, B.
        if (child->tracePathToMenuItem(item, array)) {
            array->prepend(child);
            return true;
        }
    }
    return false;
}

// ---- selection

qint64 PLMenuRep::hierSelectItem(const ItemPtr& item)
{
    qint64 carry = 0;
    return hierSelectItem(item, carry);
}

// Sets state 1 on the given item and 0 on every other, including items with submenus. A null item
// clears the whole tree and gives NotFound.
qint64 PLMenuRep::hierSelectItem(const ItemPtr& item, qint64& carryIndex)
{
    qint64 found = NotFound;
    hierWalk(
        [&](const ItemPtr& i, bool, qint64 at) {
            const bool chosen = item && i == item;
            if (chosen)
                found = at;
            const qint64 state = chosen ? 1 : 0;
            // Writes only on a difference. Any other state, such as -1, is also brought to 0 or 1.
            if (i->state() != state)
                i->setState(state);
            // Never stops early, since the items after the chosen one must still be cleared.
            return false;
        },
        carryIndex);
    return found;
}

void PLMenuRep::hierSelectItemAtIndex(qint64 index)
{
    qint64 carry = 0;
    hierSelectItemAtIndex(index, carry);
}

void PLMenuRep::hierSelectItemAtIndex(qint64 index, qint64& carryIndex)
{
    hierWalk(
        [index](const ItemPtr& item, bool isLeaf, qint64 at) {
            // Items with submenus are passed over and keep their state; they share a number with
            // their first leaf and would be selected along with it. An index out of range clears
            // all leaves.
            if (!isLeaf)
                return false;
            const qint64 state = at == index ? 1 : 0;
            if (item->state() != state)
                item->setState(state);
            return false;
        },
        carryIndex);
}

// ---- copy, teardown

std::shared_ptr<PLMenuRep> PLMenuRep::copy() const
{
    // The new menu is not yet visible to other threads, so its settings are filled in without
    // taking its varLock.
    auto result = std::make_shared<PLMenuRep>();
    {
        // Released before any item is copied, so varLock is never held together with the locks of
        // the items.
        std::lock_guard g(varLock);
        result->title_ = title_;
        result->autoenablesItems_ = autoenablesItems_;
        result->delegate_ = delegate_;
    }
    // The source's read lock before the copy's write lock.
    auto r = itemArray_.readGuard();
    auto w = result->itemArray_.writeGuard();
    for (const ItemPtr& item : itemArray_.array()) {
        if (!item)
            continue;
        // Each item copies its own submenu, which comes back to this method one level down. This
        // menu's read lock is held throughout, so its list of items cannot change halfway.
        if (ItemPtr itemCopy = item->copy())
            result->itemArray_.addObject(itemCopy);
    }
    return result;
}

// Clears items with submenus as well as leaves, through the whole tree, so that no choice in it is
// delivered any more.
void PLMenuRep::hierNullifyTargetsAndActions()
{
    auto r = itemArray_.readGuard();
    for (const ItemPtr& item : std::as_const(itemArray_).array()) {
        if (!item)
            continue;
        item->setTarget(nullptr);
        item->setAction(nullptr);
        if (const std::shared_ptr<PLMenuRep> submenu = item->submenu())
            submenu->hierNullifyTargetsAndActions();
    }
}

// Uses a snapshot, so an item's override runs without this array being locked and may edit the
// menu. Only the top level is called from here.
void PLMenuRep::prepareToBeDeleted()
{
    for (const ItemPtr& item : itemArray_.lockCreateArrayCopy())
        if (item)
            item->prepareToBeDeleted();
}

QString PLMenuRep::description() const
{
    const QString title = this->title();
    QStringList items;
    for (const ItemPtr& item : itemArray_.lockCreateArrayCopy())
        items.append(item ? item->description() : QStringLiteral("(null)"));
    // The two-argument form of arg fills both places in one pass, so a title that contains "%2" is
    // printed as it is and not replaced by the item list.
    return QStringLiteral("<PLMenuRep: %1, (%2)>")
        .arg(title.isNull() ? QStringLiteral("(null)") : title, items.join(QStringLiteral(", ")));
}
