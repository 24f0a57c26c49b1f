/*
 * Tests the metadata index from the outside, with real files in temporary folders, real SQLite
 * files and a watcher of the tests' own. The fixture lays out a small media folder and opens an
 * index on it. Its tests then crawl, change the disk and compare what queries and lookups answer,
 * as paths relative to that folder. Changes reach the index either directly through refreshFolder
 * or through the watcher on other threads, so the tests that rely on the watcher poll with
 * PLWaitFor. Where two threads must meet in a certain order, a test hooks the kind-naming seam,
 * which runs between a listing and its writing. The last test works without the fixture, because
 * it has to spoil an index file before the index opens it.
 */
#include "platform/metadata/PLMetadataIndex.h"

#include "platform/files/PLKQueueCenter.h"
#include "platform/files/PLVolumeGuard.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/metadata/PLMetadataKeys.h"
#include "platform/metadata/PLMetadataQuery.h"
#include "platform/metadata/PLMetadataSeams.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"

#include <QDir>
#include <QFile>
#include <QSizeF>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <sqlite3.h>
#include <sys/inotify.h>

using namespace PLMetadataKeys;

namespace {

// Makes missing parent folders, so one call can create a new folder with a file in it, and
// replaces earlier content. The file is closed on return, so its bytes can be listed by then. A
// failed ASSERT leaves only this helper; the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    f.write(bytes);
}

// 16 bytes, which the size check on a.png relies on. They are enough for typing by content:
// "noext" holds them without a suffix and is expected to be a PNG.
const QByteArray kPNG = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");

// A media folder: typed by name and by bytes, hidden entries, a link back to itself and a link
// to nothing.
class PLMetadataIndexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(media.isValid() && store.isValid());
        // paths() cuts root.size() characters off the front of a record's path, so this must be
        // the spelling the index reports. The canonical form has no links or dots left that could
        // make the two differ.
        root = QDir(media.path()).canonicalPath();
        writeFile(root + "/a.png", kPNG);
        writeFile(root + "/b.mov", "moov");
        writeFile(root + "/notes.txt", "hello");
        writeFile(root + "/noext", kPNG);
        writeFile(root + "/.hidden.png", kPNG);
        // A visible name inside a hidden folder: it must stay out because its folder is never
        // listed, not because of its own name.
        writeFile(root + "/.cache/c.png", kPNG);
        writeFile(root + "/sub/c.jpg", "jpg");
        writeFile(root + "/sub/deeper/d.gif", "GIF89a");
        ASSERT_TRUE(QFile::link(root, root + "/loop"));
        ASSERT_TRUE(QFile::link(root + "/nowhere", root + "/dangling"));
        center = PLKQueueCenter::create();
        ASSERT_TRUE(center);
        // The index keeps a plain pointer to this center, so the center has to outlive it.
        index = PLMetadataIndex::create(dbPath(), PLMetadataIndex::Options{center.get(), true});
        ASSERT_TRUE(index);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed ASSERT in SetUp, when there may be no index yet.
        if (index)
            index->prepareToBeDeleted();
        // The index goes first, as it still points at the center.
        index.reset();
        center.reset();
        // Degraded marks and seams are not held by the fixture. Left in place, they would carry
        // over into the next test.
        PLVolumeGuard::clearAllDegradedVolumes();
        PLSeams::resetAll();
    }
    // The database lies in a folder of its own, so writing it neither adds entries to the crawled
    // folder nor wakes its watches.
    QString dbPath() const { return store.filePath("MetadataIndex.sqlite"); }
    // Turns records into paths relative to the root, in the order given: root + "/sub/c.jpg"
    // becomes "/sub/c.jpg". It expects records that lie below the root.
    QStringList paths(const QList<QVariantMap>& records) const
    {
        QStringList out;
        for (const QVariantMap& r : records)
            out.append(r.value(kMDItemPath).toString().mid(root.size()));
        return out;
    }
    // Whether the watcher has the folder's watch in place (requests take effect on its thread).
    bool watching(const QString& folder) const
    {
        // Reads a copy of the entries, since the watcher works on them from its own thread. An
        // entry without a descriptor (below zero) does not count: its watch is not in place yet.
        for (const auto& e : center->entries().lockCreateArrayCopy())
            if (e->path() == folder && e->fd() >= 0)
                return true;
        return false;
    }
    QStringList matching(const QString& query, const QStringList& scopes) const
    {
        return paths(index->recordsMatching(PLMetadataQuery::predicateForQueryString(query), scopes));
    }

    // Members are destroyed in reverse order, so the index and the center are gone before the
    // temporary folders are removed.
    QTemporaryDir media, store;
    QString root;
    std::unique_ptr<PLKQueueCenter> center;
    std::shared_ptr<PLMetadataIndex> index;
};

