#pragma once
// One node of the media library: a movie, image, composition, folder, clip, page... Each kind
// is a subclass with its own type number. The node carries the per-file attributes that players
// and layers store with the file (string keys, property-list values), its status (loaded only
// while a delegate wants it), its children when it is a container, and its snapshot.
// Parts of their own: the kind registry (PLFileKindRegistry), the children list
// (PLFileContents) and its menu (PLFileContentsMenu), the delegates (PLFileDelegateList), the
// status machine that drives the load hooks (PLFileStatusMachine), the descriptive fields
// (PLFileFields), the icon (PLFileIcon), the preferences a node starts with (PLFileDefaults), its
// naming (PLFileNaming) and its snapshot's keys (PLFileSnapshotRead, PLFileSnapshotWrite). The
// node keeps the calls callers use and the tree walks over several nodes.
//
// Threads: made and used on any thread (main, the file manager's loading and unloading queues,
// file-watch callbacks). Fields are atomics or guarded by small locks of their own; the node's
// reader/writer lock (readGuard/writeGuard) serialises load, cache clearing, unload and teardown.
// Lock order: a node's file lock before its children's locks, never the other way; the
// contents, delegate (PLFileDelegateList), localized-path and attribute arrays and the fields'
// lock are leaves (nothing is called while they are held); the icon lock is taken inside the
// file lock.
// Delegates are called outside every lock of the node, on the calling thread.
// Teardown: prepareToBeDeleted() (tells delegates, marks deleted, unloads under the write lock);
// the destructor runs it when nobody did. Every later operation returns at once.
//
// Writing a kind: derive from PLFile; the constructor calls the kind's own private generalInit(),
// which sets the type number (the base constructor has run the base's). Give the kind a
// `static const PLFileClass& fileClass()` (the class-level description below, made once with
// PLFileClass::make<Kind>(), PLFileKindRegistry.h) and add it to the kinds table in PLFileKinds.cpp. Override the load
// hooks (threadedLoadMethod, threadedCacheMethod, unload, clearCache...) and call the base's.
// Load hooks run with the node's write lock held unless canLoadWithoutFileLock() answers true.
#include "media/library/PLFileContents.h"
#include "media/library/PLFileContentsMenu.h"
#include "media/library/PLFileDelegateList.h"
#include "media/library/PLFileFields.h"
#include "media/library/PLFileIcon.h"
#include "media/library/PLFileKindRegistry.h"
#include "media/library/PLFileSnapshotWrite.h"
#include "media/library/PLFileStatusMachine.h"
#include "platform/basics/MutLockArray.h"
#include "platform/basics/MutLockDict.h"
#include "platform/basics/MutLockSupport.h"
#include "platform/basics/ObjectHolder.h"
#include "platform/foundation/MirxObject.h"
#include "platform/metadata/PLPredicate.h"

#include <QImage>
#include <QList>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

struct PLFileSnapshotRead;
class PLFile;
class PLMenuRep;
class PLMetadataItem;

using PLFileArray = QList<PLFilePtr>;
// Predicates and orderings over nodes (filteredContents..., sortContentsWithDescriptors).
using PLFilePredicate = std::function<bool(const PLFilePtr& file)>;
using PLFileLessThan = std::function<bool(const PLFilePtr& a, const PLFilePtr& b)>;

// What a node's users answer. Callbacks get the node for the duration of the call (non-owning;
// file->sharedFile() gives a strong reference while it lives). Called on the thread that
// notifies, outside the node's locks.
class PLFileDelegateProtocol {
public:
    virtual ~PLFileDelegateProtocol() = default;
    virtual void fileDidLoad(PLFile* file) { (void)file; }
    virtual void fileDidChange(PLFile* file) { (void)file; }
    // The delegate's demand: 11 keep loaded, 12 keep loaded and cached, anything else none.
    virtual qint64 statusForFile(PLFile* file) { (void)file; return 1; }
    virtual void fileWillBeDeleted(PLFile* file) { (void)file; }
    // A name shown to the user (layers, clips); null for internal delegates.
    virtual QString fileDelegateDisplayName(PLFile* file) { (void)file; return {}; }
    virtual void fileIconDidChange(PLFile* file) { (void)file; }
};
using PLFileDelegatePtr = std::shared_ptr<PLFileDelegateProtocol>;

