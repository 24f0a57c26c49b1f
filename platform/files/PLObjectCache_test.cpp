/*
 * Runs the cache against real files in a temporary folder and checks stored bytes, awkward keys,
 * eviction, planted files and ageing. The helpers turn the queued calls into blocking ones, so
 * each test reads as a plain sequence. Where the disk part is under test, a second cache is opened
 * on the same folder: its memory starts empty, so whatever it answers was read from a file.
 */
#include "platform/files/PLObjectCache.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>

namespace {

// Serializer, deserializer and key encoder stay empty, so the tests store plain QByteArray values
// under the default file names. Two caches built from the same folder share their files.
PLObjectCache::Settings settingsIn(const QTemporaryDir& dir, bool ttl = false)
{
    PLObjectCache::Settings s;
    s.name = QStringLiteral("Things");
    s.rootPath = dir.path();
    s.ttlCache = ttl;
    return s;
}

QVariant get(PLObjectCache& cache, const QString& key)
{
    std::promise<QVariant> answer;
    // The completion may capture the local promise by reference because this function does not
    // return before the value is set. It has to be called exactly once: a second set_value throws,
    // and no call at all blocks the test.
    cache.objectForKeyAsync(key, [&](const QString&, const QVariant& object) { answer.set_value(object); });
    return answer.get_future().get();
}

void put(PLObjectCache& cache, const QByteArray& data, const QString& key, int64_t cost)
{
    cache.setObjectAsync(QVariant(data), key, cost);
    // Without this wait the byte and cost counts, or a file looked up directly, could be checked
    // before the store has run.
    cache.waitUntilIdle();
}

} // namespace

TEST(PLObjectCache, StoredBytesComeBackFromMemoryAndFromDiskInALaterCache)
{
    QTemporaryDir dir;
    // The length is explicit because the data starts with a zero byte, at which a plain C string
    // would end: 2 bytes, 7 letters and 1 byte make 10.
    const QByteArray data("\x00\x01payload\xff", 10);
    {
        PLObjectCache cache(settingsIn(dir));
        EXPECT_FALSE(get(cache, QStringLiteral("never stored")).isValid());
        put(cache, data, QStringLiteral("a"), data.size());
        EXPECT_EQ(get(cache, QStringLiteral("a")).toByteArray(), data);
        EXPECT_EQ(cache.diskByteCount(), data.size());
    }
    PLObjectCache later(settingsIn(dir));
    EXPECT_EQ(get(later, QStringLiteral("a")).toByteArray(), data);
    const QByteArray replaced("new");
    put(later, replaced, QStringLiteral("a"), replaced.size());
    EXPECT_EQ(get(later, QStringLiteral("a")).toByteArray(), replaced);
    // Replacing 10 bytes by 3 must leave a count of 3, not 13: the old file's size has to be taken
    // off.
    EXPECT_EQ(later.diskByteCount(), replaced.size());
}

TEST(PLObjectCache, KeysNeverNameAPathOutsideTheCacheFolder)
{
    QTemporaryDir dir;
    PLObjectCache cache(settingsIn(dir));
    const QStringList keys = {QStringLiteral("../escape"), QStringLiteral("/etc/passwd"), QStringLiteral("."),
                              QStringLiteral(".."), QStringLiteral("~"), QStringLiteral("a/b"), QStringLiteral("ü nicode")};
    for (const QString& key : keys)
        put(cache, key.toUtf8(), key, 1);
    const QStringList outside = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    EXPECT_EQ(outside, QStringList{QStringLiteral("Things")});
    const QStringList inside = QDir(cache.diskPath()).entryList(QDir::Files | QDir::Hidden);
    // One file per key shows that no two of the seven keys were encoded to the same name.
    EXPECT_EQ(inside.size(), keys.size());
    for (const QString& name : inside)
        EXPECT_FALSE(name.contains(QLatin1Char('.'))) << name.toStdString();
    PLObjectCache later(settingsIn(dir));
    for (const QString& key : keys) {
        EXPECT_EQ(get(later, key).toByteArray(), key.toUtf8()) << key.toStdString();
        EXPECT_EQ(PLObjectCache::defaultKeyDecoder(PLObjectCache::defaultKeyEncoder(key)), key);
    }
}

