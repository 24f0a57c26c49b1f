#pragma once
// The media library's five operation queues and what a project does with them: a node's load
// goes to the queue of its kind (built-in or not, container or leaf), unloads to their own;
// loading pauses (counted), drains, bulk-loads (main thread), and stops for the process's exit.
//
// Threads: any thread; the bulk mark only on main. The exit lock is held while the exit waits,
// never by a queue's worker; each queue's own lock is a leaf.
#include "media/library/PLFile.h"
#include "media/library/PLMediaOperationQueue.h"

#include <atomic>
#include <mutex>

// Posted (object: the node) when the ordinary files' loading queue changes or a leaf finishes a load.
inline const QString PLFileManagerLoadingQueueChanged = QStringLiteral("PLFileManagerLoadingQueueChanged");

class PLFileLoadingQueues {
public:
    PLFileLoadingQueues();
    PLFileLoadingQueues(const PLFileLoadingQueues&) = delete;
    PLFileLoadingQueues& operator=(const PLFileLoadingQueues&) = delete;

    PLMediaOperationQueue& queueForFile(const PLFile& file);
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
    // Every queue takes nothing more, what waits is cancelled and what runs is waited for up to
    // `seconds` and joined; not from a queue's worker. Answers whether every queue has stopped.
    bool stopQueuesForExit(double seconds);
    // Set by the first stopQueuesForExit of any queues: operations then post nothing more.
    static bool isQuitting();
    PLFileArray loadingFiles() const;
    qint64 loadingFileCount() const;

    PLMediaOperationQueue& builtInQueue() { return builtInQueue_; }
    PLMediaOperationQueue& highPriorityQueue() { return highPriorityQueue_; }
    PLMediaOperationQueue& fileLoadingQueue() { return fileLoadingQueue_; }
    PLMediaOperationQueue& directoryLoadingQueue() { return directoryLoadingQueue_; }
    PLMediaOperationQueue& fileUnloadingQueue() { return fileUnloadingQueue_; }

private:
    PLMediaOperationQueue builtInQueue_;
    PLMediaOperationQueue highPriorityQueue_;
    PLMediaOperationQueue fileLoadingQueue_;
    PLMediaOperationQueue directoryLoadingQueue_;
    PLMediaOperationQueue fileUnloadingQueue_;
    std::atomic<qint32> pausedCount_{0};
    std::mutex exitLock_;   // stoppedForExit_; held while the exit waits (never by a worker)
    bool stoppedForExit_ = false;
    bool bulkLoading_ = false;   // main thread only
};
