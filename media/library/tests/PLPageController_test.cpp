// The page list: page names, making, moving and deleting pages, searches and its snapshot.
#include "media/library/PLFileClip.h"
#include "media/library/PLFileManager.h"
#include "media/library/PLMediaPage.h"
#include "media/library/PLPageController.h"
#include "platform/foundation/PLKeyedArchive.h"
#include "platform/foundation/PLPropertyList.h"
#include "tests/PLFakeFileKinds.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Drives a page list obtained from the file manager through naming, making, moving, deleting,
// searching and snapshots, and reads the results back from its contents. Each list gets a path of
// its own, so pages made in one test don't show up in another. Clips come from the fixture, over
// fake media or over a given path. The snapshot tests rewrite the nested maps before comparing:
// one helper drops the media numbers, which differ after a load, and the other re-encodes the
// attribute archives so that bytes kept from a load can be told from freshly written ones.
std::shared_ptr<PLPageController> newPageList()
{
    static std::atomic<int> n{0};
    return std::dynamic_pointer_cast<PLPageController>(
        PLFileManager::defaultManager()->fileAtPath(QStringLiteral("/ListPages%1").arg(++n), PLFile::typePageController));
}

QStringList names(const std::shared_ptr<PLPageController>& list)
{
    QStringList out;
    for (const PLFilePtr& p : list->contents())
        out << p->fileName();
    return out;
}

// Only the uniqueID inside a mediaSnap goes; pages and clips keep theirs and are still compared.
// The map is taken by value, so the caller's snapshot is unchanged.
QVariantMap withoutMediaNumbers(QVariantMap snap)
{
    if (snap.contains("mediaSnap")) {
        QVariantMap media = snap.value("mediaSnap").toMap();
        media.remove("uniqueID");
        snap["mediaSnap"] = media;
    }
    // Guarded so that an absent key stays absent. Otherwise a node without contents would come out
    // equal to one with an empty list.
    if (snap.contains("contents")) {
        QVariantList children;
        for (const QVariant& c : snap.value("contents").toList())
            children << withoutMediaNumbers(c.toMap());
        snap["contents"] = children;
    }
    return snap;
}

// Every node's attribute archive in the XML form: the same value, other bytes than a fresh archive.
QVariantMap withXmlArchives(QVariantMap snap)
{
    // Attributes that are missing or aren't bytes are left alone, so no node gains an archive it
    // didn't have.
    if (snap.value("attribs").typeId() == QMetaType::QByteArray)
        snap["attribs"] = PLPropertyList::write(PLPropertyList::read(snap.value("attribs").toByteArray()), PLPropertyListFormat::XML);
    // A clip's media is a node with its own archive, so it is converted by the same recursion.
    if (snap.contains("mediaSnap"))
        snap["mediaSnap"] = withXmlArchives(snap.value("mediaSnap").toMap());
    if (snap.contains("contents")) {
        QVariantList children;
        for (const QVariant& c : snap.value("contents").toList())
            children << withXmlArchives(c.toMap());
        snap["contents"] = children;
    }
    return snap;
}

// Gives the first slot of the given page. The page must exist in the snapshot and have at least
// one slot, because at() doesn't tolerate an index out of range.
QVariantMap clipSnapshot(const QVariantMap& listSnap, int page)
{
    return listSnap.value("contents").toList().at(page).toMap().value("contents").toList().at(0).toMap();
}

class PLPageControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureFakeKinds();
        list = newPageList();
        // A null list is a fatal failure in SetUp, and gtest then skips the test body, which uses
        // the list unchecked.
        ASSERT_TRUE(list);
    }
    PLFilePtr clipOf(const QString& name, const QString& mediaPath = QString())
    {
        PLFilePtr m;
        // Tests for null, not for empty: the default argument gives new fake media, while any
        // other string, even "", is looked up as a path.
        if (mediaPath.isNull()) {
            m = PLFakeFile::make();
        } else {
            m = PLFileManager::defaultManager()->fileAtPath(mediaPath);
        }
        auto clip = PLFileClip::createFileClipWithFile(m, nullptr);
        clip->setFileName(name);
        return clip;
    }
    // Declared before the list, so it is constructed first and destroyed after the list is
    // released.
    PLQueuesHeld held;
    std::shared_ptr<PLPageController> list;
};

} // namespace