TEST(PLObjectCache, LimitsDropTheLeastRecentlyUsedEntries)
{
    QTemporaryDir dir;
    PLObjectCache cache(settingsIn(dir));
    cache.setMemoryCostLimit(250);
    cache.setDiskByteLimit(250);
    const QByteArray hundred(100, 'x');
    put(cache, hundred, QStringLiteral("first"), 100);
    put(cache, hundred, QStringLiteral("second"), 100);
    // This read is answered from memory, yet it has to count as a use on disk too. Otherwise
    // "first" would be the disk's oldest entry, and "second" would still be found there below.
    EXPECT_TRUE(get(cache, QStringLiteral("first")).isValid());   // now the newer of the two
    // The third entry brings both parts to 300 against a limit of 250, so one entry of 100 has to
    // go and 200 remain.
    put(cache, hundred, QStringLiteral("third"), 100);
    EXPECT_LE(cache.memoryTotalCost(), 250);
    EXPECT_LE(cache.diskByteCount(), 250);
    EXPECT_TRUE(get(cache, QStringLiteral("first")).isValid());
    EXPECT_FALSE(get(cache, QStringLiteral("second")).isValid());
    EXPECT_TRUE(get(cache, QStringLiteral("third")).isValid());
}

TEST(PLObjectCache, FilesItCannotTrustAreNotAnswered)
{
    QTemporaryDir dir;
    {
        PLObjectCache cache(settingsIn(dir));
        put(cache, QByteArray("ok"), QStringLiteral("small"), 2);
    }
    // A file grown past the byte limit behind the cache's back, and a save that never finished.
    QFile big(QDir(dir.path()).filePath(QStringLiteral("Things/big")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(QByteArray(4096, 'b'));
    big.close();
    ASSERT_TRUE(big.open(QIODevice::ReadOnly));
    // The time is set after the written data was flushed by close, since a later flush would renew
    // it. Being the oldest, "big" is first in line when 4098 bytes must shrink to 1024, and
    // "small" can stay.
    ASSERT_TRUE(big.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));   // the oldest
    big.close();
    // The default encoder never leaves a dot in a name, so this file cannot belong to any key.
    QFile partial(QDir(dir.path()).filePath(QStringLiteral("Things/small.AbCdEf")));
    ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
    partial.write("half");
    partial.close();

    PLObjectCache cache(settingsIn(dir));
    cache.setDiskByteLimit(1024);
    EXPECT_FALSE(get(cache, QStringLiteral("big")).isValid());
    EXPECT_EQ(get(cache, QStringLiteral("small")).toByteArray(), QByteArray("ok"));
    EXPECT_FALSE(QFile::exists(partial.fileName()));
    EXPECT_FALSE(QFile::exists(big.fileName()));
}

TEST(PLObjectCache, AnEntryOlderThanTheDiskAgeLimitIsDropped)
{
    struct Case {
        double ageLimit;
        bool ttl;
        bool answered;
    };
    // The file is made 3600 s old below: no limit (0) and 7200 keep it, while 60 drops it with the
    // time-to-live switch on or off.
    for (const Case c : {Case{0, false, true}, Case{0, true, true}, Case{7200, true, true}, Case{60, false, false},
                         Case{60, true, false}}) {
        QTemporaryDir dir;
        {
            PLObjectCache cache(settingsIn(dir));
            put(cache, QByteArray("old"), QStringLiteral("k"), 3);
        }
        // The key "k" is a single letter, which the encoder leaves as it is, so the file can be
        // named directly.
        QFile file(QDir(dir.path()).filePath(QStringLiteral("Things/k")));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        file.close();
        PLObjectCache cache(settingsIn(dir, c.ttl));
        cache.setDiskAgeLimit(c.ageLimit);
        EXPECT_EQ(get(cache, QStringLiteral("k")).isValid(), c.answered) << c.ageLimit << " " << c.ttl;
    }
}
