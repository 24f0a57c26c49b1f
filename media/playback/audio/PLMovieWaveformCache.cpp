#include "media/playback/audio/PLMovieWaveformCache.h"

#include "platform/files/PLObjectCache.h"
#include "platform/foundation/PLPaths.h"

MovieWaveformCache& MovieWaveformCache::defaultCache()
{
    // Never destroyed: completions may still run while the program exits.
    static MovieWaveformCache* cache = new MovieWaveformCache(PLCacheFolder(QStringLiteral("WaveformCache")));
    return *cache;
}

MovieWaveformCache::MovieWaveformCache(const QString& rootFolder)
{
    PLObjectCache::Settings s;
    s.name = QStringLiteral("MovieWaveforms");
    s.rootPath = rootFolder;
    cache_ = std::make_unique<PLObjectCache>(std::move(s));
}

MovieWaveformCache::~MovieWaveformCache() = default;

QString MovieWaveformCache::cacheKeyForFilePath(const QString& path, uint64_t bucketCount)
{
    (void)path;
    (void)bucketCount;
    return {};
}

void MovieWaveformCache::waveformDataForKey(const QString& key, std::function<void(std::optional<QByteArray>)> completion)
{
    (void)key;
    if (completion)
        completion(std::nullopt);
}

void MovieWaveformCache::setWaveformData(const QByteArray& data, const QString& key)
{
    (void)data;
    (void)key;
}
