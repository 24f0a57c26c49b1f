/*
 * Turns inotify events into NOTE_ bits and hands them to the observers of the path concerned. A
 * request becomes a PLKQueueEntry in entryChanges_ followed by a write to the eventfd; the
 * thread's loop applies the batch, reads waiting events and drops entries whose observer is gone.
 * entries_ says who wants which path, while wdForPath_ and pathsForWD_ say which descriptor serves
 * it, and the two sides meet only through the path. An entry must leave entries_ before its watch
 * is closed, since closing looks there for remaining users.
 */
#include "platform/files/PLKQueueCenter.h"
#include "platform/files/PLNativeFileName.h"

#include "platform/foundation/PLLog.h"

#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Self events of the watched file or folder, and the entry changes of a watched folder.
constexpr uint32_t kWatchMask = IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_CREATE | IN_DELETE
    | IN_MOVED_FROM | IN_MOVED_TO;

// inotify adds a name only to events about an entry of a watched folder, so a zero ev.len means
// the watched file or folder itself. A write into a file inside a watched folder arrives as a
// named IN_MODIFY and yields 0, which readEvents skips.
uint32_t bitsForEvent(const inotify_event& ev)
{
    uint32_t bits = 0;
    if (ev.len == 0) {
        if (ev.mask & IN_MODIFY)
            bits |= NOTE_WRITE;
        if (ev.mask & IN_ATTRIB)
            bits |= NOTE_ATTRIB;
        if (ev.mask & IN_DELETE_SELF)
            bits |= NOTE_DELETE;
        if (ev.mask & IN_MOVE_SELF)
            bits |= NOTE_RENAME;
    } else if (ev.mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) {
        // A folder's list of entries changed; changes inside its files are not the folder's.
        bits |= NOTE_WRITE;
    }
    return bits;
}

}   // namespace

PLKQueueCenter* PLKQueueCenter::mainCenter()
{
    // Never destroyed: its thread calls observers all over the program, so it is stopped at quit
    // (stopMainCenterForExit, the media library's stop in the launch table), before any static
    // goes, never joined from a static's destructor. A program without the launch table (a tool,
    // a test) stops it at exit.
    static PLKQueueCenter* center = [] {
        PLKQueueCenter* made = create().release();
        std::atexit([] { stopMainCenterForExit(); });
        return made;
    }();
    return center;
}

void PLKQueueCenter::stopMainCenterForExit()
{
    if (PLKQueueCenter* c = mainCenter())
        c->stopThread();
}

void PLKQueueCenter::stopThread()
{
    threadHaltFlag_ = true;
    wake();
    // Of two callers stopping at once, the second waits here and then finds the thread no longer
    // joinable. The watcher thread must not join itself, as it would wait for its own end.
    std::lock_guard g(stopLock_);
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void PLKQueueCenter::addObserver(const std::shared_ptr<PLKQueueCenterDelegate>& observer, const QString& forPath)
{
    if (PLKQueueCenter* c = mainCenter())
        c->queueAddObserver(observer, forPath);
}

void PLKQueueCenter::removeObserver(const PLKQueueCenterDelegate* observer)
{
    if (PLKQueueCenter* c = mainCenter())
        c->queueRemoveObserver(observer);
}

void PLKQueueCenter::removeObserver(const PLKQueueCenterDelegate* observer, const QString& forPath)
{
    if (PLKQueueCenter* c = mainCenter())
        c->queueRemoveObserver(observer, forPath);
}

std::unique_ptr<PLKQueueCenter> PLKQueueCenter::create(AddWatch addWatch)
{
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        PLLog("\t\terr: couldn't create kqueueFD: %d", fd);
        return nullptr;
    }
    const int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0) {
        PLLog("\t\terr: couldn't create kqueueFD: %d", wake);
        ::close(fd);
        return nullptr;
    }
    if (!addWatch)
        addWatch = [](int inotifyFD, const char* path, uint32_t mask) { return inotify_add_watch(inotifyFD, path, mask); };
    return std::unique_ptr<PLKQueueCenter>(new PLKQueueCenter(fd, wake, std::move(addWatch)));
}