TEST_F(PLPageControllerTest, PagesGetUniqueNames)
{
    EXPECT_EQ(list->fileName(), "Project Pages");
    EXPECT_EQ(names(list), QStringList{"Page 1"});
    list->addNewEmptyPage();
    list->addNewEmptyPage();
    // The first added page takes the bare "Page", as only "Page 1" is in use. The next finds both
    // taken and becomes "Page 2".
    EXPECT_EQ(names(list), (QStringList{"Page 1", "Page", "Page 2"}));
    EXPECT_FALSE(list->isThisNameUnique("Page 2"));
    // A null name counts as taken, so it can't pass as a valid new name.
    EXPECT_FALSE(list->isThisNameUnique(QString()));
    EXPECT_EQ(list->nextUniqueNameWithBaseString("Beats"), "Beats");
    for (const PLFilePtr& p : list->contents()) {
        EXPECT_EQ(p->parent(), list);
        EXPECT_EQ(list->statusForFile(p.get()), PLFile::statusLoaded);
    }
    // The list answers only for its own pages; a file it doesn't hold is idle rather than loaded.
    EXPECT_EQ(list->statusForFile(PLFakeFile::make().get()), PLFile::statusIdle);
}

TEST_F(PLPageControllerTest, APageForOneFolderWaitsUnderTheFolderName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("Movies"));
    const QString movies = dir.filePath("Movies");
    auto first = list->addNewPageWithPaths({movies});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->fileName(), "<Movies>");
    EXPECT_TRUE(first->waitingForFirstLoad());
    ASSERT_EQ(first->pathsToLoad().size(), 1);
    // The request is filed as a copy and stays on the page, since nothing here runs a load.
    EXPECT_EQ(first->pathsToLoad()[0].value("copy").toBool(), true);
    list->addNewEmptyPage()->setFileName("Movies");
    // The number goes inside the brackets: the folder name is made unique first and then wrapped,
    // giving "<Movies 1>". Index 0 puts the page in front of the existing ones.
    auto second = list->addNewPageWithPaths({movies}, 0);
    EXPECT_EQ(second->fileName(), "<Movies 1>");
    EXPECT_EQ(list->contents().first(), second);
    // Two paths, so the page isn't marked as waiting, even though one of them is the same folder.
    EXPECT_FALSE(list->addNewPageWithPaths({dir.filePath("nothing.fake"), movies})->waitingForFirstLoad());
}

TEST_F(PLPageControllerTest, DeletingEveryPageLeavesOneNewEmptyPage)
{
    list->addNewEmptyPage();
    const PLFilePtr clip = clipOf("c");
    list->firstPage()->insertClips({clip}, 0);
    // Takes the pages' clips along, so the clip inserted above is deleted too. The replacement
    // page is called "Page", unlike the "Page 1" a new list starts with.
    list->deleteFilesFromArray(list->contents());
    EXPECT_EQ(names(list), QStringList{"Page"});
    EXPECT_TRUE(clip->deleted());
    EXPECT_EQ(list->firstPage()->contentsCount(), 0);
    list->removeAllPages();
    EXPECT_EQ(list->contentsCount(), 1);
    // Removing by index may leave the list empty; the first page comes back on demand.
    list->removeFilesAtIndexes({0});
    EXPECT_EQ(list->contentsCount(), 0);
    // This call has to come before the count below, because asking for the first page is what
    // creates it.
    EXPECT_TRUE(list->firstPage());
    EXPECT_EQ(list->contentsCount(), 1);
}