TEST_F(PLMetadataIndexTest, CrawlStoresTypedEntriesAndSkipsHiddenOnesAndLinkLoops)
{
    EXPECT_EQ(index->indexFolder(root), 10);   // 7 visible in the root, 2 in sub, 1 in deeper
    // The root has a row too, but a scope means what lies below it, so the root is not in this
    // list. "/loop" and "/dangling" appear as entries themselves, with nothing below them.
    EXPECT_EQ(paths(index->recordsMatching(nullptr, {root})),
              (QStringList{"/a.png", "/b.mov", "/dangling", "/loop", "/noext", "/notes.txt", "/sub", "/sub/c.jpg",
                           "/sub/deeper", "/sub/deeper/d.gif"}));
    EXPECT_EQ(index->roots(), QStringList{root});
    EXPECT_TRUE(index->isIndexed(root + "/sub/deeper"));
    // absoluteFilePath does not tidy the path, so the question asked is root + "/..". That begins
    // with the root's text but names its parent, which a plain prefix comparison would get wrong.
    EXPECT_FALSE(index->isIndexed(QDir(root).absoluteFilePath("..")));

    const std::optional<QVariantMap> png = index->recordForPath(root + "/a.png");
    ASSERT_TRUE(png);
    EXPECT_EQ(png->value(kMDItemFSName).toString(), QStringLiteral("a.png"));
    EXPECT_EQ(png->value(kMDItemContentType).toString(), QStringLiteral("public.png"));
    EXPECT_TRUE(png->value(kMDItemContentTypeTree).toStringList().contains("public.image"));
    EXPECT_EQ(png->value(kMDItemKind).toString(), QStringLiteral("PNG image"));
    EXPECT_EQ(png->value(kMDItemFSSize).toLongLong(), kPNG.size());
    EXPECT_TRUE(png->value(kMDItemContentModificationDate).toDateTime().isValid());
    EXPECT_EQ(index->recordForPath(root + "/noext")->value(kMDItemContentType).toString(), QStringLiteral("public.png"));
    // A link is typed by what it leads to: a folder here, while the link to nothing stays a
    // symlink.
    EXPECT_EQ(index->recordForPath(root + "/loop")->value(kMDItemContentType).toString(), QStringLiteral("public.folder"));
    EXPECT_EQ(index->recordForPath(root + "/dangling")->value(kMDItemContentType).toString(), QStringLiteral("public.symlink"));
    EXPECT_EQ(index->recordForPath(root)->value(kMDItemContentType).toString(), QStringLiteral("public.folder"));
    EXPECT_FALSE(index->recordForPath(root + "/.hidden.png"));
    EXPECT_FALSE(index->recordForPath(root + "/loop/a.png"));

    // Crawling again changes nothing and adds no second root.
    EXPECT_EQ(index->indexFolder(root), 10);
    // The 10 entries and the row of the root itself, which indexFolder does not count.
    EXPECT_EQ(index->recordCount(), 11);
    EXPECT_EQ(index->roots(), QStringList{root});
}

