/*
 * Keeps the path, observer, descriptor and add flag of one entry so that threads can read and
 * change them at the same time. The observer is kept twice: delegate_ leads to the object,
 * identity_ is its bare address. setDelegate changes both under one lock, while the factory that
 * takes a raw pointer fills in just identity_.
 */
#include "platform/files/PLKQueueEntry.h"

std::shared_ptr<PLKQueueEntry> PLKQueueEntry::createWithDelegate(const std::shared_ptr<PLKQueueCenterDelegate>& delegate, const QString& path)
{
    return std::make_shared<PLKQueueEntry>(delegate, path);
}

std::shared_ptr<PLKQueueEntry> PLKQueueEntry::createWithDelegate(const PLKQueueCenterDelegate* delegate, const QString& path)
{
    auto entry = std::make_shared<PLKQueueEntry>(nullptr, path);
    std::lock_guard g(entry->delegateLock_);
    // delegate_ stays empty here, so delegate() gives null and hasDelegate() false, while
    // delegateIdentity() gives the address.
    entry->identity_ = delegate;
    return entry;
}

PLKQueueEntry::PLKQueueEntry(const std::shared_ptr<PLKQueueCenterDelegate>& delegate, const QString& path) : path_(path)
{
    setDelegate(delegate);
}

std::shared_ptr<PLKQueueCenterDelegate> PLKQueueEntry::delegate() const
{
    std::lock_guard g(delegateLock_);
    return delegate_.object();
}

void PLKQueueEntry::setDelegate(const std::shared_ptr<PLKQueueCenterDelegate>& delegate)
{
    // Declared outside the locked block so that the previous holder is let go after delegateLock_
    // is free; the mutex is not recursive.
    ObjectHolder<PLKQueueCenterDelegate> old;
    {
        std::lock_guard g(delegateLock_);
        old = delegate_;
        delegate_ = ObjectHolder<PLKQueueCenterDelegate>();
        if (delegate)
            delegate_.setZWRObject(delegate);
        identity_ = delegate.get();
    }
}

const void* PLKQueueEntry::delegateIdentity() const
{
    std::lock_guard g(delegateLock_);
    return identity_;
}

bool PLKQueueEntry::hasDelegate() const
{
    std::lock_guard g(delegateLock_);
    return delegate_.isZWR() && !delegate_.isEmpty();
}

bool PLKQueueEntry::delegateIs(const void* identity) const
{
    std::lock_guard g(delegateLock_);
    return delegate_.isIdenticalTo(identity);
}

QString PLKQueueEntry::path() const
{
    std::lock_guard g(pathLock_);
    return path_;
}

void PLKQueueEntry::setPath(const QString& path)
{
    std::lock_guard g(pathLock_);
    path_ = path;
}

QString PLKQueueEntry::description() const
{
    // The three values are read one after another, so the text can mix states when another thread
    // is changing the entry.
    return QStringLiteral("<PLKQueueEntry %1 fd %2 %3>").arg(path()).arg(fd()).arg(addFlag() ? "add" : "remove");
}
