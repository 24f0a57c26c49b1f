// The search kind: disk searches over a temporary folder of generated media (through the metadata
// index), the library search of virtual nodes with its refresh pacing, scopes, smart folders,
// unload and the snapshot.
#include "media/library/PLSearchFile.h"

#include "media/library/PLFileManager.h"
#include "media/library/PLMetadataFeed.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/metadata/PLMetadataIndex.h"
#include "platform/metadata/PLMetadataKeys.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"
#include "tests/PLFakeFileKinds.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace PLMetadataKeys;

namespace {

// Creates the missing parent folders first, so a path in a new subfolder works. The ASSERT leaves
// only this helper: after a failed open the calling test carries on without the file. The QFile
// closes on return, which flushes the bytes before a crawl reads them.
void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
    f.write(bytes);
}

// Reduces nodes to sorted base names, so comparisons do not depend on the order of the results;
// duplicates stay visible. The sort is case sensitive, which is why "Beach Party.txt" is expected
// ahead of "beach.mov".
QStringList names(const PLFileArray& files)
{
    QStringList out;
    for (const PLFilePtr& f : files)
        out.append(QFileInfo(f->filePath()).fileName());
    out.sort();
    return out;
}

// Each test gets its own folder of six files: four whose names contain "beach" in some case, one
// image in a subfolder and one plain note. The expected name lists below are worked out from this
// set, so a file added to SetUp can change several of them.
class PLSearchFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureFakeKinds();
        ASSERT_TRUE(dir.isValid());
        // The temporary folder may be reached through a symbolic link. The resolved path is used
        // for scopes, expected nodes and index lookups alike, so they all share one spelling.
        root = QDir(dir.path()).canonicalPath();
        // Real image files, because one test loads beach.png and expects the measured width of 16
        // and a height below 10.
        QImage image(16, 8, QImage::Format_RGB32);
        image.fill(Qt::blue);
        ASSERT_TRUE(QDir().mkpath(root + "/stills"));
        ASSERT_TRUE(image.save(root + "/beach.png"));
        ASSERT_TRUE(image.save(root + "/stills/city.jpg"));
        write(root + "/Beach Party.txt", "text");
        write(root + "/beach.mov", "not really a movie");
        // Its name matches the beach queries, yet it has to be missing from their results.
        write(root + "/beach.xyz", "no kind takes this");
        write(root + "/notes.txt", "text");
    }
    void TearDown() override
    {
        // Searches are torn down first, while the folder and the index records they may still be
        // reading exist. Only then is the root taken out of the main index, which outlives the
        // fixture.
        for (const auto& s : searches)
            s->prepareToBeDeleted();
        if (auto index = PLMetadataIndex::mainIndex())
            index->removeRoot(root);
    }
    // Registers a search for teardown and hands the same pointer back, so it can wrap a create
    // call. A null passes through unregistered, leaving the caller's own ASSERT to report it.
    std::shared_ptr<PLSearchFile> keep(std::shared_ptr<PLSearchFile> s)
    {
        if (s)
            searches.append(s);
        return s;
    }
    // Loads the search as its loading queue would and waits for the disk search to finish.
    bool loadAndFinish(const std::shared_ptr<PLSearchFile>& s, const std::shared_ptr<PLFakeDelegate>& d)
    {
        // The count is taken before the load starts, so an earlier load seen by the same delegate
        // cannot satisfy the wait. The delegate must already be attached to the search, or the
        // count never moves.
        const int before = d->loaded.load();
        s->loadIfNeeded();
        return PLWaitFor([&] { return d->loaded.load() > before; });
    }

    // Declared first and therefore destroyed last: the folder is removed from the disk only after
    // the pointers to the searches are gone.
    QTemporaryDir dir;
    QString root;
    QList<std::shared_ptr<PLSearchFile>> searches;
    std::shared_ptr<PLFileManager> manager = PLFileManager::defaultManager();
};

