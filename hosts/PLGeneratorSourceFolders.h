#pragma once
// The media library's generator source folders: built-in, virtual, read-only containers under the
// root that list what a layer can play as a generator.
//   PLISFGeneratorManager  "/ISFSources"            type 35  ISF shaders, grouped in collections
//                                                            ("ISFCategories:/All/", one per category)
//   PLQCSourceManager      "/QCSources"             type 21  Quartz Composer compositions
//   PLVuoGeneratorManager  "/VuoSources"            type 39  Vuo compositions
//   PLTDGeneratorManager   "/TouchDesignerSources"  type 46  TouchDesigner components
// Each fills itself by a scan (its load step, on the library's built-in queue) of its folder in
// the user folder, and rescans on "PLUserPathChangedNotification" (and, for Quartz Composer,
// "CIQCWarningNotification") while loaded. The Quartz Composer, Vuo and TouchDesigner folders
// also watch their search folder's node and rescan when it changes or goes away; watched folders
// accumulate until they go or the source folder is torn down.
//
// There is no Quartz Composer runtime here: no composition can be opened, so the Quartz Composer
// scan skips every one and that folder stays empty, showing its empty text.
//
// Set-up: GeneratorSourceFolders::initialize() registers the four kinds; it must run before the
// file manager is first used, since the root makes the folders when it first loads.
// Threads as PLFile: scans run under the node's write lock; the child and watch lists are locked
// arrays that any thread may read; notifications only queue a rescan.
#include "media/library/PLFile.h"
#include "platform/foundation/PLObserverToken.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace GeneratorSourceFolders {
// Registers the four kinds with the media library (after its own) and gives ISF items their
// shader categories. Once per process; later calls do nothing.
void initialize();
} // namespace GeneratorSourceFolders

// What the four folders share: the fields, the answers, teardown and the delegate callbacks.
class PLGeneratorSourceFolder : public PLFile {
public:
    // The table a kind answers from.
    struct Traits {
        QString className, kind, nodePath, fileName;
        QString searchFolder;   // inside the user folder
        qint64 itemType;
        QString aliasPrefix;    // the item's file name follows
        QString iconName;       // in the resources folder; else the base icon
        QString emptyText;
    };

    ~PLGeneratorSourceFolder() override;

    bool initWithPath(const QString& path) override;
    bool initWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item) override;
    void prepareToBeDeleted() override;
    QString emptyDirectoryString() const override { return traits_.emptyText; }
    void unload() override;
    bool isDiskBased() const override { return false; }
    bool isReadOnly() const override { return true; }
    bool isDirectory() const override { return true; }
    bool isBuiltInFile() const override { return true; }
    QImage copyLockRetainedIcon() override;
    PLFilePtr parent() override;

    // As the delegate of its children and of its watched folders.
    qint64 statusForFile(PLFile* file) override { (void)file; return statusLoaded; }
    void fileDidLoad(PLFile* file) override;
    void fileDidChange(PLFile* file) override;
    void fileWillBeDeleted(PLFile* file) override;

    // "PLUserPathChangedNotification": a rescan, only when loaded.
    void userPathChanged();
    PLFileArray foldersToWatch() const { return foldersToWatch_.lockCreateArrayCopy(); }

    // The kind's one search folder in the current user folder.
    static QStringList defaultSearchPaths(const Traits& traits);
    static PLFileClass makeFileClass(const PLFileClass& base, const Traits& traits);

protected:
    explicit PLGeneratorSourceFolder(const Traits& traits, qint64 type);
    const Traits& traits() const { return traits_; }
    // Sorts the children in place (the folder is read-only to everyone else).
    void sortChildren(const PLFileLessThan& lessThan);
    // Adds a folder node to the watch list unless it is there, becomes its delegate and loads it.
    void watchFolder(const PLFilePtr& folder);
    std::shared_ptr<PLFileDelegateProtocol> selfAsDelegate();
    void observe(const QString& name, std::function<void()> action);

    MutLockArray<PLFilePtr> foldersToWatch_;

private:
    const Traits& traits_;
    std::vector<PLObserverToken> observers_;
    std::mutex observersLock_;
};

// The Quartz Composer, Vuo and TouchDesigner folders: a listing of one folder on disk.
class PLListedSourceFolder : public PLGeneratorSourceFolder {
public:
    void threadedLoadMethod() override;

protected:
    PLListedSourceFolder(const Traits& traits, qint64 type) : PLGeneratorSourceFolder(traits, type) {}
    virtual bool isQuartzComposer() const { return false; }
    // The three description lines (count n), and the flag the first non-empty scan sets.
    virtual QString descriptionForCount(qint64 n) const = 0;
    virtual void markNonEmpty() {}
};

class PLQCSourceManager : public PLListedSourceFolder {
public:
    PLQCSourceManager();
    static const Traits& sourceTraits();
    static const PLFileClass& fileClass();
    static void initialize();
    static QStringList defaultSearchPaths() { return PLGeneratorSourceFolder::defaultSearchPaths(sourceTraits()); }

    // The text depends on the content warning and the load state.
    QString emptyDirectoryString() const override;
    // "CIQCWarningNotification": a rescan, only when loaded.
    void ciqcWarningChanged() { userPathChanged(); }

protected:
    bool isQuartzComposer() const override { return true; }
    QString descriptionForCount(qint64 n) const override;
};

class PLVuoGeneratorManager : public PLListedSourceFolder {
public:
    PLVuoGeneratorManager();
    static const Traits& sourceTraits();
    static const PLFileClass& fileClass();
    static void initialize();
    static QStringList defaultSearchPaths() { return PLGeneratorSourceFolder::defaultSearchPaths(sourceTraits()); }
    // Whether "/VuoSources" is listed among the built-in sources: NO after the set-up, YES once a
    // scan left the folder non-empty. Read by menu builders on any thread.
    static bool showVuoSources() { return showVuoSources_.load(); }

protected:
    QString descriptionForCount(qint64 n) const override;
    void markNonEmpty() override { showVuoSources_.store(true); }

private:
    static inline std::atomic<bool> showVuoSources_{false};
};

class PLTDGeneratorManager : public PLListedSourceFolder {
public:
    PLTDGeneratorManager();
    static const Traits& sourceTraits();
    static const PLFileClass& fileClass();
    static void initialize();
    static QStringList defaultSearchPaths() { return PLGeneratorSourceFolder::defaultSearchPaths(sourceTraits()); }
    static bool showTDSources() { return showTDSources_.load(); }

protected:
    QString descriptionForCount(qint64 n) const override;
    void markNonEmpty() override { showTDSources_.store(true); }

private:
    static inline std::atomic<bool> showTDSources_{false};
};

// The ISF folder: the shaders of the ISF library, in an "All" collection and one per category.
// A rescan only adds: collections and shaders that have gone stay while the folder lives.
class PLISFGeneratorManager : public PLGeneratorSourceFolder {
public:
    PLISFGeneratorManager();
    static const Traits& sourceTraits();
    static const PLFileClass& fileClass();
    static void initialize();
    static QStringList defaultSearchPaths() { return PLGeneratorSourceFolder::defaultSearchPaths(sourceTraits()); }
    static inline const QString kAllCollectionPath = QStringLiteral("ISFCategories:/All/");

    void threadedLoadMethod() override;
    // The category names whose collection has been set up, in the order found.
    QStringList foundCats() const { return foundCats_.lockCreateArrayCopy(); }

private:
    // Not on disk, unique pages, the folder as parent and delegate, the icon; read-only.
    void setUpCollection(const PLFilePtr& collection, const QString& category);

    MutLockArray<QString> foundCats_;
};