TEST_F(PLPageControllerTest, MovingPagesByPath)
{
    struct Case {
        const char* what;
        QList<int> moved;   // indexes of A, B, C, D; -1 the list itself
        qint64 index;
        QStringList expected;
    };
    // The index refers to the order before the moved pages are taken out. Moving A to 3 puts it in
    // front of D: B, C, A, D. Moving A and B to 4 leaves C, D and then adds the two in reverse: C,
    // D, B, A.
    const QList<Case> cases = {
        {"one page forward", {0}, 3, {"B", "C", "A", "D"}},
        {"two to the end: reversed", {0, 1}, 4, {"C", "D", "B", "A"}},
        {"the list itself is left out", {-1, 3}, 0, {"D", "A", "B", "C"}},
    };
    for (const Case& c : cases) {
        // A new list for each case, so that the moves of one don't change the start of the next.
        auto l = newPageList();
        l->firstPage()->setFileName("A");
        for (const char* n : {"B", "C", "D"})
            l->addNewEmptyPage()->setFileName(n);
        // Keeps the original order, so the case's indexes still mean A to D while the paths are
        // collected.
        const PLFileArray pages = l->contents();
        QStringList paths;
        for (int i : c.moved)
            paths << (i < 0 ? l->filePath() : pages[i]->filePath());
        l->moveFilesAtPaths(paths, c.index);
        EXPECT_EQ(names(l), c.expected) << c.what;
    }
    // Paths that are no pages become one new page there, holding them.
    const PLFilePtr media = PLFakeFile::make();
    list->addNewEmptyPage();
    // The list has two pages here, so index 1 puts the new one between them and it is found at
    // contents()[1] below.
    list->copyFilesAtPaths({media->filePath()}, 1);
    ASSERT_EQ(list->contentsCount(), 3);
    const auto made = std::dynamic_pointer_cast<PLMediaPage>(list->contents()[1]);
    ASSERT_TRUE(made);
    // The page holds the path as a pending request; no clip exists until a load step runs.
    ASSERT_EQ(made->pathsToLoad().size(), 1);
    EXPECT_EQ(made->pathsToLoad()[0].value("paths").toStringList(), QStringList{media->filePath()});
}

TEST_F(PLPageControllerTest, SearchesWalkEveryPageInOrder)
{
    const QString home = QDir::homePath();
    const PLFilePtr a = clipOf("kick");
    const PLFilePtr b = clipOf("kick.mov");
    // Nothing exists at this path, which makes this the one missing clip; the other two use fake
    // media that isn't missing.
    const PLFilePtr c = clipOf("snare", home + "/mirx-no-such-file.fake");
    list->firstPage()->insertClips({a, b}, 0);
    list->addNewEmptyPage()->insertClips({c}, 0);
    // The name is tried as given, then without its extension. "kick.mov" finds b first, then a by
    // "kick". "kick" has no extension to lose, so a is listed twice. The clips' own names aren't
    // shortened, or b would turn up for "kick" as well.
    EXPECT_EQ(list->clipsMatchingClipName("kick"), (PLFileArray{a, a}));   // both passes match
    EXPECT_EQ(list->clipsMatchingClipName("kick.mov"), (PLFileArray{b, a}));
    EXPECT_EQ(list->clipsMatchingClipName(QString()), PLFileArray());
    // The search expands "~" to the home folder; the clip itself was made with the full path.
    EXPECT_EQ(list->clipsMatchingFilePath("~/mirx-no-such-file.fake"), PLFileArray{c});
    EXPECT_EQ(list->allMissingClips(), PLFileArray{c});
}

TEST_F(PLPageControllerTest, TheSnapshotRoundTrips)
{
    auto second = list->addNewEmptyPage();
    second->setFileName("Drums");
    // Inserted at 1 on an empty page, so slot 0 is left as a hole for the round trip to bring
    // back.
    second->insertClips({clipOf("x")}, 1);
    list->firstPage()->insertClips({clipOf("y")}, 0);
    const QVariantMap snap = list->createSnapshot();
    EXPECT_EQ(snap.value("type").toLongLong(), 12);
    EXPECT_EQ(snap.value("name").toString(), "Project Pages");
    ASSERT_EQ(snap.value("contents").toList().size(), 2);

    // Loads into the same list and replaces its pages: the count stays two instead of growing to
    // four.
    list->loadSnapshot(snap);
    EXPECT_EQ(names(list), (QStringList{"Page 1", "Drums"}));
    const auto drums = std::dynamic_pointer_cast<PLMediaPage>(list->contents()[1]);
    ASSERT_TRUE(drums);
    ASSERT_EQ(drums->contentsCount(), 2);
    EXPECT_TRUE(std::dynamic_pointer_cast<PLFileClip>(drums->contents()[0]));   // the hole is a clip again
    // A read-only media node is not given its stored snapshot, so its number is its own.
    const QVariantMap again = withoutMediaNumbers(list->createSnapshot());
    const QVariantMap expected = withoutMediaNumbers(snap);
    // Compared key by key so that a failure names the key. The loop can't see keys that only the
    // new snapshot has; the comparison of the key lists after it covers those.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(again.value(it.key()), it.value()) << qPrintable(it.key());
    EXPECT_EQ(again.keys(), expected.keys());
}