TEST_F(PLSearchFileTest, AQueryStringFindsMediaByNameAndLeavesOutWhatNoKindPlays)
{
    // The trailing c and d make the match ignore case and diacritics, which is what lets "Beach
    // Party.txt" in.
    auto search = keep(PLSearchFile::createWithQueryString("kMDItemFSName == \"*beach*\"cd"));
    ASSERT_TRUE(search);
    EXPECT_EQ(search->type(), PLFile::typeSearch);
    // A query-string search has the query itself as its path. The snapshot test relies on this
    // when it rebuilds a search from the stored path.
    EXPECT_EQ(search->filePath(), QStringLiteral("kMDItemFSName == \"*beach*\"cd"));
    EXPECT_EQ(search->searchScopes(), QStringList{kMDQueryScopeComputer});
    EXPECT_EQ(search->extendedFileDescription(), QStringLiteral("Format: Search\nContents: Waiting...\n"));
    // The default scope is the whole computer, so it is narrowed before loading; otherwise
    // matching files from elsewhere on the machine could join the expected three.
    search->setSearchScopes({root});
    auto d = PLFakeDelegate::make();
    search->addDelegate(d, false);
    ASSERT_TRUE(loadAndFinish(search, d));
    EXPECT_EQ(names(search->contents()), (QStringList{"Beach Party.txt", "beach.mov", "beach.png"}));
    EXPECT_EQ(search->status(), PLFile::statusLoaded);
    EXPECT_EQ(search->extendedFileDescription(), QStringLiteral("Format: Search\nContents: 3 Files found\n"));
    // Results are the registry's nodes, and the search never keeps them loaded.
    for (const PLFilePtr& f : search->contents()) {
        EXPECT_EQ(manager->fileAtPath(f->filePath()), f);
        EXPECT_NE(f->status(), PLFile::statusLoaded);
    }
    EXPECT_EQ(search->parent(), manager->fileAtPath("/Root"));
}

TEST_F(PLSearchFileTest, AQueryStringFindsByKind)
{
    // A type comparison also accepts more specific types: the PNG and the JPEG both answer to
    // public.image. The city image lies in a subfolder, so this also shows that a scope covers
    // what is below it.
    auto search = keep(PLSearchFile::createWithQueryString("kMDItemContentType == \"public.image\""));
    search->setSearchScopes({root});
    auto d = PLFakeDelegate::make();
    search->addDelegate(d, false);
    ASSERT_TRUE(loadAndFinish(search, d));
    EXPECT_EQ(names(search->contents()), (QStringList{"beach.png", "city.jpg"}));
    // The crawl named the kinds in the index too.
    const auto record = PLMetadataIndex::mainIndex()->recordForPath(root + "/stills/city.jpg");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->value(kMDItemMirxKind).toString(), QStringLiteral("Image"));
}

TEST_F(PLSearchFileTest, APredicateSearchesTheDiskLikeAQuery)
{
    // Each half alone accepts too much: the name lets in the text and movie files, the type lets
    // in city.jpg. Only beach.png passes both.
    auto search = keep(PLSearchFile::createWithPredicate(PLPredicate::predicateWithFormat("kMDItemFSName LIKE[c] '*beach*' AND kMDItemContentType == 'public.image'")));
    ASSERT_TRUE(search);
    search->setSearchScopes({root});
    auto d = PLFakeDelegate::make();
    search->addDelegate(d, false);
    ASSERT_TRUE(loadAndFinish(search, d));
    EXPECT_EQ(names(search->contents()), QStringList{"beach.png"});
}

TEST_F(PLSearchFileTest, ASmartFolderOnDiskSearchesItsSavedQuery)
{
    const QString saved = root + "/Beaches.savedSearch";
    // The pattern needs a dot right after "beach", so neither "Beach Party.txt" nor the saved
    // search's own file, Beaches.savedSearch, matches, although both lie in the searched folder.
    ASSERT_TRUE(PLPropertyList::writeFile(saved, QVariantMap{{"RawQueryDict", QVariantMap{{"RawQuery", "kMDItemFSName == \"beach.*\"c"},
                                                                                            {"SearchScopes", QVariantList{root}}}}},
                                          PLPropertyListFormat::XML));
    auto node = manager->fileAtPath(saved);
    ASSERT_TRUE(node);
    // The node comes from the manager, not from a create call, so the cast checks that a
    // saved-search path is given the search kind.
    auto search = std::dynamic_pointer_cast<PLSearchFile>(node);
    ASSERT_TRUE(search);
    keep(search);
    EXPECT_TRUE(search->isDiskBased());
    auto d = PLFakeDelegate::make();
    search->addDelegate(d, false);
    ASSERT_TRUE(loadAndFinish(search, d));
    EXPECT_EQ(names(search->contents()), (QStringList{"beach.mov", "beach.png"}));

    // A saved search without its query starts no disk search.
    const QString broken = root + "/Broken.savedSearch";
    ASSERT_TRUE(PLPropertyList::writeFile(broken, QVariantMap{{"RawQueryDict", QVariantMap{{"SearchScopes", QVariantList{root}}}}},
                                          PLPropertyListFormat::XML));
    auto empty = std::dynamic_pointer_cast<PLSearchFile>(manager->fileAtPath(broken));
    ASSERT_TRUE(empty);
    keep(empty);
    empty->loadIfNeeded();
    EXPECT_FALSE(empty->isGathering());
    EXPECT_TRUE(empty->contents().isEmpty());
    // Searches are never typed from a plain path.
    EXPECT_FALSE(PLSearchFile::fileClass().canInitWithPath(root + "/beach.png"));
}

