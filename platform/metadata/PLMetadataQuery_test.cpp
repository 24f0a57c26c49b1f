#include "platform/metadata/PLMetadataQuery.h"

#include "platform/files/PLKQueueCenter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/metadata/PLMetadataIndex.h"
#include "platform/metadata/PLMetadataItem.h"
#include "platform/metadata/PLMetadataKeys.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <mutex>

using namespace PLMetadataKeys;

namespace {

QVariantMap movieRecord()
{
    return {{kMDItemPath, "/m/Red Car.mov"},
            {kMDItemFSName, "Red Car.mov"},
            {kMDItemContentType, "com.apple.quicktime-movie"},
            {kMDItemContentTypeTree, QStringList{"com.apple.quicktime-movie", "public.movie", "public.data"}},
            {kMDItemKind, "QuickTime movie"},
            {kMDItemPixelWidth, 1920},
            {kMDItemKeywords, QStringList{"Blue", "Sky"}}};
}

struct QueryCase {
    const char* query;
    bool expected;
};

TEST(PLMetadataQueryLanguage, ComparisonsOverARecord)
{
    const QueryCase cases[] = {
        {"kMDItemFSName == \"*car*\"cd", true},
        {"kMDItemFSName == \"*car*\"", false},
        {"kMDItemFSName = \"Red Car.mov\"", true},
        {"kMDItemFSName != \"Red Car.mov\"", false},
        {"kMDItemFSName == 'red car.mov'c", true},
        {"kMDItemFSName == \"Red?Car.mov\"", false},   // "?" is literal here
        {"kMDItemFSName == \"Red\\*\"", false},        // and so is an escaped "*"
        {"kMDItemFSName == \"R?d*\"", false},           // also beside a "*"
        {"kMDItemFSName != \"R?d*\"c", true},
        {"kMDItemContentType = \"public.movie\"cd", true},   // an exact type tests the tree
        {"kMDItemContentType == \"com.apple.quicktime-movie\"", true},
        {"kMDItemContentType == \"public.image\"", false},
        {"kMDItemContentType == \"com.apple.*\"", true},     // a pattern tests the type itself
        {"kMDItemContentType == \"public.*\"", false},
        {"kMDItemKind != 'Application'", true},
        {"kMDItemSupportFileType != 'MDSystemFile'", true},   // no such attribute passes "!="
        {"kMDItemSupportFileType == 'MDSystemFile'", false},
        {"kMDItemPixelWidth > 1000", true},
        {"kMDItemPixelWidth <= 1000", false},
        {"kMDItemPixelWidth == -3", false},
        {"kMDItemKeywords == \"blue\"c", true},
        {"kMDItemKeywords == \"green\"c", false},
        {"* == \"*sky*\"c", true},
        {"(false)", false},
        {"true", true},
        {"!(kMDItemFSName == \"x\")", true},
        {"kMDItemFSName == \"*car*\"cdw || false", true},
        // What the search file sends: the user's query, the exclusions and the kinds.
        {"(kMDItemFSName == \"*car*\"cd) && ((kMDItemKind != 'Application') && (kMDItemSupportFileType != "
         "'MDSystemFile') && (kMDItemContentType != 'com.apple.mail.emlx') && (kMDItemContentType != "
         "'public.vcard') && (kMDItemContentType != 'com.apple.application-bundle')) && "
         "(((kMDItemContentType = \"com.apple.quicktime-movie\"cd)||(kMDItemContentType = \"public.mpeg-4\"cd)))",
         true},
        {"(kMDItemFSName == \"*car*\"cd) && ((kMDItemContentType = \"public.image\"cd))", false},
    };
    const QVariantMap r = movieRecord();
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.query);
        const PLPredicatePtr p = PLMetadataQuery::predicateForQueryString(QString::fromUtf8(c.query));
        ASSERT_TRUE(p);
        EXPECT_EQ(p->evaluateWithObject(r), c.expected);
    }
    for (const char* bad : {"", "kMDItemFSName ==", "kMDItemFSName LIKE \"x\"", "InRange(kMDItemFSSize, 1, 2)",
                            "kMDItemFSName == \"x\"q", "kMDItemFSName == \"x\" &&", "(kMDItemFSName == \"x\""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(PLMetadataQuery::predicateForQueryString(QString::fromUtf8(bad)));
    }
}

