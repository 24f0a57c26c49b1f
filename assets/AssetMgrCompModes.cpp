/*
 * Gathers the composition modes present on this machine, lays the user's saved state over them and
 * offers the result as menus. loadAssets scans the Core Image filters and the blend files, puts
 * the result in rawAssets_ and then calls loadLib, which matches the library file against that
 * list, so the scan has to come first. Favourite lists hold the same asset objects as rawAssets_,
 * and each load has to bring the two back into step. The conversion of an older file works on the
 * files alone and touches neither list.
 */
#include "assets/AssetMgrCompModes.h"

#include "assets/AssetSeams.h"
#include "platform/blend/MSLCompModeController.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/foundation/PLPaths.h"
#include "platform/foundation/PLPropertyList.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QDir>
#include <QFileInfo>

const AssetMgrCompModes::Ptr& AssetMgrCompModes::mainInstance()
{
    static const Ptr instance = std::make_shared<AssetMgrCompModes>();
    return instance;
}

AssetMgrCompModes::AssetMgrCompModes()
    : AssetTypeController(PLSupportFolder() + QStringLiteral("/Mirx6CompModes"),
                          PLSupportFolder() + QStringLiteral("/SavedCompModes"), kListChangedNotification)
{
}

namespace {
// Keeps the first of several equal assets. Equality is isEqual's, not pointer identity, since each
// scan step makes new objects.
void appendUnlessEqual(QList<AssetRef::Ptr>& list, const AssetRef::Ptr& a)
{
    for (const auto& e : list)
        if (e->isEqual(a.get()))
            return;
    list.append(a);
}
} // namespace

void AssetMgrCompModes::loadAssets()
{
    QList<AssetRef::Ptr> found;
    for (const QString& filter : CIFilter::filterNamesInCategory(QString::fromLatin1(kCICategoryCompositeOperation))) {
        const auto f = CIFilter::filterWithName(filter);
        const QString display = CIFilter::localizedNameForFilterName(filter);
        if (!f || display.isEmpty())
            continue;
        // A composition mode blends a layer over a backdrop, so a filter lacking either of the two
        // image inputs cannot serve as one.
        const QStringList keys = f->inputKeys();
        if (!keys.contains(QLatin1String(kCIInputImageKey)) || !keys.contains(QLatin1String(kCIInputBackgroundImageKey)))
            continue;
        auto a = AssetRefCompMode::createWithType(AssetRef::CoreImage);
        a->setName(display);
        a->setFxDescription(CIFilter::localizedDescriptionForFilterName(filter));
        a->setResourceName(filter);
        appendUnlessEqual(found, a);
    }
    // No Quartz Composer runtime here: its modes are never found. The blend files of the user's
    // and the installed "blendScenes" folders join the built-in blend modes.
    QString user = PLUserFolder();
    // Avoids a double slash in the path built next: "/home/u/" becomes "/home/u" and then
    // "/home/u/blendScenes".
    if (user.endsWith(QLatin1Char('/')))
        user.chop(1);
    MSLCompModeController::global().addCompModeDirectoryURL(user + QStringLiteral("/blendScenes"));
    MSLCompModeController::global().addCompModeDirectoryURL(PLInstalledSupportFolder(QStringLiteral("blendScenes")));
    for (const auto& mode : MSLCompModeController::global().compModes()) {
        auto a = AssetRefCompMode::createWithType(AssetRef::MetalCompMode);
        // Name and resource differ on purpose: mode "Addition" is listed as "Addition.metal" but
        // keeps "Addition" as its resource. Lookups by name need the suffix, lookups by resource
        // must not have it.
        a->setName(QStringLiteral("%1.metal").arg(mode.name));
        a->setResourceName(mode.name);
        a->setFxDescription(mode.summary);
        appendUnlessEqual(found, a);
    }
    std::sort(found.begin(), found.end(),
              [](const AssetRef::Ptr& a, const AssetRef::Ptr& b) { return a->typeAndNameCompare(b.get()) < 0; });
    // Replaces the whole list, so users' copies and missing modes from an earlier load drop out
    // here and return only through loadLib, which makes them again from the file.
    rawAssets_.lockReplaceWithObjectsFromArray(found);
    loadLib();
    postChanged();
}

