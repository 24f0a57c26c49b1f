/*
 * Bounds blocking file calls by handing them to detached workers while the caller waits on a
 * shared context until a deadline. A file operation first asks the degraded table whether the
 * path's volume may be tried, then runs its block; no answer marks the volume and any answer, even
 * a negative one, clears it. A slot semaphore limits the callers waiting at once, and the pool
 * separately limits the threads that hung calls may tie up. All of this lives in one process-wide
 * state that is created on first use and never destroyed.
 */
#include "platform/files/PLVolumeGuard.h"

#include "platform/files/PLNativeFileName.h"
#include "platform/foundation/MirxObject.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <dirent.h>
#include <mutex>
#include <pthread.h>
#include <semaphore>
#include <sys/stat.h>
#include <thread>

namespace {

// These times are in seconds. The backoff of a volume that keeps failing runs 30, 60, 120, 240,
// 300 and then stays at 300.
constexpr double kFileTimeout = 3.0;
constexpr double kFirstBackoff = 30.0;
constexpr double kMaxBackoff = 300.0;
// A slot is given back when its caller stops waiting, even if the worker is still stuck. Hung
// workers can therefore outnumber the slots, which is why the pool has a limit of its own.
constexpr int kSlots = 8;
// Hung calls keep their worker; past this many workers a call waits in the queue instead.
constexpr int kMaxWorkers = 64;
// At most kSlots queued calls still have a waiting caller; the rest of a long backlog was given up
// and is skipped once a worker reaches it.
constexpr qsizetype kMaxBacklog = 256;

// A table entry exists only while its volume is degraded. markTime is the last failure or probe,
// read from the guard's clock.
struct PLDegradedVolumeInfo : MirxObject {
    double markTime = 0;
    double backoff = kFirstBackoff;
};

// Shared by the caller and the worker's closure, so a worker that finishes late still has valid
// memory to write to.
struct PLBoundedCtx : MirxObject {
    std::mutex lock;   // the fields below
    // Set by whichever side gives the slot back, so that it is released once. Before the block has
    // run, it can only mean that the caller gave up.
    bool slotReleased = false;
    bool done = false;
    QVariant result;
    std::condition_variable doneSema;
};

class DiskFileSystem : public PLVolumeFileSystem {
public:
    bool fileExists(const QString& path, bool* isDirectory) override
    {
        struct stat st;
        // stat follows links, so a dangling link counts as absent. On failure *isDirectory is left
        // untouched, and callers have to initialize it.
        if (::stat(PLNativeFileName::encode(path).constData(), &st) != 0)
            return false;
        *isDirectory = S_ISDIR(st.st_mode);
        return true;
    }
    std::optional<QStringList> contentsOfDirectory(const QString& path) override
    {
        DIR* dir = ::opendir(PLNativeFileName::encode(path).constData());
        if (!dir)
            return std::nullopt;
        QStringList names;
        while (dirent* e = ::readdir(dir)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
                continue;
            // Hidden entries are kept, and the names stay in the order the directory yields them,
            // unsorted.
            names.append(PLNativeFileName::decode(e->d_name));
        }
        ::closedir(dir);
        return names;
    }
    QString resolveAlias(const QString& path) override
    {
        if (!PLNativeFileName::isSymLink(path))
            return path;
        const QString target = PLNativeFileName::canonicalPath(path);   // null for a dangling link or a loop
        return target.isNull() ? path : target;
    }
};

// Workers made on demand, kept for a while when idle; never destroyed (hung ones may outlive
// every caller).
class GuardPool {
public:
    // False when every worker is hung and the backlog is full: the call is not answered.
    bool submit(std::function<void()> fn)
    {
        std::lock_guard g(lock_);
        // An idle worker that was notified but has not woken yet still counts in idle_, so the
        // queue length is compared with it: with 2 idle and 2 queued, nobody is free for a third
        // call.
        if (qsizetype(queue_.size()) >= idle_ && live_ >= kMaxWorkers) {
            if (qsizetype(queue_.size()) >= kMaxBacklog)
                return false;
            if (!capLogged_)
                PLLog("\t\terr: PLVolumeGuard has %d hung calls, new calls wait for them", kMaxWorkers);
            capLogged_ = true;
        }
        queue_.push_back(std::move(fn));
        // After the push, a queue longer than the idle count means that this call has no worker to
        // take it. At the worker limit it stays queued until a running call returns.
        if (qsizetype(queue_.size()) > idle_ && live_ < kMaxWorkers) {
            ++live_;
            std::thread([this] { run(); }).detach();
        }
        wake_.notify_one();
        return true;
    }

private:
    void run()
    {
        pthread_setname_np(pthread_self(), "PLVolumeGuard");
        std::unique_lock l(lock_);
        for (;;) {
            ++idle_;
            // The predicate is checked once more at the timeout, so work that arrives at the last
            // moment is taken and the worker does not exit.
            const bool got = wake_.wait_for(l, std::chrono::seconds(10), [this] { return !queue_.empty(); });
            --idle_;
            if (!got) {
                // Done under the same lock as the failed wait, so submit never counts a worker
                // that is about to leave.
                --live_;
                return;
            }
            std::function<void()> fn = std::move(queue_.front());
            queue_.pop_front();
            // The call may hang, so it must run unlocked; otherwise one dead mount would block
            // every submit and every other worker.
            l.unlock();
            fn();
            // Destroys the closure and what it captured before the lock is taken again, so no
            // captured object's destructor runs under the pool's lock.
            fn = nullptr;
            l.lock();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    qsizetype idle_ = 0;
    int live_ = 0;
    bool capLogged_ = false;
};

struct GuardState {
    // A mount change can bring a volume back or put another one under the same name, so old marks
    // must not outlive it. The observers are never removed, which fits a state that is never
    // destroyed.
    GuardState()
    {
        for (const char* name : {"NSWorkspaceDidMountNotification", "NSWorkspaceDidUnmountNotification",
                                 "NSWorkspaceDidRenameVolumeNotification"})
            NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(name), nullptr,
                                                            [](const PLNotification&) { PLVolumeGuard::clearAllDegradedVolumes(); });
    }

    std::mutex tableLock;   // table
    QHash<QString, PLDegradedVolumeInfo> table;
    std::mutex hookLock;    // clock, fileSystem
    PLSecondsClock clock;
    std::shared_ptr<PLVolumeFileSystem> fileSystem;
    std::counting_semaphore<kSlots> slotSemaphore{kSlots};
    GuardPool pool;
    const QSet<QString> virtualPaths{"/ISFSources", "/CISources", "/FreeFrame", "/Text", "/QCSources", "/VuoSources",
                                     "/TouchDesignerSources", "/Layers", "/Plugins", "/Syphon", QStringLiteral("/NDI®"),
                                     "/kWindowsInputs", "/DisplayInputs", "/Web"};
};

GuardState& state()
{
    static GuardState* s = new GuardState;   // lives past every worker
    return *s;
}

double now()
{
    GuardState& s = state();
    PLSecondsClock clock;
    {
        std::lock_guard g(s.hookLock);
        // The clock is copied and called after unlocking, so a replaced clock may itself call
        // setClock without deadlock.
        clock = s.clock;
    }
    return clock ? clock() : PLHostTimeSecondsNow();
}

std::shared_ptr<PLVolumeFileSystem> fileSystem()
{
    GuardState& s = state();
    std::lock_guard g(s.hookLock);
    // Made on demand, which is also how setFileSystem(nullptr) brings the disk back. Callers keep
    // the returned pointer, so a hung call still owns its file system after a replacement.
    if (!s.fileSystem)
        s.fileSystem = std::make_shared<DiskFileSystem>();
    return s.fileSystem;
}

}   // namespace

QString PLVolumeGuard::volumeKeyForPath(const QString& path)
{
    // Only an exact match is virtual: "/Text" has no key, while "/Text/a" belongs to "/".
    if (path.isNull() || !path.startsWith(QLatin1Char('/')) || state().virtualPaths.contains(path))
        return QString();
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Mount roots: the prefix's components, then the volume's name.
    static const QList<QStringList> roots{{"Volumes"}, {"mnt"}, {"media", ""}, {"run", "media", ""}};
    for (const QStringList& root : roots) {
        // A mount root without a volume name below it, such as "/Volumes", is no volume and falls
        // through to "/".
        if (parts.size() <= root.size())
            continue;
        bool match = true;
        for (qsizetype i = 0; i < root.size() && match; ++i)
            match = root.at(i).isEmpty() || parts.at(i) == root.at(i);
        if (match)
            return QLatin1Char('/') + parts.mid(0, root.size() + 1).join(QLatin1Char('/'));
    }
    return QStringLiteral("/");
}

bool PLVolumeGuard::isPathOnDegradedVolume(const QString& path)
{
    const QString key = volumeKeyForPath(path);
    if (key.isNull())
        return false;
    // Read before the table is locked, because now() takes the hook lock and may call a replaced
    // clock.
    const double t = now();
    GuardState& s = state();
    std::lock_guard g(s.tableLock);
    auto it = s.table.find(key);
    if (it == s.table.end())
        return false;
    if (t - it->markTime >= it->backoff) {
        // Restarting the period lets one caller through and keeps refusing the others while the
        // probe is under way. The backoff stays as it is: a failed probe doubles it in
        // markVolumeDegradedForPath, an answered one removes the entry.
        it->markTime = t;   // this call is the probe
        return false;
    }
    return true;
}

// The mark covers everything with the same key. One timeout on a path outside the mount roots
// therefore degrades "/", and with it all other such paths.
void PLVolumeGuard::markVolumeDegradedForPath(const QString& path)
{
    const QString key = volumeKeyForPath(path);
    if (key.isNull())
        return;
    const double t = now();
    double backoff = kFirstBackoff;
    {
        GuardState& s = state();
        std::lock_guard g(s.tableLock);
        auto it = s.table.find(key);
        if (it != s.table.end()) {
            it->backoff = std::min(2 * it->backoff, kMaxBackoff);
        } else {
            it = s.table.insert(key, PLDegradedVolumeInfo());
        }
        it->markTime = t;
        backoff = it->backoff;
    }
    PLLog("note: PLVolumeGuard marked volume %s degraded (backoff %.0fs) for path %s", qUtf8Printable(key), backoff,
          qUtf8Printable(path));
}

void PLVolumeGuard::clearVolumeDegradedForPath(const QString& path)
{
    const QString key = volumeKeyForPath(path);
    if (key.isNull())
        return;
    GuardState& s = state();
    std::lock_guard g(s.tableLock);
    // Removing the entry also forgets the grown backoff, so the next failure starts again at 30 s.
    s.table.remove(key);
}

void PLVolumeGuard::clearAllDegradedVolumes()
{
    GuardState& s = state();
    std::lock_guard g(s.tableLock);
    s.table.clear();
}

QVariant PLVolumeGuard::runBoundedBlock(const std::function<QVariant()>& block, double timeout)
{
    if (!block)
        return QVariant();
    using Clock = std::chrono::steady_clock;
    // A NaN or infinite timeout becomes 0, since converting it to clock ticks would be undefined.
    // The upper bound of one day keeps the deadline within the clock's range.
    const double bounded = std::isfinite(timeout) ? std::clamp(timeout, 0.0, 86400.0) : 0.0;
    // Fixed before the slot wait, so both waits share one budget: with a timeout of 3 s, 1 s spent
    // on a slot leaves 2 s for the answer.
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(bounded));
    GuardState& s = state();
    if (!s.slotSemaphore.try_acquire_until(deadline))
        return QVariant();
    auto ctx = std::make_shared<PLBoundedCtx>();
    // Context and block are captured by value because the closure can outlive this call. The state
    // may be captured by reference, as it is never destroyed.
    const bool queued = s.pool.submit([ctx, block, &s] {
        {
            // A call whose caller stopped waiting while it sat in the backlog is not run.
            std::lock_guard g(ctx->lock);
            if (ctx->slotReleased)
                return;
        }
        // Runs without the context's lock, so the caller can still time out and take that lock
        // while the block hangs.
        QVariant answer = block();
        {
            std::lock_guard g(ctx->lock);
            ctx->result = std::move(answer);
            if (!ctx->slotReleased) {
                ctx->slotReleased = true;
                s.slotSemaphore.release();
            }
            ctx->done = true;
        }
        ctx->doneSema.notify_all();
    });
    if (!queued) {
        // The closure was not queued and will never run, so the slot has to be given back here.
        s.slotSemaphore.release();
        return QVariant();
    }
    std::unique_lock l(ctx->lock);
    // The predicate decides, not the clock: an answer stored just as the deadline passes is still
    // returned, and spurious wake-ups are ignored.
    const bool answered = ctx->doneSema.wait_until(l, deadline, [&] { return ctx->done; });
    if (!answered) {
        if (!ctx->slotReleased) {
            ctx->slotReleased = true;
            s.slotSemaphore.release();
        }
        return QVariant();
    }
    return ctx->result;
}

