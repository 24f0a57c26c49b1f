// Collections: placing nodes, read-only refusal, the load demand, names and the support file.
#include "media/library/PLFileKinds.h"
#include "platform/foundation/PLPaths.h"
#include "tests/PLFakeFileKinds.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Numbers the path from a counter, so the first call makes "mirx:/collection 1" and the next
// "mirx:/collection 2". Two calls in one run therefore never name the same path, and a collection
// can't turn out to be the node of an earlier one. The cast gives null when the node made there is
// of another class.
std::shared_ptr<PLFileCollection> makeCollection()
{
    static int n = 0;
    return std::dynamic_pointer_cast<PLFileCollection>(
        PLFileCollection::fileClass().createWithPath(QStringLiteral("mirx:/collection %1").arg(++n)));
}

// A support folder of the test's own while it lives; the program's own comes back afterwards,
// not the user's.
class SupportFolder {
public:
    // The variable is read in the initializer list, before the body overwrites it; swapping the
    // two would save the temporary path as the program's own.
    SupportFolder() : programSupport_(qgetenv("MIRX_SUPPORT_DIR")) { qputenv("MIRX_SUPPORT_DIR", dir_.path().toUtf8()); }
    // The body runs before dir_ is destroyed, so the variable stops naming the temporary folder
    // before that folder is removed. An unset variable reads back as empty and is unset again, not
    // left as an empty string.
    ~SupportFolder()
    {
        if (programSupport_.isEmpty())
            qunsetenv("MIRX_SUPPORT_DIR");
        else
            qputenv("MIRX_SUPPORT_DIR", programSupport_);
    }
    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QByteArray programSupport_;
};

} // namespace

TEST(PLFileCollectionTest, MoveFilesPlacesEachNodeOnceAtTheIndex)
{
    ensureFakeKinds();
    PLFileArray n;
    for (int i = 0; i < 4; ++i)
        n << PLFakeFile::make();
    // The same four nodes serve every case, while the collection is made anew, so no order carries
    // over from one case to the next.
    const PLFilePtr a = n[0], b = n[1], c = n[2], d = n[3];
    struct Case {
        const char* what;
        PLFileArray moved;
        qint64 index;
        PLFileArray expected;   // from [a, b, c]
    };
    // Moved nodes are taken out first, then placed among those that stay. For {b, b, d} at 99, b
    // leaves [a, b, c], [a, c] stays, 99 falls back to the end at 2, and b goes in once, followed
    // by d. An index of -5 acts as 0.
    const QList<Case> cases = {
        {"insert", {d}, 1, {a, d, b, c}},
        {"move to front, given order", {c, a}, 0, {c, a, b}},
        {"index counts the nodes that stay", {a}, 3, {b, c, a}},
        {"duplicates once, index clamped", {b, b, d}, 99, {a, c, b, d}},
        {"below zero", {d}, -5, {d, a, b, c}},
    };
    for (const Case& k : cases) {
        auto coll = makeCollection();
        ASSERT_TRUE(coll);
        EXPECT_TRUE(coll->isReadOnly());   // until told otherwise
        coll->setIsReadOnly(false);
        coll->moveFiles({a, b, c}, 0);
        coll->moveFiles(k.moved, k.index);
        EXPECT_EQ(coll->contents(), k.expected) << k.what;
        // Membership shows on the node's side too: the collection is one of the live delegates of
        // each node it lists.
        for (const PLFilePtr& f : k.expected)
            EXPECT_TRUE(f->liveDelegates().contains(std::static_pointer_cast<PLFileDelegateProtocol>(coll))) << k.what;
        // The refused move would put d at the front. In the first four cases that would change the
        // list, so equality proves the refusal; in the last d is there already.
        coll->setIsReadOnly(true);
        coll->moveFiles({d}, 0);
        EXPECT_EQ(coll->contents(), k.expected) << k.what << ": read-only";
    }
}

