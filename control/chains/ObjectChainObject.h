#pragma once
// One object of an object chain: a name, a bypass flag, a collapsed flag kept as snapshot data
// ("colps"), a locating description, and the hooks a chain kind fills in: processPassedPtr (its
// work on the message passed along the chain), its own snapshot keys, sharper matching.
//
// Make objects with create<T>(), which runs awakeFromNib once a shared pointer owns the object
// (what a kind sets up there may hand out weak references to it). An object is in at most one
// chain, which it references weakly; the chain owns it.
//
// Threads: any thread. processPassedPtr runs on the thread that passes a message along the
// chain. Locks: lock_ guards the chain reference, the name and the description (a leaf: never
// held while calling out).
// Teardown: prepareToBeDeleted sets `deleted` and takes the object out of its chain; later
// description and chain operations do nothing. The destructor runs it when it has not run.
#include "control/chains/ObjectChainMessage.h"
#include "platform/foundation/MirxObject.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

class ObjectChain;

class ObjectChainObject : public MirxObject, public std::enable_shared_from_this<ObjectChainObject> {
public:
    using Ptr = std::shared_ptr<ObjectChainObject>;

    template <class T> static std::shared_ptr<T> create()
    {
        auto o = std::make_shared<T>();
        static_cast<ObjectChainObject*>(o.get())->awakeFromNib();
        return o;
    }

    ObjectChainObject();
    ~ObjectChainObject() override;
    ObjectChainObject(const ObjectChainObject&) = delete;
    ObjectChainObject& operator=(const ObjectChainObject&) = delete;

    // The name stored under "className" and matched against snapshot items.
    virtual QString className() const = 0;
    QString description() const override;

    // ---- snapshot: "className" always, "colps" YES only when collapsed
    virtual QVariantMap createSnapshot() const;
    // Sets the collapsed flag from "colps" (NO when absent).
    virtual void loadSnapshot(const QVariantMap& snapshot);
    // YES when the item's "className" is this object's class name.
    virtual bool matchesSnap(const QVariantMap& item) const;
    virtual bool verySimilarToSnap(const QVariantMap& item) const;

    // The object's work on the message passed along the chain; nothing in the base.
    virtual void processPassedPtr(ObjectChainMessage* message) { (void)message; }

    // ---- membership
    std::shared_ptr<ObjectChain> chain() const;
    void setChain(const std::shared_ptr<ObjectChain>& chain);
    // Takes the object out of its chain; nothing when deleted or in no chain.
    void removeFromChain();

    // ---- fields
    QString name() const;
    void setName(const QString& name);
    bool bypass() const { return bypass_.load(); }
    void setBypass(bool bypass) { bypass_.store(bypass); }
    bool collapsed() const { return collapsed_.load(); }
    void setCollapsed(bool collapsed) { collapsed_.store(collapsed); }
    // Ignored once deleted; nothing is answered once deleted.
    virtual void setUIItemDescription(const QString& description);
    QString uiItemDescription() const;

    bool deleted() const { return deleted_.load(); }
    virtual void prepareToBeDeleted();

protected:
    // Set-up once a shared pointer owns the object; empty in the base.
    virtual void awakeFromNib() {}

private:
    std::atomic<bool> deleted_{false};
    std::atomic<bool> bypass_{false};
    std::atomic<bool> collapsed_{false};
    mutable std::mutex lock_;
    std::weak_ptr<ObjectChain> chain_;
    QString name_;
    QString uiItemDescription_;
};