TEST_F(PLMetadataIndexTest, QueriesAnswerByScopeKindAndName)
{
    ASSERT_GT(index->indexFolder(root), 0);
    const QString images = "kMDItemContentType == \"public.image\"";
    // The comparison holds for the whole type tree: a.png has the type public.png and matches
    // through public.image above it.
    EXPECT_EQ(matching(images, {root}), (QStringList{"/a.png", "/noext", "/sub/c.jpg", "/sub/deeper/d.gif"}));
    EXPECT_EQ(matching(images, {root + "/sub"}), (QStringList{"/sub/c.jpg", "/sub/deeper/d.gif"}));
    // Scopes that overlap or repeat must not yield a record twice.
    EXPECT_EQ(matching(images, {root + "/sub", root + "/sub/deeper", root + "/sub"}),
              (QStringList{"/sub/c.jpg", "/sub/deeper/d.gif"}));
    EXPECT_EQ(matching(images, {kMDQueryScopeComputer}).size(), 4);
    EXPECT_TRUE(matching(images, {"/nonexistent-scope"}).isEmpty());
    EXPECT_TRUE(matching(images, {"relative/scope"}).isEmpty());
    // The trailing c ignores case, so "*.MOV" finds b.mov.
    EXPECT_EQ(matching("kMDItemFSName == \"*.MOV\"c", {root}), QStringList{"/b.mov"});
    EXPECT_EQ(matching("kMDItemContentType == \"public.movie\" || kMDItemFSName == \"notes*\"", {root}),
              (QStringList{"/b.mov", "/notes.txt"}));
    EXPECT_EQ(index->recordsMatching(nullptr, {root}, 3).size(), 3);
}

TEST_F(PLMetadataIndexTest, DepthLimitsTheCrawl)
{
    // Depth 1 lists the root (7 entries) and sub (2), which makes 9. The folder deeper is stored
    // as an entry of sub but not listed itself, so d.gif is absent and deeper does not count as
    // indexed.
    EXPECT_EQ(index->indexFolder(root, 1), 9);
    EXPECT_TRUE(index->recordForPath(root + "/sub/deeper"));
    EXPECT_FALSE(index->recordForPath(root + "/sub/deeper/d.gif"));
    EXPECT_FALSE(index->isIndexed(root + "/sub/deeper"));
    EXPECT_EQ(index->indexFolder(root + "/missing"), -1);
    EXPECT_EQ(index->indexFolder("relative"), -1);
}

TEST_F(PLMetadataIndexTest, TheWatcherKeepsTheIndexCurrent)
{
    ASSERT_GT(index->indexFolder(root), 0);
    auto has = [&](const QString& p) { return index->recordForPath(root + p).has_value(); };
    // A change made before the watches are in place could also be found by the listing that
    // follows their placement. Waiting first makes the steps below depend on watch events.
    ASSERT_TRUE(PLWaitFor([&] { return watching(root) && watching(root + "/sub/deeper"); }));

    writeFile(root + "/new.png", kPNG);
    EXPECT_TRUE(PLWaitFor([&] { return has("/new.png"); }));
    QFile::remove(root + "/a.png");
    EXPECT_TRUE(PLWaitFor([&] { return !has("/a.png"); }));
    writeFile(root + "/sub/deeper/e.gif", "GIF89a");
    EXPECT_TRUE(PLWaitFor([&] { return has("/sub/deeper/e.gif"); }));
    // A new folder is crawled, and watched in turn.
    writeFile(root + "/later/f.jpg", "jpg");
    EXPECT_TRUE(PLWaitFor([&] { return has("/later/f.jpg"); }));
    // f.jpg came along with its new folder, so listing that folder was enough to find it. g.jpg is
    // written only once the folder has its own watch, and so tests that watch.
    ASSERT_TRUE(PLWaitFor([&] { return watching(root + "/later"); }));
    writeFile(root + "/later/g.jpg", "jpg");
    EXPECT_TRUE(PLWaitFor([&] { return has("/later/g.jpg"); }));
    // A vanished folder takes everything below it along.
    ASSERT_TRUE(QDir(root + "/sub").removeRecursively());
    EXPECT_TRUE(PLWaitFor([&] { return !has("/sub") && !has("/sub/c.jpg") && !has("/sub/deeper/e.gif"); }));
    // A renamed file: the old name leaves, the new one comes.
    ASSERT_TRUE(QFile::rename(root + "/notes.txt", root + "/renamed.txt"));
    EXPECT_TRUE(PLWaitFor([&] { return !has("/notes.txt") && has("/renamed.txt"); }));
}