TEST(PLFileCollectionTest, WantsNonFolderNodesLoadedOnlyWithLoadFiles)
{
    ensureFakeKinds();
    auto coll = makeCollection();
    const PLFilePtr leaf = PLFakeFile::make();
    const PLFilePtr folder = makeCollection();
    // Neither node is ever added to the collection. The answer comes from the flag and the node's
    // kind, not from membership.
    EXPECT_EQ(coll->statusForFile(leaf.get()), PLFile::statusIdle);
    coll->setLoadFiles(true);
    EXPECT_EQ(coll->statusForFile(leaf.get()), PLFile::statusLoaded);
    // A folder stays idle even with the flag on, so a collection that loads its files does not
    // pull in nested containers.
    EXPECT_EQ(coll->statusForFile(folder.get()), PLFile::statusIdle);
    EXPECT_EQ(coll->statusForFile(nullptr), PLFile::statusIdle);
}

TEST(PLFileCollectionTest, NamesTakeTheNextNumberAfterTheLargest)
{
    ensureFakeKinds();
    struct Case {
        QStringList members;
        QString base;
        QString expected;
    };
    // The largest number after the base counts, not the first gap: "New Item 4" gives 5 although 2
    // and 3 are free, and a lone "Clip 2" gives "Clip 3" although "Clip" is free. A bare "Clip"
    // carries no number, so the collection answers "Clip" again, where the plain folder of the
    // container tests answers "Clip 2". An empty base stands for "New Item".
    const QList<Case> cases = {
        {{"New Item", "New Item 4"}, QString(), "New Item 5"},
        {{"Clip 2"}, "Clip", "Clip 3"},
        {{"Clip"}, "Clip", "Clip"},
        {{}, "Clip", "Clip"},
    };
    for (const Case& c : cases) {
        auto coll = makeCollection();
        coll->setIsReadOnly(false);
        // Keeps these throwaway collections out of what the quit writes to the support folder.
        coll->setShouldWriteToDisk(false);
        PLFileArray members;
        for (const QString& name : c.members) {
            auto f = PLFakeFile::make();
            f->setFileName(name);
            members << f;
        }
        coll->moveFiles(members, 0);
        EXPECT_EQ(coll->nextUniqueNameWithBaseString(c.base), c.expected) << qPrintable(c.members.join(","));
    }
}

TEST(PLFileCollectionTest, ItselfAnAncestorOrAnotherKindIsNotAdded)
{
    ensureFakeKinds();
    auto parent = makeCollection();
    auto coll = makeCollection();
    coll->setIsReadOnly(false);
    const PLFilePtr leaf = PLFakeFile::make();
    auto folder = PLFakeFolder::make();
    // The parent has to be set before the move, since the refusal of an ancestor depends on that
    // link.
    coll->setParent(parent);   // a collection is not disk based and, editable, keeps its parent
    // One call mixes two refused nodes with a good one: the refused are skipped and the rest still
    // goes in.
    coll->moveFiles({coll, parent, leaf}, 0);
    EXPECT_EQ(coll->contents(), PLFileArray{leaf});
    // The allowed type is checked when a node is added. The leaf already in the list is of another
    // kind and stays, while the new leaf of the next call is turned away.
    coll->setAllowedFileType(PLFakeFolder::kType);
    coll->moveFiles({PLFakeFile::make(), folder}, 0);
    EXPECT_EQ(coll->contents(), (PLFileArray{folder, leaf}));
    // Index 0 takes out the folder. Index 7 lies past the two nodes and is ignored, without
    // spoiling the valid index beside it.
    coll->removeFilesAtIndexes({0, 7});
    EXPECT_EQ(coll->contents(), PLFileArray{leaf});
    // The folder's kind is the allowed one, yet handing over its path to be copied adds nothing
    // here.
    coll->copyFilesAtPaths({folder->filePath()}, 0);
    EXPECT_EQ(coll->contents(), PLFileArray{leaf});
}

