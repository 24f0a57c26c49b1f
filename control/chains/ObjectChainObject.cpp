/*
 * Keeps the state common to chain objects and ties teardown to membership: the object asks its
 * chain to remove it and only then becomes deleted. The chain is held weakly, so an object whose
 * chain is gone simply finds none.
 */
#include "control/chains/ObjectChainObject.h"

#include "control/chains/ObjectChain.h"
#include "platform/foundation/PLSnapshotValue.h"

namespace {
const QString kClassNameKey = QStringLiteral("className");
const QString kCollapsedKey = QStringLiteral("colps");
} // namespace

ObjectChainObject::ObjectChainObject() = default;

ObjectChainObject::~ObjectChainObject()
{
    // The derived part is already destroyed here, so a kind's own prepareToBeDeleted override
    // cannot run from this destructor.
    if (!deleted())
        ObjectChainObject::prepareToBeDeleted();
}

QString ObjectChainObject::description() const
{
    return QStringLiteral("<%1 %2>").arg(className(), name());
}

QVariantMap ObjectChainObject::createSnapshot() const
{
    QVariantMap snap;
    snap.insert(kClassNameKey, className());
    if (collapsed())
        snap.insert(kCollapsedKey, true);
    return snap;
}

void ObjectChainObject::loadSnapshot(const QVariantMap& snapshot)
{
    setCollapsed(PLSnapshotValue::boolean(snapshot.value(kCollapsedKey)).value_or(false));
}

bool ObjectChainObject::matchesSnap(const QVariantMap& item) const
{
    const auto name = PLSnapshotValue::string(item.value(kClassNameKey));
    return name && *name == className();
}

bool ObjectChainObject::verySimilarToSnap(const QVariantMap& item) const
{
    // The qualified call compares class names only, even where a kind overrides matchesSnap with a
    // stricter test.
    return ObjectChainObject::matchesSnap(item);
}

std::shared_ptr<ObjectChain> ObjectChainObject::chain() const
{
    std::lock_guard g(lock_);
    return chain_.lock();
}

void ObjectChainObject::setChain(const std::shared_ptr<ObjectChain>& chain)
{
    std::lock_guard g(lock_);
    chain_ = chain;
}

void ObjectChainObject::removeFromChain()
{
    if (deleted())
        return;
    // chain() has released lock_ when it returns, so the chain can call setChain on this object
    // without deadlock, and the strong reference keeps the chain alive during the removal.
    if (const auto c = chain())
        c->removeObject(this);
}

QString ObjectChainObject::name() const
{
    std::lock_guard g(lock_);
    return name_;
}

void ObjectChainObject::setName(const QString& name)
{
    std::lock_guard g(lock_);
    name_ = name;
}

void ObjectChainObject::setUIItemDescription(const QString& description)
{
    if (deleted())
        return;
    std::lock_guard g(lock_);
    uiItemDescription_ = description;
}

QString ObjectChainObject::uiItemDescription() const
{
    if (deleted())
        return QString();
    std::lock_guard g(lock_);
    return uiItemDescription_;
}

void ObjectChainObject::prepareToBeDeleted()
{
    if (deleted())
        return;
    // Out of the chain first: removeFromChain does nothing once deleted.
    removeFromChain();
    deleted_.store(true);
}
