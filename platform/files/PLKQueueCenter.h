#pragma once
// The process-wide watcher of file-system paths, over one inotify instance. Observers ask to be
// told when the file or folder at a path is deleted, written (a folder: an entry added, removed or
// renamed), has its attributes changed or is renamed; each distinct path is watched once.
//
// Threads: requests come from any thread; they are queued and applied, in order, by the center's
// one watcher thread ("PLKQueueCenter"), which alone changes `entries` and the inotify instance.
// Observers are called there (see PLKQueueCenterDelegate.h). A request takes effect within about
// a second (at once, as the thread is woken for it).
// Locks: entryChanges_ and entries_ are never held together, and never while calling out.
// Teardown: the destructor stops and joins the thread. The shared center lives for the process;
// its thread is stopped and joined at quit (stopMainCenterForExit), before statics are destroyed.
// Bad paths (missing, no access) are dropped silently; a path that cannot be watched for another
// reason (too long, a link loop, the watch limit) is dropped with a log line.
#include "platform/basics/MutLockArray.h"
#include "platform/files/PLKQueueCenterDelegate.h"
#include "platform/files/PLKQueueEntry.h"
#include "platform/foundation/MirxObject.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

class PLKQueueCenter : public MirxObject {
public:
    // How a path is handed to the kernel; tests replace it to simulate the kernel's refusals.
    // Answers a watch descriptor, or -1 with errno set.
    using AddWatch = std::function<int(int inotifyFD, const char* path, uint32_t mask)>;

    // The shared center, made on first use; null when no inotify instance could be made.
    static PLKQueueCenter* mainCenter();
    // Class operations on the shared center.
    static void addObserver(const std::shared_ptr<PLKQueueCenterDelegate>& observer, const QString& forPath);
    static void removeObserver(const PLKQueueCenterDelegate* observer);
    static void removeObserver(const PLKQueueCenterDelegate* observer, const QString& forPath);
    // Quit (main thread): stops and joins the shared center's thread; later requests do nothing.
    static void stopMainCenterForExit();

    // A center of its own (tests); null when no inotify instance could be made (logged).
    static std::unique_ptr<PLKQueueCenter> create(AddWatch addWatch = {});
    ~PLKQueueCenter() override;
    PLKQueueCenter(const PLKQueueCenter&) = delete;
    PLKQueueCenter& operator=(const PLKQueueCenter&) = delete;

    // The same requests on this center; any thread, they return at once.
    void queueAddObserver(const std::shared_ptr<PLKQueueCenterDelegate>& observer, const QString& forPath);
    void queueRemoveObserver(const PLKQueueCenterDelegate* observer);
    void queueRemoveObserver(const PLKQueueCenterDelegate* observer, const QString& forPath);

    // The active watches; read under its lock.
    const MutLockArray<std::shared_ptr<PLKQueueEntry>>& entries() const { return entries_; }
    bool currentlyProcessing() const { return currentlyProcessing_.load(); }

private:
    PLKQueueCenter(int inotifyFD, int wakeFD, AddWatch addWatch);
    void queueRequest(const std::shared_ptr<PLKQueueEntry>& request);
    void wake();
    void stopThread();

    // Watcher thread only.
    void threadLaunch();
    void updateEntries();
    void applyAdd(const std::shared_ptr<PLKQueueEntry>& request);
    void applyRemove(const std::shared_ptr<PLKQueueEntry>& request);
    bool startConnectionForPathIfNeeded(const QString& path, int* fileDescriptor);
    void closeConnectionForPathIfNeeded(const QString& path, int fileDescriptor);
    void closeRemoved(const QList<std::shared_ptr<PLKQueueEntry>>& removed);
    void readEvents();
    void dispatch(int wd, uint32_t bits);
    void dropGoneObservers();

    int kqueueFD_ = -1;   // the inotify instance
    int wakeFD_ = -1;     // eventfd that wakes the thread for new requests and for halting
    AddWatch addWatch_;
    MutLockArray<std::shared_ptr<PLKQueueEntry>> entries_;
    MutLockArray<std::shared_ptr<PLKQueueEntry>> entryChanges_;
    std::atomic<bool> threadHaltFlag_{false};
    std::atomic<bool> currentlyProcessing_{false};

    // Watcher thread only: the live kernel watches. inotify answers one descriptor for paths that
    // name the same file, so a descriptor may serve several paths.
    std::unordered_map<int, QStringList> pathsForWD_;
    QHash<QString, int> wdForPath_;
    bool overflowLogged_ = false;

    std::mutex stopLock_;   // thread_'s join
    std::thread thread_;
};
