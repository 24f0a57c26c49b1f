/*
 * Keeps parked movie holders by path so a movie triggered again can skip a reload. A stamp noted
 * by recordStamp is what lets park accept a holder; park copies it into the entry, and take
 * compares it with a fresh stat before handing the holder back. Methods that drop an entry move
 * its holder out under lock_ and unload it after the lock is released. The registry likewise
 * copies its live players first and calls them without its own lock.
 */
#include "media/players/movie/MediaPlayerAVFHolderPool.h"

#include "media/playback/holder/PLMoviePlayerHolder.h"
#include "media/playback/player/PLMoviePlayer.h"
#include "media/players/movie/MediaPlayerAVF.h"

#include "platform/basics/PLMemoryPressureSource.h"
#include "platform/files/PLNativeFileName.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>

#include <sys/stat.h>

namespace {

// Every live movie player, held weakly; the housekeeping timer and the memory-pressure source
// are made once, on the main thread, with the first registration.
struct Registry {
    std::mutex lock;   // leaf: players
    std::vector<std::weak_ptr<MediaPlayerAVF>> players;
    bool started = false;

    static Registry& instance()
    {
        static Registry* r = new Registry;   // outlives every player, also at exit
        return *r;
    }
    // Promotes the weak entries to owning pointers, so no player can die while a caller walks the
    // list. The caller may end up holding the last reference, in which case the player is
    // destroyed there, outside the lock.
    std::vector<std::shared_ptr<MediaPlayerAVF>> live()
    {
        std::vector<std::shared_ptr<MediaPlayerAVF>> out;
        std::lock_guard g(lock);
        for (const auto& w : players)
            if (auto p = w.lock())
                out.push_back(std::move(p));
        return out;
    }
};

void startClassWideSources()
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return;   // no event loop: nothing would fire
    auto* timer = new QTimer(app);   // lives as long as the application
    timer->setInterval(MediaPlayerAVFHolderPool::kHousekeepingIntervalMs);
    QObject::connect(timer, &QTimer::timeout, [] {
        for (const auto& p : Registry::instance().live())
            p->_poolHousekeepingTick();
    });
    timer->start();
    PLMemoryPressureSource::start(app, [] {
        PLLog("*** memory pressure- flushing all movie holder pools");
        MediaPlayerAVFPools::flushAll();
    });
}

} // namespace

void MediaPlayerAVFPools::add(const std::shared_ptr<MediaPlayerAVF>& player)
{
    auto& r = Registry::instance();
    bool start = false;
    {
        std::lock_guard g(r.lock);
        // Expired players are erased only here; live() merely skips them.
        std::erase_if(r.players, [](const std::weak_ptr<MediaPlayerAVF>& w) { return w.expired(); });
        r.players.push_back(player);
        // Deciding under the lock keeps two simultaneous registrations from both starting the
        // sources. Without an application object started stays false, so a later registration
        // tries again.
        start = !r.started && QCoreApplication::instance();
        r.started = r.started || start;
    }
    if (start)
        runOnMain(startClassWideSources, true);
}

void MediaPlayerAVFPools::flushAll()
{
    for (const auto& p : Registry::instance().live())
        p->_flushHolderPool();
}

std::optional<QVariantMap> MediaPlayerAVFHolderPool::statForPath(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    // By the real bytes of the name, so that a name that is not UTF-8 is seen too.
    struct stat st {};
    // stat follows symbolic links, so the stamp describes the target file.
    if (::stat(PLNativeFileName::encode(path).constData(), &st) != 0)
        return std::nullopt;
    // Nanoseconds are cut to whole milliseconds: 12 s and 345678901 ns become 12345 ms.
    const QDateTime modDate =
        QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
    return QVariantMap{{QStringLiteral("modDate"), modDate}, {QStringLiteral("size"), qint64(st.st_size)}};
}

void MediaPlayerAVFHolderPool::recordStamp(const std::shared_ptr<PLMoviePlayerHolder>& holder, const QVariantMap& stamp)
{
    std::lock_guard g(lock_);
    // Pruning here keeps the map from collecting dead holders; a reused address simply has its old
    // record overwritten.
    std::erase_if(layerOwned_, [](const auto& kv) { return kv.second.first.expired(); });
    layerOwned_[holder.get()] = {holder, stamp};
}

std::optional<QVariantMap> MediaPlayerAVFHolderPool::stampForHolder(const std::shared_ptr<PLMoviePlayerHolder>& holder) const
{
    if (!holder)
        return std::nullopt;
    std::lock_guard g(lock_);
    const auto it = layerOwned_.find(holder.get());
    // A dead holder's address may have been reused: the weak key must still name this one.
    if (it == layerOwned_.end() || it->second.first.lock() != holder)
        return std::nullopt;
    return it->second.second;
}

bool MediaPlayerAVFHolderPool::holderIsLayerOwned(const std::shared_ptr<PLMoviePlayerHolder>& holder) const
{
    // A holder recorded with an empty stamp still counts as layer-owned here, though park turns it
    // away.
    return stampForHolder(holder).has_value();
}

// The caller holds lock_. The strict comparison gives ties to the entry parked earlier: last uses
// of 10, 8 and 8 pick the second. An empty pool gives nullopt.
std::optional<QString> MediaPlayerAVFHolderPool::lruPathLocked() const
{
    std::optional<QString> best;
    double bestUse = 0;
    for (const auto& [path, entry] : entries_) {
        if (!best || entry.lastUse < bestUse) {
            best = path;
            bestUse = entry.lastUse;
        }
    }
    return best;
}

