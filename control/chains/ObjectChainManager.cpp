/*
 * Makes chains and, from snapshot items, the objects that go into them. A new chain gets its
 * manager as delegate and is listed before the caller receives it; an object comes from the
 * factory registered under its item's class name and then loads that same item.
 */
#include "control/chains/ObjectChainManager.h"

#include "platform/foundation/PLSnapshotValue.h"

ObjectChainManager::ObjectChainManager()
{
    chainArray_.setZwrFlag(true);
}

ObjectChainManager::~ObjectChainManager() = default;

QString ObjectChainManager::chainType() const
{
    std::lock_guard g(registryLock_);
    return chainType_;
}

void ObjectChainManager::setChainType(const QString& type)
{
    std::lock_guard g(registryLock_);
    chainType_ = type;
}

ObjectChain::Ptr ObjectChainManager::_allocChain()
{
    // The manager must already be owned by a shared pointer: otherwise shared_from_this throws
    // std::bad_weak_ptr.
    return ObjectChain::create(shared_from_this());
}

ObjectChain::Ptr ObjectChainManager::createChain()
{
    ObjectChain::Ptr chain = _allocChain();
    if (!chain)
        return nullptr;
    chain->setDelegate(weak_from_this());
    chainArray_.lockAddObject(chain);
    return chain;
}

void ObjectChainManager::registerObjectClass(const QString& className, Factory factory)
{
    if (className.isEmpty())
        return;
    std::lock_guard g(registryLock_);
    if (factory)
        factories_.insert(className, std::move(factory));
    else
        factories_.remove(className);
}

bool ObjectChainManager::isRegisteredObjectClass(const QString& className) const
{
    std::lock_guard g(registryLock_);
    return factories_.contains(className);
}

ObjectChainObject::Ptr ObjectChainManager::allocObjectFromSnap(const QVariantMap& item)
{
    const auto name = PLSnapshotValue::string(item.value(QStringLiteral("className")));
    if (!name)
        return nullptr;
    Factory factory;
    {
        std::lock_guard g(registryLock_);
        // The factory is copied so that it runs with the mutex free; it may call
        // registerObjectClass without deadlock. An unknown name yields an empty function, hence a
        // null object.
        factory = factories_.value(*name);
    }
    ObjectChainObject::Ptr object = factory ? factory() : nullptr;
    if (object)
        object->loadSnapshot(item);
    return object;
}
