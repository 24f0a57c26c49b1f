#pragma once
// The per-player pool of parked movie holders: a holder the player made for a movie (layer-owned,
// with the file's stamp of modification date and size) is parked on eject with a tiny audio
// cache, and taken back when the same unchanged file is triggered again. At most kLimit stay
// parked (more while the engine's load admission is held); the housekeeping tick drops one idle
// or surplus entry at a time, and memory pressure flushes them all.
//
// MediaPlayerAVFPools is the class-wide registry of live players behind the housekeeping timer
// and the memory-pressure source, both made once on main with the first registration.
//
// Threads: any, unless noted. The lock is a leaf (also taken under the player's render and audio
// locks, to record a stamp); holders are unloaded outside it.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class MediaPlayerAVF;
class PLMoviePlayerHolder;

// What the pool asks of its player. Any thread.
class MediaPlayerAVFHolderPoolHost {
public:
    virtual ~MediaPlayerAVFHolderPoolHost() = default;
    virtual double poolHostSeconds() const = 0;     // the monotonic clock
    virtual bool poolAdmissionHeld() const = 0;     // the engine's load admission
    virtual bool poolClosed() const = 0;            // the player is torn down: nothing parks
};

class MediaPlayerAVFHolderPool {
public:
    static constexpr int64_t kParkedAudioCacheBytes = 1;
    static constexpr int kLimit = 3;   // 4 only while admission is held
    static constexpr double kIdleSeconds = 45.0;
    static constexpr int kHousekeepingIntervalMs = 10000;

    // `host` outlives this (the player owns it).
    explicit MediaPlayerAVFHolderPool(const MediaPlayerAVFHolderPoolHost& host) : host_(host) {}

    // {"modDate", "size"} of the file at `path`; nullopt when unreadable.
    static std::optional<QVariantMap> statForPath(const QString& path);
    // A holder the player made, with the stamp of its file (keyed weakly by identity).
    void recordStamp(const std::shared_ptr<PLMoviePlayerHolder>& holder, const QVariantMap& stamp);
    std::optional<QVariantMap> stampForHolder(const std::shared_ptr<PLMoviePlayerHolder>& holder) const;
    bool holderIsLayerOwned(const std::shared_ptr<PLMoviePlayerHolder>& holder) const;
    // Parks a loaded layer-owned holder under `path` (one the pool cannot keep is unloaded).
    void park(const std::shared_ptr<PLMoviePlayerHolder>& holder, const QString& path);
    // The holder parked under `path` when its file is unchanged; null otherwise (a stale one is
    // unloaded).
    std::shared_ptr<PLMoviePlayerHolder> take(const QString& path);
    void housekeepingTick();   // main thread
    void flush();
    QStringList paths() const;   // in pool order
    std::shared_ptr<PLMoviePlayerHolder> holderForPath(const QString& path) const;

private:
    struct Entry {
        std::shared_ptr<PLMoviePlayerHolder> holder;
        double lastUse = 0;
        QDateTime modDate;
        qint64 size = 0;
    };
    std::optional<QString> lruPathLocked() const;

    const MediaPlayerAVFHolderPoolHost& host_;
    mutable std::mutex lock_;   // leaf: the two below
    std::vector<std::pair<QString, Entry>> entries_;   // in the order entries were parked
    // Every holder the player made, by identity, with its stamp; keys held weakly.
    std::map<const PLMoviePlayerHolder*, std::pair<std::weak_ptr<PLMoviePlayerHolder>, QVariantMap>> layerOwned_;
};

// Every live movie player, held weakly.
class MediaPlayerAVFPools {
public:
    static void add(const std::shared_ptr<MediaPlayerAVF>& player);
    // Main thread: flushes the pool of every live player (what memory pressure does).
    static void flushAll();
};
