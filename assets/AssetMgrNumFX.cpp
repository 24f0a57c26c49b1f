#include "assets/AssetMgrNumFX.h"

#include "control/routing/NumFXClasses.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLPaths.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <algorithm>

const AssetMgrNumFX::Ptr& AssetMgrNumFX::mainInstance()
{
    static const Ptr instance = std::make_shared<AssetMgrNumFX>();
    return instance;
}

AssetMgrNumFX::AssetMgrNumFX()
    : AssetTypeController(PLSupportFolder() + QStringLiteral("/Mirx6NumFXChains"),
                          PLSupportFolder() + QStringLiteral("/SavedNumFXChains"))
{
}

namespace {
AssetRef::Ptr builtIn(const QString& className, const QString& fxName, const QString& description)
{
    auto a = AssetRefNumFXChain::createWithType(AssetRef::NumFXClass);
    a->setName(fxName.isEmpty() ? className : fxName);
    a->setResourceName(className);
    a->setFxDescription(description);
    return a;
}
} // namespace

void AssetMgrNumFX::loadAssets()
{
    QList<AssetRef::Ptr> found;
    for (const NumFXClassInfo& info : NumFXClassTable())
        found.append(builtIn(QString::fromLatin1(info.className), QString::fromLatin1(info.fxName),
                             QString::fromLatin1(info.objectDescription)));
    rawAssets_.lockReplaceWithObjectsFromArray(found);
    favorites_.lockRemoveAllObjects();
    sortAssetsByName();
    loadLib();
    _postChanged();
}

void AssetMgrNumFX::loadLib()
{
    const QVariantMap lib = readLibraryFile();
    for (const SavedEntry& e : savedEntries(lib)) {
        AssetRef::Ptr a = assetWithType(e.type, e.name);
        if (!a) {
            a = AssetRefNumFXChain::createWithType(e.type);
            if (e.type == AssetRef::NumFXClass) {
                a->setMissing(true);
                a->setDeletable(true);
            }
            rawAssets_.lockAddObject(a);
        }
        applySavedEntry(*a, e.snapshot);
    }
    overlayFavorites(
        lib,
        [this](const QString& n) {
            if (auto a = assetWithType(AssetRef::NumFXClass, n))
                return a;
            return assetWithType(AssetRef::NumFXChain, n);
        },
        false);
    sortAssetsByName();
}

bool AssetMgrNumFX::saveLib() const
{
    return writeLibraryFile(true, "-[AssetMgrNumFX saveLib]");
}

void AssetMgrNumFX::registerModifierClass(const QString& className, const QString& fxName, const QString& description)
{
    if (className.isEmpty())
        return;
    {
        const auto g = rawAssets_.writeGuard();
        auto& list = rawAssets_.array();
        const bool listed = std::any_of(list.begin(), list.end(), [&](const AssetRef::Ptr& x) {
            return x->type() == AssetRef::NumFXClass && x->resourceName() == className;
        });
        if (listed)
            return;
        list.append(builtIn(className, fxName, description));
    }
    _postChanged();
}

AssetRef::Ptr AssetMgrNumFX::addChain(const QString& name, const QVariantMap& chainSnapshot)
{
    if (chainSnapshot.isEmpty())
        return nullptr;
    auto a = AssetRefNumFXChain::create();
    a->setName(name);
    a->setAssetSnapDict(chainSnapshot);
    a->setDeletable(true);
    rawAssets_.lockAddObject(a);
    _postChanged();
    return a;
}

namespace {
void sortList(NamedMutLockArray& list)
{
    list.lockSortUsing([](const AssetRef::Ptr& x, const AssetRef::Ptr& y) { return x->nameCompare(y.get()) < 0; });
}
} // namespace

AssetRef::Ptr AssetMgrNumFX::createNewChain(const NamedMutLockArray::Ptr& favorite)
{
    NamedMutLockArray::Ptr list = favorite;
    if (!list)
        list = favorites_.lockObjectAtIndex(0);
    if (!list)
        list = addFavorite();
    auto a = AssetRefNumFXChain::create();
    a->setName(getUniqueChainName());
    a->setDeletable(true);
    rawAssets_.lockAddObject(a);
    list->lockAddObject(a);
    sortList(*list);
    saveLib();
    _postChanged();
    return a;
}

AssetRef::Ptr AssetMgrNumFX::duplicateAsset(const AssetRef::Ptr& asset)
{
    if (!asset)
        return nullptr;
    const AssetRef::Ptr c = asset->copy();
    c->setUniqueID(AssetRef::getUniqueIndex());
    c->setName(QStringLiteral("%1.copy").arg(asset->name()));
    c->setDeletable(true);
    c->setType(AssetRef::NumFXChain);
    // A built-in copied as a chain has no resource of its own.
    c->setResourceName(QString());
    rawAssets_.lockAddObject(c);
    {
        auto g = favorites_.readGuard();
        for (const auto& list : favorites_.array()) {
            {
                auto lg = list->writeGuard();
                if (!list->array().contains(asset))
                    continue;
                list->array().append(c);
            }
            sortList(*list);
        }
    }
    saveLib();
    _postChanged();
    return c;
}

void AssetMgrNumFX::removeAsset(const AssetRef::Ptr& asset)
{
    if (!asset || !asset->deletable())
        return;
    rawAssets_.lockRemoveIdenticalPtr(asset);
    for (const auto& list : favorites_.lockCreateArrayCopy())
        list->lockRemoveIdenticalPtr(asset);
    saveLib();
    _postChanged();
}

void AssetMgrNumFX::cleanMissingAssets()
{
    {
        auto g = rawAssets_.writeGuard();
        rawAssets_.array().removeIf([](const AssetRef::Ptr& a) { return a->missing(); });
    }
    saveLib();
    _postChanged();
}

std::shared_ptr<PLMenuRep> AssetMgrNumFX::createMenuRepForAssets() const
{
    auto menu = PLMenuRep::create(QStringLiteral("ASDF"));
    menu->setAutoenablesItems(false);
    const auto list = rawAssets_.lockCreateArrayCopy();
    for (const auto& [title, type] : {std::pair{QStringLiteral("FX"), qint64(AssetRef::NumFXClass)}, std::pair{QStringLiteral("Chains"), qint64(AssetRef::NumFXChain)}}) {
        auto sub = PLMenuRep::create(title);
        sub->setAutoenablesItems(false);
        for (const auto& a : list)
            if (a->enabled() && a->type() == type)
                sub->addItem(PLMenuItemRep::createWithTitle(a->name(), QVariant::fromValue(a)));
        menu->addItemWithTitle(title)->setSubmenu(sub);
    }
    const auto favs = favorites_.lockCreateArrayCopy();
    if (!favs.isEmpty())
        menu->addSeparatorItem();
    for (const auto& f : favs) {
        const auto members = f->lockCreateArrayCopy();
        if (members.isEmpty())
            continue;
        auto sub = PLMenuRep::create(f->name());
        sub->setAutoenablesItems(false);
        for (const auto& a : members)
            sub->addItem(PLMenuItemRep::createWithTitle(a->name(), QVariant::fromValue(a)));
        menu->addItemWithTitle(f->name())->setSubmenu(sub);
    }
    return menu;
}

void AssetMgrNumFX::_postChanged() const
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kListChangedNotification));
}