PLKQueueCenter::PLKQueueCenter(int inotifyFD, int wakeFD, AddWatch addWatch)
    : kqueueFD_(inotifyFD), wakeFD_(wakeFD), addWatch_(std::move(addWatch))
{
    // Set before the thread exists, so a caller asking right after create() already reads true;
    // threadLaunch clears it once its loop has ended.
    currentlyProcessing_ = true;
    thread_ = std::thread([this] { threadLaunch(); });
}

PLKQueueCenter::~PLKQueueCenter()
{
    stopThread();
    if (thread_.joinable())
        thread_.detach();   // destroyed from its own observer call: it ends on its own
    ::close(wakeFD_);
    ::close(kqueueFD_);
}

void PLKQueueCenter::queueAddObserver(const std::shared_ptr<PLKQueueCenterDelegate>& observer, const QString& forPath)
{
    auto request = PLKQueueEntry::createWithDelegate(observer, forPath);
    request->setAddFlag(true);
    queueRequest(request);
}

void PLKQueueCenter::queueRemoveObserver(const PLKQueueCenterDelegate* observer)
{
    queueRequest(PLKQueueEntry::createWithDelegate(observer, QString()));
}

void PLKQueueCenter::queueRemoveObserver(const PLKQueueCenterDelegate* observer, const QString& forPath)
{
    queueRequest(PLKQueueEntry::createWithDelegate(observer, forPath));
}

void PLKQueueCenter::queueRequest(const std::shared_ptr<PLKQueueEntry>& request)
{
    if (threadHaltFlag_)
        return;   // stopped: nothing applies requests any more
    // Stored before the wake: a thread woken first could find the list empty and sleep on with the
    // request waiting.
    entryChanges_.lockAddObject(request);
    wake();
}

void PLKQueueCenter::wake()
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFD_, &one, sizeof one);
}

void PLKQueueCenter::threadLaunch()
{
    pthread_setname_np(pthread_self(), "PLKQueueCenter");
    while (!threadHaltFlag_) {
        updateEntries();
        pollfd fds[2] = {{kqueueFD_, POLLIN, 0}, {wakeFD_, POLLIN, 0}};
        // The one-second limit serves released observers: nothing wakes the thread when the last
        // reference to one goes, so dropGoneObservers needs a pass even when no event or request
        // arrives.
        const int r = ::poll(fds, 2, 1000);
        if (r < 0 && errno != EINTR) {
            PLLog("\t\terr: file watcher wait failed: %s - BAIL", strerror(errno));
            break;
        }
        if (r > 0 && (fds[1].revents & POLLIN)) {
            // Reading resets the eventfd to zero; left unread, it would make every following poll
            // return at once.
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(wakeFD_, &count, sizeof count);
        }
        if (entryChanges_.lockCount() > 0)
            updateEntries();
        if (r > 0 && (fds[0].revents & POLLIN))
            readEvents();
        dropGoneObservers();
    }
    currentlyProcessing_ = false;
}

void PLKQueueCenter::updateEntries()
{
    QList<std::shared_ptr<PLKQueueEntry>> requests;
    {
        auto g = entryChanges_.writeGuard();
        // The whole batch is taken in one swap and applied with the lock free, because applyAdd
        // calls watchStarted, and an observer queuing a request from there needs this same lock.
        // Its request lands in the emptied list for a later pass.
        requests.swap(entryChanges_.array());
    }
    for (const auto& request : requests) {
        if (request->addFlag())
            applyAdd(request);
        else
            applyRemove(request);
    }
}

