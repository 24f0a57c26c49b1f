#pragma once
// The one registry of media nodes by path. It answers the registered node for a path or makes
// one of the right kind, resolves stored file references (finding a moved built-in file again by
// its localized paths), runs loads and unloads on five bounded operation queues, lets a project
// pause, bulk-load and drain loading, watches the files of loaded disk nodes, and takes unused
// nodes out of the registry. It owns the root "/Root" and keeps it loaded (it is its delegate).
//
// Threads: any thread (main, loading and unloading queues, watch callbacks); the bulk mark only on
// main. Locks: the registry's reader/writer lock and the watch table's mutex are leaves: nothing
// is called while either is held, and they are never held together. Nodes are torn down outside
// them. Teardown: the shared manager lives for the process; when the process quits (the
// application's aboutToQuit, its teardown before the display closes, else exit()) its queues
// stop and what runs is waited for, bounded; past the bound the process ends without teardown.
#include "media/library/PLFile.h"
#include "media/library/PLMediaOperationQueue.h"
#include "platform/basics/MutLockDict.h"
#include "ui/workspace/models/PLMenuItemRep.h"

#include <QHash>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class PLFileWatch;
class PLMenuRep;

// Posted (object: the node) when the ordinary files' loading queue changes or a leaf finishes a load.
inline const QString PLFileManagerLoadingQueueChanged = QStringLiteral("PLFileManagerLoadingQueueChanged");

class PLFileManager : public MirxObject, public PLFileDelegateProtocol, public std::enable_shared_from_this<PLFileManager> {
public:
    // Made once, thread-safely, with its root loaded.
    static std::shared_ptr<PLFileManager> defaultManager();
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

    // ---- Queues ----
    bool addFileToLoadingQueue(const PLFilePtr& file);
    bool removeFileFromLoadingQueue(const PLFile* file);
    bool addFileToUnloadingQueue(const PLFilePtr& file);
    bool removeFileFromUnloadingQueue(const PLFile* file);
    void pauseFileLoading();
    void resumeFileLoading();
    qint32 pausedCount() const { return pausedCount_.load(); }
    void beginBulkFileLoad();   // main thread
    void endBulkFileLoad();     // main thread
    void cancelLoading();
    void drainLoadingQueuesWithTimeout(double seconds);
    // The process quits: every queue takes nothing more, what waits is cancelled (loaders waiting
    // to draw draw nothing) and what runs is waited for up to `seconds` and joined, so that no
    // load runs on into the display's or the statics' teardown. Again, it waits for what is still
    // running; not from a queue's worker. Answers whether every queue has stopped.
    bool stopQueuesForExit(double seconds);
    // Set by the first stopQueuesForExit: operations then post nothing more.
    static bool isQuitting();
    PLFileArray loadingFiles() const;
    qint64 loadingFileCount() const;
    PLMediaOperationQueue& builtInQueue() { return builtInQueue_; }
    PLMediaOperationQueue& highPriorityQueue() { return highPriorityQueue_; }
    PLMediaOperationQueue& fileLoadingQueue() { return fileLoadingQueue_; }
    PLMediaOperationQueue& directoryLoadingQueue() { return directoryLoadingQueue_; }
    PLMediaOperationQueue& fileUnloadingQueue() { return fileUnloadingQueue_; }

    // ---- Watches ----
    void watchFile(const PLFilePtr& file);
    void stopWatchingFile(const PLFile* file);
    bool isWatchingFile(const PLFile* file) const;

    // ---- Menus of nodes (any thread) ----
    static std::shared_ptr<PLMenuRep> menuRepForFiles(const PLFileArray& files, qint64 withDepth = 1,
                                                      const std::shared_ptr<MirxObject>& andDelegate = nullptr,
                                                      const std::shared_ptr<MirxObject>& andTarget = nullptr,
                                                      const PLMenuAction& andAction = PLMenuAction());
    // System menus of these models: media/library/panels/PLFileManagerMenus.
    // A system preview picture of the file, at most `size`; null when none within 10 s.
    static QImage imageWithPreviewOfFileAtPath(const QString& path, const QSizeF& ofSize);

    // As the root's delegate: keeps it loaded.
    qint64 statusForFile(PLFile* file) override { (void)file; return PLFile::statusLoaded; }

private:
    PLFileManager();
    PLMediaOperationQueue& queueForFile(const PLFile& file);
    PLFilePtr makeFileAtPath(const QString& path, qint64 ofType, bool byType);
    void fileChangedWithFlags(const QString& path, uint32_t flags, bool isDirectory);

    // The paths whose nodes are being made, so that one path gets one node: a second thread
    // asking for the same path waits for the first; other paths go on meanwhile.
    struct PendingMake;
    std::mutex pendingLock_;   // pending_; a leaf
    std::condition_variable pendingDone_;
    QHash<QString, std::shared_ptr<PendingMake>> pending_;
    MutLockDict<PLFilePtr> filesDictionary_;
    mutable std::mutex watchedFilesLock_;   // fileWatches_
    QHash<const PLFile*, std::shared_ptr<PLFileWatch>> fileWatches_;
    PLMediaOperationQueue builtInQueue_;
    PLMediaOperationQueue highPriorityQueue_;
    PLMediaOperationQueue fileLoadingQueue_;
    PLMediaOperationQueue directoryLoadingQueue_;
    PLMediaOperationQueue fileUnloadingQueue_;
    std::atomic<qint32> pausedCount_{0};
    std::mutex exitLock_;   // stoppedForExit_; held while the exit waits (never by a worker)
    bool stoppedForExit_ = false;
    bool bulkLoading_ = false;   // main thread only
    PLFilePtr root_;
};
