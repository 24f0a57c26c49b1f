// Collections: placing nodes, read-only refusal and the load demand.
#include "media/library/PLFileKinds.h"
#include "tests/PLFakeFileKinds.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<PLFileCollection> makeCollection()
{
    static int n = 0;
    return std::dynamic_pointer_cast<PLFileCollection>(
        PLFileCollection::fileClass().createWithPath(QStringLiteral("mirx:/collection %1").arg(++n)));
}

} // namespace

TEST(PLFileCollectionTest, MoveFilesPlacesEachNodeOnceAtTheIndex)
{
    ensureFakeKinds();
    PLFileArray n;
    for (int i = 0; i < 4; ++i)
        n << PLFakeFile::make();
    const PLFilePtr a = n[0], b = n[1], c = n[2], d = n[3];
    struct Case {
        const char* what;
        PLFileArray moved;
        qint64 index;
        PLFileArray expected;   // from [a, b, c]
    };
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
        for (const PLFilePtr& f : k.expected)
            EXPECT_TRUE(f->liveDelegates().contains(std::static_pointer_cast<PLFileDelegateProtocol>(coll))) << k.what;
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
    EXPECT_EQ(coll->statusForFile(leaf.get()), PLFile::statusIdle);
    coll->setLoadFiles(true);
    EXPECT_EQ(coll->statusForFile(leaf.get()), PLFile::statusLoaded);
    EXPECT_EQ(coll->statusForFile(folder.get()), PLFile::statusIdle);
    EXPECT_EQ(coll->statusForFile(nullptr), PLFile::statusIdle);
}
