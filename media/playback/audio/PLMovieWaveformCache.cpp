/*
 * Stores serialized waveforms in an object cache under a key derived from the movie file's
 * attributes and the bucket count. A caller first makes the key, then looks up data with it, and
 * after a miss stores new data under the same key. A null key, the answer for an unreadable file,
 * passes through both calls harmlessly: the look-up reports a miss and the store does nothing. The
 * bytes are not parsed here, so whoever receives them has to validate them.
 */
#include "media/playback/audio/PLMovieWaveformCache.h"

#include "app/services/TheApplication.h"
#include "platform/files/PLObjectCache.h"
#include "platform/files/PLNativeFileName.h"
#include "platform/foundation/PLPaths.h"

#include <QCryptographicHash>

#include <sys/stat.h>

namespace {

// Seconds between the Unix epoch and the platform reference date, 2001-01-01 00:00:00 UTC.
constexpr double kReferenceDateOffset = 978307200.0;

} // namespace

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
    // The data is the value: stored and answered byte for byte.
    s.serializer = [](const QVariant& object, const QString&) {
        // An object of another type becomes a null byte array.
        return object.typeId() == QMetaType::QByteArray ? object.toByteArray() : QByteArray();
    };
    s.deserializer = [](const QByteArray& data, const QString&) { return QVariant(data); };
    s.ttlCache = false;
    cache_ = std::make_unique<PLObjectCache>(std::move(s));
    cache_->setDiskByteLimit(kDiskByteLimit);
    cache_->setDiskAgeLimit(0);
    cache_->setMemoryCostLimit(kMemoryCostLimit);
    cache_->setMemoryAgeLimit(0);
}

MovieWaveformCache::~MovieWaveformCache() = default;

QString MovieWaveformCache::cacheKeyForFilePath(const QString& path, uint64_t bucketCount)
{
    if (path.isNull())
        return {};
    const QString expanded = TheApplication::expandTilde(path);
    // stat for the modification time to the nanosecond: QFileInfo stops at milliseconds.
    struct stat st {};
    // stat follows symbolic links, so the size and time are those of the target while the path in
    // the key stays that of the link.
    if (::stat(PLNativeFileName::encode(expanded).constData(), &st) != 0)
        return {};
    const double modified = double(st.st_mtim.tv_sec) - kReferenceDateOffset + double(st.st_mtim.tv_nsec) / 1e9;
    // For "/a/b.mov" of 10 bytes, modified 1.5 s after the reference date, with 800 buckets, the
    // text is "/a/b.mov::1.500000::10::v4::800".
    const QString text = expanded + QStringLiteral("::") + QString::number(modified, 'f', 6) + QStringLiteral("::")
                         + QString::number(quint64(st.st_size)) + QStringLiteral("::v4::") + QString::number(bucketCount);
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}

void MovieWaveformCache::waveformDataForKey(const QString& key, std::function<void(std::optional<QByteArray>)> completion)
{
    if (!completion)
        return;
    if (key.isNull()) {
        // Runs on the caller's thread before this method returns, unlike the answer to a real
        // look-up.
        completion(std::nullopt);
        return;
    }
    cache_->objectForKeyAsync(key, [completion = std::move(completion)](const QString&, const QVariant& object) {
        // The type decides, not the length: a stored empty array is passed on as data.
        if (object.typeId() == QMetaType::QByteArray)
            completion(object.toByteArray());
        else
            completion(std::nullopt);
    });
}

void MovieWaveformCache::setWaveformData(const QByteArray& data, const QString& key)
{
    if (data.isNull() || key.isNull())
        return;
    // The cost is in bytes: 1000 buckets take 24 + 12000 = 12024, so about 697 such waveforms fit
    // the memory limit.
    cache_->setObjectAsync(QVariant(data), key, int64_t(data.size()));
}
