#include "media/library/PLMediaLoadOperation.h"

#include "media/library/PLFileManager.h"
#include "media/library/PLMetadataFeed.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"

std::shared_ptr<PLMediaLoadOperation> PLMediaLoadOperation::create(const PLFilePtr& file)
{
    if (!file)
        return nullptr;
    std::shared_ptr<PLMediaLoadOperation> op(new PLMediaLoadOperation());
    if (file->addDelegate(op, false))
        op->mediaFile_ = file;
    return op;
}

PLMediaLoadOperation::~PLMediaLoadOperation()
{
    if (PLFilePtr file = takeFile())
        file->removeDelegate(this, false);
}

PLFilePtr PLMediaLoadOperation::mediaFile() const
{
    std::lock_guard guard(lock_);
    return mediaFile_;
}

PLFilePtr PLMediaLoadOperation::takeFile()
{
    std::lock_guard guard(lock_);
    PLFilePtr file;
    file.swap(mediaFile_);
    return file;
}

void PLMediaLoadOperation::fileWillBeDeleted(PLFile* file)
{
    (void)file;
    PLMediaOperation::cancel();
}

void PLMediaLoadOperation::cancel()
{
    PLMediaOperation::cancel();
    if (PLFilePtr file = mediaFile()) {
        file->cancelLoad();
        // At exit the observers may be half gone.
        if (!PLFileManager::isQuitting())
            NotificationCenter::defaultCenter().post(PLFileManagerLoadingQueueChanged, file.get());
    }
}

void PLMediaLoadOperation::main()
{
    if (isCancelled())
        return;
    PLFilePtr file = mediaFile();
    if (!file)
        return;
    file->removeDelegate(this, false);
    const qint64 before = file->status();
    const QString reasonBefore = file->errorDescription();
    if (isMainThread())
        PLLog("err: load operation was on main thread");
    if (before == PLFile::statusMissing || before == PLFile::statusLoading || before == PLFile::statusCaching) {
        takeFile();
        return;
    }
    if (!isCancelled() && file->loadIfNeeded() && !isCancelled() && !PLFileManager::isQuitting()) {
        // What the load learnt (size, duration, keywords) goes to the search index.
        PLMetadataFeed::noteFileLoaded(*file);
        if (before == PLFile::statusRefreshPending) {
            file->notifyDelegatesFileDidChange();
        } else {
            NotificationCenter::defaultCenter().post(PLFileManagerLoadingQueueChanged, file.get());
            file->notifyDelegatesFileWasLoaded();
        }
    } else if (file->status() == PLFile::statusMissing && !isCancelled() && !PLFileManager::isQuitting()
               && file->errorDescription() != reasonBefore) {
        // The kind found the file unusable, for a new reason: whoever shows the node shows why.
        // Only a new reason is told: a delegate that asks for the node again on a change (a clip
        // does) meets the same refusal, is not told again, and so asking never loops.
        file->notifyDelegatesFileDidChange();
    }
    takeFile();
}