void AssetMgrCompModes::loadLib()
{
    bool existed = false;
    const QVariantMap lib = readLibraryFile(&existed);
    // Taken before the overlay adds anything. Entries made during the overlay are therefore not in
    // it, which lets the code below tell a scanned mode from another saved copy.
    const QList<AssetRef::Ptr> found = assets();
    // Reduces the saved resource to its last path part, so "/some/folder/Glow" and "Glow" both
    // give "Glow" and an entry still matches after its folder moved. A resource that is absent or
    // not a string gives an empty string, which switches resource matching off.
    const auto savedFile = [](const SavedEntry& e) {
        const QVariant resource = e.snapshot.value(QStringLiteral("resourceName"));
        return resource.typeId() == QMetaType::QString ? QFileInfo(resource.toString()).fileName() : QString();
    };
    const auto find = [&](const SavedEntry& e) {
        AssetRef::Ptr a = assetWithType(e.type, e.name);
        const QString file = savedFile(e);
        // Deletable entries stop at the name match. A copy shares its original's resource, so
        // matching it by resource would lay the copy's saved state over the original.
        if (!a && !e.snapshot.value(QStringLiteral("deletable")).toBool() && !file.isEmpty())
            // A found mode whose name changed since the save.
            a = assetWithTypeResourcePathComponent(e.type, file);
        return a;
    };
    overlaySavedEntries(
        lib,
        [&](const SavedEntry& e) -> AssetRef::Ptr {
            auto a = AssetRefCompMode::createWithType(e.type);
            a->setDeletable(true);
            // A user's copy shares the resource of the mode it was made from.
            const QString file = savedFile(e);
            const AssetRef::Ptr source = file.isEmpty() ? nullptr : assetWithTypeResourcePathComponent(e.type, file);
            // Only a mode of this scan counts as a source. Without one the entry is kept but
            // marked missing, which leaves it out of the per-kind submenus while its saved
            // settings stay in the library.
            if (source && found.contains(source))
                a->setResourceName(source->resourceName());
            else
                a->setMissing(true);
            return a;
        },
        find);
    // Members left from an earlier scan are let go before the saved names are resolved again.
    const QList<AssetRef::Ptr> now = assets();
    // The test compares pointers, so an object from an earlier scan goes even when an equal new
    // one exists. The saved names then bind to the new objects.
    for (const auto& list : favorites()) {
        auto g = list->writeGuard();
        list->array().removeIf([&](const AssetRef::Ptr& m) { return !now.contains(m); });
    }
    // Members are looked up by name alone, without a type; this has to follow the overlay, so that
    // the users' copies can be found too.
    overlayFavorites(lib, [this](const QString& n) { return assetWithName(n); }, true);
    // The name check stops a second "Default" when the library is loaded again before a file was
    // ever written. Once a file exists, a "Default" the user deleted is not made again.
    if (!existed && !favoriteNamed(QStringLiteral("Default"))) {
        auto list = NamedMutLockArray::create();
        list->setName(QStringLiteral("Default"));
        for (const char* n : {"Addition.metal", "SourceAtop.metal"})
            if (const auto a = assetWithType(AssetRef::MetalCompMode, QString::fromLatin1(n)))
                list->lockAddObject(a);
        favorites_.lockAddObject(list);
    }
    sortAssetsByName();
    sortFavorites();
}

bool AssetMgrCompModes::saveLib() const
{
    return writeLibraryFile(true, "-[AssetMgrCompModes saveLib]");
}