bool PLVolumeGuard::boundedFileExistsAtPath(const QString& path, bool* isDirectory)
{
    bool dummy = false;
    bool& isDir = isDirectory ? *isDirectory : dummy;
    // Reset before any early return, so a refused or unanswered call never leaves an old value
    // with the caller.
    isDir = false;
    if (path.isNull() || isPathOnDegradedVolume(path))
        return false;
    auto fs = fileSystem();
    const QVariant answer = runBoundedBlock([fs, path] {
        bool folder = false;
        const bool exists = fs->fileExists(path, &folder);
        // The pair is a valid QVariant even when the path is missing. "Not there" is thus an
        // answer that clears the mark, and only silence sets it.
        return QVariant(QVariantList{exists, exists && folder});
    }, kFileTimeout);
    if (!answer.isValid()) {
        markVolumeDegradedForPath(path);
        return false;
    }
    clearVolumeDegradedForPath(path);
    const QVariantList pair = answer.toList();
    isDir = pair.value(1).toBool();
    return pair.value(0).toBool();
}

std::optional<QStringList> PLVolumeGuard::boundedContentsOfDirectoryAtPath(const QString& path)
{
    if (path.isNull() || isPathOnDegradedVolume(path))
        return std::nullopt;
    auto fs = fileSystem();
    const QVariant answer = runBoundedBlock([fs, path] {
        const std::optional<QStringList> names = fs->contentsOfDirectory(path);
        // A listing that failed still answers, with no list.
        return names ? QVariant(*names) : QVariant(QVariantMap());
    }, kFileTimeout);
    if (!answer.isValid()) {
        markVolumeDegradedForPath(path);
        return std::nullopt;
    }
    clearVolumeDegradedForPath(path);
    // An empty folder comes back as an empty list, a failed listing as no list. Both have cleared
    // the mark, because the volume did respond.
    if (answer.typeId() != QMetaType::QStringList)
        return std::nullopt;
    return answer.toStringList();
}

QString PLVolumeGuard::boundedResolveAliasAtPath(const QString& path)
{
    if (path.isNull())
        return QString();
    // Unlike the other two operations, a refusal here gives back the path itself, so the caller
    // goes on with the unresolved link.
    if (isPathOnDegradedVolume(path))
        return path;
    auto fs = fileSystem();
    const QVariant answer = runBoundedBlock([fs, path] { return QVariant(fs->resolveAlias(path)); }, kFileTimeout);
    if (!answer.isValid()) {
        markVolumeDegradedForPath(path);
        return path;
    }
    clearVolumeDegradedForPath(path);
    const QString resolved = answer.toString();
    return resolved.isEmpty() ? path : resolved;
}

void PLVolumeGuard::setClock(PLSecondsClock clock)
{
    GuardState& s = state();
    std::lock_guard g(s.hookLock);
    s.clock = std::move(clock);
}

void PLVolumeGuard::setFileSystem(std::shared_ptr<PLVolumeFileSystem> fileSystem)
{
    GuardState& s = state();
    std::lock_guard g(s.hookLock);
    // Calls already handed to a worker keep the file system they started with; the new one serves
    // later calls.
    s.fileSystem = std::move(fileSystem);
}