void PLKQueueCenter::applyAdd(const std::shared_ptr<PLKQueueEntry>& request)
{
    const QString path = request->path();
    if (path.isEmpty())
        return;
    int wd = -1;
    // False has two meanings, told apart by wd: 7, say, is the descriptor of a path already
    // watched, which the new entry then shares, while -1 is a path that could not be watched, and
    // the request ends without an entry.
    if (!startConnectionForPathIfNeeded(path, &wd) && wd < 0)
        return;
    request->setFD(wd);
    entries_.lockAddObject(request);
    if (auto observer = request->delegate())
        observer->watchStarted(path);
}

// Answers true when it registered the path with the kernel; false when the path was already
// watched (*fileDescriptor set to its watch) or cannot be watched (*fileDescriptor stays -1).
bool PLKQueueCenter::startConnectionForPathIfNeeded(const QString& path, int* fileDescriptor)
{
    const auto live = wdForPath_.constFind(path);
    if (live != wdForPath_.constEnd()) {
        *fileDescriptor = live.value();
        return false;
    }
    const QByteArray native = PLNativeFileName::encode(path);
    if (native.size() >= PATH_MAX) {
        PLLog("\t\terr: path too long to watch (%lld bytes) - BAIL", static_cast<long long>(native.size()));
        return false;
    }
    const int wd = addWatch_(kqueueFD_, native.constData(), kWatchMask);
    if (wd < 0) {
        const int err = errno;
        // A missing or unreadable path is the watcher's normal case: its observer renews the watch.
        if (err != ENOENT && err != ENOTDIR && err != EACCES) {
            if (err == ENOSPC)
                PLLog("\t\terr: file watch limit reached (fs.inotify.max_user_watches), not watching %s - BAIL", native.constData());
            else
                PLLog("\t\terr: couldn't watch %s: %s - BAIL", native.constData(), strerror(err));
        }
        return false;
    }
    // A second name of one file, such as a hard link, gets the descriptor the first name has. With
    // a.mov and b.mov both on descriptor 7, the list holds both and dispatch reports a change
    // under each.
    QStringList& paths = pathsForWD_[wd];
    if (!paths.contains(path))
        paths.append(path);
    wdForPath_.insert(path, wd);
    *fileDescriptor = wd;
    return true;
}

void PLKQueueCenter::applyRemove(const std::shared_ptr<PLKQueueEntry>& request)
{
    const void* identity = request->delegateIdentity();
    const QString path = request->path();
    QList<std::shared_ptr<PLKQueueEntry>> removed;
    {
        auto g = entries_.writeGuard();
        QList<std::shared_ptr<PLKQueueEntry>>& list = entries_.array();
        // Going from the end keeps the indexes still to be visited valid while takeAt closes the
        // gaps.
        for (qsizetype i = list.size() - 1; i >= 0; --i) {
            const auto& e = list.at(i);
            if (e->delegateIs(identity) && (path.isNull() || e->path() == path))
                removed.append(list.takeAt(i));
        }
    }
    closeRemoved(removed);
}

// Callers have released their write guard by now, because each closing takes entries_ for reading.
// When two entries of one path were removed, the first closes the watch and the second finds no
// live one and returns.
void PLKQueueCenter::closeRemoved(const QList<std::shared_ptr<PLKQueueEntry>>& removed)
{
    for (const auto& e : removed)
        closeConnectionForPathIfNeeded(e->path(), e->fd());
}

void PLKQueueCenter::closeConnectionForPathIfNeeded(const QString& path, int fileDescriptor)
{
    Q_UNUSED(fileDescriptor);   // the path's live watch may be newer than the entry's
    bool stillWatched = false;
    {
        auto g = entries_.readGuard();
        for (const auto& e : entries_.array())
            if (e->path() == path) {
                stillWatched = true;
                break;
            }
    }
    if (stillWatched)
        return;
    const auto live = wdForPath_.find(path);
    if (live == wdForPath_.end())
        return;
    const int wd = live.value();
    wdForPath_.erase(live);
    auto paths = pathsForWD_.find(wd);
    if (paths == pathsForWD_.end())
        return;
    paths->second.removeAll(path);
    // The kernel watch goes only with its last path: removing it when a.mov leaves would also
    // silence b.mov on the same descriptor.
    if (paths->second.isEmpty()) {
        pathsForWD_.erase(paths);
        inotify_rm_watch(kqueueFD_, wd);
    }
}

