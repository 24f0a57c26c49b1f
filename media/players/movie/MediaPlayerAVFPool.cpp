// The per-player pool of parked movie holders and the class-wide registry behind the
// housekeeping tick and the memory-pressure flush.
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
    // Expired entries are removed at the next registration; until then live() skips them.
    std::vector<std::weak_ptr<MediaPlayerAVF>> players;
    // Set under lock by the registration that starts the class-wide sources, so two registrations
    // at once cannot start them twice.
    bool started = false;

    static Registry& instance()
    {
        static Registry* r = new Registry;   // outlives every player, also at exit
        return *r;
    }
    // Turns the weak list into strong pointers under the lock, then lets go of it. Callers can
    // then unload holders without blocking registrations, and no player in the result can die
    // while they walk it.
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

// Must run on the main thread: the timer belongs to the thread that makes it and needs that
// thread's event loop.
void startClassWideSources()
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return;   // no event loop: nothing would fire
    auto* timer = new QTimer(app);   // lives as long as the application
    timer->setInterval(MediaPlayerAVF::kHousekeepingIntervalMs);
    // The callback captures nothing and asks for the live players at each tick, so players that
    // come later are included and the timer keeps none alive.
    QObject::connect(timer, &QTimer::timeout, [] {
        for (const auto& p : Registry::instance().live())
            p->_poolHousekeepingTick();
    });
    timer->start();
    PLMemoryPressureSource::start(app, [] {
        PLLog("*** memory pressure- flushing all movie holder pools");
        MediaPlayerAVF::flushAllHolderPools();
    });
}

} // namespace

// Without an application object, started stays false and a later registration tries again. The
// sources are started after the lock is released, because their callbacks take the same lock
// through live().
void MediaPlayerAVF::_registerPoolInstance(const std::shared_ptr<MediaPlayerAVF>& player)
{
    auto& r = Registry::instance();
    bool start = false;
    {
        std::lock_guard g(r.lock);
        std::erase_if(r.players, [](const std::weak_ptr<MediaPlayerAVF>& w) { return w.expired(); });
        r.players.push_back(player);
        start = !r.started && QCoreApplication::instance();
        r.started = r.started || start;
    }
    if (start)
        runOnMain(startClassWideSources, true);
}

void MediaPlayerAVF::flushAllHolderPools()
{
    for (const auto& p : Registry::instance().live())
        p->_flushHolderPool();
}

// The file's identity for the pool: modification time and size. An empty path or a failed stat
// gives no value, which _takePooledHolderForPath treats as a mismatch.
std::optional<QVariantMap> MediaPlayerAVF::_poolStatForPath(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    // By the real bytes of the name, so that a name that is not UTF-8 is seen too.
    struct stat st {};
    if (::stat(PLNativeFileName::encode(path).constData(), &st) != 0)
        return std::nullopt;
    // Whole milliseconds, the finest step a QDateTime holds: 12 s and 345678901 ns become 12345
    // ms. The recorded stamp and the later check must round alike, or an unchanged file would look
    // changed.
    const QDateTime modDate =
        QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
    return QVariantMap{{QStringLiteral("modDate"), modDate}, {QStringLiteral("size"), qint64(st.st_size)}};
}

// The map is keyed by the holder's address with a weak pointer beside it, so a record does not
// keep the holder alive. Dead records are swept out here, and a second stamp for the same holder
// replaces the first.
void MediaPlayerAVF::_recordStamp(const std::shared_ptr<PLMoviePlayerHolder>& holder, const QVariantMap& stamp)
{
    std::lock_guard g(poolLock_);
    std::erase_if(layerOwnedHolders_, [](const auto& kv) { return kv.second.first.expired(); });
    layerOwnedHolders_[holder.get()] = {holder, stamp};
}

std::optional<QVariantMap> MediaPlayerAVF::_stampForHolder(const std::shared_ptr<PLMoviePlayerHolder>& holder) const
{
    if (!holder)
        return std::nullopt;
    std::lock_guard g(poolLock_);
    const auto it = layerOwnedHolders_.find(holder.get());
    // A dead holder's address may have been reused: the weak key must still name this one.
    if (it == layerOwnedHolders_.end() || it->second.first.lock() != holder)
        return std::nullopt;
    return it->second.second;
}

// A holder belongs to this player if a stamp was recorded for it and it is still the same object;
// null gives false.
bool MediaPlayerAVF::_holderIsLayerOwned(const std::shared_ptr<PLMoviePlayerHolder>& holder) const
{
    return _stampForHolder(holder).has_value();
}

// The caller must hold poolLock_. On equal times the earlier entry wins: with last uses 12, 7 and
// 7 the second is returned. An empty pool gives no value.
std::optional<QString> MediaPlayerAVF::_lruPooledPathLocked() const
{
    std::optional<QString> best;
    double bestUse = 0;
    for (const auto& [path, entry] : holderPool_) {
        if (!best || entry.lastUse < bestUse) {
            best = path;
            bestUse = entry.lastUse;
        }
    }
    return best;
}

