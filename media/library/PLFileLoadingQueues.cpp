#include "media/library/PLFileLoadingQueues.h"

#include "media/library/PLMediaKindSupport.h"
#include "media/library/PLMediaLoadOperation.h"
#include "media/library/PLMediaUnloadOperation.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"

#include <chrono>
#include <cmath>
#include <iterator>
#include <thread>

namespace {
std::atomic<bool> gQuitting{false};
}   // namespace

PLFileLoadingQueues::PLFileLoadingQueues()
    : builtInQueue_(QStringLiteral("PLBuiltInLoad"), 1),
      highPriorityQueue_(QStringLiteral("PLHighPriLoad"), 2),
      fileLoadingQueue_(QStringLiteral("PLFileLoad"), 2),
      directoryLoadingQueue_(QStringLiteral("PLDirLoad"), 2),
      fileUnloadingQueue_(QStringLiteral("PLFileUnload"), 4)
{
}

PLMediaOperationQueue& PLFileLoadingQueues::queueForFile(const PLFile& file)
{
    const bool builtIn = file.isBuiltInFile();
    const bool container = file.isDirectory();
    if (builtIn)
        return container ? builtInQueue_ : highPriorityQueue_;
    return container ? directoryLoadingQueue_ : fileLoadingQueue_;
}

bool PLFileLoadingQueues::addFileToLoadingQueue(const PLFilePtr& file)
{
    if (!file || file->deleted() || isQuitting())
        return false;
    PLMediaOperationQueue& queue = queueForFile(*file);
    // Asked of the queue itself, in a bulk load too: a list of the files queued during the bulk
    // load would go on naming a file whose load another thread took off the queue (an unload, a
    // poll without demand), and the file would wait as queued for a load that never comes.
    if (queue.hasWaitingOperationForFile(file.get()))
        return false;
    auto op = PLMediaLoadOperation::create(file);
    if (!op || !op->mediaFile())
        return false;
    queue.addOperation(op);
    const bool bulk = bulkLoading_ && isMainThread();
    if (!bulk && &queue == &fileLoadingQueue_)
        NotificationCenter::defaultCenter().post(PLFileManagerLoadingQueueChanged, file.get());
    return true;
}

bool PLFileLoadingQueues::removeFileFromLoadingQueue(const PLFile* file)
{
    if (!file || file->deleted())
        return true;
    PLMediaOperationQueue& queue = queueForFile(*file);
    const qint64 cancelled =
        queue.cancelOperations([file](const PLMediaOperationPtr& op) { return op->mediaFile().get() == file; });
    if (cancelled > 0 && &queue == &fileLoadingQueue_)
        NotificationCenter::defaultCenter().post(PLFileManagerLoadingQueueChanged, file);
    return true;
}

bool PLFileLoadingQueues::addFileToUnloadingQueue(const PLFilePtr& file)
{
    if (!file || file->deleted() || isQuitting())
        return false;
    for (const PLMediaOperationPtr& op : fileUnloadingQueue_.operations())
        if (op->mediaFile() == file)
            return false;
    auto op = PLMediaUnloadOperation::create(file);
    if (!op)
        return false;
    fileUnloadingQueue_.addOperation(op);
    return true;
}

bool PLFileLoadingQueues::removeFileFromUnloadingQueue(const PLFile* file)
{
    if (!file)
        return true;
    // One step under the queue's lock: no unload of the node starts while its operations are
    // picked, so nothing needs suspending around it.
    fileUnloadingQueue_.cancelOperations([file](const PLMediaOperationPtr& op) { return op->mediaFile().get() == file; });
    return true;
}

void PLFileLoadingQueues::pauseFileLoading()
{
    if (++pausedCount_ > 0) {
        builtInQueue_.setSuspended(true);
        highPriorityQueue_.setSuspended(true);
        fileLoadingQueue_.setSuspended(true);
        directoryLoadingQueue_.setSuspended(true);
    }
}

void PLFileLoadingQueues::resumeFileLoading()
{
    // An unmatched resume never drives the count below zero (which would leave the next pause
    // without effect).
    qint32 current = pausedCount_.load();
    do {
        if (current <= 0)
            return;
    } while (!pausedCount_.compare_exchange_weak(current, current - 1));
    if (current - 1 == 0) {
        builtInQueue_.setSuspended(false);
        highPriorityQueue_.setSuspended(false);
        fileLoadingQueue_.setSuspended(false);
        directoryLoadingQueue_.setSuspended(false);
    }
}

void PLFileLoadingQueues::beginBulkFileLoad()
{
    if (!isMainThread())
        return;
    bulkLoading_ = true;
}

void PLFileLoadingQueues::endBulkFileLoad()
{
    if (!isMainThread())
        return;
    bulkLoading_ = false;
}

void PLFileLoadingQueues::cancelLoading()
{
    pauseFileLoading();
    directoryLoadingQueue_.cancelAllOperations();
    fileLoadingQueue_.cancelAllOperations();
    resumeFileLoading();
}

void PLFileLoadingQueues::drainLoadingQueuesWithTimeout(double seconds)
{
    pauseFileLoading();
    directoryLoadingQueue_.cancelAllOperations();
    fileLoadingQueue_.cancelAllOperations();
    if (seconds > 0 && std::isfinite(seconds)) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::min(seconds, 3600.0));
        while (std::chrono::steady_clock::now() < deadline) {
            if (directoryLoadingQueue_.executingCount() + fileLoadingQueue_.executingCount() == 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    resumeFileLoading();
}

bool PLFileLoadingQueues::stopQueuesForExit(double seconds)
{
    if (PLMediaOperationQueue::isWorkerThread())
        return false;
    gQuitting.store(true);
    PLMediaKindSupport::stopLoadersDrawingForExit();
    // A later call (the quit's last stop, or the exit work's last turn after its first)
    // waits again for what the first one gave up on, and joins it; once stopped, every call answers at once.
    std::lock_guard exitGuard(exitLock_);
    if (stoppedForExit_)
        return true;
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    PLMediaOperationQueue* queues[] = {&builtInQueue_, &highPriorityQueue_, &fileLoadingQueue_, &directoryLoadingQueue_,
                                       &fileUnloadingQueue_};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Every queue is told first, so that all of them wind down while the first is waited for.
    bool stopped = true;
    bool idle[std::size(queues)];
    for (size_t i = 0; i < std::size(queues); ++i)
        idle[i] = queues[i]->shutDown(0);
    for (size_t i = 0; i < std::size(queues); ++i) {
        if (idle[i])
            continue;
        PLMediaOperationQueue* queue = queues[i];
        const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (!queue->shutDown(std::max(0.0, left))) {
            PLLog("err: %s still runs a load at exit", qPrintable(queue->name()));
            stopped = false;
        }
    }
    stoppedForExit_ = stopped;
    return stopped;
}

bool PLFileLoadingQueues::isQuitting()
{
    return gQuitting.load();
}

PLFileArray PLFileLoadingQueues::loadingFiles() const
{
    PLFileArray out;
    for (const PLMediaOperationPtr& op : fileLoadingQueue_.operations())
        if (PLFilePtr f = op->mediaFile())
            out.append(f);
    return out;
}

qint64 PLFileLoadingQueues::loadingFileCount() const
{
    return fileLoadingQueue_.operationCount();
}
