/*
 * Keeps an ordered list of chain objects and runs a message through them in that order. Each edit
 * changes itemArray_ under its write guard and then publishes a fresh copy as passList_, which
 * passPtrThruChain walks without taking that guard. An object is linked to its chain before it
 * goes in, and unlinked when it leaves. Loading a snapshot reuses matching objects, has the
 * manager make the others and rebuilds the order. Teardown sets the deleted flag under the same
 * guard, so no edit can follow it. The name, the delegate and the description have a lock of their
 * own, descLock_.
 */
#include "control/chains/ObjectChain.h"

#include "control/chains/ObjectChainManager.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"

#include <utility>

namespace {

// These strings are the stored format: a changed key would leave existing snapshots unread.
const QString kChainNameKey = QStringLiteral("chainName");
const QString kItemArrayKey = QStringLiteral("itemArray");
const QString kResourcePathKey = QStringLiteral("resourcePath");
// A chain read from a file holds at most this many objects.
constexpr qsizetype kMaxLoadedItems = 1024;

// Text for log lines. It returns the bytes by value, so constData() on the result is good just
// until the end of the logging statement.
QByteArray resourcePathOf(const QVariantMap& item)
{
    const auto path = PLSnapshotValue::string(item.value(kResourcePathKey));
    return path ? path->toUtf8() : QByteArray("(null)");
}

// Gives the first match in list order, or -1. The list must hold no null pointers, since each one
// is followed.
template <class Pred>
qsizetype indexWhere(const QList<ObjectChainObject::Ptr>& list, Pred pred)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (pred(*list.at(i)))
            return i;
    return -1;
}

} // namespace

// Without a manager there is no chain, so callers must check for null. The chain has to be owned
// by a shared pointer, because _link calls shared_from_this.
ObjectChain::Ptr ObjectChain::create(const std::shared_ptr<ObjectChainManager>& manager)
{
    return manager ? std::make_shared<ObjectChain>(manager) : nullptr;
}

ObjectChain::ObjectChain(std::shared_ptr<ObjectChainManager> manager) : manager_(std::move(manager)) {}

// Covers a chain dropped without an explicit teardown. The qualified call states which version
// runs, since an override in a subclass can no longer be reached from here.
ObjectChain::~ObjectChain()
{
    if (!deleted())
        ObjectChain::prepareToBeDeleted();
}

QString ObjectChain::description() const
{
    return QStringLiteral("<ObjectChain %1 (%2)>").arg(chainName()).arg(count());
}

// ---------------------------------------------------------------- snapshot

QVariantMap ObjectChain::createSnapshot() const
{
    QVariantMap snap;
    const QString name = chainName();
    // A null name is left out, while an empty one is written.
    if (!name.isNull())
        snap.insert(kChainNameKey, name);
    QVariantList items;
    for (const auto& o : objects()) {
        const QVariantMap s = o->createSnapshot();
        if (!s.isEmpty())
            items.append(s);
    }
    // An empty chain writes no item list, and loadSnapshot takes a missing list as an order to
    // clear the chain.
    if (!items.isEmpty())
        snap.insert(kItemArrayKey, items);
    return snap;
}