TEST_F(PLMetadataIndexTest, ChangesArePostedWithTheirPaths)
{
    // The handler runs on the thread that made the change: this one for the direct calls, the
    // index's queue for watch events.
    std::mutex lock;
    QStringList added, removed;
    // The token is declared after the lock and the lists that the handler refers to, so it is
    // destroyed before them.
    PLObserverToken token(NotificationCenter::defaultCenter().addObserver(
        PLMetadataIndex::PLMetadataIndexChangedNotification, index.get(), [&](const PLNotification& n) {
            std::lock_guard g(lock);
            added += n.userInfo.value("added").toStringList();
            removed += n.userInfo.value("removed").toStringList();
        }));
    const quint64 before = index->generation();
    ASSERT_GT(index->indexFolder(root), 0);
    EXPECT_GT(index->generation(), before);
    {
        // The lock is held for this block only. refreshFolder below posts on this same thread, and
        // the handler would then wait forever for a mutex its own thread holds.
        std::lock_guard g(lock);
        EXPECT_TRUE(added.contains(root + "/sub/c.jpg"));
    }
    QFile::remove(root + "/b.mov");
    index->refreshFolder(root);
    std::lock_guard g(lock);
    // The watcher may list the root for the same deletion. Comparing the whole list also catches a
    // removal that is told twice.
    EXPECT_EQ(removed, QStringList{root + "/b.mov"});
}

TEST_F(PLMetadataIndexTest, TheLibraryValuesLastUntilTheContentChanges)
{
    ASSERT_GT(index->indexFolder(root), 0);
    const QString movie = root + "/b.mov";
    // The call succeeds although the last three values are not taken: the unusable ones are left
    // out and do not spoil the rest. The width goes in as an integer and the height as a double;
    // numbers are read back as doubles.
    EXPECT_TRUE(index->setValuesForPath(movie, {{kMDItemMirxKind, "Movie"},
                                                {kMDItemPixelWidth, 1920},
                                                {kMDItemPixelHeight, 1080.0},
                                                {kMDItemDurationSeconds, 12.5},
                                                {kMDItemKeywords, QStringList{"beach", "sunset"}},
                                                {"video_synopsis_descriptors", QStringList{"Red Car"}},
                                                {"kMDItemFSName", "forged.mov"},      // read from the disk only
                                                {"badNumber", qQNaN()},              // not a plain value
                                                {"object", QVariant::fromValue(QSizeF(1, 2))}}));
    std::optional<QVariantMap> r = index->recordForPath(movie);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->value(kMDItemMirxKind).toString(), QStringLiteral("Movie"));
    EXPECT_EQ(r->value(kMDItemPixelWidth).toDouble(), 1920.0);
    EXPECT_EQ(r->value(kMDItemDurationSeconds).toDouble(), 12.5);
    EXPECT_EQ(r->value(kMDItemKeywords).toStringList(), (QStringList{"beach", "sunset"}));
    EXPECT_EQ(r->value("video_synopsis_descriptors").toStringList(), QStringList{"Red Car"});
    EXPECT_EQ(r->value(kMDItemFSName).toString(), QStringLiteral("b.mov"));
    EXPECT_FALSE(r->contains("badNumber"));
    EXPECT_FALSE(r->contains("object"));
    EXPECT_EQ(matching("kMDItemKeywords == \"sun*\"c && kMDItemPixelWidth >= 1920", {root}), QStringList{"/b.mov"});
    EXPECT_EQ(matching("kMDItemMirxKind == \"Movie\"", {root}), QStringList{"/b.mov"});

    EXPECT_TRUE(index->setValuesForPath(movie, {{kMDItemKeywords, QVariant()}}));
    EXPECT_FALSE(index->recordForPath(movie)->contains(kMDItemKeywords));
    EXPECT_FALSE(index->setValuesForPath(root + "/unknown.mov", {{kMDItemMirxKind, "Movie"}}));

    // 14 bytes replace the 4 of "moov", so the file differs in size even if its date has not
    // visibly moved.
    writeFile(movie, "a longer movie");   // new content: what the library said no longer holds
    index->refreshFolder(root);
    r = index->recordForPath(movie);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->contains(kMDItemMirxKind));
    EXPECT_FALSE(r->contains(kMDItemPixelWidth));
}