TEST(PLMetadataQueryLanguage, PredicatesForObjectsBecomeIndexFriendly)
{
    const QVariantMap r = movieRecord();
    const PLPredicatePtr type = PLPredicate::predicateWithFormat("kMDItemContentType == 'public.movie'");
    EXPECT_FALSE(type->evaluateWithObject(r));
    EXPECT_TRUE(PLMetadataQuery::spotlightFriendlyPredicate(type)->evaluateWithObject(r));
    const PLPredicatePtr keyword = PLPredicate::predicateWithFormat("kMDItemKeywords ==[c] 'sky' AND kMDItemKind != 'Application'");
    EXPECT_FALSE(keyword->evaluateWithObject(r));
    EXPECT_TRUE(PLMetadataQuery::spotlightFriendlyPredicate(keyword)->evaluateWithObject(r));
    EXPECT_FALSE(PLMetadataQuery::spotlightFriendlyPredicate(nullptr));
}

// Notifications of one query, as the search thread posts them.
class Recorder {
public:
    explicit Recorder(const PLMetadataQuery* query)
    {
        for (const QString& name : {NSMetadataQueryDidStartGatheringNotification, NSMetadataQueryGatheringProgressNotification,
                                    NSMetadataQueryDidFinishGatheringNotification, NSMetadataQueryDidUpdateNotification})
            tokens_.emplace_back(NotificationCenter::defaultCenter().addObserver(name, query, [this, query](const PLNotification& n) {
                std::lock_guard g(lock_);
                names_.append(n.name);
                if (n.name == NSMetadataQueryDidFinishGatheringNotification) {
                    // Results are read while the finish notification is handled.
                    for (const auto& item : const_cast<PLMetadataQuery*>(query)->results())
                        finished_.append(item->valueForAttribute(kMDItemFSName).toString());
                }
                if (n.name == NSMetadataQueryDidUpdateNotification)
                    for (const QVariant& r : n.userInfo.value(kMDQueryUpdateAddedItems).toList())
                        added_.append(r.toMap().value(kMDItemFSName).toString());
            }));
    }
    int count(const QString& name) const
    {
        std::lock_guard g(lock_);
        return int(names_.count(name));
    }
    QStringList names() const { std::lock_guard g(lock_); return names_; }
    QStringList finished() const { std::lock_guard g(lock_); return finished_; }
    QStringList added() const { std::lock_guard g(lock_); return added_; }

private:
    mutable std::mutex lock_;
    QStringList names_, finished_, added_;
    std::vector<PLObserverToken> tokens_;
};

void writeFile(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A temporary folder of generated media, searched through an index of its own.
class PLMetadataQueryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(media.isValid() && store.isValid());
        root = QDir(media.path()).canonicalPath();
        writeFile(root + "/beach clip.mov", "moov");
        writeFile(root + "/Beach.png", QByteArray::fromHex("89504e470d0a1a0a"));
        writeFile(root + "/notes.txt", "text");
        writeFile(root + "/stills/clip 2.jpg", "jpg");
        center = PLKQueueCenter::create();
        index = PLMetadataIndex::create(store.filePath("index.sqlite"), PLMetadataIndex::Options{center.get(), true});
        ASSERT_TRUE(index);
        query = PLMetadataQuery::create();
        query->setIndex(index);
        query->setSearchScopes({root});
    }
    void TearDown() override
    {
        query->prepareToBeDeleted();
        EXPECT_TRUE(PLWaitFor([&] { return !query->searchThreadRunning(); }));
        query.reset();
        // Every search let go of the index, so that it goes before the watcher it uses.
        EXPECT_TRUE(PLWaitFor([&] { return index.use_count() == 1; }));
        index->prepareToBeDeleted();
        index.reset();
        center.reset();
    }
    bool finished(const Recorder& r, int times = 1)
    {
        return PLWaitFor([&] { return r.count(NSMetadataQueryDidFinishGatheringNotification) >= times; });
    }

    QTemporaryDir media, store;
    QString root;
    std::unique_ptr<PLKQueueCenter> center;
    std::shared_ptr<PLMetadataIndex> index;
    std::shared_ptr<PLMetadataQuery> query;
};