// With objects A, B, C and items for C, A, D: C and A are kept and loaded, D is made, B is torn
// down, and the chain is refilled as C, A, D.
void ObjectChain::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    const char* where = "-[ObjectChain loadSnapshot:]";
    QList<QVariantMap> items;
    const QVariant raw = snapshot.value(kItemArrayKey);
    // A missing list or one of the wrong type leaves items empty, which clears the chain below.
    if (raw.metaType().id() == QMetaType::QVariantList) {
        const QVariantList list = raw.toList();
        if (list.size() > kMaxLoadedItems)
            PLLog("\t\terr: %s : %lld items, loading the first %lld", where, qint64(list.size()), qint64(kMaxLoadedItems));
        // An entry that is not a map becomes an empty one, so it takes the same path as the others
        // and ends in a log line if nothing can be made from it.
        for (const QVariant& v : list.mid(0, kMaxLoadedItems))
            items.append(v.metaType().id() == QMetaType::QVariantMap ? v.toMap() : QVariantMap());
    }
    if (items.isEmpty()) {
        prepAndRemoveAllObjects();
        return;
    }

    // Reuse what matches, make the rest, then place everything in the items' order.
    QList<ObjectChainObject::Ptr> old = objects();
    QList<ObjectChainObject::Ptr> kept;
    QList<QVariantMap> unmatched;
    for (const QVariantMap& item : items) {
        const qsizetype i = indexWhere(old, [&](const ObjectChainObject& o) { return o.matchesSnap(item); });
        if (i < 0) {
            unmatched.append(item);
            continue;
        }
        // Taking the object out of old means it cannot serve a second item, so two equal items
        // need two objects.
        const auto o = old.takeAt(i);
        kept.append(o);
        o->loadSnapshot(item);
    }
    const QList<ObjectChainObject::Ptr> doomed = std::exchange(old, {});
    for (const QVariantMap& item : unmatched) {
        if (auto o = manager_ ? manager_->allocObjectFromSnap(item) : nullptr)
            kept.append(std::move(o));
        else
            PLLog("\t\terr: %s : couldn't create from snap dict, resourcePath: %s", where, resourcePathOf(item).constData());
    }
    const QList<ObjectChainObject::Ptr> emptied = _takeAll();   // released at the end
    // These are out of the array and the published list by now, so their teardown does not touch
    // an object the chain still holds.
    for (const auto& o : doomed) {
        o->setChain(nullptr);
        o->prepareToBeDeleted();
    }
    for (const QVariantMap& item : items) {
        qsizetype i = indexWhere(kept, [&](const ObjectChainObject& o) { return o.matchesSnap(item); });
        // An exact match is tried first. The looser test is for an object that does not report
        // quite what its item says, and trying it first could take an object that belongs to a
        // later item.
        if (i < 0)
            i = indexWhere(kept, [&](const ObjectChainObject& o) { return o.verySimilarToSnap(item); });
        if (i < 0) {
            PLLog("\t\terr: couldn't find object matching dict %s", resourcePathOf(item).constData());
            continue;
        }
        addObject(kept.takeAt(i));
    }
}

// ---------------------------------------------------------------- edits

bool ObjectChain::_insert(const ObjectChainObject::Ptr& object, qsizetype index, bool append)
{
    // The replaced list may hold the last reference to an object. Declared ahead of the guard, it
    // is destroyed after it, so no object's destructor runs under the write lock.
    DroppedPassLists dropped;
    auto g = itemArray_.writeGuard();
    // The flag is read under the guard that teardown sets it under. An index equal to the count is
    // allowed and appends: with 3 objects, 0 to 3 are valid.
    const bool ok = !deleted() && (append || (index >= 0 && index <= itemArray_.count()));
    if (ok) {
        if (append)
            itemArray_.addObject(object);
        else
            itemArray_.insertObject(object, index);
        _publishPassList(dropped);
    }
    return ok;   // the lock goes first, then what the publish let go
}

QList<ObjectChainObject::Ptr> ObjectChain::_takeAll()
{
    QList<ObjectChainObject::Ptr> removed;
    DroppedPassLists dropped;
    {
        auto g = itemArray_.writeGuard();
        if (!deleted()) {
            // The swap hands the references to the caller, which can then unlink and tear down the
            // objects with no lock held.
            removed.swap(itemArray_.array());
            _publishPassList(dropped);
        }
    }
    return removed;
}

void ObjectChain::addObject(const ObjectChainObject::Ptr& object)
{
    _link(object, 0, true);
}

void ObjectChain::insertObject(const ObjectChainObject::Ptr& object, qsizetype index)
{
    if (index >= 0)
        _link(object, index, false);
}

void ObjectChain::_link(const ObjectChainObject::Ptr& object, qsizetype index, bool append)
{
    if (!object || deleted())
        return;
    // Linked before it is inserted, so a pass on another thread never meets an object in this
    // chain that has no link yet.
    object->setChain(shared_from_this());
    object->setUIItemDescription(uiItemDescription());
    // Undoes the link if the insert was refused, such as index 5 in a chain of 3, unless the
    // object has been linked elsewhere meanwhile.
    if (!_insert(object, index, append) && object->chain().get() == this)
        object->setChain(nullptr);
}

void ObjectChain::removeObject(ObjectChainObject* object)
{
    if (!object || deleted())
        return;
    // An object that has since moved to another chain keeps its new link.
    if (object->chain().get() == this)
        object->setChain(nullptr);
    DroppedPassLists dropped;
    auto g = itemArray_.writeGuard();
    if (itemArray_.removeIdenticalPtr(object))
        _publishPassList(dropped);
}

