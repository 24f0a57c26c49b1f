#pragma once
// One watch of PLKQueueCenter, or one queued add or remove request. The observer is held through a
// zeroing weak reference; a request that removes holds only the observer's address, so that an
// observer can withdraw itself from its destructor. Any thread; each field has its own guard.
#include "platform/basics/ObjectHolder.h"
#include "platform/files/PLKQueueCenterDelegate.h"
#include "platform/foundation/MirxObject.h"

#include <QString>
#include <atomic>
#include <memory>
#include <mutex>

class PLKQueueEntry : public MirxObject {
public:
    static std::shared_ptr<PLKQueueEntry> createWithDelegate(const std::shared_ptr<PLKQueueCenterDelegate>& delegate, const QString& path);
    // A request that names its observer by address only (removal).
    static std::shared_ptr<PLKQueueEntry> createWithDelegate(const PLKQueueCenterDelegate* delegate, const QString& path);
    PLKQueueEntry(const std::shared_ptr<PLKQueueCenterDelegate>& delegate, const QString& path);

    // Null when none was given or the observer has gone.
    std::shared_ptr<PLKQueueCenterDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<PLKQueueCenterDelegate>& delegate);
    // The observer's address as given, kept after it has gone (identity for removals only).
    const void* delegateIdentity() const;
    // True when an observer was given and is still alive.
    bool hasDelegate() const;
    // True when this entry's live observer is the object at `identity`.
    bool delegateIs(const void* identity) const;

    QString path() const;
    void setPath(const QString& path);
    // The inotify watch descriptor of the path once the watch is active; -1 before.
    int fd() const { return fd_.load(); }
    void setFD(int fd) { fd_.store(fd); }
    bool addFlag() const { return addFlag_.load(); }
    void setAddFlag(bool addFlag) { addFlag_.store(addFlag); }

    QString description() const override;

private:
    mutable std::mutex delegateLock_;   // delegate_, identity_
    ObjectHolder<PLKQueueCenterDelegate> delegate_;
    const void* identity_ = nullptr;
    mutable std::mutex pathLock_;       // path_
    QString path_;
    std::atomic<int> fd_{-1};
    std::atomic<bool> addFlag_{false};
};
