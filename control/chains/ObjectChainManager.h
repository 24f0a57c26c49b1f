#pragma once
// The factory and registry of the chains of one kind: makes chains (createChain), lists them
// weakly, names the kind (chainType, also the drag type of its objects) and makes objects from
// snapshot items. Objects are made only from the class names registered with the manager (an
// allow-list of names and factories), never by looking a stored name up.
//
// Threads: any thread. Locks: the chain list's own lock; registryLock_ (the allow-list and the
// chain type; a leaf, never held while a factory or an object runs).
#include "control/chains/ObjectChain.h"
#include "control/chains/ObjectChainDelegateProtocol.h"
#include "control/chains/ObjectChainObject.h"
#include "platform/basics/MutNRLockArray.h"

#include <QHash>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>

class ObjectChainManager : public ObjectChainDelegateProtocol, public std::enable_shared_from_this<ObjectChainManager> {
public:
    using Ptr = std::shared_ptr<ObjectChainManager>;
    using Factory = std::function<ObjectChainObject::Ptr()>;

    ObjectChainManager();   // make it owned by a shared pointer: chains hold their manager
    ~ObjectChainManager() override;
    ObjectChainManager(const ObjectChainManager&) = delete;
    ObjectChainManager& operator=(const ObjectChainManager&) = delete;

    QString chainType() const;   // "defaultChainType" at creation
    void setChainType(const QString& type);

    // A new chain of the kind, its delegate the manager, in chainArray. The caller owns it.
    ObjectChain::Ptr createChain();
    MutNRLockArray<ObjectChain>& chainArray() { return chainArray_; }

    // ---- the allow-list of object classes
    // An empty factory removes the name.
    void registerObjectClass(const QString& className, Factory factory);
    bool isRegisteredObjectClass(const QString& className) const;
    // A new object of the class named by "className", loaded with the item; null for an item
    // without a string "className" or a name that is not registered.
    virtual ObjectChainObject::Ptr allocObjectFromSnap(const QVariantMap& item);

protected:
    // The chain of this kind; the base makes an ObjectChain.
    virtual ObjectChain::Ptr _allocChain();

private:
    MutNRLockArray<ObjectChain> chainArray_;
    mutable std::mutex registryLock_;
    QString chainType_ = QStringLiteral("defaultChainType");
    QHash<QString, Factory> factories_;
};
