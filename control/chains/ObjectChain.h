#pragma once
// An ordered list of chain objects: membership and order, the snapshot that rebuilds the list
// while reusing the objects it can, the pass of one message object along the list, a locating
// description pushed to every object, and two-phase teardown. Made by an ObjectChainManager
// (createChain), which it holds strongly and which lists it weakly.
//
// Threads: any thread; edits come from the interface or a loading snapshot, passes from the
// caller's thread (an input thread, a render thread, a serial queue). Each edit publishes the
// list it leaves, and passPtrThruChain runs the published one: a pass takes no lock, copies
// nothing and never lets a list or an object go, and an edit never waits for a pass. Locks: the
// item array's reader/writer lock (membership, order and `deleted`; a publish happens under it);
// descLock_ (the description; a leaf). Objects are called only outside the item lock.
// Teardown: prepareToBeDeleted leaves the manager's list, sets `deleted` and empties the list;
// afterwards edits, finds and description changes do nothing. The destructor runs it when needed.
#include "control/chains/ObjectChainDelegateProtocol.h"
#include "control/chains/ObjectChainObject.h"
#include "platform/basics/MutLockArray.h"
#include "platform/basics/PLPublished.h"
#include "platform/foundation/MirxObject.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class ObjectChainManager;

class ObjectChain : public MirxObject, public std::enable_shared_from_this<ObjectChain> {
public:
    using Ptr = std::shared_ptr<ObjectChain>;

    // Null without a manager. Chains are made through the manager's createChain.
    static Ptr create(const std::shared_ptr<ObjectChainManager>& manager);
    explicit ObjectChain(std::shared_ptr<ObjectChainManager> manager);   // use create
    ~ObjectChain() override;
    ObjectChain(const ObjectChain&) = delete;
    ObjectChain& operator=(const ObjectChain&) = delete;

    QString description() const override;

    // ---- snapshot: "chainName" when named, "itemArray" when the chain holds objects
    virtual QVariantMap createSnapshot() const;
    // No snapshot, or no non-empty "itemArray": every object is torn down. Otherwise the list is
    // rebuilt in the items' order, reusing objects that match an item and making the others
    // through the manager; objects no item used are torn down.
    virtual void loadSnapshot(const QVariantMap& snapshot);

    // ---- edits (nothing for a null object or once deleted)
    virtual void addObject(const ObjectChainObject::Ptr& object);
    // An index equal to the count appends; a larger one changes nothing.
    virtual void insertObject(const ObjectChainObject::Ptr& object, qsizetype index);
    virtual void removeObject(ObjectChainObject* object);   // by identity
    virtual void removeObjectAtIndex(qsizetype index);     // nothing out of range
    virtual void removeAllObjects();
    // The same, and every removed object is torn down.
    virtual void prepAndRemoveAllObjects();

    // Every object, in order, gets processPassedPtr with the message; nothing for no message or
    // an empty chain.
    virtual void passPtrThruChain(ObjectChainMessage* message);

    // ---- reading
    const MutLockArray<ObjectChainObject::Ptr>& itemArray() const { return itemArray_; }
    QList<ObjectChainObject::Ptr> objects() const { return itemArray_.lockCreateArrayCopy(); }
    // The list as passes read it: no lock, no copy (keep the look short).
    using PassList = const QList<ObjectChainObject::Ptr>;
    PLPublished<PassList>::Borrowed borrowPassList() const { return passList_.borrow(); }
    // Counts the lists published: another count, another membership or order for the passes.
    quint64 passListEdits() const { return passListEdits_.load(std::memory_order_acquire); }
    virtual int count() const;
    // YES when some object is not bypassed; NO when deleted or empty.
    virtual bool hasAtLeastOneEnabledObject() const;

    // ---- fields
    QString chainName() const;
    void setChainName(const QString& name);
    const std::shared_ptr<ObjectChainManager>& chainManager() const { return manager_; }
    std::shared_ptr<ObjectChainDelegateProtocol> delegate() const;
    void setDelegate(const std::weak_ptr<ObjectChainDelegateProtocol>& delegate);
    // Stored and pushed to every object; ignored once deleted; nothing is answered once deleted.
    virtual void setUIItemDescription(const QString& description);
    QString uiItemDescription() const;

    bool deleted() const { return deleted_.load(); }
    virtual void prepareToBeDeleted();

protected:
    // Links the object to the chain and puts it in the list; undone when the list refuses it.
    void _link(const ObjectChainObject::Ptr& object, qsizetype index, bool append);
    // Appends or inserts under the write lock; false when deleted or the index is past the end.
    bool _insert(const ObjectChainObject::Ptr& object, qsizetype index, bool append);
    // Empties the list under the write lock; the removed objects in order.
    QList<ObjectChainObject::Ptr> _takeAll();

private:
    using DroppedPassLists = std::vector<std::shared_ptr<PassList>>;
    // Under the item array's write lock; what it lets go goes to `dropped`, released after it.
    void _publishPassList(DroppedPassLists& dropped);

    const std::shared_ptr<ObjectChainManager> manager_;
    MutLockArray<ObjectChainObject::Ptr> itemArray_;
    PLPublished<PassList> passList_;   // itemArray_ as passes read it
    std::atomic<quint64> passListEdits_{0};
    std::atomic<bool> deleted_{false};   // written under the item array's write lock
    mutable std::mutex descLock_;
    QString chainName_;
    QString uiItemDescription_;
    std::weak_ptr<ObjectChainDelegateProtocol> delegate_;
};