void ObjectChain::removeObjectAtIndex(qsizetype index)
{
    // Holds a reference for the length of the call, as removeObject works with a plain pointer.
    if (const auto o = itemArray_.lockObjectAtIndex(index))
        removeObject(o.get());
}

// Unlinks the objects but does not tear them down, so they can go into another chain.
// prepAndRemoveAllObjects is the one that ends them.
void ObjectChain::removeAllObjects()
{
    for (const auto& o : _takeAll())
        if (o->chain().get() == this)
            o->setChain(nullptr);
}

void ObjectChain::prepAndRemoveAllObjects()
{
    for (const auto& o : _takeAll()) {
        if (o->chain().get() == this)
            o->setChain(nullptr);
        o->prepareToBeDeleted();
    }
}

void ObjectChain::passPtrThruChain(ObjectChainMessage* message)
{
    if (!message)
        return;
    // An edit publishes a new list instead of changing this one, so the loop keeps the order it
    // started with. An object removed meanwhile can still get this message.
    if (const auto list = passList_.load())
        for (const auto& o : *list)
            o->processPassedPtr(message);
}

// The caller must hold the write guard, because the array is copied here. The replaced list goes
// to dropped, for release after the guard.
void ObjectChain::_publishPassList(DroppedPassLists& dropped)
{
    passList_.publish(std::make_shared<PassList>(itemArray_.array()), &dropped);
    // Raised after the list is published, with release order, so a reader that acquires the new
    // count also sees the effects of that publish.
    passListEdits_.fetch_add(1, std::memory_order_release);
}

// ---------------------------------------------------------------- reading and fields

int ObjectChain::count() const
{
    return int(itemArray_.lockCount());
}

bool ObjectChain::hasAtLeastOneEnabledObject() const
{
    if (deleted())
        return false;
    // The bypass flags are read under the read guard, so bypass() must not edit this chain. An
    // empty chain gives false.
    auto g = itemArray_.readGuard();
    bool any = false;
    for (const auto& o : itemArray_.array())
        any = any || !o->bypass();
    return any;
}

QString ObjectChain::chainName() const
{
    std::lock_guard g(descLock_);
    return chainName_;
}

void ObjectChain::setChainName(const QString& name)
{
    std::lock_guard g(descLock_);
    chainName_ = name;
}

std::shared_ptr<ObjectChainDelegateProtocol> ObjectChain::delegate() const
{
    std::lock_guard g(descLock_);
    // Held weakly, so the chain does not keep its delegate alive, and the result may be null.
    return delegate_.lock();
}

void ObjectChain::setDelegate(const std::weak_ptr<ObjectChainDelegateProtocol>& delegate)
{
    std::lock_guard g(descLock_);
    delegate_ = delegate;
}

void ObjectChain::setUIItemDescription(const QString& description)
{
    if (deleted())
        return;
    {
        std::lock_guard g(descLock_);
        uiItemDescription_ = description;
    }
    // Runs after descLock_ is released, so an object may read the chain's description while it
    // takes the new one. Objects added later get it from _link.
    for (const auto& o : objects())
        o->setUIItemDescription(description);
}

QString ObjectChain::uiItemDescription() const
{
    if (deleted())
        return QString();
    std::lock_guard g(descLock_);
    return uiItemDescription_;
}

// ---------------------------------------------------------------- teardown

void ObjectChain::prepareToBeDeleted()
{
    if (deleted())
        return;
    // The manager's guard ends with this block, before the chain's own is taken, so the two are
    // not held together.
    if (manager_) {
        auto& list = manager_->chainArray();
        auto g = list.writeGuard();
        list.removeIdenticalPtr(this);
        list.purgeEmptyHolders();
    }
    QList<ObjectChainObject::Ptr> removed;   // released after the lock
    DroppedPassLists dropped;
    {
        auto g = itemArray_.writeGuard();
        // The flag and the emptying share one guard: an edit that waited for it finds the flag set
        // and adds nothing.
        deleted_.store(true);
        removed.swap(itemArray_.array());
        _publishPassList(dropped);
    }
    // The objects are unlinked but not torn down, so one that is held elsewhere remains usable.
    for (const auto& o : removed)
        if (o->chain().get() == this)
            o->setChain(nullptr);
}
