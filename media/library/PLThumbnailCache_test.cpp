/*
 * Exercises a thumbnail cache that keeps one picture file per media path in a folder, and beside
 * the folder an index that pairs each path with the date its thumbnail was stored for. Tests
 * mostly store a plain picture under an invented path and date, then look it up, count entries or
 * inspect the files. Constructing a cache loads the index and tidies the folder, so making a
 * second cache over the same temporary folder shows what survived on disk. The index reaches the
 * disk through _save(), which the tests call themselves before such a second cache needs it.
 */
#include "media/library/PLThumbnailCache.h"

#include "platform/foundation/PLPropertyList.h"
#include "platform/testing/PLLogCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// One flat colour survives lossy compression almost unchanged, so a test can recognise a picture
// that was stored and read back by a single channel of a single pixel.
QImage picture(int w, int h, QColor color)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    return img;
}

// Counts from the origin that the saved index uses, in UTC so that the machine's time zone has no
// influence: at(12345) is 03:25:45 on 1 January 2001 and appears in the index as 12345.0.
QDateTime at(qint64 secondsAfter2001)
{
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()).addSecs(secondsAfter2001);
}

// Replaces whatever the file held, since WriteOnly truncates. The file is closed on return, so the
// next reader sees all the bytes. A failed open ends only this helper; the calling test is marked
// failed but runs on.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The caches are locals of the tests and so are destroyed before dir, whose destructor removes the
// folder. The thumbnail folder is not created here; a test that puts its own files there first has
// to make it.
class ThumbnailCacheTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString thumbs() const { return dir.path() + "/FileThumbs"; }
    std::unique_ptr<PLThumbnailCache> make() { return make(PLThumbnailCache::Limits{}); }
    std::unique_ptr<PLThumbnailCache> make(PLThumbnailCache::Limits limits)
    {
        return std::make_unique<PLThumbnailCache>(thumbs(), dir.path(), limits);
    }
    // A real file is needed only by the calls that take no date, because they read the
    // modification date from disk. Its content does not matter, as the test supplies the picture.
    QString mediaFile(const QString& name)
    {
        const QString p = dir.path() + "/" + name;
        writeBytes(p, "media");
        return p;
    }
    // Asks the cache's own naming function, so tests can damage or remove the file of a given path
    // without repeating the hash rule.
    QString thumbFileFor(const QString& path) const { return thumbs() + "/" + PLThumbnailCache::filenameForString(path); }
};

// The name depends on the path alone, not on the date, which is why a newer thumbnail overwrites
// the older one. A null path gives a null name, and a store uses no such path.
TEST_F(ThumbnailCacheTest, NameIsTheUpperCaseMD5OfTheUtf8Path)
{
    EXPECT_EQ(PLThumbnailCache::filenameForString(""), "D41D8CD98F00B204E9800998ECF8427E.jpg");
    EXPECT_EQ(PLThumbnailCache::filenameForString("abc"), "900150983CD24FB0D6963F7D28E17F72.jpg");
    EXPECT_TRUE(PLThumbnailCache::filenameForString(QString()).isNull());
}

// The date must be equal, not merely recent enough: a thumbnail stored for second 1000 is missed
// at 999 as well as at 1001.
TEST_F(ThumbnailCacheTest, ALookUpNeedsExactlyTheStoredDate)
{
    auto cache = make();
    const QString path = "/media/clip.mov";
    cache->cacheThumb(picture(64, 36, Qt::red), path, at(1000));
    EXPECT_FALSE(cache->cachedThumbForPath(path, at(1000)).isNull());
    EXPECT_TRUE(cache->cachedThumbForPath(path, at(1001)).isNull());
    EXPECT_TRUE(cache->cachedThumbForPath(path, at(999)).isNull());
    EXPECT_TRUE(cache->cachedThumbForPath("/media/other.mov", at(1000)).isNull());

    // A second store with a new date replaces the first.
    cache->cacheThumb(picture(64, 36, Qt::blue), path, at(2000));
    EXPECT_TRUE(cache->cachedThumbForPath(path, at(1000)).isNull());
    const QImage back = cache->cachedThumbForPath(path, at(2000));
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), QSize(64, 36));
    // Red would leave the blue channel near 0, so a value above 200 proves that the second picture
    // took the place of the first. The bound leaves room for compression loss.
    EXPECT_GT(qBlue(back.pixel(10, 10)), 200);
    EXPECT_EQ(cache->entryCount(), 1);
}