// False, with nothing written, when a path is empty, the old file is not a map or it has no
// "rawAssets" list. Single entries that cannot be converted do not fail the whole: they are
// carried over as they were.
bool AssetMgrCompModes::convertM5Lib(const QString& oldPath, const QString& newPath)
{
    if (oldPath.isEmpty() || newPath.isEmpty())
        return false;
    const QVariant old = PLPropertyList::readFile(oldPath);
    if (old.typeId() != QMetaType::QVariantMap)
        return false;
    QVariantMap lib = old.toMap();
    const QVariant raw = lib.value(QStringLiteral("rawAssets"));
    if (raw.typeId() != QMetaType::QVariantList)
        return false;
    // This is a copy of the list inside the map. Each changed entry has to be assigned back to its
    // element, and the list put back into the map, or the new names are lost.
    QVariantList entries = raw.toList();
    const QString kName = QStringLiteral("name"), kResource = QStringLiteral("resourceName");
    for (QVariant& v : entries) {
        if (v.typeId() != QMetaType::QVariantMap)
            continue;
        QVariantMap entry = v.toMap();
        if (entry.value(QStringLiteral("type")).toLongLong() != AssetRef::MetalCompMode
            || entry.value(kName).typeId() != QMetaType::QString || entry.value(kResource).typeId() != QMetaType::QString)
            continue;
        const auto name = AssetSeams::convertOlderCompModeName(entry.value(kName).toString());
        const auto resource = AssetSeams::convertOlderCompModeName(entry.value(kResource).toString());
        // Name and resource change together or not at all, so an entry never ends up with a new
        // name on an old resource.
        if (!name || !resource || name->isEmpty() || resource->isEmpty())
            continue;
        entry.insert(kName, *name);
        entry.insert(kResource, *resource);
        v = entry;
    }
    lib.insert(QStringLiteral("rawAssets"), entries);
    QDir().mkpath(QFileInfo(newPath).absolutePath());
    return PLPropertyList::writeFile(newPath, lib, PLPropertyListFormat::Binary);
}

QVariantMap AssetMgrCompModes::modeRefMap(const AssetRef& a)
{
    QVariantMap m{{QStringLiteral("type"), a.type()},
                  {QStringLiteral("resourceName"), a.resourceName()},
                  {QStringLiteral("name"), a.name()}};
    // The key is left out when there is no snapshot, so a reader has to test for it.
    if (a.hasAssetSnapDict())
        m.insert(QStringLiteral("assetSnapDict"), a.assetSnapDict());
    return m;
}

std::shared_ptr<PLMenuRep> AssetMgrCompModes::createMenuRepForAssets(bool asMaps) const
{
    const auto object = [asMaps](const AssetRef::Ptr& a) {
        return asMaps ? QVariant(modeRefMap(*a)) : QVariant::fromValue(a);
    };
    const auto make = [](const QString& title) {
        auto m = PLMenuRep::create(title);
        m->setAutoenablesItems(false);
        return m;
    };
    auto menu = make(QStringLiteral("ASDF"));
    const auto metal = make(QStringLiteral("Metal"));
    const auto ci = make(QStringLiteral("CoreImage"));
    const auto qc = make(QStringLiteral("Quartz Composer"));
    for (const auto& a : assets()) {
        if (!a->enabled() || a->missing())
            continue;
        const qint64 t = a->type();
        // A type outside these three yields null and the asset is not listed. The const reference
        // keeps the chosen shared pointer alive for this pass, and items added through it land in
        // the submenu that is attached further down.
        const auto& sub = t == AssetRef::MetalCompMode ? metal : t == AssetRef::CoreImage ? ci : t == AssetRef::QuartzComposer ? qc : nullptr;
        if (sub)
            sub->addItem(PLMenuItemRep::createWithTitle(a->name(), object(a)));
    }
    const auto favs = favorites();
    for (const auto& f : favs) {
        // Works on a copy, so the list's lock is not held while items are made. Members are not
        // filtered here: a disabled or missing mode still shows in its category.
        const auto members = f->lockCreateArrayCopy();
        if (members.isEmpty())
            continue;
        const auto sub = make(f->name());
        for (const auto& a : members)
            sub->addItem(PLMenuItemRep::createWithTitle(a->name(), object(a)));
        menu->addItemWithTitle(f->name())->setSubmenu(sub);
    }
    if (!favs.isEmpty())
        menu->addSeparatorItem();
    // Attached even when empty, so these three submenus are present in every menu, in this order.
    for (const auto& sub : {metal, ci, qc})
        menu->addItemWithTitle(sub->title())->setSubmenu(sub);
    return menu;
}