// After a load, a clip left alone is written back with the attribute bytes it was read from; one
// changed since is archived afresh, with the change.
TEST_F(PLPageControllerTest, ALoadedClipKeepsItsReadBytesUntilItChanges)
{
    list->firstPage()->insertClips({clipOf("kept")}, 0);
    list->addNewEmptyPage()->insertClips({clipOf("changed")}, 0);
    // XML archives stand in for bytes written earlier. If loading and saving re-archived
    // everything, they would come back in the other form and the comparison would fail.
    const QVariantMap read = withXmlArchives(list->createSnapshot());
    const QByteArray readBytes = clipSnapshot(read, 0).value("attribs").toByteArray();
    ASSERT_NE(readBytes, PLKeyedArchive::archivedDataWithRootObject(
                             PLKeyedArchive::unarchiveObjectWithData(readBytes)));   // the fixture tells them apart

    list->loadSnapshot(read);
    ASSERT_EQ(list->contents().size(), 2);
    const auto changedPage = std::dynamic_pointer_cast<PLMediaPage>(list->contents()[1]);
    ASSERT_TRUE(changedPage);
    // The value comes first and the key second: the attribute is read back below under "note".
    changedPage->contents()[0]->setAttribute(QStringLiteral("after the open"), QStringLiteral("note"));

    const QVariantMap saved = list->createSnapshot();
    EXPECT_EQ(clipSnapshot(saved, 0).value("attribs").toByteArray(), readBytes);
    // The fake media is read-only: it takes no stored snapshot, but its read bytes serve while
    // its own attributes equal them.
    EXPECT_EQ(withoutMediaNumbers(clipSnapshot(saved, 0)), withoutMediaNumbers(clipSnapshot(read, 0)));
    const QByteArray changed = clipSnapshot(saved, 1).value("attribs").toByteArray();
    const QVariantMap attributes = PLKeyedArchive::unarchiveObjectWithData(changed).toMap();
    EXPECT_EQ(attributes.value("note").toString(), "after the open");
    // The changed clip's bytes match a fresh archive of its present attributes, so nothing of the
    // XML form it was read from remains.
    EXPECT_EQ(changed, PLKeyedArchive::archivedDataWithRootObject(changedPage->contents()[0]->attributesCopy()));
}

// A read-only media node whose own attributes differ from the stored ones writes its own.
TEST_F(PLPageControllerTest, ReadOnlyMediaWritesItsOwnAttributesWhenTheStoredOnesDiffer)
{
    list->firstPage()->insertClips({clipOf("clip")}, 0);
    QVariantMap read = withXmlArchives(list->createSnapshot());
    // Qt's containers are values, so each level taken out here is a copy. The edited media map has
    // to be stored back from the inside out, clip, clips, page, pages, or the snapshot would stay
    // as it was.
    QVariantList pages = read.value("contents").toList();
    QVariantMap page = pages[0].toMap();
    QVariantList clips = page.value("contents").toList();
    QVariantMap clip = clips[0].toMap();
    QVariantMap media = clip.value("mediaSnap").toMap();
    // A key the fake media doesn't have itself, so its presence in the saved bytes would show that
    // the stored attributes had been used.
    media["attribs"] = PLKeyedArchive::archivedDataWithRootObject(QVariantMap{{"stored", "elsewhere"}});
    clip["mediaSnap"] = media;
    clips[0] = clip;
    page["contents"] = clips;
    pages[0] = page;
    read["contents"] = pages;

    list->loadSnapshot(read);
    const auto loaded = std::dynamic_pointer_cast<PLFileClip>(list->firstPage()->contents()[0]);
    ASSERT_TRUE(loaded && loaded->mediaFile());
    const QByteArray saved = clipSnapshot(list->createSnapshot(), 0).value("mediaSnap").toMap().value("attribs").toByteArray();
    EXPECT_EQ(saved, PLKeyedArchive::archivedDataWithRootObject(loaded->mediaFile()->attributesCopy()));
    // Checked apart from the equality above: if the load had merged the stored key into the
    // media's own attributes, both sides there would contain it.
    EXPECT_FALSE(PLKeyedArchive::unarchiveObjectWithData(saved).toMap().contains("stored"));
}
