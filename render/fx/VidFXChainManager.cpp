/*
 * Looks up a factory by stored class name or library type and uses it to build effects, so only
 * registered kinds can be made. The two tables are shared by all managers and guarded by one lock;
 * a lookup copies the factory out and runs it after the lock is released. Saved items go through
 * allocObjectFromSnap, which also loads the item into the new effect, while a plain library entry
 * gets an effect with its defaults. Chains come from the base manager, which is given the concrete
 * type through _allocChain.
 */
#include "render/fx/VidFXChainManager.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"

#include <QHash>

#include <mutex>

namespace {

const QSizeF kNominalSize(VidFXObject::kNominalWidth, VidFXObject::kNominalHeight);

struct Registry {
    std::mutex lock;   // a leaf
    QHash<QString, VidFXChainManager::EffectFactory> classes;
    QHash<qint64, VidFXChainManager::AssetFactory> assetTypes;
};

// Built on first use, so an effect kind may register itself during static initialisation, whatever
// order the files start up in.
Registry& registry()
{
    static Registry r;
    return r;
}

// Hands back a copy, so the caller can run the factory unlocked; an unknown name gives an empty
// function, which callers must test.
VidFXChainManager::EffectFactory effectClassNamed(const QString& name)
{
    std::lock_guard g(registry().lock);
    return registry().classes.value(name);
}

VidFXChainManager::AssetFactory assetFactoryForType(qint64 type)
{
    std::lock_guard g(registry().lock);
    return registry().assetTypes.value(type);
}

} // namespace

const VidFXChainManager::Ptr& VidFXChainManager::mainManager()
{
    static const Ptr manager = std::make_shared<VidFXChainManager>();
    return manager;
}

VidFXChainManager::VidFXChainManager()
{
    setChainType(QString::fromLatin1(kVidFXDragType));
}

VidFXChainManager::~VidFXChainManager() = default;

VidFXChain::Ptr VidFXChainManager::createChain()
{
    return std::dynamic_pointer_cast<VidFXChain>(ObjectChainManager::createChain());
}

// shared_from_this needs a manager already owned by a shared_ptr; on one built on the stack it
// throws std::bad_weak_ptr.
ObjectChain::Ptr VidFXChainManager::_allocChain()
{
    return std::make_shared<VidFXChain>(shared_from_this());
}

void VidFXChainManager::registerEffectClass(const QString& className, EffectFactory factory)
{
    if (className.isEmpty())
        return;
    // Registering a name again replaces its earlier factory.
    std::lock_guard g(registry().lock);
    if (factory)
        registry().classes.insert(className, std::move(factory));
    else
        registry().classes.remove(className);
}

void VidFXChainManager::registerAssetType(qint64 type, AssetFactory factory)
{
    std::lock_guard g(registry().lock);
    if (factory)
        registry().assetTypes.insert(type, std::move(factory));
    else
        registry().assetTypes.remove(type);
}

ObjectChainObject::Ptr VidFXChainManager::allocObjectFromSnap(const QVariantMap& item)
{
    const auto name = PLSnapshotValue::string(item.value(QStringLiteral("className")));
    if (!name)
        return nullptr;
    const EffectFactory factory = effectClassNamed(*name);
    if (!factory) {
        PLLog("*****************ERR: %s UNRECOGNZED %s", "SafeCustomVidFXClassFromString", name->toUtf8().constData());
        return nullptr;
    }
    // The factory sees the item only to find its resource; the saved control values arrive through
    // loadSnapshot just below.
    VidFXObject::Ptr effect = factory(item, kNominalSize);
    if (effect)
        effect->loadSnapshot(item);
    return effect;
}

QList<VidFXObject::Ptr> VidFXChainManager::createObjectArrayFromAssetRef(const QVariant& assetRef)
{
    if (assetRef.metaType() == QMetaType::fromType<AssetRef::Ptr>())
        return createObjectArrayFromAssetRef(assetRef.value<AssetRef::Ptr>());
    // Neither an AssetRef nor a map: the null entry sends it through the logged empty result of
    // the other overload.
    if (assetRef.typeId() != QMetaType::QVariantMap)
        return createObjectArrayFromAssetRef(AssetRef::Ptr());
    const QVariantMap map = assetRef.toMap();
    const auto asset = AssetRef::createWithType(
        PLSnapshotValue::integer(map.value(QStringLiteral("type"))).value_or(0));
    if (const auto resource = PLSnapshotValue::string(map.value(QStringLiteral("resourceName"))))
        asset->setResourceName(*resource);
    if (const QVariant snap = map.value(QStringLiteral("assetSnapDict")); snap.typeId() == QMetaType::QVariantMap)
        asset->setAssetSnapDict(snap.toMap());
    return createObjectArrayFromAssetRef(asset);
}

QList<VidFXObject::Ptr> VidFXChainManager::createObjectArrayFromAssetRef(const AssetRef::Ptr& asset)
{
    const char* where = "-[VidFXChainManager createObjectArrayFromAssetRef:]";
    QList<VidFXObject::Ptr> made;
    if (!asset) {
        PLLog("\t\terr, nil asset %s", where);
        return made;
    }
    // Saved items win over the type: a non-empty itemArray is built whatever type the entry has.
    const QVariantList items = asset->assetSnapDict().value(QStringLiteral("itemArray")).toList();
    if (!items.isEmpty()) {
        for (const QVariant& v : items) {
            // A bad item is skipped, not fatal: of three items whose second names an unregistered
            // class, the first and third are returned in that order.
            if (v.typeId() != QMetaType::QVariantMap)
                continue;
            if (auto effect = std::dynamic_pointer_cast<VidFXObject>(allocObjectFromSnap(v.toMap())))
                made.append(std::move(effect));
        }
        // Returns even when no item could be made; the type's factory is not a fallback.
        return made;
    }
    const qint64 type = asset->type();
    // Empty without a log, unlike the cases below.
    if (type == AssetRef::NoLibrary)
        return made;
    if (type == AssetRef::VidFXChain) {
        PLLog("\t\terr: VIDFXChain-type asset ref, but its itemArray was empty! %s", where);
        return made;
    }
    const AssetFactory factory = assetFactoryForType(type);
    if (!factory) {
        PLLog("\t\terr: %s", where);
        return made;
    }
    if (auto effect = factory(asset->resourceName(), kNominalSize))
        made.append(std::move(effect));
    return made;
}
