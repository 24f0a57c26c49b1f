#pragma once
// The video-effect library: one entry (AssetRefVidFXChain) per effect the system can run and per
// chain the user saved. A load finds the Core Image filters that take an image, the ISF filter
// shaders and the class effects registered by the effect code above this folder, then lays the
// library file over them (names, descriptions, flags, categories, saved chains, favourites).
// Every load and every change posts "VidFXListChangedNotification" (no object).
//
// The library file is a binary property list {"rawAssets": [snapshots], "favorites": {name:
// [asset names]}} at "<support folder>/Mirx6VidFXChains" (setLibraryPath for
// tests), written whole and atomically; a missing or broken file gives the found entries only.
//
// Threads: loads, saves and edits on the main thread; lookups and menus on any thread, under
// the lists' read locks (order: rawAssets, categories, favorites, a favourite list).
#include "assets/AssetRef.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class PLMenuRep;

class AssetMgrVidFX {
public:
    using Ptr = std::shared_ptr<AssetMgrVidFX>;

    static constexpr const char* kListChangedNotification = "VidFXListChangedNotification";

    // The process's library, made (empty, not loaded) on first use.
    static const Ptr& mainInstance();
    AssetMgrVidFX();

    // A class effect the library lists at every load (type 10, resourceName the class name);
    // its last category is added to the library's categories. Registering a class name again
    // replaces its entry. Any thread.
    static void registerClassEffect(const QString& name, const QString& className, const QString& description,
                                    const QStringList& categories);

    QString libraryPath() const;
    void setLibraryPath(const QString& path);

    // Rebuilds the entries, overlays the library file and posts the notification.
    void loadAssets();
    void loadLib();
    // False (logged) when the file could not be written.
    bool saveLib() const;

    // A new saved chain (type 5, deletable) named "Chain %d", holding the chain snapshot, in the
    // library and in its first favourite list ("Favorite %d" made when there is none); saved and
    // announced. Null for an empty snapshot.
    AssetRefVidFXChain::Ptr addSavedChain(const QVariantMap& chainSnapshot, const QString& description);

    // ---- lists (copies)
    QList<AssetRef::Ptr> assets() const;
    QStringList categories() const;
    QList<NamedMutLockArray::Ptr> favorites() const;
    // A new empty favourite list of that name (ordered by name). Null for a null name.
    NamedMutLockArray::Ptr addFavorite(const QString& name);
    // An entry made elsewhere (a chain imported from an older project) joins the library; the
    // lists are sorted by name and the change is announced. Not saved. Null is ignored.
    void addAsset(const AssetRef::Ptr& asset);

    // ---- lookups (null for a null argument)
    AssetRef::Ptr assetWithID(quint64 uniqueID) const;
    AssetRef::Ptr assetWithType(qint64 type, const QString& name) const;
    AssetRef::Ptr assetWithName(const QString& name) const;
    AssetRef::Ptr assetWithTypeResourcePath(qint64 type, const QString& path) const;
    AssetRef::Ptr assetWithTypeResourcePathComponent(qint64 type, const QString& fileName) const;
    NamedMutLockArray::Ptr favoriteNamed(const QString& name) const;
    QString getUniqueChainName() const;
    // True when any entry bears the name.
    bool assetNameInUse(const QString& name) const;
    // The name itself when no entry bears it, else "<name> %d" with the first free number from 2.
    QString getUniqueChainNameBasedOnString(const QString& name) const;
    QString getUniqueFavoriteName() const;

    // ---- menus: a new model titled "ASDF", auto-enabling off: favourites submenus, a separator
    // when there are favourites, then one submenu per category; items titled with the entry's
    // name carrying the entry (QVariant of AssetRef::Ptr) as represented object.
    std::shared_ptr<PLMenuRep> createMenuRepForAssets() const;

private:
    void _postChanged() const;
    void _sortLists();

    QString libraryPath_;   // main thread
    MutLockArray<AssetRef::Ptr> rawAssets_;
    MutLockArray<QString> categories_;
    MutLockArray<NamedMutLockArray::Ptr> favorites_;
};
