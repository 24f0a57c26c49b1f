/*
 * Moves a node between idle, queued, loading, loaded, cached and missing. updateStatus compares
 * the delegates' wishes with the present status and queues work with the manager; loadIfNeeded
 * later claims the queued status, runs the node's hooks and publishes the result. Unloads, cache
 * clearing and refreshes raise a counter, which a load samples at its start and compares at its
 * end to learn whether it was overtaken.
 */
#include "media/library/PLFileStatusMachine.h"

#include "media/library/PLFile.h"
#include "media/library/PLFileManager.h"
#include "media/library/PLFileMetadata.h"
#include "media/library/PLPathProbe.h"
#include "platform/foundation/NotificationCenter.h"

void PLFileStatusMachine::updateStatus(PLFile& file)
{
    if (file.deleted() || file.deletedByForce())
        return;
    if (file.isEmptyFile()) {
        setStatus(PLFile::statusIdle);
        return;
    }
    // Kept from before the disk check, which may change the status. A file that reappears has
    // previous statusMissing but is now idle; the queueing rules below go by previous, so it falls
    // to the default case and is loaded if wanted.
    const qint64 previous = file.status();
    auto manager = PLFileManager::defaultManager();
    if (file.isDiskBased()) {
        const QString path = file.filePath();
        if (!PLPathProbe::fileExists(path)) {
            setStatus(PLFile::statusMissing);
            manager->stopWatchingFile(&file);
        } else if (previous == PLFile::statusMissing) {
            setStatus(PLFile::statusIdle);
            if (!file.metaData())
                file.setMetaData(PLFileMetadata::createWithPath(path));
        }
    }
    if (file.status() == PLFile::statusMissing || performingSynchronousLoad())
        return;

    bool wanted = false;
    bool wantedCached = false;
    // A wish for the cache outranks a wish for the load: the first statusCached answer settles the
    // poll and the remaining delegates are not asked.
    for (const PLFileDelegatePtr& delegate : file.liveDelegates()) {
        const qint64 answer = delegate->statusForFile(&file);
        if (answer == PLFile::statusLoaded || answer == PLFile::statusCached)
            wanted = true;
        if (answer == PLFile::statusCached) {
            wantedCached = true;
            break;
        }
    }

    PLFilePtr self = file.sharedFile();
    auto queueLoad = [&] {
        if (!self)
            return;
        manager->removeFileFromUnloadingQueue(&file);
        manager->addFileToLoadingQueue(self);
    };
    if (wantedCached) {
        if (previous == PLFile::statusCacheQueued || previous == PLFile::statusCached)
            return;
        // The queued status tells loadIfNeeded what is left to do: a loaded node needs just the
        // cache step, while an idle one needs the load first.
        setStatus(previous == PLFile::statusLoaded ? PLFile::statusCacheQueued : PLFile::statusLoadAndCacheQueued);
        queueLoad();
        return;
    }
    if (wanted) {
        switch (previous) {
        case PLFile::statusUnloadQueuedLoaded:
        case PLFile::statusLoadQueued:
        case PLFile::statusLoaded:
            return;
        // The content is already loaded and just the cache was pending, so dropping the queue
        // entry is enough.
        case PLFile::statusCacheQueued:
            setStatus(PLFile::statusLoaded);
            manager->removeFileFromLoadingQueue(&file);
            return;
        // The cache is no longer wanted but the load is. clearCacheIfNeeded recognises this queued
        // status, drops the cache and puts the node back to statusLoaded.
        case PLFile::statusCached:
            setStatus(PLFile::statusUnloadQueuedCached);
            if (self)
                manager->addFileToUnloadingQueue(self);
            return;
        default:
            setStatus(PLFile::statusLoadQueued);
            queueLoad();
            return;
        }
    }
    // No delegate wants the node. A load still in the queue is taken out, a running one is asked
    // to stop, and finished content is queued for unloading unless it is in that queue already.
    const qint64 now = file.status();
    if (now == PLFile::statusLoadQueued) {
        setStatus(PLFile::statusIdle);
        manager->removeFileFromLoadingQueue(&file);
    } else if (now == PLFile::statusLoading || now == PLFile::statusCaching) {
        file.cancelLoad();
    } else if (previous == PLFile::statusUnloadQueuedLoaded || previous == PLFile::statusUnloadQueuedCached) {
        return;
    } else if (now == PLFile::statusLoaded || now == PLFile::statusCached) {
        setStatus(now == PLFile::statusLoaded ? PLFile::statusUnloadQueuedLoaded : PLFile::statusUnloadQueuedCached);
        if (self)
            manager->addFileToUnloadingQueue(self);
    }
}

