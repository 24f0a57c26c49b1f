/*
 * Manages one library of assets plus its favourite lists: looks assets up, edits them, and merges
 * a property list file into them. Loading goes through readLibraryFile, then overlaySavedEntries,
 * then overlayFavorites, because favourites are stored as names that need existing assets to
 * resolve to. Saving goes through writeLibraryFile, which refuses until read_ shows that the
 * current path was read. Edits change the lists first, then call saveLib, then post the
 * notification, so listeners meet the finished state. loadAssets, loadLib, saveLib and madeCurrent
 * just log here and are meant to be replaced by a concrete library.
 */
#include "assets/AssetTypeController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLPropertyList.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeData>
#include <QSet>

namespace {

const QString kRawAssets = QStringLiteral("rawAssets");
const QString kFavorites = QStringLiteral("favorites");

// The test runs while the list is read-locked and takes the asset's own lock inside, so it must
// not try to change the list. The returned shared pointer keeps the asset alive after the guard
// ends, even if it is removed from the library meanwhile.
template <class Test> AssetRef::Ptr firstAsset(const MutLockArray<AssetRef::Ptr>& list, Test test)
{
    auto g = list.readGuard();
    for (const auto& a : list.array())
        if (a && test(*a))
            return a;
    return nullptr;
}

// Keeps a file nobody could read for the user to recover, out of the way of the next write.
void moveAside(const QString& path, const QString& why)
{
    const QString aside =
        QStringLiteral("%1.unreadable-%2").arg(path, QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    // QFile::rename does not overwrite an existing target, so a file set aside earlier under the
    // same name is kept and the move is logged as failed.
    if (QFile::rename(path, aside))
        PLLog("\t\terr: unreadable library file %s (%s), moved to %s", qPrintable(path), qPrintable(why),
              qPrintable(aside));
    else
        PLLog("\t\terr: unreadable library file %s (%s) could not be moved aside", qPrintable(path), qPrintable(why));
}

} // namespace

AssetTypeController::AssetTypeController(QString libraryPath, QString olderLibraryPath, const char* notification)
    : libraryPath_(std::move(libraryPath)), olderLibraryPath_(std::move(olderLibraryPath)), notification_(notification)
{
}

void AssetTypeController::postChanged() const
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(notification_));
}

// Entries are dereferenced without a check, so a list must hold no null asset when it is sorted.
void AssetTypeController::sortMembers(NamedMutLockArray& list)
{
    list.lockSortUsing([](const AssetRef::Ptr& x, const AssetRef::Ptr& y) { return x->nameCompare(y.get()) < 0; });
}

// Gives null for a null asset. Without a name, "Glow" becomes "Glow.copy"; a non-null name is used
// as given, with no test whether it is already taken. The copy also joins the favourite lists that
// hold the original.
AssetRef::Ptr AssetTypeController::duplicateAsset(const AssetRef::Ptr& asset, const QString& name)
{
    if (!asset)
        return nullptr;
    const AssetRef::Ptr c = asset->copy();
    // copy() keeps the source's id. Without a new one assetWithID would find whichever of the two
    // comes first in the list.
    c->setUniqueID(AssetRef::getUniqueIndex());
    // Named before it is added, saved and announced: no moment with a second asset of one name.
    c->setName(name.isNull() ? QStringLiteral("%1.copy").arg(asset->name()) : name);
    // The source may be a built-in that cannot be deleted; its copy belongs to the user, and
    // removeAsset ignores anything not marked deletable.
    c->setDeletable(true);
    _prepareCopy(*c);
    rawAssets_.lockAddObject(c);
    for (const auto& list : favorites()) {
        if (!list->lockContainsIdenticalPtr(asset))
            continue;
        list->lockAddObject(c);
        sortMembers(*list);
    }
    saveLib();
    postChanged();
    return c;
}

