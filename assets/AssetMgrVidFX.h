#pragma once
// The video-effect library: one entry (AssetRefVidFXChain) per effect the system can run and per
// chain the user saved. A load finds the Core Image filters that take an image, the ISF filter
// shaders and the class effects registered by the effect code above this folder, then lays the
// library file over them (names, descriptions, flags, categories, saved chains, favourites).
// Every load and every change posts "VidFXListChangedNotification" (no object).
//
// The library file is "<support folder>/Mirx6VidFXChains" (setLibraryPath for tests), older
// file "SavedVidFXChains", in the frame of AssetTypeController.
//
// Threads: loads, saves and edits on the main thread; lookups and menus on any thread, under
// the lists' read locks (order: rawAssets, categories, favorites, a favourite list).
#include "assets/AssetRef.h"
#include "assets/AssetTypeController.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class PLMenuRep;

class AssetMgrVidFX : public AssetTypeController {
public:
    using Ptr = std::shared_ptr<AssetMgrVidFX>;

    static constexpr const char* kListChangedNotification = "VidFXListChangedNotification";
    // The serial queue every shader check runs on, one at a time, in the order queued.
    static constexpr const char* kISFCompileQueue = "com.palund.AssetMgrVidFX.ISFCompile";

    // The process's library, made (empty, not loaded) on first use.
    static const Ptr& mainInstance();
    // The program quits: waits for the shader compile running and starts none of those queued or
    // asked for later, so that no compile's GL context is in use while the display closes.
    static void closeCompilesForQuit();
    AssetMgrVidFX();
    ~AssetMgrVidFX() override;

    // A class effect the library lists at every load (type 10, resourceName the class name);
    // its last category is added to the library's categories. Registering a class name again
    // replaces its entry. Any thread.
    static void registerClassEffect(const QString& name, const QString& className, const QString& description,
                                    const QStringList& categories);

    // Rebuilds the entries, overlays the library file, queues a compile of every shader and
    // posts the notification.
    void loadAssets() override;
    void loadLib() override;
    bool saveLib() const override;
    void madeCurrent() override {}
    // The older file with every saved chain's effect snapshots in today's form
    // (AssetSeams::convertOlderVidFXSnapshot).
    bool convertM5Lib(const QString& oldPath, const QString& newPath) override;

    // Watches the effect folders (once; later calls do nothing): a change rescans after the
    // burst settles (1 s, main thread), saving first so no edit is lost.
    void watchEffectFolders();
    // The folders watched (the user's and the installed "ISF" folders and the shader search
    // folders), for tests and diagnostics.
    QStringList watchedFolders() const;
    // Queues the compile of one shader; its asset's compilerErr follows the outcome on the main
    // thread. Nothing for a null asset or an empty path.
    void compileISF(const QString& path, const AssetRef::Ptr& asset);
    // Blocks until every queued compile has run and its result was set (tests; main thread).
    void waitForCompiles();

    // A new saved chain (type 5, deletable) named "Chain %d", holding the chain snapshot, in the
    // library and in its first favourite list ("Favorite %d" made when there is none); saved and
    // announced. Null for an empty snapshot.
    AssetRefVidFXChain::Ptr addSavedChain(const QVariantMap& chainSnapshot, const QString& description);

    // A new saved chain (type 5, deletable, no stored chain) named "Chain %d", filed in `target`
    // (null: the first favourite list, made when there is none); saved and announced.
    AssetRefVidFXChain::Ptr createNewChain(const NamedMutLockArray::Ptr& target = nullptr);
    // Every effect of the assets' stored chains switched on or off ("enableButton" "val"), in
    // place and saved; no notification. Each asset's own chain only: a duplicate holds a copy.
    void turnAllFX(const QList<AssetRef::Ptr>& assets, bool on);

    QStringList categories() const;
    // An entry made elsewhere (a chain imported from an older project) joins the library; the
    // lists are sorted by name and the change is announced. Not saved. Null is ignored.
    void addAsset(const AssetRef::Ptr& asset);

    // ---- menus: a new model titled "ASDF", auto-enabling off: favourites submenus, a separator
    // when there are favourites, then one submenu per category; items titled with the entry's
    // name carrying the entry (QVariant of AssetRef::Ptr) as represented object.
    std::shared_ptr<PLMenuRep> createMenuRepForAssets() const;

private:
    struct Watch;
    void _sortLists();
    void _throttledFileChangeCallback();

    MutLockArray<QString> categories_;
    std::shared_ptr<Watch> watch_;   // main thread
};