TEST_F(PLMetadataQueryTest, FindsByNameInAFolderCrawledForTheSearch)
{
    EXPECT_FALSE(index->isIndexed(root));
    Recorder rec(query.get());
    query->setQueryString("kMDItemFSName == \"*clip*\"cd");
    ASSERT_TRUE(query->startQuery());
    EXPECT_TRUE(query->isStarted());
    ASSERT_TRUE(finished(rec));
    EXPECT_EQ(rec.finished(), (QStringList{"beach clip.mov", "clip 2.jpg"}));
    EXPECT_EQ(rec.names(), (QStringList{NSMetadataQueryDidStartGatheringNotification, NSMetadataQueryDidFinishGatheringNotification}));
    EXPECT_TRUE(index->isIndexed(root));
    // Without live updates the search ends after gathering, and its results with it.
    EXPECT_TRUE(PLWaitFor([&] { return query->isStopped(); }));
    EXPECT_EQ(query->resultCount(), 0);
    EXPECT_TRUE(query->results().isEmpty());
    EXPECT_EQ(query->initialSearchCount(), 2u);
}

TEST_F(PLMetadataQueryTest, FindsByKindAndSortsByTheValueListAttributes)
{
    Recorder rec(query.get());
    query->setQueryString("kMDItemContentType == \"public.image\"");
    query->setValueListAttributes({kMDItemFSName});
    ASSERT_TRUE(query->startQuery());
    ASSERT_TRUE(finished(rec));
    EXPECT_EQ(rec.finished(), (QStringList{"Beach.png", "clip 2.jpg"}));

    Recorder byPredicate(query.get());
    query->setQueryString(QString());
    query->setPredicate(PLPredicate::predicateWithFormat("kMDItemContentType == 'public.movie' OR kMDItemFSName ENDSWITH '.txt'"));
    ASSERT_TRUE(query->startQuery());
    ASSERT_TRUE(finished(byPredicate));
    EXPECT_EQ(byPredicate.finished(), (QStringList{"beach clip.mov", "notes.txt"}));
}

TEST_F(PLMetadataQueryTest, ProgressIsPostedOnlyWhenTheCountChanged)
{
    Recorder rec(query.get());
    query->setQueryString("kMDItemFSName == \"*clip*\"cd");
    query->setSearchScopes({root, root + "/stills", root + "/missing"});   // the later scopes add nothing
    ASSERT_TRUE(query->startQuery());
    ASSERT_TRUE(finished(rec));
    EXPECT_EQ(rec.count(NSMetadataQueryGatheringProgressNotification), 0);
    EXPECT_EQ(rec.count(NSMetadataQueryDidStartGatheringNotification), 1);
    EXPECT_EQ(rec.finished().size(), 2);
}

TEST_F(PLMetadataQueryTest, ASearchThatCannotStart)
{
    EXPECT_FALSE(query->startQuery());   // no query string
    query->setQueryString("kMDItemFSName == \"x\"");
    query->setSearchScopes({});
    EXPECT_FALSE(query->startQuery());   // no scopes
    EXPECT_TRUE(query->isStopped());

    // Text that does not parse ends the search quietly.
    Recorder rec(query.get());
    query->setSearchScopes({root});
    query->setQueryString("kMDItemFSName ==");
    EXPECT_TRUE(query->startQuery());
    EXPECT_TRUE(PLWaitFor([&] { return query->isStopped(); }));
    EXPECT_TRUE(rec.names().isEmpty());

    query->prepareToBeDeleted();
    query->setQueryString("kMDItemFSName == \"x\"");
    EXPECT_FALSE(query->startQuery());
    EXPECT_EQ(query->resultCount(), 0);
    EXPECT_EQ(query->indexOfResult(movieRecord()), -1);
}