// Assets that are not deletable are silently left in place. Removal goes by identity, so another
// asset with the same type and name is unaffected.
void AssetTypeController::removeAsset(const AssetRef::Ptr& asset)
{
    if (!asset || !asset->deletable())
        return;
    rawAssets_.lockRemoveIdenticalPtr(asset);
    for (const auto& list : favorites())
        list->lockRemoveIdenticalPtr(asset);
    saveLib();
    postChanged();
}

void AssetTypeController::cleanMissingAssets()
{
    {
        // The guard ends with this block, before saveLib: writeLibraryFile asks for the same
        // list's lock again to copy it.
        auto g = rawAssets_.writeGuard();
        rawAssets_.array().removeIf([](const AssetRef::Ptr& a) { return a->missing(); });
    }
    saveLib();
    postChanged();
}

// Resolves the drag to this library's own object by id instead of decoding a new one, so identity
// tests against the favourites work. An id the library does not hold gives null. Entries without
// an integer id are left out of the ids, so the first usable id counts, not strictly the first
// entry.
AssetRef::Ptr AssetTypeController::assetForDrop(const QMimeData* data) const
{
    const QString type = QString::fromLatin1(AssetRef::kDragType);
    if (!data || !data->hasFormat(type))
        return nullptr;
    const QList<quint64> ids = AssetRef::idsFromArchive(data->data(type));
    return ids.isEmpty() ? nullptr : assetWithID(ids.first());
}

void AssetTypeController::removeFavorite(const NamedMutLockArray::Ptr& list)
{
    // A list that was not held causes neither a save nor a notification.
    if (!list || !favorites_.lockRemoveIdenticalPtr(list))
        return;
    saveLib();
    postChanged();
}

void AssetTypeController::announceEdit()
{
    saveLib();
    postChanged();
}

AssetTypeController::~AssetTypeController() = default;

void AssetTypeController::loadAssets()
{
    PLLog("\t\terr: should be overidden! %s", "-[AssetTypeController loadAssets]");
}

void AssetTypeController::loadLib()
{
    PLLog("\t\terr: should be overidden! %s", "-[AssetTypeController loadLib]");
}

// Answers false, so a library that does not replace this announces its edits but keeps none of
// them on disk.
bool AssetTypeController::saveLib() const
{
    PLLog("\t\terr: should be overidden! %s", "-[AssetTypeController saveLib]");
    return false;
}

void AssetTypeController::madeCurrent()
{
    PLLog("\t\terr: should be overidden! %s", "-[AssetTypeController madeCurrent]");
}

QString AssetTypeController::libraryPath() const
{
    return libraryPath_;
}

void AssetTypeController::setLibraryPath(const QString& path)
{
    libraryPath_ = path;
    // What is in memory came from the previous path. Clearing the flag blocks saving until the new
    // file has been read, otherwise the old content could overwrite it.
    read_ = false;
}

QString AssetTypeController::olderLibraryPath() const
{
    return olderLibraryPath_;
}

void AssetTypeController::setOlderLibraryPath(const QString& path)
{
    olderLibraryPath_ = path;
}

// Copies the older file's dictionary unchanged into a binary property list at the new path,
// creating the folder if needed. The older file is just read. False means that nothing usable was
// read or that the write failed.
bool AssetTypeController::convertM5Lib(const QString& oldPath, const QString& newPath)
{
    if (oldPath.isEmpty() || newPath.isEmpty())
        return false;
    const QVariant old = PLPropertyList::readFile(oldPath);
    if (old.typeId() != QMetaType::QVariantMap)
        return false;
    QDir().mkpath(QFileInfo(newPath).absolutePath());
    PLError error;
    if (!PLPropertyList::writeFile(newPath, old, PLPropertyListFormat::Binary, &error)) {
        PLLog("ERR: (%s) in %s reading from %s writing to %s", qPrintable(error.localizedDescription()),
              "-[AssetTypeController convertM5Lib:saveToPath:]", qPrintable(oldPath), qPrintable(newPath));
        return false;
    }
    return true;
}