void MediaPlayerAVFHolderPool::park(const std::shared_ptr<PLMoviePlayerHolder>& holder, const QString& path)
{
    if (!holder)
        return;
    // Must come before lock_ is taken below, because stampForHolder locks the same non-recursive
    // mutex.
    const auto stamp = stampForHolder(holder);
    if (path.isEmpty() || !holder->loaded() || !stamp || stamp->isEmpty() || host_.poolClosed()) {
        holder->unload();
        return;
    }
    // take does not raise this budget again, so a reused holder comes back with it still in force.
    holder->player()->setAudioCacheBudgetBytes(kParkedAudioCacheBytes);
    Entry entry;
    entry.holder = holder;
    entry.lastUse = host_.poolHostSeconds();
    entry.modDate = stamp->value(QStringLiteral("modDate")).toDateTime();
    entry.size = stamp->value(QStringLiteral("size")).toLongLong();
    // The host is asked before locking, which keeps lock_ a leaf.
    const bool held = host_.poolAdmissionHeld();

    std::shared_ptr<PLMoviePlayerHolder> displaced, evicted;
    {
        std::lock_guard g(lock_);
        // A path has at most one entry; parking it again replaces the old one and moves it to the
        // back.
        const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == path; });
        if (it != entries_.end()) {
            displaced = it->second.holder;
            entries_.erase(it);
        }
        entries_.emplace_back(path, std::move(entry));
        // With three parked, a fourth pushes out the least recently used. While admission is held
        // all four stay, and later housekeeping ticks shrink the pool.
        if (int(entries_.size()) > kLimit && !held) {
            if (const auto lru = lruPathLocked()) {
                const auto victim = std::find_if(entries_.begin(), entries_.end(),
                                                 [&](const auto& e) { return e.first == *lru; });
                evicted = victim->second.holder;
                entries_.erase(victim);
            }
        }
    }
    // Parking the same holder again under its path makes it its own predecessor; unloading it
    // would empty the entry just stored.
    if (displaced && displaced != holder)
        displaced->unload();
    if (evicted && evicted != holder)
        evicted->unload();
}

std::shared_ptr<PLMoviePlayerHolder> MediaPlayerAVFHolderPool::take(const QString& path)
{
    if (path.isEmpty())
        return nullptr;
    // The entry leaves the pool before it is checked, so two concurrent calls for one path can't
    // both receive the holder.
    Entry entry;
    {
        std::lock_guard g(lock_);
        const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == path; });
        if (it == entries_.end())
            return nullptr;
        entry = std::move(it->second);
        entries_.erase(it);
    }
    if (!entry.holder)
        return nullptr;
    // File access happens outside the lock. A file that is gone, or has a different date or size,
    // costs the holder its reuse: parked at 1000 bytes and now 1200, it is unloaded and the caller
    // gets null.
    const auto stat = statForPath(path);
    if (stat && stat->value(QStringLiteral("modDate")).toDateTime() == entry.modDate
        && stat->value(QStringLiteral("size")).toLongLong() == entry.size && entry.holder->loaded())
        return entry.holder;
    entry.holder->unload();
    return nullptr;
}

void MediaPlayerAVFHolderPool::housekeepingTick()
{
    if (host_.poolClosed() || host_.poolAdmissionHeld())
        return;
    const double now = host_.poolHostSeconds();
    std::shared_ptr<PLMoviePlayerHolder> evicted;
    {
        std::lock_guard g(lock_);
        const size_t count = entries_.size();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            const Entry& e = it->second;
            // The 4 is kLimit + 1. With four or more entries the test fails for the first one,
            // which is the earliest parked, whatever its idle time. With three or fewer, an entry
            // idle for exactly 45 s stays and one idle for 46 s goes.
            const bool stays = e.holder && e.holder->loaded() && count < 4 && now - e.lastUse <= kIdleSeconds;
            if (!stays) {
                // Copied before the erase, since e refers into the vector.
                evicted = e.holder;
                entries_.erase(it);
                // The erase invalidates the iterator, and one removal per tick is intended: five
                // entries need two ticks to come down to three.
                break;
            }
        }
    }
    if (evicted)
        evicted->unload();
}

void MediaPlayerAVFHolderPool::flush()
{
    std::vector<std::pair<QString, Entry>> entries;
    {
        std::lock_guard g(lock_);
        // The swap empties the pool at once, so a holder parked during the unloading below goes
        // into the fresh list and is left alone.
        entries.swap(entries_);
    }
    for (auto& [path, entry] : entries)
        if (entry.holder)
            entry.holder->unload();
}

QStringList MediaPlayerAVFHolderPool::paths() const
{
    QStringList out;
    std::lock_guard g(lock_);
    for (const auto& e : entries_)
        out << e.first;
    return out;
}

// Only a look: the entry stays parked, its last use is unchanged and the file is not checked.
std::shared_ptr<PLMoviePlayerHolder> MediaPlayerAVFHolderPool::holderForPath(const QString& path) const
{
    std::lock_guard g(lock_);
    for (const auto& e : entries_)
        if (e.first == path)
            return e.second.holder;
    return nullptr;
}
