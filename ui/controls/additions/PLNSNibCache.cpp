/*
 * Keeps two process-wide registries, builders and built panels, both keyed by name. nibNamed
 * answers from the built panels, or runs the registered builder and stores its result;
 * instantiateNibNamed then has that panel make objects for one owner. Registering a builder drops
 * the panel stored under its name, so the next request builds anew.
 */
#include "ui/controls/additions/PLNSNibCache.h"

#include "platform/foundation/PLLog.h"

bool PLNSNib::instantiateWithOwner(MirxObject* owner, QList<QObject*>* topLevelObjects) const
{
    // On this path the caller's list stays as it was.
    if (!instantiator_)
        return false;
    QList<QObject*> made = instantiator_(owner);
    if (topLevelObjects)
        *topLevelObjects = made;
    return true;
}

MutLockDict<std::shared_ptr<const PLNSNib>>& PLNSNibCache::cache()
{
    // A function-local static is made at the first call, so builders can be registered even while
    // other globals are still being initialised.
    static MutLockDict<std::shared_ptr<const PLNSNib>> c;
    return c;
}

MutLockDict<std::shared_ptr<const PLNSNibCache::Builder>>& PLNSNibCache::builders()
{
    static MutLockDict<std::shared_ptr<const Builder>> b;
    return b;
}

void PLNSNibCache::registerBuilder(const QString& name, Builder builder)
{
    if (name.isEmpty())
        return;
    // Builder first, then the old panel: in the other order a look-up in between could build with
    // the old function and store its panel again.
    builders().lockSetObject(builder ? std::make_shared<const Builder>(std::move(builder)) : nullptr, name);
    cache().lockRemoveObjectForKey(name);
}

std::shared_ptr<const PLNSNib> PLNSNibCache::lockObjectForKey(const QString& name)
{
    return cache().lockObjectForKey(name);
}

void PLNSNibCache::lockSetObject(const std::shared_ptr<const PLNSNib>& nib, const QString& name)
{
    if (name.isEmpty())
        return;
    if (nib)
        cache().lockSetObject(nib, name);
    else
        cache().lockRemoveObjectForKey(name);
}

std::shared_ptr<const PLNSNib> PLNSNibCache::nibNamed(const QString& name)
{
    if (name.isEmpty())
        return nullptr;
    if (auto hit = cache().lockObjectForKey(name))
        return hit;
    const auto builder = builders().lockObjectForKey(name);
    if (!builder || !*builder) {
        PLLog("ERR: %s - no panel named %s", __func__, qPrintable(name));
        return nullptr;
    }
    std::shared_ptr<const PLNSNib> built = (*builder)();
    if (!built) {
        PLLog("ERR: %s - building the panel %s failed", __func__, qPrintable(name));
        return nullptr;
    }
    // Keep the panel another thread stored meanwhile, so that all owners share one.
    auto& c = cache();
    std::shared_ptr<const PLNSNib> kept;
    {
        // The second look-up and the store share one write guard; between two separate locks
        // another thread could slip in its own panel.
        auto g = c.writeGuard();
        kept = c.objectForKey(name);
        if (!kept) {
            c.setObject(built, name);
            kept = built;
        }
    }
    return kept;
}

bool PLNSNibCache::instantiateNibNamed(const QString& name, MirxObject* owner, QList<QObject*>* topLevelObjects)
{
    const auto nib = nibNamed(name);
    return nib && nib->instantiateWithOwner(owner, topLevelObjects);
}