void MediaPlayerAVF::_parkHolder(const std::shared_ptr<PLMoviePlayerHolder>& holder, const QString& path)
{
    if (!holder)
        return;
    // Fetched before the pool is locked below, because _stampForHolder takes poolLock_ itself.
    const auto stamp = _stampForHolder(holder);
    // A holder that could not be matched to its file later is unloaded instead of parked: no path,
    // nothing loaded, or no usable stamp. The same goes for a player being deleted.
    if (path.isEmpty() || !holder->loaded() || !stamp || stamp->isEmpty() || deleted()) {
        holder->unload();
        return;
    }
    // A parked movie keeps a limited audio cache, so idle entries cost less memory.
    holder->player()->setAudioCacheBudgetBytes(kParkedAudioCacheBytes);
    PoolEntry entry;
    entry.holder = holder;
    entry.lastUse = hostSecondsNow();
    entry.modDate = stamp->value(QStringLiteral("modDate")).toDateTime();
    entry.size = stamp->value(QStringLiteral("size")).toLongLong();
    const bool held = admissionHeldNow();

    // Declared outside the block so that the holders pushed out are unloaded after poolLock_ is
    // released.
    std::shared_ptr<PLMoviePlayerHolder> displaced, evicted;
    {
        std::lock_guard g(poolLock_);
        // One entry per path: an older one for the same path is taken out before the new one is
        // appended.
        const auto it = std::find_if(holderPool_.begin(), holderPool_.end(), [&](const auto& e) { return e.first == path; });
        if (it != holderPool_.end()) {
            displaced = it->second.holder;
            holderPool_.erase(it);
        }
        holderPool_.emplace_back(path, std::move(entry));
        // One entry was added, so at most one is evicted. While admission is held nothing is
        // evicted and the pool may grow past its limit; _poolHousekeepingTick shrinks it later.
        if (int(holderPool_.size()) > kPoolLimit && !held) {
            if (const auto lru = _lruPooledPathLocked()) {
                const auto victim = std::find_if(holderPool_.begin(), holderPool_.end(),
                                                 [&](const auto& e) { return e.first == *lru; });
                evicted = victim->second.holder;
                holderPool_.erase(victim);
            }
        }
    }
    // The same holder may be parked again under its own path; unloading it here would empty the
    // entry just made.
    if (displaced && displaced != holder)
        displaced->unload();
    if (evicted && evicted != holder)
        evicted->unload();
}

// Takes the holder out of the pool, so the caller has it alone: a second call for the same path
// finds nothing. A miss returns null.
std::shared_ptr<PLMoviePlayerHolder> MediaPlayerAVF::_takePooledHolderForPath(const QString& path)
{
    if (path.isEmpty())
        return nullptr;
    PoolEntry entry;
    {
        std::lock_guard g(poolLock_);
        const auto it = std::find_if(holderPool_.begin(), holderPool_.end(), [&](const auto& e) { return e.first == path; });
        if (it == holderPool_.end())
            return nullptr;
        entry = std::move(it->second);
        holderPool_.erase(it);
    }
    if (!entry.holder)
        return nullptr;
    // The file is checked after the lock is released, since stat may wait on the disk. A file that
    // is gone, or whose date or size differs from the stamp, means the parked movie is stale, and
    // it is unloaded.
    const auto stat = _poolStatForPath(path);
    if (stat && stat->value(QStringLiteral("modDate")).toDateTime() == entry.modDate
        && stat->value(QStringLiteral("size")).toLongLong() == entry.size && entry.holder->loaded())
        return entry.holder;
    entry.holder->unload();
    return nullptr;
}

// Removes at most one entry per tick, which spreads the cost of unloading over time. While
// admission is held, the pool is left alone.
void MediaPlayerAVF::_poolHousekeepingTick()
{
    if (deleted() || admissionHeldNow())
        return;
    const double now = hostSecondsNow();
    std::shared_ptr<PLMoviePlayerHolder> evicted;
    {
        std::lock_guard g(poolLock_);
        const size_t count = holderPool_.size();
        for (auto it = holderPool_.begin(); it != holderPool_.end(); ++it) {
            const PoolEntry& e = it->second;
            // With four or more entries the first one fails this test however fresh it is, and
            // that is the one parked earliest, since entries are appended. Below four, an entry
            // goes when it is empty, no longer loaded, or idle for longer than kPoolIdleSeconds.
            const bool stays = e.holder && e.holder->loaded() && count < 4 && now - e.lastUse <= kPoolIdleSeconds;
            if (!stays) {
                evicted = e.holder;
                holderPool_.erase(it);
                break;
            }
        }
    }
    if (evicted)
        evicted->unload();
}

void MediaPlayerAVF::_flushHolderPool()
{
    std::vector<std::pair<QString, PoolEntry>> entries;
    {
        std::lock_guard g(poolLock_);
        // The swap empties the pool in one step, and the unloading follows without the lock. A
        // holder parked meanwhile goes into the new, empty pool and is not touched.
        entries.swap(holderPool_);
    }
    for (auto& [path, entry] : entries)
        if (entry.holder)
            entry.holder->unload();
}

// In the order of parking, the longest parked first.
QStringList MediaPlayerAVF::pooledPaths() const
{
    QStringList out;
    std::lock_guard g(poolLock_);
    for (const auto& e : holderPool_)
        out << e.first;
    return out;
}

// A look without taking: the entry stays in the pool and the file is not checked. Use
// _takePooledHolderForPath to play from it.
std::shared_ptr<PLMoviePlayerHolder> MediaPlayerAVF::pooledHolderForPath(const QString& path) const
{
    std::lock_guard g(poolLock_);
    for (const auto& e : holderPool_)
        if (e.first == path)
            return e.second.holder;
    return nullptr;
}