// The calls without a date take the file's modification date both when storing and when looking
// up, so touching the media file is enough to make its thumbnail stale.
TEST_F(ThumbnailCacheTest, ThePathFormsFollowTheFilesModificationDate)
{
    auto cache = make();
    const QString path = mediaFile("clip.mov");
    cache->cacheThumb(picture(32, 32, Qt::green), path);
    EXPECT_FALSE(cache->cachedThumbForPath(path).isNull());

    QFile f(path);
    // Setting a file time needs an open file, and ReadWrite opens it without truncating the
    // content.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Moving the date by a whole minute gives a clear difference even on a file system with coarse
    // time stamps.
    ASSERT_TRUE(f.setFileTime(QFileInfo(path).lastModified().addSecs(60), QFileDevice::FileModificationTime));
    f.close();
    EXPECT_TRUE(cache->cachedThumbForPath(path).isNull());

    // No file, no thumbnail and nothing stored.
    EXPECT_TRUE(cache->cachedThumbForPath(dir.path() + "/gone.mov").isNull());
    // The look-up above would miss in any case for a file that is gone, so the thumbnail file
    // itself is checked to show that nothing was written.
    cache->cacheThumb(picture(8, 8, Qt::red), dir.path() + "/gone.mov");
    EXPECT_FALSE(QFileInfo::exists(thumbFileFor(dir.path() + "/gone.mov")));
}