// Answers true when the node ends up loaded or cached, including when it already was. False covers
// a missing node, a load under way elsewhere, a lost claim and a result dropped as stale.
bool PLFileStatusMachine::loadIfNeeded(PLFile& file)
{
    if (file.deleted())
        return false;
    auto g = file.writeGuard();
    qint64 current = file.status();
    if (current == PLFile::statusMissing || current == PLFile::statusLoading || current == PLFile::statusCaching)
        return false;
    if (current == PLFile::statusLoaded || current == PLFile::statusCached)
        return true;
    const bool cacheOnly = current == PLFile::statusCacheQueued;
    const bool loadThenCache = current == PLFile::statusLoadAndCacheQueued;
    const qint64 target = (cacheOnly || loadThenCache) ? PLFile::statusCaching : PLFile::statusLoading;
    // Sampled before the claim, so a refresh that begins at any moment from here on shows as a
    // difference at the end.
    const quint64 refreshAtStart = refreshGeneration_.load();
    // Claims the work: if the status moved since it was read, for instance because the poll took
    // the load back, nothing is run.
    if (!status_.compare_exchange_strong(current, target))
        return false;
    const quint64 loadAtStart = loadGeneration_.load();
    const bool synchronous = performingSynchronousLoad();
    const bool container = file.isDirectory();
    bool released = false;
    qint64 result = PLFile::statusIdle;
    if (!synchronous) {
        // Letting go of the write lock keeps readers from waiting on a slow load, but the node can
        // then be unloaded meanwhile; released records that the result has to be checked before it
        // is stored.
        if (file.canLoadWithoutFileLock()) {
            g.reset();
            released = true;
        }
        if (!cacheOnly)
            file.threadedLoadMethod();
        if (!cacheOnly && file.status() == PLFile::statusMissing)
            result = PLFile::statusMissing;   // the kind found the file unusable: nothing to cache
        else if (cacheOnly || loadThenCache)
            result = file.threadedCacheMethod() ? PLFile::statusCached : PLFile::statusLoaded;
        else
            result = PLFile::statusLoaded;
        if (released)
            g = file.writeGuard();
    }
    bool answer = false;
    if (!file.deleted()) {
        if (!synchronous)
            file.setContentsMenuNeedsRefresh(true);
        if (!released) {
            setStatus(result);
            answer = result == PLFile::statusLoaded || result == PLFile::statusCached;
        } else if (loadGeneration_.load() == loadAtStart && file.status() != PLFile::statusMissing) {
            // Stored only if no unload came between. With a counter of 4 at the start and 5 now,
            // the result is dropped, the newer status stays and the answer is false.
            setStatus(result);
            answer = result == PLFile::statusLoaded || result == PLFile::statusCached;
        }
    }
    // Given up first, so that neither the refresh nor the notification's observers run under this
    // lock. The refresh is repeated because the result stored above may have replaced the
    // statusRefreshPending that beginRefresh set.
    g.reset();
    if (!file.deleted() && refreshGeneration_.load() != refreshAtStart)
        file.refresh();
    if (!container && !synchronous && !PLFileManager::isQuitting())
        NotificationCenter::defaultCenter().post(PLFileManagerLoadingQueueChanged, &file);
    return answer;
}

// The flag is raised before the hook, which makes updateStatus stop short of queueing a second
// load, and it stays up on return until finishedSynchronousLoad is called. True means the load
// ran, even if the hook left the node missing.
bool PLFileStatusMachine::doSynchronousLoad(PLFile& file)
{
    if (file.deleted() || file.deletedByForce())
        return false;
    auto g = file.writeGuard();
    performingSynchronousLoad_.store(true);
    file.threadedLoadMethod();
    file.setContentsMenuNeedsRefresh(true);
    if (file.status() != PLFile::statusMissing)
        setStatus(PLFile::statusLoaded);
    return true;
}

// Acts just on the two unload-queued statuses and ends in statusLoaded, since the cache goes and
// the loaded content stays. Raising the counter makes a load running without the lock drop its
// result.
void PLFileStatusMachine::clearCacheIfNeeded(PLFile& file)
{
    if (file.deleted())
        return;
    auto g = file.writeGuard();
    const qint64 s = file.status();
    if (s == PLFile::statusUnloadQueuedLoaded || s == PLFile::statusUnloadQueuedCached) {
        ++loadGeneration_;
        file.clearCache();
        setStatus(PLFile::statusLoaded);
    }
}

void PLFileStatusMachine::didUnload()
{
    // Raised before the status changes, so a load that finishes between the two steps already
    // finds itself stale and does not overwrite idle.
    ++loadGeneration_;
    setStatus(PLFile::statusIdle);
}

std::shared_ptr<PLMetadataItem> PLFileStatusMachine::beginRefresh(PLFile& file)
{
    ++refreshGeneration_;
    if (file.isDirectory())
        file.setContentsMenuNeedsRefresh(true);
    auto item = file.metaData();
    if (!item) {
        // Marking a disk node missing lets the poll treat it as a file that came back: if the path
        // exists, it turns idle and gets a new metadata item.
        setStatus(file.isDiskBased() ? PLFile::statusMissing : PLFile::statusRefreshPending);
        file.updateStatus();
        return nullptr;
    }
    // A missing disk node keeps its status for the poll, which needs to see statusMissing to
    // notice that the file is back.
    if (file.status() == PLFile::statusMissing) {
        if (!file.isDiskBased())
            setStatus(PLFile::statusRefreshPending);
        file.updateStatus();
    } else {
        setStatus(PLFile::statusRefreshPending);
    }
    return item;
}
