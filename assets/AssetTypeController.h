#pragma once
// The base of the four asset libraries. A library finds its assets, lays its library file over
// them and writes the file back after every change. This class holds what the libraries share:
// the asset list, the favourite lists and their lookups, and the file frame.
//
// Library file: a property-list dictionary {"rawAssets": [asset snapshots], "favorites": {list
// name: [asset names]}} (the text and image library writes no "favorites"). When it is absent
// and the older file exists, the older one is converted into it first (convertM5Lib). A file
// that is there but cannot be read as a dictionary is moved aside to "<name>.unreadable-<time>"
// (logged) before anything is written over it. Entries that are not dictionaries, lack an
// integer "type" or a string "name", or repeat a type and name already read, are skipped.
// Writes are atomic (a temporary file renamed into place).
//
// Threads: loads, saves and edits on the main thread; lookups on any thread under the lists'
// read locks (order: rawAssets, then favorites, then a favourite list).
#include "assets/AssetRef.h"
#include "platform/basics/MutLockArray.h"

#include <QString>
#include <QVariantMap>

#include <functional>

class QMimeData;

class AssetTypeController {
public:
    // `notification`: the list-changed notification the library posts (no object).
    AssetTypeController(QString libraryPath, QString olderLibraryPath, const char* notification);
    virtual ~AssetTypeController();
    AssetTypeController(const AssetTypeController&) = delete;
    AssetTypeController& operator=(const AssetTypeController&) = delete;

    // Rebuild: find the assets, overlay the file, announce. The base logs that it should be
    // overridden.
    virtual void loadAssets();
    virtual void loadLib();
    // False (logged) when the file could not be written. A library that has not read its file
    // yet writes nothing, so it never empties the user's file.
    virtual bool saveLib() const;
    virtual void madeCurrent();

    QString libraryPath() const;
    void setLibraryPath(const QString& path);
    // Whether the file was read (or found absent) since the path was set: until then saveLib
    // writes nothing.
    bool libraryRead() const { return read_; }
    QString olderLibraryPath() const;
    void setOlderLibraryPath(const QString& path);

    // Writes the older file's content to the new path as the library needs it; the base copies
    // it unchanged. False when nothing was written.
    virtual bool convertM5Lib(const QString& oldPath, const QString& newPath);

    // ---- lists (copies)
    QList<AssetRef::Ptr> assets() const { return rawAssets_.lockCreateArrayCopy(); }
    QList<NamedMutLockArray::Ptr> favorites() const { return favorites_.lockCreateArrayCopy(); }

    // ---- lookups (first match in list order, exact names; null for a null argument)
    AssetRef::Ptr assetWithID(quint64 uniqueID) const;
    AssetRef::Ptr assetWithType(qint64 type, const QString& name) const;
    AssetRef::Ptr assetWithName(const QString& name) const;
    AssetRef::Ptr assetWithTypeResourcePath(qint64 type, const QString& path) const;
    // The asset of that type whose resourceName's last path component is the file name.
    AssetRef::Ptr assetWithTypeResourcePathComponent(qint64 type, const QString& fileName) const;
    bool assetNameInUse(const QString& name) const;
    // The library's own asset a drop names by id (the first of its drag data); null for drag data
    // of anything the library does not hold, whatever else the data says.
    AssetRef::Ptr assetForDrop(const QMimeData* data) const;
    NamedMutLockArray::Ptr favoriteNamed(const QString& name) const;
    bool favoriteNameInUse(const QString& name) const;
    // "Chain %d" / "Favorite %d" with the first free number from 1.
    QString getUniqueChainName() const;
    QString getUniqueFavoriteName() const;
    // The name itself when free, else "<name> %d" with the first free number from 2; null for null.
    QString getUniqueChainNameBasedOnString(const QString& name) const;
    // A new empty favourite list of that name (null: a unique one), the lists sorted by name.
    NamedMutLockArray::Ptr addFavorite(const QString& name = QString());

    // ---- edits (main thread), each saved and announced
    // A copy named `name` (null: "<name>.copy") with a new id, deletable, in every favourite list
    // that holds the original. Null for null.
    AssetRef::Ptr duplicateAsset(const AssetRef::Ptr& asset, const QString& name = QString());
    // A deletable asset out of the library and every favourite list; others stay.
    void removeAsset(const AssetRef::Ptr& asset);
    // Every missing asset out of the library; favourite lists keep theirs until the next load.
    void cleanMissingAssets();
    // A favourite list out of the library (its assets stay).
    void removeFavorite(const NamedMutLockArray::Ptr& list);
    // After an edit made through an asset or a list: saved and announced.
    void announceEdit();
    // The list-changed notification the library posts.
    QString notificationName() const { return QString::fromLatin1(notification_); }

protected:
    // What a library changes on a copy before it is filed.
    virtual void _prepareCopy(AssetRef& copy) const { (void)copy; }
    void postChanged() const;
    static void sortMembers(NamedMutLockArray& list);
    // The saved state: the older file taken over when the file is absent, an unreadable file
    // moved aside. Empty when there is none; `existed` tells whether a library file was there
    // before the takeover.
    QVariantMap readLibraryFile(bool* existed = nullptr);
    // The readable entries of "rawAssets", in order, each (type, name) once.
    struct SavedEntry {
        qint64 type;
        QString name;
        QVariantMap snapshot;
    };
    static QList<SavedEntry> savedEntries(const QVariantMap& lib);
    // Lays a saved entry over an asset; the resource found on disk wins.
    static void applySavedEntry(AssetRef& asset, const QVariantMap& snapshot);
    using EntryAsset = std::function<AssetRef::Ptr(const SavedEntry&)>;
    // Each readable entry of the file laid over the asset `find` gives (by default the one of its
    // type and exact name); an entry that finds none gets the asset `unmatched` makes, appended.
    void overlaySavedEntries(const QVariantMap& lib, const EntryAsset& unmatched, const EntryAsset& find = {});
    // For each saved favourite list (made when absent): each name resolved by `find` (dropped
    // when it finds none), appended; with `skipHeld` an asset the list holds is not added again.
    void overlayFavorites(const QVariantMap& lib, const std::function<AssetRef::Ptr(const QString&)>& find,
                          bool skipHeld);
    // Writes rawAssets' snapshots and, with `withFavorites`, the favourite lists.
    bool writeLibraryFile(bool withFavorites, const char* who) const;
    void sortAssetsByName();
    void sortFavorites();

    MutLockArray<AssetRef::Ptr> rawAssets_;
    MutLockArray<NamedMutLockArray::Ptr> favorites_;

private:
    QString libraryPath_;        // main thread
    QString olderLibraryPath_;   // main thread
    const char* notification_;
    bool read_ = false;   // main thread: the file was read (or found absent) once
};
