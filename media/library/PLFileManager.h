#pragma once
// The one registry of media nodes by path. It answers the registered node for a path or makes
// one of the right kind (one per path: PLFileMakeGate), resolves stored file references (finding
// a moved built-in file again by its localized paths), and takes unused nodes out of the
// registry. Its parts: the five bounded loading and unloading queues with pausing, bulk loads,
// draining and the exit stop (PLFileLoadingQueues), the watches of loaded disk nodes
// (PLFileWatches), menus of nodes (PLFileMenuReps) and preview pictures (PLFilePreviewImage).
// It owns the root "/Root" and keeps it loaded (it is its delegate).
//
// Threads: any thread (main, loading and unloading queues, watch callbacks); the bulk mark only on
// main. Locks: the registry's reader/writer lock and the watch table's mutex are leaves: nothing
// is called while either is held, and they are never held together. Nodes are torn down outside
// them. Teardown: the shared manager lives for the process; when the process quits (the launch
// table's stops, else the exit work a program without the table runs before its application
// object goes, else exit()) its queues stop and what runs is waited for, bounded; past the bound the process ends
// without teardown.
#include "media/library/PLFile.h"
#include "media/library/PLFileLoadingQueues.h"
#include "media/library/PLFileMakeGate.h"
#include "media/library/PLFileMenuReps.h"
#include "media/library/PLFilePreviewImage.h"
#include "media/library/PLFileWatches.h"
#include "media/library/PLMediaOperationQueue.h"
#include "platform/basics/MutLockDict.h"
#include "ui/workspace/models/PLMenuItemRep.h"

#include <QHash>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>

class PLMenuRep;

class PLFileManager : public MirxObject, public PLFileDelegateProtocol, public std::enable_shared_from_this<PLFileManager> {
public:
    // Made once, thread-safely, with its root loaded.
    static std::shared_ptr<PLFileManager> defaultManager();
    // Whether defaultManager() was asked yet; asking makes the library and lists its root, which
    // launch does once the render device and the event loop are up.
    static bool made();
    // The program's quit, when the library was made (main thread): first the queues stop while
    // everything still runs, waiting a while for what runs (false when a load still runs); last,
    // once every other stop has run, a load still running ends the process before the display
    // and the statics go.
    static bool stopQueuesForQuit();
    static void endQueuesOrTheProcess();
    ~PLFileManager() override;

    // ---- Lookup ----
    bool fileExistsAtPath(const QString& path) const;   // registered; no disk access
    PLFilePtr fileAtPath(const QString& path);
    PLFilePtr fileAtPath(const QString& path, qint64 ofType);
    PLFilePtr closestDiskBasedParentForFileAtPath(const QString& path);
    PLFilePtr fileForMetadataItem(const std::shared_ptr<PLMetadataItem>& item);
    PLFileArray filesAtPaths(const QStringList& paths, bool includeFallback = false);
    PLFileArray filesForMetadataItems(const QList<std::shared_ptr<PLMetadataItem>>& items);
    // The node of a stored file reference ("path", "type", "lPaths"); a placeholder without "path".
    PLFilePtr fileForSnapshot(const QVariantMap& snapshot);
    PLFilePtr loadFileAtPath(const QString& path);
    PLFileArray loadFilesAtPaths(const QStringList& paths);
    PLFileArray contentsOfDirectoryAtPath(const QString& path);
    PLFileArray filesMatchingPredicate(const PLFilePredicate& predicate) const;
    PLFileArray missingFiles() const;
    PLFileArray builtInSourceFiles();
    PLFileArray limitedBuiltInSourceFiles();
    bool isFileBuiltInSource(const PLFilePtr& file);

    // ---- Registry upkeep (nodes call these when their paths change) ----
    bool addFileToDictionary(const PLFilePtr& file);
    bool moveFileAtPath(const QString& oldPath, const QString& toPath);
    // The same for a node that knows its old path: only moves when `file` is the one registered
    // there (another node may have displaced it meanwhile).
    bool moveFile(const PLFilePtr& file, const QString& oldPath, const QString& toPath);
    void relinkFileAtPath(const QString& oldPath, const QString& toPath);
    bool addLocalizedPath(const QString& path, const PLFilePtr& forFile);
    bool removeLocalizedPath(const QString& path, const PLFile* forFile);
    void purgeFileAtPath(const QString& path);
    void purgeFiles(const PLFileArray& files);
    void purgeFile(const PLFilePtr& file);
    // A change reported for the node registered under the path.
    void file(const QString& path, qint64 changed);