TEST_F(PLSearchFileTest, ScopesChooseWhichSearchesRun)
{
    auto leaf = PLFakeFile::make();
    auto folder = PLFakeFolder::make("holder");
    folder->add(leaf);
    // Accepts the fake files but not the fake folders holding them, so a library search reports
    // the leaf and never its holder.
    const auto localFakes = PLPredicate::predicateWithFormat("kind == 'Fake'");

    // 1: the disk only, even with a local predicate.
    auto disk = keep(PLSearchFile::createWithQueryString("kMDItemFSName == \"notes*\""));
    disk->setSearchScopes({root});
    disk->setLocalPredicate(localFakes);
    disk->setSearchFileScope(PLSearchFile::scopeDisk);
    auto d1 = PLFakeDelegate::make();
    disk->addDelegate(d1, false);
    ASSERT_TRUE(loadAndFinish(disk, d1));
    // The condition is never true, so this is a plain 200 ms pause. It gives a wrongly started
    // library search time to deliver; without it the empty check could pass merely by being early.
    PLWaitFor([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_TRUE(disk->localFilesResults().isEmpty());
    EXPECT_EQ(names(disk->contents()), QStringList{"notes.txt"});

    // 2: the library only: no disk search is started.
    auto library = keep(PLSearchFile::createWithQueryString("kMDItemFSName == \"notes*\""));
    // For the library search a scope is the path of a library node, here the holder folder, where
    // the disk searches take a folder on disk.
    library->setSearchScopes({folder->filePath()});
    library->setLocalPredicate(localFakes);
    library->setSearchFileScope(PLSearchFile::scopeLibrary);
    library->loadIfNeeded();
    EXPECT_FALSE(library->isGathering());
    // The library search runs on its own queue, so its result has to be waited for, whereas the
    // disk search can be ruled out right after the load call.
    EXPECT_TRUE(PLWaitFor([&] { return library->localFilesResults().size() == 1; }));
    EXPECT_EQ(library->contents(), PLFileArray{leaf});

    // A query-string search without scopes starts nothing.
    auto nowhere = keep(PLSearchFile::createWithQueryString("kMDItemFSName == \"notes*\""));
    nowhere->setSearchScopes({});
    nowhere->loadIfNeeded();
    EXPECT_FALSE(nowhere->isGathering());
}

TEST_F(PLSearchFileTest, TheLibrarySearchRefreshesAtAMeasuredPace)
{
    // Four starting folders whose finds lie two levels down: 3, 4, 5 and 20 of them.
    QStringList scopes;
    // The counts add up to the 32 results awaited below. The sizes differ, yet the number of
    // refreshes expected is three, so refreshes follow neither the number of finds nor one per
    // folder.
    for (int count : {3, 4, 5, 20}) {
        auto top = PLFakeFolder::make();
        auto middle = PLFakeFolder::make();
        for (int i = 0; i < count; ++i)
            middle->add(PLFakeFile::make());
        top->add(middle);
        scopes.append(top->filePath());
    }
    auto search = keep(PLSearchFile::createWithQueryString("kMDItemFSName == \"none\""));
    search->setSearchScopes(scopes);
    search->setLocalPredicate(PLPredicate::predicateWithFormat("kind == 'Fake'"));
    search->setSearchFileScope(PLSearchFile::scopeLibrary);
    auto d = PLFakeDelegate::make();
    search->addDelegate(d, false);
    search->loadIfNeeded();
    ASSERT_TRUE(PLWaitFor([&] { return search->contentsCount() == 32; }));
    // Before the first folder's finds, before the second's, and once at the end.
    EXPECT_TRUE(PLWaitFor([&] { return d->changed.load() >= 3; }));
    PLWaitFor([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(d->changed.load(), 3);

    // Loading again keeps the library results and does not search again...
    search->threadedLoadMethod();
    PLWaitFor([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(d->changed.load(), 3);
    // ...until an unload empties them.
    {
        // The guard lives only for this block: it covers the unload and is released before the
        // results are read and the next load begins.
        auto g = search->writeGuard();
        search->unload();
    }
    EXPECT_TRUE(search->localFilesResults().isEmpty());
    EXPECT_EQ(search->contentsCount(), 0);
    EXPECT_EQ(search->extendedFileDescription(), QStringLiteral("Format: Search\nContents: Waiting...\n"));
    // With the library results emptied, the same call that did nothing above starts a new search
    // and finds all 32 again.
    search->threadedLoadMethod();
    EXPECT_TRUE(PLWaitFor([&] { return search->localFilesResults().size() == 32; }));
}

TEST_F(PLSearchFileTest, SearchFilesWalksLibraryFoldersToTheirDepth)
{
    auto a = PLFakeFile::make();
    auto b = PLFakeFile::make();
    auto inner = PLFakeFolder::make("inner");
    inner->add(b);
    auto outer = PLFakeFolder::make("outer");
    outer->add(a);
    outer->add(inner);
    outer->add(a);   // listed twice
    const auto fakes = PLPredicate::predicateWithFormat("kind == 'Fake'");
    // Depth 0 tests only the files passed in, and the outer folder is not of the wanted kind.
    // Depth 1 tests its children, giving a twice because it is listed twice; depth 2 also enters
    // the inner folder and reaches b.
    EXPECT_EQ(PLSearchFile::searchFiles({outer}, fakes, 0), PLFileArray{});
    EXPECT_EQ(PLSearchFile::searchFiles({outer}, fakes, 1), (PLFileArray{a, a}));
    EXPECT_EQ(PLSearchFile::searchFiles({outer}, fakes, 1, true), PLFileArray{a});
    EXPECT_EQ(PLSearchFile::searchFiles({outer}, fakes, 2, true), (PLFileArray{a, b}));
    EXPECT_TRUE(PLSearchFile::searchFiles({outer}, fakes, -1).isEmpty());
    EXPECT_TRUE(PLSearchFile::searchFiles({outer}, nullptr, 2).isEmpty());
    // A library folder whose contents are not searchable is not entered.
    inner->setContentsIsSearchable(false);
    // Same call as the one that returned a and b: only b, inside the closed folder, drops out,
    // while its siblings are still searched.
    EXPECT_EQ(PLSearchFile::searchFiles({outer}, fakes, 2, true), PLFileArray{a});
}

TEST_F(PLSearchFileTest, TheSnapshotRoundTrips)
{
    auto search = keep(PLSearchFile::createWithQueryString("kMDItemFSName == \"*a*\"c"));
    // Written with single quotes but expected back with double quotes below: the snapshot stores
    // the predicate's own formatted text, not the string it was parsed from.
    search->setPredicate(PLPredicate::predicateWithFormat("kMDItemFSName BEGINSWITH 'x'"));
    search->setLocalPredicate(PLPredicate::predicateWithFormat("kind IN {'Fake', 'Movie'}"));
    search->setSearchScopes({root, kMDQueryScopeHome});
    search->setSearchFileScope(PLSearchFile::scopeLibrary);
    search->setFileName("My search");
    const QVariantMap snap = search->createSnapshot();
    EXPECT_EQ(snap.value("predicate").toString(), QStringLiteral("kMDItemFSName BEGINSWITH \"x\""));
    EXPECT_EQ(snap.value("searchFileScope").toLongLong(), 2);

    // As the registry makes a stored node: for its path, then the snapshot.
    auto again = keep(PLSearchFile::createWithQueryString(snap.value("path").toString()));
    ASSERT_TRUE(again);
    again->loadSnapshot(snap);
    // Comparing whole snapshots covers every stored key at once, so a key that is saved but not
    // restored fails here unless its value equals the default.
    EXPECT_EQ(again->createSnapshot(), snap);
    EXPECT_EQ(again->fileName(), QStringLiteral("My search"));

    // Text that does not parse leaves the field as it was; wrong types are ignored.
    QVariantMap bad = snap;
    // The three bad values go into a search that already holds good ones, so the checks below show
    // the earlier predicate, scopes and scope number 2 surviving, not defaults coming back.
    bad["predicate"] = "this is not a predicate (";
    bad["searchScopes"] = 5;
    bad["searchFileScope"] = "two";
    again->loadSnapshot(bad);
    EXPECT_EQ(again->predicate()->predicateFormat(), QStringLiteral("kMDItemFSName BEGINSWITH \"x\""));
    EXPECT_EQ(again->searchScopes(), (QStringList{root, kMDQueryScopeHome}));
    EXPECT_EQ(again->searchFileScope(), 2);
}

TEST_F(PLSearchFileTest, InitialisersRefuseNothingToSearchFor)
{
    // Capturing starts before the calls, since each of the three refusals must log exactly one
    // error as well as return null.
    PLLogCapture log;
    EXPECT_FALSE(PLSearchFile::createWithQueryString(QString()));
    EXPECT_FALSE(PLSearchFile::createWithPredicate(nullptr));
    EXPECT_FALSE(PLSearchFile::createWithPath(QString()));
    EXPECT_EQ(log.count("err: "), 3);
    EXPECT_TRUE(log.has("- BAIL"));
}

TEST_F(PLSearchFileTest, TheFeedNamesKindsByTheirPredicates)
{
    // The feed decides from the record's values alone; no file with these types has to exist.
    QVariantMap png{{kMDItemContentType, "public.png"}, {kMDItemContentTypeTree, QStringList{"public.png", "public.image", "public.data"}}};
    EXPECT_EQ(PLMetadataFeed::kindForRecord(png), QStringLiteral("Image"));
    QVariantMap folder{{kMDItemContentType, "public.folder"}, {kMDItemContentTypeTree, QStringList{"public.folder", "public.directory"}}};
    EXPECT_EQ(PLMetadataFeed::kindForRecord(folder), QStringLiteral("Folder"));
    EXPECT_TRUE(PLMetadataFeed::kindForRecord({{kMDItemContentType, "dyn.ext.xyz"}}).isNull());
}

TEST_F(PLSearchFileTest, TheFeedNamesAKindRegisteredAfterItHasAnswered)
{
    // Answers are kept by content type; a new kind makes them be asked again.
    const QVariantMap later{{kMDItemContentType, "com.example.later"}, {kMDItemFSName, "a.later"}};
    // Asked before the kind exists on purpose: this makes the feed keep a "no kind" answer for the
    // type, which the registration below has to displace.
    EXPECT_TRUE(PLMetadataFeed::kindForRecord(later).isNull());
    PLFileClass k = PLFileClass::make<PLFile>(QStringLiteral("PLLaterFile"), 951, QStringLiteral("Later"));
    k.kindPredicate = PLFileClass::kindPredicateIn(kMDItemContentType, {QStringLiteral("com.example.later")});
    ASSERT_TRUE(PLFile::registerFileClass(k));
    EXPECT_EQ(PLMetadataFeed::kindForRecord(later), QStringLiteral("Later"));
    QVariantMap another = later;
    // A different name with the same content type must get the same answer, as answers are kept by
    // type and not by file.
    another.insert(kMDItemFSName, "b.later");
    EXPECT_EQ(PLMetadataFeed::kindForRecord(another), QStringLiteral("Later"));
}

TEST_F(PLSearchFileTest, WhatALoadMeasuredIsSearchable)
{
    const auto index = PLMetadataIndex::mainIndex();
    // The folder is crawled first, so a record for beach.png already exists when the load hands
    // over its measurements.
    ASSERT_GT(index->indexFolder(root), 0);
    const PLFilePtr image = manager->fileAtPath(root + "/beach.png");
    ASSERT_TRUE(image);
    EXPECT_TRUE(PLMetadataFeed::valuesForLoadedFile(*image).isEmpty());   // not loaded yet
    // A load through the manager's queue hands what it measured to the index.
    ASSERT_TRUE(manager->addFileToLoadingQueue(image));
    ASSERT_TRUE(PLWaitFor([&] { return image->status() == PLFile::statusLoaded; }));
    const QVariantMap values = PLMetadataFeed::valuesForLoadedFile(*image);
    EXPECT_EQ(values.value(kMDItemMirxKind).toString(), QStringLiteral("Image"));
    EXPECT_EQ(values.value(kMDItemPixelWidth).toDouble(), 16.0);
    // The index takes the values in some time after the node reports itself loaded, so the record
    // is polled. It is fetched anew on each try and checked for null before its width is read.
    ASSERT_TRUE(PLWaitFor([&] {
        const auto record = index->recordForPath(root + "/beach.png");
        return record && record->value(kMDItemPixelWidth).toDouble() == 16.0;
    }));

    // beach.png measures 16 by 8, so both conditions hold. city.jpg has the same size but was
    // never loaded, so the index has no measurements for it and it stays out of the results.
    auto search = keep(PLSearchFile::createWithQueryString("kMDItemPixelWidth == 16 && kMDItemPixelHeight < 10"));
    search->setSearchScopes({root});
    auto d = PLFakeDelegate::make();
    search->addDelegate(d, false);
    ASSERT_TRUE(loadAndFinish(search, d));
    EXPECT_EQ(names(search->contents()), QStringList{"beach.png"});
    EXPECT_TRUE(PLMetadataFeed::valuesForLoadedFile(*PLFakeFile::make()).isEmpty());   // not a disk file
}

} // namespace