TEST_F(ThumbnailCacheTest, TheSavedIndexHoldsSecondsSince2001AndLoadsAgain)
{
    {
        auto cache = make();
        cache->cacheThumb(picture(16, 16, Qt::red), "/a.mov", at(12345));
        ASSERT_TRUE(cache->_save());
    }
    const QVariantMap index = PLPropertyList::readFile(dir.path() + "/thumbData_v2.plist").toMap();
    ASSERT_EQ(index.size(), 1);
    EXPECT_EQ(index.value("/a.mov").typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(index.value("/a.mov").toDouble(), 12345.0);

    // This cache has nothing in memory from the first one, so a hit must come from the saved index
    // and the thumbnail file together.
    auto again = make();
    EXPECT_FALSE(again->cachedThumbForPath("/a.mov", at(12345)).isNull());
}

TEST_F(ThumbnailCacheTest, ASaveRewritesTheIndexOnlyWhenItChanged)
{
    const QString index = dir.path() + "/thumbData_v2.plist";
    auto cache = make();
    cache->cacheThumb(picture(16, 16, Qt::red), "/a.mov", at(1));
    ASSERT_TRUE(cache->_save());
    // A mark in the file tells whether the next save wrote it.
    writeBytes(index, "mark");
    // A save with nothing to write still reports success. The mark does not read as a dictionary,
    // so an empty map below means the file was left alone.
    ASSERT_TRUE(cache->_save());
    EXPECT_EQ(PLPropertyList::readFile(index).toMap(), QVariantMap{}) << "rewritten with nothing changed";

    struct Case {
        const char* name;
        std::function<void()> change;
        QStringList keys;   // the index once saved
    };
    // The cases share one cache and build on each other, so their order matters: the second
    // changes the date of the entry the first added, and the third changes nothing in memory but
    // must still write because the file is gone. Keys are listed in ascending order, as QMap
    // returns them.
    const Case cases[] = {
        {"an entry added", [&] { cache->cacheThumb(picture(16, 16, Qt::red), "/b.mov", at(2)); }, {"/a.mov", "/b.mov"}},
        {"a date changed", [&] { cache->cacheThumb(picture(16, 16, Qt::red), "/b.mov", at(3)); }, {"/a.mov", "/b.mov"}},
        {"the file removed", [&] { QFile::remove(index); }, {"/a.mov", "/b.mov"}},
        {"the cache cleared and one stored",
         [&] {
             // The entry comes back with the path and date of the first save, yet the index has to
             // be written again because /b.mov must disappear from it.
             cache->clearThumbnailCache();
             cache->cacheThumb(picture(16, 16, Qt::red), "/a.mov", at(1));
         },
         {"/a.mov"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the change, because one change deletes the index and another clears the
        // cache.
        writeBytes(index, "mark");
        c.change();
        ASSERT_TRUE(cache->_save());
        EXPECT_EQ(PLPropertyList::readFile(index).toMap().keys(), c.keys);
    }
    EXPECT_DOUBLE_EQ(PLPropertyList::readFile(index).toMap().value("/a.mov").toDouble(), 1.0);
}

TEST_F(ThumbnailCacheTest, TheOlderIndexWithDatesIsReadAndTheNextSaveWritesTheCurrentOne)
{
    {
        auto cache = make();
        cache->cacheThumb(picture(16, 16, Qt::red), "/old.mov", at(500));
    }   // never saved: only the thumbnail file is there
    // The older format holds real dates instead of seconds. The string stands where a date is
    // expected, and its entry must not be taken over or spoil the one beside it.
    QVariantMap older{{"/old.mov", at(500)}, {"/wrongType.mov", QStringLiteral("soon")}};
    ASSERT_TRUE(PLPropertyList::writeFile(dir.path() + "/thumbData.plist", older, PLPropertyListFormat::XML));

    // Only the older index exists at this point, so the new cache falls back to it; the save below
    // then turns at(500) into 500.0 in the current file.
    auto cache = make();
    EXPECT_FALSE(cache->cachedThumbForPath("/old.mov", at(500)).isNull());
    EXPECT_EQ(cache->entryCount(), 1);
    ASSERT_TRUE(cache->_save());
    const QVariantMap index = PLPropertyList::readFile(dir.path() + "/thumbData_v2.plist").toMap();
    EXPECT_DOUBLE_EQ(index.value("/old.mov").toDouble(), 500.0);
}

// Loading reconciles both ways: a .jpg file that no entry names is deleted, in either letter case,
// and an entry whose file is gone is forgotten. Files with other extensions are left alone.
TEST_F(ThumbnailCacheTest, LoadDeletesOrphansAndForgetsEntriesWithoutAFile)
{
    QDir().mkpath(thumbs());
    writeBytes(thumbs() + "/ABC.JPG", "x");
    writeBytes(thumbs() + "/abc.jpeg", "x");
    writeBytes(thumbs() + "/notes.txt", "x");
    {
        auto cache = make();
        cache->cacheThumb(picture(16, 16, Qt::red), "/kept.mov", at(1));
        cache->cacheThumb(picture(16, 16, Qt::red), "/lost.mov", at(2));
        // Without this save the next load would know no entries and would delete the thumbnail of
        // /kept.mov as an orphan.
        ASSERT_TRUE(cache->_save());
    }
    ASSERT_TRUE(QFile::remove(thumbFileFor("/lost.mov")));

    auto cache = make();
    EXPECT_FALSE(QFileInfo::exists(thumbs() + "/ABC.JPG"));
    EXPECT_TRUE(QFileInfo::exists(thumbs() + "/abc.jpeg"));
    EXPECT_TRUE(QFileInfo::exists(thumbs() + "/notes.txt"));
    EXPECT_EQ(cache->entryCount(), 1);
    EXPECT_FALSE(cache->cachedThumbForPath("/kept.mov", at(1)).isNull());
}

TEST_F(ThumbnailCacheTest, ACorruptIndexIsDroppedWithALogLineAndItsThumbnailsWithIt)
{
    {
        auto cache = make();
        cache->cacheThumb(picture(16, 16, Qt::red), "/a.mov", at(1));
        ASSERT_TRUE(cache->_save());
    }
    // Begins with the signature of a binary property list but has no valid content after it.
    writeBytes(dir.path() + "/thumbData_v2.plist", "bplist00\xff\xff garbage");
    // The capture has to exist before the cache, because the index is read and the line logged
    // during construction.
    PLLogCapture log;
    auto cache = make();
    EXPECT_TRUE(log.has("dropping unreadable thumbnail index"));
    EXPECT_EQ(cache->entryCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/thumbData_v2.plist"));
    // Without the index no date is known for the thumbnails, so they count as orphans and go with
    // it.
    EXPECT_FALSE(QFileInfo::exists(thumbFileFor("/a.mov")));
    // And it works on.
    cache->cacheThumb(picture(16, 16, Qt::red), "/b.mov", at(2));
    EXPECT_FALSE(cache->cachedThumbForPath("/b.mov", at(2)).isNull());
}

TEST_F(ThumbnailCacheTest, AnUnreadableOrOversizedThumbnailIsDroppedWithALogLine)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // One byte above the limit, the smallest size that must be refused.
    QByteArray huge(PLThumbnailCache::kMaxThumbFileBytes + 1, '\0');
    const Case cases[] = {{"garbage", QByteArray("not a jpeg at all")}, {"empty", QByteArray()}, {"too large", huge}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cache = make();
        cache->cacheThumb(picture(16, 16, Qt::red), "/a.mov", at(1));
        // Damages the file after the store, so the entry still looks valid and only the look-up
        // can find out. The look-up then removes both the entry and the file.
        writeBytes(thumbFileFor("/a.mov"), c.bytes);
        PLLogCapture log;
        EXPECT_TRUE(cache->cachedThumbForPath("/a.mov", at(1)).isNull());
        EXPECT_TRUE(log.has("dropping unreadable thumbnail"));
        EXPECT_EQ(cache->entryCount(), 0);
        EXPECT_FALSE(QFileInfo::exists(thumbFileFor("/a.mov")));
    }
}

// Store and look-up have to agree on one bound: a picture twice as wide as allowed is reduced to
// exactly kMaxThumbSide, which the look-up still accepts.
TEST_F(ThumbnailCacheTest, ABigPictureIsStoredWithinTheSideThatALookUpReads)
{
    auto cache = make();
    cache->cacheThumb(picture(PLThumbnailCache::kMaxThumbSide * 2, 100, Qt::red), "/wide.mov", at(1));
    const QImage back = cache->cachedThumbForPath("/wide.mov", at(1));
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.width(), PLThumbnailCache::kMaxThumbSide);
}

// The look-up of /a moves it behind /b and /c in age. Storing /d makes four entries against a
// limit of three, and trimming goes on below the limit to two, so the oldest two, /b and /c, leave
// with their files.
TEST_F(ThumbnailCacheTest, StoresPastTheLimitDropTheLeastRecentlyUsed)
{
    auto cache = make(PLThumbnailCache::Limits{/*maxEntries*/ 3, /*maxBytes*/ qint64(1) << 30});
    cache->cacheThumb(picture(8, 8, Qt::red), "/a", at(1));
    cache->cacheThumb(picture(8, 8, Qt::red), "/b", at(1));
    cache->cacheThumb(picture(8, 8, Qt::red), "/c", at(1));
    ASSERT_FALSE(cache->cachedThumbForPath("/a", at(1)).isNull());   // a is now the most recent
    cache->cacheThumb(picture(8, 8, Qt::red), "/d", at(1));

    EXPECT_EQ(cache->entryCount(), 2);
    EXPECT_FALSE(cache->cachedThumbForPath("/a", at(1)).isNull());
    EXPECT_FALSE(cache->cachedThumbForPath("/d", at(1)).isNull());
    EXPECT_FALSE(QFileInfo::exists(thumbFileFor("/b")));
    EXPECT_FALSE(QFileInfo::exists(thumbFileFor("/c")));
}

TEST_F(ThumbnailCacheTest, TheByteLimitBoundsTheFolder)
{
    // The size of an encoded thumbnail depends on the encoder, so it is measured first and the
    // limit is set to four of them. Clearing the probe leaves the shared folder empty for the
    // cache under test.
    auto probe = make();
    probe->cacheThumb(picture(64, 64, Qt::red), "/probe", at(1));
    const qint64 one = probe->byteCount();
    ASSERT_GT(one, 0);
    probe->clearThumbnailCache();

    auto cache = make(PLThumbnailCache::Limits{1000, one * 4});
    // Twenty equal pictures come to five times the byte limit, while the entry limit of 1000 stays
    // out of reach.
    for (int i = 0; i < 20; ++i)
        cache->cacheThumb(picture(64, 64, Qt::red), QString("/f%1").arg(i), at(1));
    EXPECT_LE(cache->byteCount(), one * 4);
    // The newest thumbnail must survive the trimming that its own store sets off.
    EXPECT_FALSE(cache->cachedThumbForPath("/f19", at(1)).isNull());
    // A dropped entry that left its file behind would show as a surplus here.
    EXPECT_EQ(QDir(thumbs()).entryList(QDir::Files).size(), cache->entryCount());
}

TEST_F(ThumbnailCacheTest, ClearingLeavesAnEmptyCacheThatStillStores)
{
    auto cache = make();
    cache->cacheThumb(picture(16, 16, Qt::red), "/a.mov", at(1));
    // Puts an index on disk, so that the check for its removal below means something.
    ASSERT_TRUE(cache->_save());
    cache->clearThumbnailCache();
    EXPECT_EQ(cache->entryCount(), 0);
    EXPECT_TRUE(QDir(thumbs()).exists());
    EXPECT_TRUE(QDir(thumbs()).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/thumbData_v2.plist"));
    cache->cacheThumb(picture(16, 16, Qt::red), "/b.mov", at(1));
    EXPECT_FALSE(cache->cachedThumbForPath("/b.mov", at(1)).isNull());
}

// A null picture, a null path and an invalid date are each refused before anything is written, so
// neither an entry nor a stray file appears.
TEST_F(ThumbnailCacheTest, NothingIsStoredForAMissingPictureOrPathOrDate)
{
    auto cache = make();
    cache->cacheThumb(QImage(), "/a", at(1));
    cache->cacheThumb(picture(8, 8, Qt::red), QString(), at(1));
    cache->cacheThumb(picture(8, 8, Qt::red), "/a", QDateTime());
    EXPECT_EQ(cache->entryCount(), 0);
    EXPECT_TRUE(QDir(thumbs()).entryList(QDir::Files).isEmpty());
}

// Only the location and identity are checked and nothing is stored, because this one instance is
// shared by the whole process.
TEST_F(ThumbnailCacheTest, TheGlobalCacheLivesUnderTheCacheFolder)
{
    PLThumbnailCache& cache = PLThumbnailCache::global();
    EXPECT_TRUE(cache.thumbnailFolder().endsWith("/Mirx/FileThumbs"));
    EXPECT_TRUE(cache.thumbnailFolder().startsWith(qEnvironmentVariable("XDG_CACHE_HOME")));
    EXPECT_EQ(&cache, &PLThumbnailCache::global());
}

} // namespace