TEST_F(PLMetadataIndexTest, TheLibraryNamesKindsWhileCrawling)
{
    // The hook gets a record that is already typed, so it can decide by the type tree. Its answer
    // becomes the record's kMDItemMirxKind, which the query below reads.
    PLMetadataSeams::kindForRecord.set([](const QVariantMap& record) {
        return record.value(kMDItemContentTypeTree).toStringList().contains("public.image") ? QStringLiteral("Image")
                                                                                             : QString();
    });
    ASSERT_GT(index->indexFolder(root), 0);
    EXPECT_EQ(matching("kMDItemMirxKind == \"Image\"", {root}), (QStringList{"/a.png", "/noext", "/sub/c.jpg", "/sub/deeper/d.gif"}));
}

TEST_F(PLMetadataIndexTest, ARootCountsAsIndexedOnceACrawlOfItEnded)
{
    // Stopped after its first folder: what it stored stays, but searches do not take it as done.
    int checks = 0;
    // The first check makes checks 1 and lets the root be listed (7 entries); the second makes it
    // 2 and stops the crawl before sub.
    EXPECT_EQ(index->indexFolder(root, PLMetadataIndex::kDefaultDepth, [&] { return ++checks > 1; }), 7);
    EXPECT_EQ(index->roots(), QStringList{root});
    EXPECT_FALSE(index->isIndexed(root));
    EXPECT_TRUE(index->recordForPath(root + "/a.png"));
    EXPECT_FALSE(index->recordForPath(root + "/sub/c.jpg"));
    // The answer is 10 and not 3: a repeated crawl also counts the entries that were stored
    // before.
    EXPECT_EQ(index->indexFolder(root), 10);
    EXPECT_TRUE(index->isIndexed(root + "/sub"));
    EXPECT_TRUE(index->recordForPath(root + "/sub/deeper/d.gif"));
}

TEST_F(PLMetadataIndexTest, AnOlderListingIsNeverWrittenOverANewerOne)
{
    // While the crawl names the kinds of its first listing, the file goes and a later listing of
    // the folder is written: the crawl's listing, which still has the file, must not bring it back.
    bool inside = false;
    // refreshFolder lists the root again and so calls this hook again. The flag is set before that
    // call, or the hook would enter itself without end. Calling back into the index from here
    // works only because it holds no lock while calling out.
    PLMetadataSeams::kindForRecord.set([&](const QVariantMap&) {
        if (!inside) {
            inside = true;
            QFile::remove(root + "/b.mov");
            index->refreshFolder(root);
        }
        return QString();
    });
    ASSERT_GT(index->indexFolder(root), 0);
    EXPECT_FALSE(index->recordForPath(root + "/b.mov"));
    EXPECT_TRUE(index->recordForPath(root + "/a.png"));
    // Dropping the outdated listing of the root must not end the crawl: the folders below are
    // still listed and stored.
    EXPECT_TRUE(index->recordForPath(root + "/sub/deeper/d.gif"));
}

TEST_F(PLMetadataIndexTest, AFolderListedBeforeItsWatchTookEffectIsListedAgain)
{
    // The watcher puts the root's watch in place only after a file came in behind the listing.
    std::mutex lock;
    std::condition_variable cv;
    bool release = false;
    // Stands in for the real call that adds a watch and holds back the root's alone. The predicate
    // covers both orders: if release is already true when the watcher arrives, it does not wait.
    auto slowCenter = PLKQueueCenter::create([&](int fd, const char* path, uint32_t mask) {
        if (QFile::decodeName(path) == root) {
            std::unique_lock l(lock);
            cv.wait(l, [&] { return release; });
        }
        return inotify_add_watch(fd, path, mask);
    });
    ASSERT_TRUE(slowCenter);
    auto watched = PLMetadataIndex::create(store.filePath("slow.sqlite"), PLMetadataIndex::Options{slowCenter.get(), true});
    ASSERT_TRUE(watched);
    // The listing is already taken when this runs, so late.png is not in it, and the watch is let
    // through only after the file exists, so no event tells of it. Only a second listing can find
    // it. That listing calls the hook again, which by then finds release set and writes nothing.
    PLMetadataSeams::kindForRecord.set([&](const QVariantMap&) {
        std::lock_guard g(lock);
        if (!release) {
            writeFile(root + "/late.png", kPNG);
            release = true;
            cv.notify_all();
        }
        return QString();
    });
    ASSERT_GT(watched->indexFolder(root, 0), 0);
    // Checked without polling: the second listing has to be done before indexFolder returns.
    EXPECT_TRUE(watched->recordForPath(root + "/late.png"));
    watched->prepareToBeDeleted();
    watched.reset();
    slowCenter.reset();
}