void PLKQueueCenter::readEvents()
{
    // Events read together are merged per watch, as clear-on-read registrations report a burst.
    alignas(inotify_event) char buffer[16 * 1024];
    const ssize_t n = ::read(kqueueFD_, buffer, sizeof buffer);
    if (n <= 0)
        return;
    QList<std::pair<int, uint32_t>> fired;
    QList<int> ignored;
    size_t offset = 0;
    while (offset + sizeof(inotify_event) <= size_t(n)) {
        inotify_event ev;
        std::memcpy(&ev, buffer + offset, sizeof ev);
        const size_t size = sizeof(inotify_event) + ev.len;
        if (offset + size > size_t(n))
            break;
        offset += size;
        if (ev.mask & IN_Q_OVERFLOW) {
            if (!overflowLogged_)
                PLLog("\t\terr: file watcher queue overflowed, some changes were not reported");
            overflowLogged_ = true;
            continue;
        }
        // A deleted file's watch is dead from here on, though the kernel may tell so later.
        if (ev.mask & (IN_IGNORED | IN_DELETE_SELF))
            ignored.append(ev.wd);
        const uint32_t bits = bitsForEvent(ev);
        if (!bits)
            continue;
        bool merged = false;
        for (auto& f : fired)
            if (f.first == ev.wd) {
                // A write (0x2) and an attribute change (0x8) on one descriptor in the same read
                // become a single call with 0xA.
                f.second |= bits;
                merged = true;
                break;
            }
        if (!merged)
            fired.append({ev.wd, bits});
    }
    // Dispatch comes before the dead watches are forgotten, since it finds the paths through
    // pathsForWD_; the other way round, NOTE_DELETE would reach nobody.
    for (const auto& f : fired)
        dispatch(f.first, f.second);
    // The kernel drops these watches (the file went away, or its volume): a later add of the
    // path registers it anew, for whatever file then has that name.
    for (int wd : ignored) {
        // A deletion can list its descriptor twice, for IN_DELETE_SELF and for IN_IGNORED; the
        // second time nothing is found. The entries stay, so their observers are told again once a
        // later add renews the watch of the path.
        auto paths = pathsForWD_.find(wd);
        if (paths == pathsForWD_.end())
            continue;
        for (const QString& p : paths->second)
            wdForPath_.remove(p);
        pathsForWD_.erase(paths);
    }
}

void PLKQueueCenter::dispatch(int wd, uint32_t bits)
{
    const auto paths = pathsForWD_.find(wd);
    if (paths == pathsForWD_.end())
        return;
    const QStringList watched = paths->second;
    for (const QString& path : watched) {
        QList<std::shared_ptr<PLKQueueCenterDelegate>> observers;
        {
            auto g = entries_.readGuard();
            // Observers are collected as strong references, which keeps them alive through their
            // call after the lock is released. One with two entries for the path is collected
            // twice and called twice.
            for (const auto& e : entries_.array())
                if (e->path() == path)
                    if (auto d = e->delegate())
                        observers.append(std::move(d));
        }
        for (const auto& d : observers)
            d->file(path, bits);
    }
}

void PLKQueueCenter::dropGoneObservers()
{
    // Releasing an observer is enough to end its watches: its entries go here, and the kernel
    // watch follows when no other entry has the path.
    QList<std::shared_ptr<PLKQueueEntry>> removed;
    {
        auto g = entries_.writeGuard();
        QList<std::shared_ptr<PLKQueueEntry>>& list = entries_.array();
        for (qsizetype i = list.size() - 1; i >= 0; --i)
            if (!list.at(i)->hasDelegate())
                removed.append(list.takeAt(i));
    }
    closeRemoved(removed);
}
