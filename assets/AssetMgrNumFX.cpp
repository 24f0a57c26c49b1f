/*
 * Keeps the value-effect library: built-in modifiers from a class table together with the chains
 * users saved. loadAssets lists the built-ins, and loadLib then overlays the saved state and
 * refills the favourite lists from the file. Chains enter later through addChain or
 * createNewChain, and modifiers through registerModifierClass; each of these announces the change
 * once its edits are done. Menus are built from copies of the lists, so no list lock is held
 * during that work.
 */
#include "assets/AssetMgrNumFX.h"

#include "control/routing/NumFXClasses.h"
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
                          PLSupportFolder() + QStringLiteral("/SavedNumFXChains"), kListChangedNotification)
{
}

namespace {
// The class name always becomes the resource, which identifies the modifier. It also stands in as
// the shown name when fxName is empty: class "A" with no title is listed as "A".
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
    // The old lists point at assets that were just replaced. They are emptied here and filled
    // again from the file by loadLib.
    favorites_.lockRemoveAllObjects();
    sortAssetsByName();
    loadLib();
    postChanged();
}

void AssetMgrNumFX::loadLib()
{
    const QVariantMap lib = readLibraryFile();
    overlaySavedEntries(lib, [](const SavedEntry& e) -> AssetRef::Ptr {
        auto a = AssetRefNumFXChain::createWithType(e.type);
        if (e.type == AssetRef::NumFXClass) {
            a->setMissing(true);
            a->setDeletable(true);
        }
        return a;
    });
    overlayFavorites(
        lib,
        [this](const QString& n) {
            // The saved list gives only a name, so the order decides a tie: if a modifier and a
            // chain are both called "Smooth", the favourite gets the modifier.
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
        // The check and the append share one write lock, so two threads registering the same class
        // cannot both add it. The block ends before postChanged, which lets listeners read the
        // list.
        const auto g = rawAssets_.writeGuard();
        auto& list = rawAssets_.array();
        const bool listed = std::any_of(list.begin(), list.end(), [&](const AssetRef::Ptr& x) {
            // Compared by class name rather than title, since two classes may carry the same
            // title.
            return x->type() == AssetRef::NumFXClass && x->resourceName() == className;
        });
        if (listed)
            return;
        list.append(builtIn(className, fxName, description));
    }
    postChanged();
}

AssetRef::Ptr AssetMgrNumFX::addChain(const QString& name, const QVariantMap& chainSnapshot)
{
    if (chainSnapshot.isEmpty())
        return nullptr;
    auto a = AssetRefNumFXChain::create();
    a->setName(name);
    a->setAssetSnapDict(chainSnapshot);
    a->setDeletable(true);
    // Unlike createNewChain, this neither writes the library file nor makes the name unique; the
    // chain reaches the file with the next save.
    rawAssets_.lockAddObject(a);
    postChanged();
    return a;
}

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
    // Sorting and saving come before the announcement, so listeners find the favourite list
    // already in order.
    sortMembers(*list);
    saveLib();
    postChanged();
    return a;
}

void AssetMgrNumFX::_prepareCopy(AssetRef& copy) const
{
    // A copy is a chain; a built-in copied has no resource of its own.
    copy.setType(AssetRef::NumFXChain);
    copy.setResourceName(QString());
}

std::shared_ptr<PLMenuRep> AssetMgrNumFX::createMenuRepForAssets() const
{
    auto menu = PLMenuRep::create(QStringLiteral("ASDF"));
    menu->setAutoenablesItems(false);
    // One copy serves both passes, so "FX" and "Chains" are drawn from the same state of the list.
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