TEST_F(PLMetadataIndexTest, RootsOutliveTheIndexObjectAndCanBeRemoved)
{
    ASSERT_GT(index->indexFolder(root + "/sub"), 0);
    ASSERT_GT(index->indexFolder(root + "/sub/deeper"), 0);
    index->prepareToBeDeleted();
    index.reset();
    // Opened without watching and without a new crawl, so the roots and rows below can only come
    // from the file.
    index = PLMetadataIndex::create(dbPath(), PLMetadataIndex::Options{center.get(), false});
    ASSERT_TRUE(index);
    EXPECT_EQ(index->roots(), (QStringList{root + "/sub", root + "/sub/deeper"}));
    EXPECT_TRUE(index->recordForPath(root + "/sub/c.jpg"));
    // The inner root keeps its rows when the outer one goes.
    index->removeRoot(root + "/sub");
    EXPECT_EQ(index->roots(), QStringList{root + "/sub/deeper"});
    EXPECT_FALSE(index->recordForPath(root + "/sub/c.jpg"));
    // d.gif lay under both roots, and the remaining one still covers it; c.jpg lay under the outer
    // one only.
    EXPECT_TRUE(index->recordForPath(root + "/sub/deeper/d.gif"));
    index->removeRoot(root + "/sub/deeper");
    EXPECT_EQ(index->recordCount(), 0);
}

TEST_F(PLMetadataIndexTest, AVolumeThatStoppedAnsweringIsLeftAlone)
{
    ASSERT_GT(index->indexFolder(root), 0);
    // Only the mark is set; the folder itself still answers. So the -1 and the surviving row of
    // a.png, whose file is really deleted, show that the index heeds the mark.
    PLVolumeGuard::markVolumeDegradedForPath(root);
    EXPECT_EQ(index->indexFolder(root), -1);
    QFile::remove(root + "/a.png");
    index->refreshFolder(root);   // no answer is not an absence
    EXPECT_TRUE(index->recordForPath(root + "/a.png"));
}

// One way to spoil an index file: make leaves the bad file at the path before the index under test
// opens it, and name labels a failure.
struct Damage {
    const char* name;
    std::function<void(const QString& path)> make;
};

TEST(PLMetadataIndexFile, AnUnreadableIndexIsSetAsideAndRebuilt)
{
    const Damage damages[] = {
        {"not a database", [](const QString& p) { writeFile(p, QByteArray(4096, 'z')); }},
        {"a truncated database",
         [](const QString& p) {
             {
                 // The inner block closes this index before its file is overwritten.
                 auto i = PLMetadataIndex::create(p, PLMetadataIndex::Options{nullptr, false});
                 ASSERT_TRUE(i);
             }
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             // SQLite's file header is 100 bytes long. Keeping it puts the damage behind an intact
             // header, unlike the first case, where the header is wrong too. Shrinking the file to
             // 0 also moves the position back, so the header is written at the start again.
             const QByteArray head = f.read(100);
             f.resize(0);
             f.write(head);
             f.write(QByteArray(8192, '\xff'));
         }},
        {"another layout",
         [](const QString& p) {
             sqlite3* db = nullptr;
             ASSERT_EQ(sqlite3_open(QFile::encodeName(p).constData(), &db), SQLITE_OK);
             // A sound database, but with a different items table and version number, so it must
             // be refused for its layout and not for damage.
             sqlite3_exec(db, "CREATE TABLE items (x); PRAGMA user_version = 7;", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("MetadataIndex.sqlite");
        d.make(path);
        // Starts after make, which in one case opens an index itself, so the line looked for comes
        // from the opening under test.
        PLLogCapture log;
        auto index = PLMetadataIndex::create(path, PLMetadataIndex::Options{nullptr, false});
        ASSERT_TRUE(index);
        EXPECT_TRUE(log.has("is unreadable"));
        EXPECT_TRUE(QFile::exists(path + ".damaged"));
        EXPECT_EQ(index->recordCount(), 0);
        // The folder holds at least the index file itself, so a positive count shows that the
        // rebuilt index can be written.
        EXPECT_GT(index->indexFolder(dir.path()), 0);
    }
}

} // namespace