TEST_F(PLMetadataQueryTest, LiveQueriesFollowTheIndexUntilStopped)
{
    Recorder rec(query.get());
    query->setQueryString("kMDItemFSName == \"*clip*\"cd");
    query->setQueryOptionFlags(PLMetadataQuery::kLiveUpdates);
    ASSERT_TRUE(query->startQuery());
    ASSERT_TRUE(finished(rec));
    EXPECT_TRUE(query->isStarted());
    EXPECT_EQ(query->resultCount(), 2);
    EXPECT_EQ(query->indexOfResult({{kMDItemPath, root + "/stills/clip 2.jpg"}}), 1);

    writeFile(root + "/new clip.mov", "moov");
    writeFile(root + "/unrelated.mov", "moov");
    EXPECT_TRUE(PLWaitFor([&] { return rec.added().contains("new clip.mov"); }));
    EXPECT_FALSE(rec.added().contains("unrelated.mov"));
    EXPECT_TRUE(PLWaitFor([&] { return query->resultCount() == 3; }));

    // Paused updates hold the results still.
    query->disableUpdates();
    QFile::remove(root + "/beach clip.mov");
    PLWaitFor([] { return false; }, std::chrono::milliseconds(400));
    EXPECT_EQ(query->resultCount(), 3);
    query->enableUpdates();
    EXPECT_TRUE(PLWaitFor([&] { return query->resultCount() == 2; }));

    // A vanished folder takes its results along.
    ASSERT_TRUE(QDir(root + "/stills").removeRecursively());
    EXPECT_TRUE(PLWaitFor([&] { return query->resultCount() == 1; }));

    query->stopQuery();
    EXPECT_TRUE(PLWaitFor([&] { return query->isStopped() && !query->searchThreadRunning(); }, std::chrono::seconds(2)));
}

TEST_F(PLMetadataQueryTest, ARestartWhileTheLastSearchEndsRunsTheNewOne)
{
    Recorder rec(query.get());
    query->setQueryString("kMDItemFSName == \"*clip*\"cd");
    query->setQueryOptionFlags(PLMetadataQuery::kLiveUpdates);
    ASSERT_TRUE(query->startQuery());
    ASSERT_TRUE(finished(rec));
    PLLogCapture log;
    query->setQueryString("kMDItemFSName == \"notes*\"");
    ASSERT_TRUE(query->startQuery());
    ASSERT_TRUE(finished(rec, 2));
    EXPECT_EQ(rec.finished().last(), QStringLiteral("notes.txt"));
    EXPECT_FALSE(log.has("already running"));
    EXPECT_EQ(query->resultCount(), 1);
}

TEST_F(PLMetadataQueryTest, ALiveQueryReleasedWithoutTeardownStopsItsSearch)
{
    Recorder rec(query.get());
    query->setQueryString("kMDItemFSName == \"*clip*\"cd");
    query->setQueryOptionFlags(PLMetadataQuery::kLiveUpdates);
    ASSERT_TRUE(query->startQuery());
    ASSERT_TRUE(finished(rec));
    std::weak_ptr<PLMetadataQuery> weak = query;
    auto other = PLMetadataQuery::create();   // keeps TearDown's query valid
    std::swap(query, other);
    other.reset();
    // The search thread holds the query only for a moment while it looks or posts: if this
    // release met such a moment, that thread lets go of it at once after.
    EXPECT_TRUE(PLWaitFor([&] { return weak.expired(); }));
    // Whether the dealloc line is logged depends on how soon the woken thread leaves its loop;
    // what matters is that it leaves (it lets go of the index as it ends), and that no
    // notification reaches the old observers after.
    EXPECT_TRUE(PLWaitFor([&] { return index.use_count() == 1; }));
    writeFile(root + "/late clip.mov", "moov");
    index->refreshFolder(root);
    EXPECT_FALSE(rec.added().contains("late clip.mov"));
}

} // namespace
