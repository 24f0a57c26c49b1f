/*
 * Checks that waveform bytes are stored under a key tied to one state of a movie file, and come
 * back unchanged from memory or disk. The key is computed from the file itself, so the tests write
 * real files and alter their times or names between calls. Lookups answer through a handler;
 * lookUp turns that into a blocking call. Tests that store data use a temporary root, and a second
 * cache on the same root shows what reached the disk.
 */
#include "media/playback/audio/PLMovieWaveformCache.h"

#include "media/playback/audio/PLMovieWaveform.h"
#include "platform/files/PLNativeFileName.h"
#include "platform/files/PLObjectCache.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes the file before returning, so its size and modification time on disk are settled when a
// key is computed from them.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    f.close();
    return path;
}

// Blocks until the handler has run, which keeps the promise captured by reference alive long
// enough. The handler has to be called exactly once: a second call would make set_value throw, and
// none would hang the test.
std::optional<QByteArray> lookUp(MovieWaveformCache& cache, const QString& key)
{
    std::promise<std::optional<QByteArray>> answer;
    cache.waveformDataForKey(key, [&](std::optional<QByteArray> data) { answer.set_value(std::move(data)); });
    return answer.get_future().get();
}

} // namespace

TEST(MovieWaveformCache, KeyIsTheDigestOfPathModificationTimeSizeAndBucketCount)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("movie.mov"), QByteArray(1234, 'm'));
    // A modification time with a fraction: 2021-06-01 12:00:00.25 UTC.
    struct timespec times[2] = {{1622548800, 250000000}, {1622548800, 250000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    // The time in the key counts from the start of 2001: 1622548800 - 978307200 = 644241600, with
    // the fraction written to six decimals. The path, the size, the literal v4 and the bucket
    // count follow in this fixed order, and any change to the text gives other keys.
    const QString text = path + QStringLiteral("::644241600.250000::1234::v4::2048");
    const QString expected =
        QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
    const QString key = MovieWaveformCache::cacheKeyForFilePath(path, 2048);
    EXPECT_EQ(key, expected);
    EXPECT_EQ(key.size(), 32);
    EXPECT_EQ(MovieWaveformCache::cacheKeyForFilePath(path, 2048), key);   // stable

    EXPECT_NE(MovieWaveformCache::cacheKeyForFilePath(path, 1024), key);
    // Only the times change here, not the path or size, so the new key is due to the modification
    // time alone.
    struct timespec touched[2] = {{1622548801, 0}, {1622548801, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), touched, 0), 0);
    EXPECT_NE(MovieWaveformCache::cacheKeyForFilePath(path, 2048), key);

    EXPECT_TRUE(MovieWaveformCache::cacheKeyForFilePath(dir.filePath(QStringLiteral("missing.mov")), 2048).isNull());
    // A name that is no UTF-8 has a key too: the file is looked at by its real bytes.
    const QByteArray real = QFile::encodeName(dir.path()) + "/caf\xe9.mov";
    ASSERT_EQ(::rename(QFile::encodeName(path).constData(), real.constData()), 0);
    EXPECT_EQ(MovieWaveformCache::cacheKeyForFilePath(PLNativeFileName::decode(real), 2048).size(), 32);
    ::unlink(real.constData());   // Qt could not remove it, not knowing its name
    EXPECT_TRUE(MovieWaveformCache::cacheKeyForFilePath(QString(), 2048).isNull());
}

TEST(MovieWaveformCache, KeyOfATildePathIsTheKeyOfTheExpandedPath)
{
    // The folder has to be inside the home directory, as only such a path can be written with a
    // tilde. Cutting off the home prefix leaves the slash, so /home/u/x/m.mov becomes ~/x/m.mov.
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/waveform-key-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString path = writeFile(dir, QStringLiteral("m.mov"), "x");
    const QString tilde = QStringLiteral("~") + path.mid(QDir::homePath().size());
    EXPECT_EQ(MovieWaveformCache::cacheKeyForFilePath(tilde, 64), MovieWaveformCache::cacheKeyForFilePath(path, 64));
}

TEST(MovieWaveformCache, StoredDataComesBackByteForByteAndParses)
{
    QTemporaryDir root;
    const auto waveform = PLAudioWaveform::create(3, 1.5, {-1, -0.5f, 0}, {1, 0.5f, 0}, {0.5f, 0.25f, 0});
    const QByteArray data = waveform->dataRepresentation();
    {
        // This cache is destroyed at the end of the block, before another opens the same folder,
        // so the later answer cannot come from its memory.
        MovieWaveformCache cache(root.path());
        EXPECT_EQ(cache.cache().name(), QStringLiteral("MovieWaveforms"));
        EXPECT_EQ(cache.cache().diskByteLimit(), 67108864);
        EXPECT_EQ(cache.cache().memoryCostLimit(), 8388608);
        EXPECT_EQ(cache.cache().diskAgeLimit(), 0.0);
        EXPECT_EQ(cache.cache().memoryAgeLimit(), 0.0);
        EXPECT_FALSE(lookUp(cache, QStringLiteral("0123456789ABCDEF0123456789ABCDEF")));
        cache.setWaveformData(data, QStringLiteral("K1"));
        cache.setWaveformData(QByteArray(), QStringLiteral("K2"));   // nothing
        cache.setWaveformData(data, QString());                      // nothing
        EXPECT_EQ(lookUp(cache, QStringLiteral("K1")), data);
        EXPECT_FALSE(lookUp(cache, QStringLiteral("K2")));
        // The cost of an entry is its size in bytes. A total of exactly one entry also shows that
        // the empty data and the null key added nothing.
        EXPECT_EQ(cache.cache().memoryTotalCost(), data.size());
    }
    MovieWaveformCache later(root.path());   // from disk
    const auto back = lookUp(later, QStringLiteral("K1"));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, data);
    const auto parsed = PLAudioWaveform::waveformWithDataRepresentation(*back);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->rmsValues(), waveform->rmsValues());
}

TEST(MovieWaveformCache, LookUpWithoutKeyAnswersAtOnceAndWithoutHandlerDoesNothing)
{
    QTemporaryDir root;
    MovieWaveformCache cache(root.path());
    bool called = false;
    // Starts with a value so that an empty answer afterwards proves the handler assigned it.
    std::optional<QByteArray> answer = QByteArray("not nil");
    cache.waveformDataForKey(QString(), [&](std::optional<QByteArray> data) {
        called = true;
        answer = std::move(data);
    });
    EXPECT_TRUE(called);   // synchronously
    EXPECT_FALSE(answer);
    cache.waveformDataForKey(QStringLiteral("K"), nullptr);
    // Lets any queued work finish before the cache and then its folder are destroyed.
    cache.cache().waitUntilIdle();
}

TEST(MovieWaveformCache, DefaultCacheLivesInTheCacheFolder)
{
    MovieWaveformCache& a = MovieWaveformCache::defaultCache();
    // Both calls have to return the same object, so that all users share one memory cache.
    EXPECT_EQ(&a, &MovieWaveformCache::defaultCache());
    EXPECT_TRUE(a.cache().diskPath().startsWith(qEnvironmentVariable("XDG_CACHE_HOME")));
    EXPECT_TRUE(a.cache().diskPath().contains(QStringLiteral("WaveformCache")));
}