class PLFile : public MirxObject,
               public PLFileDelegateProtocol,
               public std::enable_shared_from_this<PLFile>,
               public mirx_detail::Lockable<PLFile> {
public:
    // Kind numbers, stored in projects, clip files and collections: they never change.
    enum Type : qint64 {
        typeNone = 0,
        typeMovie = 1,
        typeQC = 2,
        typeImage = 3,
        typeText = 4,
        typeLiveInput = 5,
        typeRetiredMovie = 6,   // belongs to no kind; still read from snapshots
        typeReceiver = 7,
        typeCIGenerator = 8,
        typeClip = 10,
        typeMediaPage = 11,
        typePageController = 12,
        typeFolder = 13,
        typeVolumes = 14,
        typeLiveInputManager = 15,
        typeSearch = 16,
        typeCollection = 17,
        typeCIGeneratorManager = 18,
        typeReceiverManager = 19,
        typeQCSourceManager = 21,
        typeRoot = 22,
        typeSyphonServer = 23,
        typeSyphonManager = 24,
        typePluginReceiver = 25,
        typePluginReceiverManager = 26,
        typeTextFileManager = 28,
        typeWindowInput = 30,
        typeWindowInputManager = 31,
        typeBlackMagicInput = 32,
        typeISFGenerator = 34,
        typeISFGeneratorManager = 35,
        typeGIF = 36,
        typeVuo = 37,
        typePDF = 38,
        typeVuoGeneratorManager = 39,
        typeDisplayInput = 40,
        typeDisplayInputManager = 41,
        typeSynopsisManager = 42,
        typeNDIClient = 43,
        typeNDIClientManager = 44,
        typeTouchDesigner = 45,
        typeTDGeneratorManager = 46,
    };

    // Status values of the load machine (see updateStatus and loadIfNeeded).
    enum Status : qint64 {
        statusNew = 0,
        statusIdle = 1,
        statusMissing = 2,
        statusUnloadQueuedLoaded = 3,
        statusUnloadQueuedCached = 4,
        statusLoadQueued = 5,
        statusCacheQueued = 6,
        statusLoadAndCacheQueued = 7,
        statusLoading = 8,
        statusCaching = 9,
        statusRefreshPending = 10,
        statusLoaded = 11,
        statusCached = 12,
    };

    // Change codes of file() (the watcher's vnode events).
    enum ChangeCode : qint64 {
        changeDeleted = 1, changeWritten = 2, changeAttributes = 8, changeLink = 16, changeRenamed = 32, changeRevoked = 64,
    };

    // The base node (kind-less); kinds are made through their PLFileClass.
    PLFile();
    ~PLFile() override;
    PLFile(const PLFile&) = delete;
    PLFile& operator=(const PLFile&) = delete;

    // ---- Class level: set-up, kind registry (PLFileKindRegistry), unique numbers ----
    // Registers every kind of the table in priority order; runs once (any call below runs it).
    static void initialize();
    // Appends a kind; a description without className or allocate, or one whose className or
    // type is registered already, is ignored. Answers whether it was added.
    static bool registerFileClass(const PLFileClass& fileClass);
    // The registry in priority order (pointers to the registered descriptions, program lifetime).
    static QList<const PLFileClass*> registeredFileClasses();
    static const PLFileClass* classForFileType(qint64 type);        // logs when unknown
    static const PLFileClass* classForFileAtPath(const QString& path);
    static const PLFileClass* classForMetadataItem(const std::shared_ptr<PLMetadataItem>& item);
    // Always new nodes (registered under their path, replacing any); callers use PLFileManager.
    static PLFilePtr fileAtPath(const QString& path);
    static PLFilePtr fileAtPath(const QString& path, qint64 ofType);
    static PLFilePtr fileForMetadataItem(const std::shared_ptr<PLMetadataItem>& item);
    static PLFilePtr createEmptyFile();
    static bool canInitWithPath(const QString& path);   // any registered kind accepts it
    static bool canInitWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item);
    static QStringList supportedKinds();
    static QStringList allSupportedUTIs();
    // The kind predicates of the named kinds, ORed; constant false for none.
    static PLPredicatePtr searchPredicateForKinds(const QStringList& kinds);
    static QString searchStringForKinds(const QStringList& kinds);   // "(false)" for none
    static qint64 nextUniqueID();
    static void loadedFileWithUniqueID(qint64 uniqueID);
    static QString resolveAliasFilePath(const QString& path);   // bounded; null for null
    static void lowerPriorityIfBackgroundOperation();
    // Orders nodes whose mediaFilePath equals `path` after all others (stable sorts keep the
    // rest in order); null for a null path.
    static PLFileLessThan filePathMatchesSortDescriptor(const QString& path);
    // Kinds whose player shows a live source (captures, receivers, window and display inputs).
    static bool isLiveSourceType(qint64 type)
    {
        switch (type) {
        case typeLiveInput:
        case typeReceiver:
        case typeSyphonServer:
        case typePluginReceiver:
        case typeWindowInput:
        case typeBlackMagicInput:
        case typeDisplayInput:
        case typeNDIClient:
            return true;
        default:
            return false;
        }
    }

    // ---- Initialisers (after construction; answer false when the node cannot be made) ----
    virtual bool initWithPath(const QString& path);
    virtual bool initWithMetadataItem(const std::shared_ptr<PLMetadataItem>& item);
    void initEmptyFile();
    virtual void prepareToBeDeleted();
    // A strong reference to this node while it lives (null during destruction).
    PLFilePtr sharedFile() { return weak_from_this().lock(); }
    std::shared_ptr<const PLFile> sharedFile() const { return weak_from_this().lock(); }

    // ---- Identity and fields ----
    qint64 type() const { return type_.load(); }
    void setType(qint64 type) { type_.store(type); }
    virtual qint64 mediaFileType() const { return type(); }
    QString kind() const;   // the registered kind name of this node's type; null when none
    qint64 uniqueFileID() const { return uniqueFileID_.load(); }
    QString filePath() const;
    virtual void setFilePath(const QString& path);
    virtual QString mediaFilePath() const { return filePath(); }
    virtual QString fileName() const;
    virtual void setFileName(const QString& name);
    QString name() const { return fileName(); }
    QString fileType() const;
    void setFileType(const QString& fileType);
    QString fileDescription() const;
    void setFileDescription(const QString& description);
    virtual QString fileInfo() const { return fileDescription(); }
    virtual QString extendedFileDescription() const;
    void setExtendedFileDescription(const QString& description);
    QStringList localizedPaths() const { return filePathsArray_.lockCreateArrayCopy(); }
    void addLocalizedPath(const QString& path);
    void removeLocalizedPath(const QString& path);
    std::shared_ptr<PLMetadataItem> metaData() const;
    void setMetaData(std::shared_ptr<PLMetadataItem> item);
    QVariant relinkHint() const;
    void setRelinkHint(const QVariant& hint);
    QVariant modificationDate() const;   // QDateTime for a disk node with a path, else null

    virtual qint64 sizingMode() const { return sizingMode_.load(); }
    void setSizingMode(qint64 mode) { sizingMode_.store(mode); }
    virtual qint64 displaySizeMode() const { return 0; }
    QSizeF size() const;
    void setSize(const QSizeF& size);
    virtual double fps() const { return fps_.load(); }
    void setFps(double fps) { fps_.store(fps); }
    virtual double durationInSeconds() const { return durationInSeconds_.load(); }
    void setDurationInSeconds(double seconds) { durationInSeconds_.store(seconds); }

    bool isEmptyFile() const { return isEmptyFile_.load(); }
    virtual bool isDiskBased() const { return isDiskBased_.load(); }
    bool inspected() const { return inspected_.load(); }
    void setInspected(bool on) { inspected_.store(on); }
    bool deleted() const { return deleted_.load(); }
    bool deletedByForce() const { return deletedByForce_.load(); }
    // Whether a layer that loads the file restores, at eject, what the attributes replaced.
    bool revertOnEject() const { return revertOnEject_.load(); }
    void setRevertOnEject(bool on) { revertOnEject_.store(on); }
    // The performer locked the file's settings: nothing is written back.
    bool isLocked() const { return isLocked_.load(); }
    void setIsLocked(bool on) { isLocked_.store(on); }
    // Nodes whose attributes may be written back answer false.
    virtual bool isReadOnly() const { return true; }
    virtual bool isDirectory() const { return false; }
    virtual bool isBuiltInFile() const { return false; }
    virtual bool showWarning() const { return false; }
    virtual QString errorDescription() const { return {}; }
    virtual QString errorLogURL() const { return {}; }   // a local file path; null for none
    // Shows a disk node's file (or the error log) in the desktop's file manager; from any thread,
    // done on main.
    virtual void selectFileInExternalViewer();
    void showErrorLogInFinder();
    virtual bool allowAutomaticRelinking() const { return true; }
    virtual bool wantsUniquePages() const { return false; }

    bool contentsMenuNeedsRefresh() const { return contentsMenu_.needsRefresh(); }
    void setContentsMenuNeedsRefresh(bool on) { contentsMenu_.setNeedsRefresh(on); }
    bool shouldStoreContentsInSnapshot() const { return shouldStoreContentsInSnapshot_.load(); }
    void setShouldStoreContentsInSnapshot(bool on) { shouldStoreContentsInSnapshot_.store(on); }
    bool contentsIsSearchable() const { return contentsIsSearchable_.load(); }
    void setContentsIsSearchable(bool on) { contentsIsSearchable_.store(on); }
    bool contentsCanBeRemovedByUser() const { return contentsCanBeRemovedByUser_.load(); }
    void setContentsCanBeRemovedByUser(bool on) { contentsCanBeRemovedByUser_.store(on); }
    bool contentsCanBeAddedByUser() const { return contentsCanBeAddedByUser_.load(); }
    void setContentsCanBeAddedByUser(bool on) { contentsCanBeAddedByUser_.store(on); }

    // ---- Attributes ----
    // The per-file attributes. Readers take a copy (attributesCopy, or lockCreateDictCopy).
    MutLockDict<QVariant>& attributes() { return attributes_; }
    const MutLockDict<QVariant>& attributes() const { return attributes_; }
    QVariantMap attributesCopy() const;
    void setAttribute(const QVariant& value, const QString& key);
    void removeAttributeForKey(const QString& key);
    // The node's attribute, else the metadata item's, else a fresh snapshot for "createSnapshot".
    virtual QVariant attributeForKey(const QString& key);
    QVariant valueForAttribute(const QString& key) { return attributeForKey(key); }
    virtual QVariant metaDataForKey(const QString& key) const;
    virtual QVariant valueForUndefinedKey(const QString& key) { return deleted() ? QVariant() : attributeForKey(key); }

    // ---- Tree ----
    // The explicit parent; for a disk node without one, the registry's node of its folder.
    virtual PLFilePtr parent();
    void setParent(const PLFilePtr& parent);
    PLFileArray pathComponents();

    // ---- Snapshot ----
    virtual QVariantMap createSnapshot();
    virtual void loadSnapshot(const QVariantMap& snapshot);
    // A node that takes no stored snapshot (a read-only media node) still keeps the snapshot's
    // archives, written back while its own values equal them.
    void keepArchivesOfSnapshot(const QVariantMap& snapshot);
    // A node of this one for another path (virtual nodes copy their snapshot to it).
    PLFilePtr createVersionWithFilePath(const QString& path);

    // ---- Icon ----
    virtual QImage copyLockRetainedIcon();
    QImage image() { return copyLockRetainedIcon(); }
    static QImage cautionImage();   // the desktop's warning picture; null without one
    void setIcon(const QImage& icon);
    // Whether the node holds an icon of its own (not the system one copyLockRetainedIcon falls back to).
    bool hasIcon() const { return icon_.has(); }
    bool loadCachedThumbnailIfAvailable();
    bool releaseIconOnUnload() const;

    // ---- Status machine and loading ----
    virtual qint64 status() const { return statusMachine_.status(); }
    void setStatus(qint64 status) { statusMachine_.setStatus(status); }
    QVariant statusNumber() const { return QVariant::fromValue<qint64>(status()); }
    quint64 loadGeneration() const { return statusMachine_.loadGeneration(); }
    quint64 refreshGeneration() const { return statusMachine_.refreshGeneration(); }
    bool performingSynchronousLoad() const { return statusMachine_.performingSynchronousLoad(); }
    // The demand poll; queues loads and unloads. Any thread, takes no node lock.
    virtual void updateStatus();
    // Runs the load and/or cache step now on the calling thread; true when loaded or cached.
    bool loadIfNeeded();
    bool doSynchronousLoad();
    void finishedSynchronousLoad();
    virtual bool canBePreloaded() const { return false; }
    virtual bool canLoadWithoutFileLock() const { return false; }
    // Load hooks. The base starts watching a disk node that has a metadata item.
    virtual void threadedLoadMethod();
    virtual bool threadedCacheMethod() { return true; }
    virtual void finishCacheMethod() {}
    // Drops what the load made; the caller holds the write lock. Kinds release their own data
    // and then call the base.
    virtual void unload();
    // Drops what the cache step made; the base sets status 11.
    virtual void clearCache();
    void clearCacheIfNeeded();
    virtual bool cancelLoad() { return false; }
    virtual void finishCancelLoad() {}
    virtual void refresh();
    // A change of the file on disk (a ChangeCode, or several of them or-ed together).
    virtual void file(const QString& path, qint64 changed);

    // The node's reader/writer lock is taken through the scoped guards of mirx_detail::Lockable
    // (readGuard, writeGuard, tryWriteGuard).

    // ---- Delegates and notifications ----
    // Refuses null, the node itself and a deleted node; identity compare; polls when new.
    bool addDelegate(const PLFileDelegatePtr& delegate, bool updateStatus = true);
    void removeDelegate(const PLFileDelegateProtocol* delegate, bool updateStatus = true);
    qint64 delegateCount() const;
    QList<PLFileDelegatePtr> liveDelegates() const;
    QStringList delegateDisplayNames() const;
    bool inUse() const;
    void notifyDelegatesFileDidChange();
    void notifyDelegatesFileWasLoaded();
    void notifyDelegatesIconDidChange();
    virtual void notifyDelegatesFileWillBeDeleted();
    // As a delegate of other nodes (folders of children, clips of media): no demand.
    qint64 statusForFile(PLFile* file) override { (void)file; return 1; }

    // ---- Containers (children in display order; leaves answer empty/null/0) ----
    // Whether the node has a contents array at all (containers do, leaves do not).
    bool hasContents() const;
    PLFileArray contents() const;
    qint64 contentsCount() const;
    PLFileArray nonEmptyContents() const;
    qint64 nonEmptyContentsCount() const;
    PLFilePtr fileAtIndex(qint64 index) const;
    PLFileArray filesAtIndexes(const QList<qint64>& indexes) const;
    PLFilePtr fileForUniqueID(qint64 uniqueID);
    PLFilePtr fileForName(const QString& name);
    PLFileArray filteredContentsUsingPredicate(const PLFilePredicate& predicate) const;
    PLFileArray recursiveFilteredContentsUsingPredicate(const PLFilePredicate& predicate, bool includeEmptyFiles);
    void sortContentsWithDescriptors(const PLFileLessThan& lessThan);
    void reverseOrder();
    PLFileArray inspectedContents() const;
    PLFilePtr parentOfFile(const PLFilePtr& file);
    virtual QString nextUniqueNameWithBaseString(const QString& base) const;
    void trimAllEmptyFiles();
    void trimExcessEmptyFiles();
    void trimExcessEmptyFilesAtIndex(qint64 index);
    std::shared_ptr<PLMenuRep> contentsMenu();
    void refreshContentsMenu();
    std::shared_ptr<PLMenuRep> cachedContentsMenu();   // as it is, not rebuilt; null when none
    virtual QString emptyDirectoryString() const { return {}; }
    // Editing, provided by writable containers.
    virtual void moveFilesAtPaths(const QStringList& paths, qint64 toIndex) { (void)paths; (void)toIndex; }
    virtual void moveFiles(const PLFileArray& files, qint64 toIndex) { (void)files; (void)toIndex; }
    virtual void copyFilesAtPaths(const QStringList& paths, qint64 toIndex) { (void)paths; (void)toIndex; }
    virtual void removeFilesAtPaths(const QStringList& paths) { (void)paths; }
    virtual void addSubdirectoryWithPaths(const QStringList& paths, qint64 atIndex) { (void)paths; (void)atIndex; }
    virtual void removeFilesAtIndexes(const QList<qint64>& indexes) { (void)indexes; }
    virtual void removeFilesFromArray(const PLFileArray& files) { (void)files; }
    virtual void deleteFilesAtIndexes(const QList<qint64>& indexes, bool replaceWithEmptyFiles) { (void)indexes; (void)replaceWithEmptyFiles; }
    virtual void deleteFilesFromArray(const PLFileArray& files, bool replaceWithEmptyFiles) { (void)files; (void)replaceWithEmptyFiles; }
    void deleteFilesAtIndexes(const QList<qint64>& indexes) { deleteFilesAtIndexes(indexes, true); }
    void deleteFilesFromArray(const PLFileArray& files) { deleteFilesFromArray(files, true); }

    QString description() const override;

