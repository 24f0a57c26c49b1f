/*
 * Carries out one queued unload. The operation holds the node and is its delegate from creation
 * until main() or the destructor takes the node out, whichever comes first; taking it under the
 * lock ensures that the delegate is removed once.
 */
#include "media/library/PLMediaUnloadOperation.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

std::shared_ptr<PLMediaUnloadOperation> PLMediaUnloadOperation::create(const PLFilePtr& file)
{
    if (!file)
        return nullptr;
    std::shared_ptr<PLMediaUnloadOperation> op(new PLMediaUnloadOperation());
    file->addDelegate(op, false);
    op->mediaFile_ = file;
    return op;
}

PLMediaUnloadOperation::~PLMediaUnloadOperation()
{
    PLFilePtr file;
    {
        std::lock_guard guard(lock_);
        file.swap(mediaFile_);
    }
    // Called after the lock is released, so the node's code does not run under it.
    if (file)
        file->removeDelegate(this, false);
}

PLFilePtr PLMediaUnloadOperation::mediaFile() const
{
    std::lock_guard guard(lock_);
    return mediaFile_;
}

void PLMediaUnloadOperation::fileWillBeDeleted(PLFile* file)
{
    (void)file;
    cancel();
}

void PLMediaUnloadOperation::main()
{
    if (isCancelled())
        return;
    PLFilePtr file;
    {
        std::lock_guard guard(lock_);
        file.swap(mediaFile_);
    }
    if (!file)
        return;
    // Leaves before the delegates are counted below, so the operation does not count itself as a
    // user of the node.
    file->removeDelegate(this, false);
    const qint64 status = file->status();
    // Unloading threads only ever unload: the lowered priority stays with them.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
    switch (status) {
    case PLFile::statusUnloadQueuedCached:
    case PLFile::statusLoadQueued:
    case PLFile::statusLoaded:
        file->clearCacheIfNeeded();
        break;
    case PLFile::statusIdle:
    case PLFile::statusUnloadQueuedLoaded: {
        // The guard ends with this case, before the delegates are notified.
        auto g = file->writeGuard();
        file->unload();
        break;
    }
    default:
        break;
    }
    if (file->delegateCount() > 0) {
        if (!isCancelled())
            file->notifyDelegatesFileDidChange();
    } else if (!file->deleted()) {
        // Nobody uses the node any more, so it is unloaded whatever its status was.
        auto g = file->writeGuard();
        file->unload();
    }
}
