#pragma once
// MovieWaveformCache: finished waveforms ("PLWF" data of PLAudioWaveform, kept byte for byte) in
// memory and on disk, keyed by the movie file's identity: the key changes whenever the file's
// path, modification time or size, or the bucket count does, so entries are never invalidated;
// old ones leave when the disk limit (64 MiB) evicts them. Memory holds at most 8 MiB.
//
// Threads: any. Look-ups and stores complete asynchronously on the object cache's queue; callers
// hop to the main thread before they touch the interface.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class PLObjectCache;

class MovieWaveformCache {
public:
    static constexpr int64_t kDiskByteLimit = 67108864;
    static constexpr int64_t kMemoryCostLimit = 8388608;

    // The process-wide cache ("MovieWaveforms" in the cache folder "WaveformCache"), made once.
    static MovieWaveformCache& defaultCache();
    // A cache whose files live under `rootFolder` (the default cache's is the cache folder).
    explicit MovieWaveformCache(const QString& rootFolder);
    ~MovieWaveformCache();

    // 32 upper-case hex digits of the MD5 of "<path>::<mtime>::<size>::v4::<n>" (the tilde-expanded
    // path, the modification time in seconds since 2001-01-01 UTC with six decimals, the size in
    // bytes); null for a null path or a file whose attributes cannot be read.
    static QString cacheKeyForFilePath(const QString& path, uint64_t bucketCount);

    // The stored data for `key`, or nullopt, to `completion` on the cache's queue (at once with
    // nullopt for a null key; nothing without a completion).
    void waveformDataForKey(const QString& key, std::function<void(std::optional<QByteArray> data)> completion);
    // Stores asynchronously with the data's length as its cost; nothing for null data or key.
    void setWaveformData(const QByteArray& data, const QString& key);

    PLObjectCache& cache() { return *cache_; }

private:
    std::unique_ptr<PLObjectCache> cache_;
};