protected:
    // For kinds: the children's array (null for a leaf). A container kind makes it in its
    // generalInit (makeContentsArray) and fills it in its load step.
    MutLockArray<PLFilePtr>* contentsArray() const { return contents_.array(); }
    // Once made, the array lives as long as the node: readers on other threads may hold it.
    void makeContentsArray() { contents_.make(); }
    void setIsDiskBased(bool on) { isDiskBased_.store(on); }
    void setIsEmptyFile(bool on) { isEmptyFile_.store(on); }
    void setReleaseIconOnUnload(bool on);
    // Sets the status only when it is still `expected` (the status machine's compare-and-swap).
    bool compareAndSetStatus(qint64 expected, qint64 desired) { return statusMachine_.compareAndSetStatus(expected, desired); }

private:
    void generalInit();
    void unloadForTeardown();
    // The tree walks, each container visited once (links on disk can make loops).
    using Visited = QSet<const PLFile*>;
    void collectLeaves(PLFileArray& out, bool includeEmptyFiles, Visited& visited);
    PLFilePtr fileForUniqueID(qint64 uniqueID, Visited& visited);
    PLFilePtr fileForName(const QString& name, Visited& visited);
    PLFilePtr parentOfFile(const PLFilePtr& file, Visited& visited);
    bool inUse(Visited& visited) const;
    std::shared_ptr<PLMenuRep> buildContentsMenu();
    QImage systemIconForPath(const QString& path) const;
    void loadContentsFromSnapshot(const QVariantList& children);
    // Keeps the archives `snapshot` holds for what `read` decoded from them.
    void keepArchives(const QVariantMap& snapshot, const PLFileSnapshotRead& read);

    std::atomic<qint64> type_{typeNone};
    PLFileStatusMachine statusMachine_;
    std::atomic<bool> inspected_{false};
    PLFileFields fields_;
    MutLockArray<QString> filePathsArray_;
    PLFileIcon icon_;
    MutLockDict<QVariant> attributes_;
    PLKeptArchive keptHintArchive_;         // the snapshot's archives while unchanged
    PLKeptArchive keptAttributesArchive_;
    std::atomic<bool> revertOnEject_{true};
    PLFileDelegateList delegates_;
    std::atomic<bool> deleted_{false};
    std::atomic<bool> deletedByForce_{false};
    std::atomic<qint64> sizingMode_{0};
    std::atomic<double> fps_{30.0};
    std::atomic<double> durationInSeconds_{0.0};
    std::atomic<qint64> uniqueFileID_{0};
    std::atomic<bool> isEmptyFile_{false};
    PLFileContents contents_;
    std::atomic<bool> isDiskBased_{false};
    std::atomic<bool> isLocked_{false};
    PLFileContentsMenu contentsMenu_;
    std::atomic<bool> contentsIsSearchable_{true};
    std::atomic<bool> shouldStoreContentsInSnapshot_{true};
    std::atomic<bool> contentsCanBeRemovedByUser_{true};
    std::atomic<bool> contentsCanBeAddedByUser_{true};
};
