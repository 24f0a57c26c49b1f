#include "platform/metadata/PLMetadataIndexImpl.h"

#include "platform/basics/GCDThrottle.h"
#include "platform/files/PLKQueueEntry.h"
#include "platform/files/PLNativeFileName.h"
#include "platform/files/PLVolumeGuard.h"
#include "platform/foundation/PLLog.h"
#include "platform/metadata/PLMetadataSeams.h"
#include "platform/metadata/PLUniformType.h"

#include <QDir>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace mdindex;

namespace mdindex {

constexpr int kMaxWatchedFolders = 8192;
constexpr double kWatchCoalesce = 0.15;

double seconds(const timespec& t)
{
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

QString contentTypeFor(const QString& fullPath, const QString& name, bool isDir)
{
    if (isDir)
        return QStringLiteral("public.folder");
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0 && dot < name.size() - 1)
        return PLUniformType::typeForExtension(name.mid(dot + 1));
    // No extension: the first bytes decide.
    const QString t = PLUniformType::typeForFile(fullPath);
    return t.isEmpty() ? QStringLiteral("public.data") : t;
}

// The folder's visible entries, typed; nothing when it cannot be listed. Touches the disk: runs
// under the volume guard's bound.
std::optional<QList<Entry>> listFolder(const QString& folder)
{
    const QByteArray dirPath = PLNativeFileName::encode(folder);
    const int dfd = ::open(dirPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return std::nullopt;
    DIR* dir = ::fdopendir(dfd);
    if (!dir) {
        ::close(dfd);
        return std::nullopt;
    }
    QList<Entry> out;
    const QString prefix = folder == QLatin1String("/") ? folder : folder + QLatin1Char('/');
    while (dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;   // ".", ".." and hidden entries
        struct stat st {};
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;   // vanished meanwhile
        Entry entry;
        entry.name = PLNativeFileName::decode(e->d_name);
        if (S_ISLNK(st.st_mode)) {
            // A link is typed as what it points at but never descended into.
            struct stat target {};
            if (::fstatat(dfd, e->d_name, &target, 0) != 0) {
                entry.contentType = QStringLiteral("public.symlink");
                entry.mtime = seconds(st.st_mtim);
                entry.ctime = seconds(st.st_ctim);
                out.append(entry);
                continue;
            }
            entry.isDir = false;
            entry.size = S_ISDIR(target.st_mode) ? 0 : qint64(target.st_size);
            entry.mtime = seconds(target.st_mtim);
            entry.ctime = seconds(target.st_ctim);
            entry.contentType = S_ISDIR(target.st_mode) ? QStringLiteral("public.folder")
                                                        : contentTypeFor(prefix + entry.name, entry.name, false);
            out.append(entry);
            continue;
        }
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
            continue;   // devices, sockets, pipes
        entry.isDir = S_ISDIR(st.st_mode);
        entry.size = entry.isDir ? 0 : qint64(st.st_size);
        entry.mtime = seconds(st.st_mtim);
        entry.ctime = seconds(st.st_ctim);
        entry.contentType = contentTypeFor(prefix + entry.name, entry.name, entry.isDir);
        out.append(entry);
    }
    ::closedir(dir);
    return out;
}

// The listing through the volume guard: bounded, refused at once on a degraded volume, and a
// volume that does not answer is marked.
std::optional<QList<Entry>> boundedListFolder(const QString& folder)
{
    if (PLVolumeGuard::isPathOnDegradedVolume(folder))
        return std::nullopt;
    auto result = std::make_shared<std::optional<QList<Entry>>>();
    const QVariant answer = PLVolumeGuard::runBoundedBlock([folder, result] {
        *result = listFolder(folder);
        return QVariant(true);
    }, PLMetadataIndex::kListingTimeout);
    if (!answer.isValid()) {
        PLLog("err: metadata index: listing of %s did not answer, leaving its volume alone", qPrintable(folder));
        PLVolumeGuard::markVolumeDegradedForPath(folder);
        return std::nullopt;
    }
    return std::move(*result);
}

// The folder itself as an entry (a crawl stores its root too).
std::optional<Entry> boundedStatFolder(const QString& folder)
{
    if (PLVolumeGuard::isPathOnDegradedVolume(folder))
        return std::nullopt;
    auto result = std::make_shared<std::optional<Entry>>();
    const QVariant answer = PLVolumeGuard::runBoundedBlock([folder, result] {
        struct stat st {};
        if (::stat(PLNativeFileName::encode(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
            Entry e;
            e.name = nameOf(folder);
            e.isDir = true;
            e.mtime = seconds(st.st_mtim);
            e.ctime = seconds(st.st_ctim);
            e.contentType = QStringLiteral("public.folder");
            *result = e;
        }
        return QVariant(true);
    }, 3.0);
    if (!answer.isValid()) {
        PLVolumeGuard::markVolumeDegradedForPath(folder);
        return std::nullopt;
    }
    return *result;
}

void WatchObserver::file(const QString& path, uint32_t changed)
{
    (void)changed;   // any change of a folder's entries or of the folder itself: list it again
    if (auto index = index_.lock(); index && onChange)
        onChange(index, path);
}

} // namespace mdindex

void PLMetadataCrawler::listenForChanges(const std::shared_ptr<PLMetadataIndex>& index)
{
    observer_ = std::make_shared<WatchObserver>(index);
    // A change only marks the folder; one coalesced pass on the index's queue lists them again.
    observer_->onChange = [](const std::shared_ptr<PLMetadataIndex>& i, const QString& folder) {
        if (i->deleted_.load())
            return;
        {
            std::lock_guard g(i->d_->crawler->watchLock_);
            i->d_->crawler->pending_.insert(folder);
        }
        std::weak_ptr<PLMetadataIndex> weak = i;
        GCDThrottle::throttle(kWatchCoalesce, i.get(), 0, GCDThrottle::Queue::Timer, [weak] {
            auto idx = weak.lock();
            if (!idx || idx->deleted_.load())
                return;
            idx->d_->queue->async([weak] {
                auto index = weak.lock();
                if (!index || index->deleted_.load())
                    return;
                QStringList folders;
                {
                    std::lock_guard g(index->d_->crawler->watchLock_);
                    folders = QStringList(index->d_->crawler->pending_.cbegin(), index->d_->crawler->pending_.cend());
                    index->d_->crawler->pending_.clear();
                }
                folders.sort();   // parents first, so a vanished folder is dropped before its children
                for (const QString& f : folders)
                    index->refreshFolder(f);
            });
        });
    };
}

void PLMetadataCrawler::stopWatching()
{
    if (observer_ && d_.options.watch)
        if (PLKQueueCenter* c = d_.center())
            c->queueRemoveObserver(observer_.get());
    std::lock_guard g(watchLock_);
    watched_.clear();
    pending_.clear();
}

void PLMetadataCrawler::watch(const QString& folder)
{
    if (!d_.options.watch)
        return;
    {
        std::lock_guard g(watchLock_);
        if (watched_.contains(folder))
            return;
        if (watched_.size() >= kMaxWatchedFolders) {
            if (!watchLimitLogged_)
                PLLog("err: metadata index watches %d folders already; %s and later ones are not kept current",
                      kMaxWatchedFolders, qPrintable(folder));
            watchLimitLogged_ = true;
            return;
        }
        watched_.insert(folder);
    }
    if (PLKQueueCenter* c = d_.center())
        c->queueAddObserver(observer_, folder);
}

quint64 PLMetadataCrawler::beginListing(const QString& folder)
{
    std::lock_guard g(listingLock_);
    ++listings_[folder].inFlight;
    return ++listingCount_;
}

void PLMetadataCrawler::endListing(const QString& folder)
{
    std::lock_guard g(listingLock_);
    const auto it = listings_.find(folder);
    if (it != listings_.end() && --it->inFlight <= 0)
        listings_.erase(it);
}

// Whether listing `number` of the folder is newer than what its rows hold; it then becomes
// what they hold. Under dbLock, so that the check and the write are one step.
bool PLMetadataCrawler::claimListing(const QString& folder, quint64 number)
{
    std::lock_guard g(listingLock_);
    Listing& l = listings_[folder];
    if (l.applied > number)
        return false;
    l.applied = number;
    return true;
}

// The folders whose watch the watcher has put in place (it applies requests on its thread).
QSet<QString> PLMetadataCrawler::activeWatches() const
{
    QSet<QString> out;
    if (PLKQueueCenter* c = d_.center())
        for (const auto& e : c->entries().lockCreateArrayCopy())
            if (e->fd() >= 0 && e->delegateIs(observer_.get()))
                out.insert(e->path());
    return out;
}

// Whether a change of the folder from now on is heard: watched_ for real, or never to be.
bool PLMetadataCrawler::watchInPlace(const QString& folder, QSet<QString>& active, std::chrono::steady_clock::time_point& readAt)
{
    if (!d_.options.watch || active.contains(folder))
        return true;
    {
        std::lock_guard g(watchLock_);
        if (!watched_.contains(folder))
            return true;   // over the watch limit, or unwatched meanwhile
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - readAt < std::chrono::milliseconds(5))
        return false;   // read a moment ago: not every folder copies the watcher's list
    active = activeWatches();
    readAt = now;
    return active.contains(folder);
}

void PLMetadataCrawler::unwatch(const QString& folder)
{
    {
        std::lock_guard g(watchLock_);
        if (!watched_.remove(folder))
            return;
    }
    if (PLKQueueCenter* c = d_.center())
        c->queueRemoveObserver(observer_.get(), folder);
}

void PLMetadataCrawler::unwatchBelow(const QString& folder)
{
    QStringList gone;
    {
        std::lock_guard g(watchLock_);
        for (auto it = watched_.begin(); it != watched_.end();) {
            if (*it == folder || isBelow(*it, folder)) {
                gone.append(*it);
                it = watched_.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (PLKQueueCenter* c = d_.center())
        for (const QString& f : gone)
            c->queueRemoveObserver(observer_.get(), f);
}

namespace mdindex {

// Compares a listing with the rows of the folder (under the database lock).
FolderDiff diffFolder(Stmt& selectChildren, const QString& folder, const QList<Entry>& entries, int* rc)
{
    struct Known { bool isDir; qint64 size; double mtime; };
    QHash<QString, Known> known;
    selectChildren.bind(1, folder);
    while ((*rc = sqlite3_step(selectChildren.get())) == SQLITE_ROW)
        known.insert(columnText(selectChildren.get(), 0),
                     Known{sqlite3_column_int(selectChildren.get(), 1) != 0, sqlite3_column_int64(selectChildren.get(), 2),
                           sqlite3_column_double(selectChildren.get(), 3)});
    selectChildren.reset();
    if (*rc == SQLITE_DONE)
        *rc = SQLITE_OK;
    FolderDiff diff;
    const QString prefix = folder == QLatin1String("/") ? folder : folder + QLatin1Char('/');
    for (const Entry& e : entries) {
        const QString full = prefix + e.name;
        const auto it = known.constFind(full);
        if (it == known.constEnd()) {
            diff.store.append({full, e});
            diff.added.append(full);
            if (e.isDir)
                diff.newFolders.append(full);
        } else {
            if (it->isDir != e.isDir || it->size != e.size || it->mtime != e.mtime) {
                if (it->isDir != e.isDir) {
                    diff.removed.append(full);   // a file became a folder or back: drop what lay below
                    if (e.isDir)
                        diff.newFolders.append(full);
                }
                diff.store.append({full, e});
                diff.changed.append(full);
            }
            known.erase(known.find(full));
        }
    }
    for (auto it = known.cbegin(); it != known.cend(); ++it)
        diff.removed.append(it.key());
    return diff;
}

} // namespace mdindex

namespace mdindex {

// Ends a listing however its caller leaves.
class ListingTicket {
public:
    ListingTicket(PLMetadataCrawler& crawler, const QString& folder);
    ~ListingTicket() { crawler_.endListing(folder_); }
    ListingTicket(const ListingTicket&) = delete;
    ListingTicket& operator=(const ListingTicket&) = delete;
    quint64 number() const { return number_; }

private:
    PLMetadataCrawler& crawler_;
    QString folder_;
    quint64 number_;
};

ListingTicket::ListingTicket(PLMetadataCrawler& crawler, const QString& folder)
    : crawler_(crawler), folder_(folder), number_(crawler.beginListing(folder))
{
}

} // namespace mdindex

qint64 PLMetadataCrawler::indexRoot(const QString& folder, int depth, const std::function<bool()>& shouldStop, bool onlyIfRoot)
{
    if (index_.deleted_.load() || folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return -1;
    const QString root = QDir::cleanPath(folder);
    depth = std::clamp(depth, 0, 64);
    const std::optional<Entry> self = boundedStatFolder(root);
    if (!self)
        return -1;
    // One crawl of a root at a time: a second one would only list every folder twice.
    {
        std::unique_lock l(crawlLock_);
        while (crawling_.contains(root)) {
            if (index_.deleted_.load() || (shouldStop && shouldStop()))
                return -1;
            crawlEnded_.wait_for(l, std::chrono::milliseconds(33));
        }
        crawling_.insert(root);
    }
    struct CrawlEnd {
        PLMetadataCrawler* crawler;
        QString root;
        ~CrawlEnd()
        {
            {
                std::lock_guard g(crawler->crawlLock_);
                crawler->crawling_.remove(root);
            }
            crawler->crawlEnded_.notify_all();
        }
    } crawlEnd{this, root};
    bool isNew = false;
    {
        std::lock_guard g(d_.dbLock);
        if (!d_.db)
            return -1;
        if (onlyIfRoot) {
            // Removed meanwhile (removeRoot holds the database lock too): it stays removed.
            std::lock_guard r(d_.rootLock);
            if (!d_.roots.contains(root))
                return -1;
        }
        Stmt s;
        if (s.prepare(d_.db, "INSERT INTO roots (path, depth) VALUES (?1, ?2) ON CONFLICT(path) DO UPDATE SET depth = max(depth, ?2)")) {
            s.bind(1, root);
            s.bind(2, qint64(depth));
            d_.checkDamage(PLMetadataIndex::Impl::stepReset(s));
        }
        std::lock_guard r(d_.rootLock);
        isNew = !d_.roots.contains(root);
        d_.roots.insert(root, std::max(depth, d_.roots.value(root, 0)));
        if (isNew)
            d_.unfinished.insert(root);
    }
    // The root's own row, so that an item made for the root folder answers from the index.
    d_.storeRootRow(root, *self);
    bool stopped = false;
    const qint64 stored = crawl(root, 0, d_.rootDepth(root), shouldStop, &stopped);
    if (stored < 0 && isNew) {
        index_.removeRoot(root);   // never listed: no root of ours
        return -1;
    }
    if (stored >= 0 && !stopped && !index_.deleted_.load()) {
        std::lock_guard g(d_.rootLock);
        d_.unfinished.remove(root);
    }
    return stored;
}

// Breadth first from `folder` (at `level` below its root) down to `depth`. Each folder is watched
// before it is listed, so that a change after its listing is not missed; the listing goes through
// the guard outside the database lock and is then compared and written in one transaction.
qint64 PLMetadataCrawler::crawl(const QString& folder, int level, int depth, const std::function<bool()>& shouldStop, bool* stopped)
{
    qint64 stored = 0;
    QList<std::pair<QString, int>> todo{{folder, level}};
    // Watches take effect on the watcher's thread: a folder listed before its watch was in place
    // is listed again once it is. Subfolders are watched as soon as they are seen, so that this
    // is rare.
    QStringList listedUnheard;
    QSet<QString> active;
    std::chrono::steady_clock::time_point activeReadAt{};
    watch(folder);
    for (qsizetype i = 0; i < todo.size(); ++i) {
        if (index_.deleted_.load() || (shouldStop && shouldStop())) {
            if (stopped)
                *stopped = true;
            break;
        }
        const auto [dir, dirLevel] = todo.at(i);
        watch(dir);
        const ListingTicket ticket(*this, dir);
        if (!watchInPlace(dir, active, activeReadAt))
            listedUnheard.append(dir);
        const std::optional<QList<Entry>> entries = boundedListFolder(dir);
        if (!entries) {
            if (i == 0)
                return -1;
            if (PLVolumeGuard::isPathOnDegradedVolume(dir))
                break;   // the volume stopped answering: this crawl ends here
            continue;    // no access, or gone meanwhile
        }
        if (stored + entries->size() > PLMetadataIndex::kMaxEntriesPerCrawl) {
            PLLog("err: metadata index: crawl of %s stopped at %lld entries", qPrintable(folder), (long long)stored);
            break;
        }
        if (const std::optional<FolderDiff> diff = applyListing(dir, ticket.number(), *entries)) {
            for (const QString& gone : diff->removed)
                unwatchBelow(gone);
            index_.noteChanges(diff->added, diff->changed, diff->removed);
        }
        stored += entries->size();
        // Down through this listing's own folders, whether or not it was the one written.
        if (dirLevel < depth) {
            const QString prefix = dir == QLatin1String("/") ? dir : dir + QLatin1Char('/');
            for (const Entry& e : *entries)
                if (e.isDir) {
                    todo.append({prefix + e.name, dirLevel + 1});
                    watch(todo.last().first);
                }
        }
    }
    if (!listedUnheard.isEmpty() && !index_.deleted_.load()) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        for (;;) {
            active = activeWatches();
            activeReadAt = std::chrono::steady_clock::now();
            bool all = true;
            for (const QString& f : std::as_const(listedUnheard))
                all = all && watchInPlace(f, active, activeReadAt);
            if (all || std::chrono::steady_clock::now() >= giveUp || index_.deleted_.load())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        for (const QString& f : std::as_const(listedUnheard))
            refreshFolder(f);
    }
    return stored;
}

std::optional<FolderDiff> PLMetadataCrawler::applyListing(const QString& folder, quint64 number, const QList<Entry>& entries)
{
    // The media library names the kind of what is new or changed, outside every lock; the rows
    // are compared again when written, and what became new meanwhile is named in another round.
    const bool askKinds = PLMetadataSeams::kindForRecord.isSet();
    QHash<QString, QString> kinds;   // full path -> kind of this listing's entry
    for (int round = 0;; ++round) {
        QList<std::pair<QString, Entry>> unnamed;
        {
            std::lock_guard g(d_.dbLock);
            // A root removed meanwhile takes its folders along: nothing is written for them.
            if (!d_.db || !d_.coveringRoot(folder))
                return std::nullopt;
            int rc = SQLITE_OK;
            FolderDiff diff = diffFolder(d_.selectChildren, folder, entries, &rc);
            if (rc != SQLITE_OK) {
                d_.checkDamage(rc);
                return std::nullopt;
            }
            if (askKinds && round < 3)
                for (const auto& item : diff.store)
                    if (!kinds.contains(item.first))
                        unnamed.append(item);
            if (unnamed.isEmpty()) {
                if (!claimListing(folder, number))
                    return std::nullopt;   // a later listing is in the rows already
                d_.exec("BEGIN");
                for (const QString& gone : diff.removed)
                    if (rc == SQLITE_OK)
                        rc = d_.deleteBelow(gone);
                for (qsizetype i = 0; i < diff.store.size() && rc == SQLITE_OK; ++i) {
                    const auto& [full, e] = diff.store.at(i);
                    d_.bindRow(full, e, kinds.value(full));
                    rc = d_.stepReset(d_.upsert);
                }
                if (rc == SQLITE_OK && d_.exec("COMMIT"))
                    return diff;
                d_.exec("ROLLBACK");
                d_.checkDamage(rc);
                return std::nullopt;
            }
        }
        for (const auto& [full, e] : unnamed) {
            Row r;
            r.path = full;
            r.name = e.name;
            r.contentType = e.contentType;
            r.isDir = e.isDir;
            r.size = e.size;
            r.mtime = e.mtime;
            r.ctime = e.ctime;
            kinds.insert(full, PLMetadataSeams::kindForRecord(recordFromRow(r)).value_or(QString()));
        }
    }
}

void PLMetadataCrawler::refreshFolder(const QString& folder)
{
    if (index_.deleted_.load() || folder.isEmpty())
        return;
    const QString dir = QDir::cleanPath(folder);
    const std::optional<std::pair<QString, int>> root = d_.coveringRoot(dir);
    if (!root) {
        unwatch(dir);   // left over from a root removed while it was crawled
        return;
    }
    const ListingTicket ticket(*this, dir);
    bool isDir = false;
    const bool exists = PLVolumeGuard::boundedFileExistsAtPath(dir, &isDir);
    if (!exists || !isDir) {
        if (PLVolumeGuard::isPathOnDegradedVolume(dir))
            return;   // no answer is not an absence: leave the rows as they are
        int rc;
        {
            std::lock_guard g(d_.dbLock);
            if (!d_.db || !claimListing(dir, ticket.number()))
                return;
            rc = d_.deleteBelow(dir);
            d_.checkDamage(rc);
        }
        unwatchBelow(dir);
        // A vanished root stays a root: the next crawl (at the latest the next start) lists it again.
        if (rc == SQLITE_OK)
            index_.noteChanges({}, {}, {dir});
        return;
    }
    watch(dir);
    const std::optional<QList<Entry>> entries = boundedListFolder(dir);
    if (!entries)
        return;
    const std::optional<FolderDiff> diff = applyListing(dir, ticket.number(), *entries);
    if (!diff)
        return;
    for (const QString& gone : diff->removed)
        unwatchBelow(gone);
    index_.noteChanges(diff->added, diff->changed, diff->removed);
    // New folders are crawled with what is left of the root's depth.
    const int level = depthBelow(dir, root->first);
    if (level + 1 <= root->second)
        for (const QString& f : diff->newFolders)
            crawl(f, level + 1, root->second);
}