TEST(PLFileCollectionTest, AVirtualCollectionKeepsItsMembersInTheSupportFolderUnderASafeName)
{
    ensureFakeKinds();
    // Has to exist before the first collection is written, as the support folder is looked up
    // through the variable it sets.
    const SupportFolder support;
    ASSERT_TRUE(support.isValid());
    // The file name is derived from the collection's name so that it can't leave the support
    // folder. In "../../x" both slashes become underscores, giving ".._.._x", whose dots no longer
    // climb. ".." has no slash to replace and would still mean the parent folder, so it is swapped
    // whole for "Collection".
    struct Case {
        QString name;
        QString file;   // under the support folder
    };
    // Not "Favorites": a node made at "mirx:/Favorites" would take the root's place for that path.
    const QList<Case> cases = {{"Set List", "Set List"}, {"../../x", ".._.._x"}, {"..", "Collection"}};
    for (const Case& c : cases) {
        auto coll = PLFileCollection::createWithName(c.name);
        ASSERT_TRUE(coll);
        coll->setIsReadOnly(false);
        const PLFilePtr member = PLFakeFile::make();
        coll->moveFiles({member}, 0);
        EXPECT_EQ(QFileInfo(coll->diskPath()).dir().absolutePath(), QDir(PLSupportFolder()).absolutePath()) << qPrintable(c.name);
        EXPECT_EQ(QFileInfo(coll->diskPath()).fileName(), c.file) << qPrintable(c.name);
        ASSERT_TRUE(coll->writeToDisk()) << qPrintable(c.name);

        // Read back on the first load of an empty collection of that name.
        auto again = std::dynamic_pointer_cast<PLFileCollection>(
            PLFileCollection::fileClass().createWithPath(QStringLiteral("mirx:/%1").arg(c.file)));
        ASSERT_TRUE(again);
        // The node is made at the cleaned path but given the raw name, since the file to read is
        // found from the name just as it was when written.
        again->setFileName(c.name);
        // Called directly, so the load runs on this thread and is finished when the call returns;
        // no queue has to be waited for.
        again->threadedLoadMethod();
        ASSERT_EQ(again->contentsCount(), 1) << qPrintable(c.name);
        // Compares pointers: the stored reference resolves to the node still held in member, not
        // to a second node for the same path.
        EXPECT_EQ(again->contents().first(), member) << qPrintable(c.name);
        // Filling the list from disk works on a collection that is still read-only and does not
        // make it editable.
        EXPECT_TRUE(again->isReadOnly());
    }
    // A folder that cannot be written: logged and answered false.
    qputenv("MIRX_SUPPORT_DIR", "/proc/mirx-no-such-folder");
    // procfs takes no new folders, even from root, so the failure does not hang on the rights of
    // the user running the test. The support object still puts the earlier value back at the end.
    auto coll = PLFileCollection::createWithName("Lost");
    EXPECT_FALSE(coll->writeToDisk());
}

// At quit every live virtual collection that keeps its members writes them; one told not to keep
// them, and one no longer held, write nothing.
TEST(PLFileCollectionTest, TheQuitWritesEveryLiveVirtualCollectionThatKeepsItsMembers)
{
    ensureFakeKinds();
    // Declared before the list of held collections, so those are destroyed while the variable
    // still names the temporary folder.
    const SupportFolder support;
    ASSERT_TRUE(support.isValid());
    struct Case {
        QString name;
        bool keeps;
        bool held;
        bool written;
    };
    const QList<Case> cases = {{"Kept", true, true, true}, {"Not Kept", false, true, false}, {"Let Go", true, false, false}};
    // Holds the strong references that keep a collection alive up to the quit. "Let Go" is left
    // out, so it dies at the end of its loop turn and writes nothing although it keeps its
    // members.
    QList<std::shared_ptr<PLFileCollection>> held;
    const PLFilePtr member = PLFakeFile::make();
    for (const Case& c : cases) {
        auto coll = PLFileCollection::createWithName(c.name);
        ASSERT_TRUE(coll);
        coll->setIsReadOnly(false);
        coll->moveFiles({member}, 0);
        coll->setShouldWriteToDisk(c.keeps);
        if (c.held)
            held.append(coll);
    }
    PLFileCollection::writeVirtualCollectionsForQuit();
    // The folder is new, so a file found in it was written during this test. These names hold
    // nothing that would be replaced, so the file is looked up under the plain name.
    for (const Case& c : cases)
        EXPECT_EQ(QFileInfo::exists(QDir(support.path()).filePath(c.name)), c.written) << qPrintable(c.name);
}