    // ---- Queues (PLFileLoadingQueues) ----
    bool addFileToLoadingQueue(const PLFilePtr& file) { return queues_.addFileToLoadingQueue(file); }
    bool removeFileFromLoadingQueue(const PLFile* file) { return queues_.removeFileFromLoadingQueue(file); }
    bool addFileToUnloadingQueue(const PLFilePtr& file) { return queues_.addFileToUnloadingQueue(file); }
    bool removeFileFromUnloadingQueue(const PLFile* file) { return queues_.removeFileFromUnloadingQueue(file); }
    void pauseFileLoading() { queues_.pauseFileLoading(); }
    void resumeFileLoading() { queues_.resumeFileLoading(); }
    qint32 pausedCount() const { return queues_.pausedCount(); }
    void beginBulkFileLoad() { queues_.beginBulkFileLoad(); }   // main thread
    void endBulkFileLoad() { queues_.endBulkFileLoad(); }       // main thread
    void cancelLoading() { queues_.cancelLoading(); }
    void drainLoadingQueuesWithTimeout(double seconds) { queues_.drainLoadingQueuesWithTimeout(seconds); }
    // The process quits: every queue takes nothing more, what waits is cancelled (loaders waiting
    // to draw draw nothing) and what runs is waited for up to `seconds` and joined, so that no
    // load runs on into the display's or the statics' teardown. Again, it waits for what is still
    // running; not from a queue's worker. Answers whether every queue has stopped.
    bool stopQueuesForExit(double seconds) { return queues_.stopQueuesForExit(seconds); }
    // Set by the first stopQueuesForExit: operations then post nothing more.
    static bool isQuitting();
    PLFileArray loadingFiles() const { return queues_.loadingFiles(); }
    qint64 loadingFileCount() const { return queues_.loadingFileCount(); }
    PLMediaOperationQueue& builtInQueue() { return queues_.builtInQueue(); }
    PLMediaOperationQueue& highPriorityQueue() { return queues_.highPriorityQueue(); }
    PLMediaOperationQueue& fileLoadingQueue() { return queues_.fileLoadingQueue(); }
    PLMediaOperationQueue& directoryLoadingQueue() { return queues_.directoryLoadingQueue(); }
    PLMediaOperationQueue& fileUnloadingQueue() { return queues_.fileUnloadingQueue(); }

    // ---- Watches (PLFileWatches) ----
    void watchFile(const PLFilePtr& file);
    void stopWatchingFile(const PLFile* file) { watches_.stopWatchingFile(file); }
    bool isWatchingFile(const PLFile* file) const { return watches_.isWatchingFile(file); }

    // ---- Menus of nodes (any thread; PLFileMenuReps) ----
    static std::shared_ptr<PLMenuRep> menuRepForFiles(const PLFileArray& files, qint64 withDepth = 1,
                                                      const std::shared_ptr<MirxObject>& andDelegate = nullptr,
                                                      const std::shared_ptr<MirxObject>& andTarget = nullptr,
                                                      const PLMenuAction& andAction = PLMenuAction())
    {
        return PLFileMenuReps::menuRepForFiles(files, withDepth, andDelegate, andTarget, andAction);
    }
    // System menus of these models: media/library/panels/PLFileManagerMenus.
    // A system preview picture of the file, at most `size`; null when none within 10 s.
    static QImage imageWithPreviewOfFileAtPath(const QString& path, const QSizeF& ofSize)
    {
        return PLFilePreviewImage::imageWithPreviewOfFileAtPath(path, ofSize);
    }

    // As the root's delegate: keeps it loaded.
    qint64 statusForFile(PLFile* file) override { (void)file; return PLFile::statusLoaded; }

private:
    PLFileManager();
    PLFilePtr makeFileAtPath(const QString& path, qint64 ofType, bool byType);
    void fileChangedWithFlags(const QString& path, uint32_t flags, bool isDirectory);

    PLFileMakeGate makeGate_;   // one node per path
    MutLockDict<PLFilePtr> filesDictionary_;
    PLFileWatches watches_;
    PLFileLoadingQueues queues_;
    PLFilePtr root_;
};