QVariantMap AssetTypeController::readLibraryFile(bool* existed)
{
    const QString path = libraryPath_;
    // Set before anything can fail: a missing or unreadable file counts as read too, so a first
    // run can create its library.
    read_ = true;
    // Taken before the conversion below, so a library just converted from the older path reports
    // existed as false although its entries are returned.
    const bool was = QFileInfo::exists(path);
    if (existed)
        *existed = was;
    if (!was && !olderLibraryPath_.isEmpty() && QFileInfo::exists(olderLibraryPath_))
        convertM5Lib(olderLibraryPath_, path);
    if (!QFileInfo::exists(path))
        return {};
    PLError error;
    const QVariant root = PLPropertyList::readFile(path, &error);
    if (root.typeId() != QMetaType::QVariantMap) {
        // An invalid root means the file could not be parsed and the error has the reason; a valid
        // one of another type parsed but is no library. Either way the caller gets an empty map
        // and starts afresh.
        moveAside(path, root.isValid() ? QStringLiteral("not a dictionary") : error.localizedDescription());
        return {};
    }
    return root.toMap();
}

// Filters the stored entries to those with an integer type and a string name, in file order. Two
// entries (5, "Chain 1") give one, while "Glow" and "glow" both stay, as names compare
// case-sensitively.
QList<AssetTypeController::SavedEntry> AssetTypeController::savedEntries(const QVariantMap& lib)
{
    QList<SavedEntry> out;
    const QVariant raw = lib.value(kRawAssets);
    if (raw.typeId() != QMetaType::QVariantList)
        return out;
    QSet<QPair<qint64, QString>> seen;
    for (const QVariant& v : raw.toList()) {
        if (v.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap entry = v.toMap();
        const QVariant type = entry.value(QStringLiteral("type"));
        const QVariant name = entry.value(QStringLiteral("name"));
        if (!AssetRef::isIntegerValue(type) || name.typeId() != QMetaType::QString)
            continue;
        // The same 32-bit narrowing as in createSnapshot and loadSnapshot, so the key equals the
        // type the asset has once the entry is applied.
        const qint64 t = qint32(type.toLongLong());
        const QString n = name.toString();
        // A second entry for one asset would apply over the first or make a twin; the first wins.
        if (seen.contains({t, n}))
            continue;
        seen.insert({t, n});
        out.append({t, n, entry});
    }
    return out;
}

// The live asset knows where its resource is now, while the saved path may be out of date, so
// resourceName is put back after the load. An asset made by unmatched must therefore already have
// its resourceName, as the saved one is discarded.
void AssetTypeController::applySavedEntry(AssetRef& asset, const QVariantMap& snapshot)
{
    const QString resource = asset.resourceName();
    asset.loadSnapshot(snapshot);
    asset.setResourceName(resource);
}

void AssetTypeController::overlaySavedEntries(const QVariantMap& lib, const EntryAsset& unmatched, const EntryAsset& find)
{
    const QList<SavedEntry> entries = savedEntries(lib);
    // One pass over the assets instead of a scan per entry: the first asset of a type and exact
    // name wins, as assetWithType finds it. Entries are unique by (type, name) and the asset an
    // entry binds keeps both, so the index stays true while entries are laid over.
    QHash<QPair<qint64, QString>, AssetRef::Ptr> byTypeAndName;
    if (!find) {
        const QList<AssetRef::Ptr> all = rawAssets_.lockCreateArrayCopy();
        byTypeAndName.reserve(all.size());
        for (const auto& a : all)
            if (a)
                if (const QString n = a->name(); !n.isNull()) {
                    const QPair<qint64, QString> key{a->type(), n};
                    // QHash::insert would replace the earlier asset, so the check is what lets the
                    // first one win.
                    if (!byTypeAndName.contains(key))
                        byTypeAndName.insert(key, a);
                }
    }
    for (const SavedEntry& e : entries) {
        AssetRef::Ptr a = find ? find(e) : byTypeAndName.value({e.type, e.name});
        if (!a) {
            // unmatched must return an asset, since it is dereferenced below. Adding it to the
            // index is unnecessary, because no later entry has the same type and name.
            a = unmatched(e);
            rawAssets_.lockAddObject(a);
        }
        applySavedEntry(*a, e.snapshot);
    }
}

// Names that find cannot resolve are dropped and so vanish from the file at the next save. With a
// list already holding A and saved names [A, B], skipHeld gives [A, B]; without it the result is
// [A, A, B].
void AssetTypeController::overlayFavorites(const QVariantMap& lib,
                                           const std::function<AssetRef::Ptr(const QString&)>& find, bool skipHeld)
{
    const QVariant favs = lib.value(kFavorites);
    if (favs.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap map = favs.toMap();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        if (it.value().typeId() != QMetaType::QVariantList)
            continue;
        NamedMutLockArray::Ptr list = favoriteNamed(it.key());
        if (!list)
            list = addFavorite(it.key());
        for (const QVariant& n : it.value().toList()) {
            if (n.typeId() != QMetaType::QString)
                continue;
            // Called before the list is locked, so find may take the library's locks without
            // holding this one.
            const AssetRef::Ptr a = find(n.toString());
            if (!a)
                continue;
            auto g = list->writeGuard();
            if (!skipHeld || !list->array().contains(a))
                list->array().append(a);
        }
    }
    sortFavorites();
}

// Builds the whole dictionary in memory first, then compares it with the file and writes only on a
// difference. True means the file holds this state, whether or not it was written now.
bool AssetTypeController::writeLibraryFile(bool withFavorites, const char* who) const
{
    if (!read_) {
        PLLog("\t\terr: library not loaded yet, not saved %s", who);
        return false;
    }
    QVariantMap lib;
    if (withFavorites) {
        QVariantMap favs;
        // Locks nest from the favourites to one list to one asset; code that takes several of them
        // should keep that order. This guard ends with the block, before any file access.
        auto g = favorites_.readGuard();
        for (const auto& list : favorites_.array()) {
            QVariantList names;
            {
                auto listGuard = list->readGuard();
                for (const auto& a : list->array())
                    names << a->name();
            }
            // Lists are keyed by name, so names must be distinct: a second list of the same name
            // would replace the first in the file.
            favs.insert(list->name(), names);
        }
        lib.insert(kFavorites, favs);
    }
    QVariantList raw;
    for (const auto& a : rawAssets_.lockCreateArrayCopy())
        if (a)
            raw << a->createSnapshot();
    lib.insert(kRawAssets, raw);
    QDir().mkpath(QFileInfo(libraryPath_).absolutePath());
    // An unreadable file still there (written by something else since the load) is kept. A file
    // that already holds this state is left alone: a save after a load or an edit that changed
    // nothing rewrites nothing (and never touches the file's date).
    if (QFileInfo::exists(libraryPath_)) {
        const QVariant onDisk = PLPropertyList::readFile(libraryPath_);
        if (onDisk.typeId() != QMetaType::QVariantMap)
            moveAside(libraryPath_, QStringLiteral("found at save"));
        else if (onDisk == PLPropertyList::normalized(lib))   // as read back: QStringList → list, int → qint64
            return true;
    }
    if (!PLPropertyList::writeFile(libraryPath_, lib, PLPropertyListFormat::Binary)) {
        PLLog("\t\terr: couldn't write to disk! %s", who);
        return false;
    }
    return true;
}

void AssetTypeController::sortAssetsByName()
{
    rawAssets_.lockSortUsing([](const AssetRef::Ptr& a, const AssetRef::Ptr& b) { return a->nameCompare(b.get()) < 0; });
}

void AssetTypeController::sortFavorites()
{
    favorites_.lockSortUsing(
        [](const NamedMutLockArray::Ptr& a, const NamedMutLockArray::Ptr& b) { return a->nameCompare(b.get()) < 0; });
}

AssetRef::Ptr AssetTypeController::assetWithID(quint64 uniqueID) const
{
    return firstAsset(rawAssets_, [&](const AssetRef& a) { return a.uniqueID() == uniqueID; });
}

// Null is turned away because QString treats null and empty as equal, so it would otherwise match
// assets that have no name.
AssetRef::Ptr AssetTypeController::assetWithType(qint64 type, const QString& name) const
{
    if (name.isNull())
        return nullptr;
    return firstAsset(rawAssets_, [&](const AssetRef& a) { return a.type() == type && a.name() == name; });
}

AssetRef::Ptr AssetTypeController::assetWithName(const QString& name) const
{
    if (name.isNull())
        return nullptr;
    return firstAsset(rawAssets_, [&](const AssetRef& a) { return a.name() == name; });
}

AssetRef::Ptr AssetTypeController::assetWithTypeResourcePath(qint64 type, const QString& path) const
{
    if (path.isNull())
        return nullptr;
    return firstAsset(rawAssets_, [&](const AssetRef& a) { return a.type() == type && a.resourceName() == path; });
}

// Compares the whole last path component: "Glow.fs" finds "/fx/Glow.fs", "low.fs" does not.
AssetRef::Ptr AssetTypeController::assetWithTypeResourcePathComponent(qint64 type, const QString& fileName) const
{
    if (fileName.isEmpty())
        return nullptr;
    return firstAsset(rawAssets_, [&](const AssetRef& a) {
        const QString r = a.resourceName();
        return a.type() == type && !r.isNull() && QFileInfo(r).fileName() == fileName;
    });
}

bool AssetTypeController::assetNameInUse(const QString& name) const
{
    return assetWithName(name) != nullptr;
}

NamedMutLockArray::Ptr AssetTypeController::favoriteNamed(const QString& name) const
{
    if (name.isNull())
        return nullptr;
    auto g = favorites_.readGuard();
    for (const auto& f : favorites_.array())
        if (f->name() == name)
            return f;
    return nullptr;
}

bool AssetTypeController::favoriteNameInUse(const QString& name) const
{
    return favoriteNamed(name) != nullptr;
}

// Takes the lowest free number, so gaps are filled: with "Chain 1" and "Chain 3" present it gives
// "Chain 2". Nothing is reserved, and a second call before the asset is added gives the same name.
QString AssetTypeController::getUniqueChainName() const
{
    for (int i = 1;; ++i) {
        const QString n = QStringLiteral("Chain %1").arg(i);
        if (!assetNameInUse(n))
            return n;
    }
}

QString AssetTypeController::getUniqueFavoriteName() const
{
    for (int i = 1;; ++i) {
        const QString n = QStringLiteral("Favorite %1").arg(i);
        if (!favoriteNameInUse(n))
            return n;
    }
}

// Returns the name itself when free, else counts from 2: "Glow" becomes "Glow 2". A number already
// at the end is not continued, so a taken "Glow 2" becomes "Glow 2 2".
QString AssetTypeController::getUniqueChainNameBasedOnString(const QString& name) const
{
    if (name.isNull())
        return QString();
    if (!assetNameInUse(name))
        return name;
    for (int i = 2;; ++i) {
        const QString n = QStringLiteral("%1 %2").arg(name).arg(i);
        if (!assetNameInUse(n))
            return n;
    }
}

// Neither saves nor notifies, because overlayFavorites calls it in the middle of a load, when a
// save would write an incomplete library. Callers making a user edit follow it with announceEdit.
NamedMutLockArray::Ptr AssetTypeController::addFavorite(const QString& name)
{
    auto list = NamedMutLockArray::create();
    list->setName(name.isNull() ? getUniqueFavoriteName() : name);
    favorites_.lockAddObject(list);
    sortFavorites();
    return list;
}
