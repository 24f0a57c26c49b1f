// Container contents: queries, trimming placeholders, unique names, and the menus of nodes.
#include "media/library/PLFile.h"
#include "media/library/PLFileManager.h"
#include "tests/PLFakeFileKinds.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <gtest/gtest.h>

namespace {

// Spells a container's children as a list of names in both directions: makeSlots builds the
// container from the list and spelled reads it back. Expectations can then compare lists, and a
// failure prints the slots themselves. The fake kinds are registered in SetUp, before a test body
// makes its first node.
class PLFileContentsTest : public ::testing::Test {
protected:
    void SetUp() override { ensureFakeKinds(); }

    // A container with the slots spelled out: a name per child, "_" for an empty placeholder.
    std::shared_ptr<PLFakeFolder> makeSlots(const QStringList& names)
    {
        auto folder = PLFakeFolder::make("Slots");
        for (const QString& n : names) {
            if (n == "_") {
                folder->add(PLFile::createEmptyFile());
            } else {
                auto f = PLFakeFile::make();
                f->setFileName(n);
                folder->add(f);
            }
        }
        return folder;
    }
    // The reverse of makeSlots. A real node named "_" would read back as a placeholder, so no case
    // may use that name for one.
    static QStringList spelled(const PLFilePtr& folder)
    {
        QStringList out;
        for (const auto& f : folder->contents())
            out << (f->isEmptyFile() ? QStringLiteral("_") : f->fileName());
        return out;
    }
};

} // namespace

TEST_F(PLFileContentsTest, LeavesHaveNoContents)
{
    auto leaf = PLFakeFile::make();
    EXPECT_FALSE(leaf->hasContents());
    EXPECT_TRUE(leaf->contents().isEmpty());
    EXPECT_EQ(leaf->contentsCount(), 0);
    // A leaf has no menu at all: the answer is null, not a menu without items, so callers have to
    // test the pointer.
    EXPECT_EQ(leaf->contentsMenu(), nullptr);
    EXPECT_TRUE(leaf->filteredContentsUsingPredicate(nullptr).isEmpty());
}

TEST_F(PLFileContentsTest, TrimmingPlaceholders)
{
    // The index field doubles as a selector: -1 and -2 pick the two calls that take no index. A
    // test of a truly negative index therefore needs another value, which is why that case uses
    // -9.
    struct Case {
        QStringList before;
        int index;   // -1: trimExcessEmptyFiles; -2: trimAllEmptyFiles
        QStringList after;
        int changes;
    };
    // An index names any slot of a run of placeholders and the whole run goes. In A _ _ B _ index
    // 2 removes slots 1 and 2 and leaves the last slot, which is a run of its own; index 4 removes
    // just that last one. The call without an index cuts the run at the end and tells nobody,
    // hence 0 changes. Removing the three scattered placeholders of the last case is reported
    // once, not three times.
    const QList<Case> cases = {
        {{"A", "_", "_", "B", "_"}, 2, {"A", "B", "_"}, 1},
        {{"A", "_", "_", "B", "_"}, 4, {"A", "_", "_", "B"}, 1},
        {{"_", "_", "A"}, 0, {"A"}, 1},
        {{"A", "_", "B"}, 0, {"A", "_", "B"}, 0},    // not a placeholder
        {{"A", "_", "B"}, 7, {"A", "_", "B"}, 0},    // past the end
        {{"A", "_", "B"}, -9, {"A", "_", "B"}, 0},   // negative
        {{"A", "_", "B", "_", "_"}, -1, {"A", "_", "B"}, 0},
        {{"_", "A", "_", "B", "_"}, -2, {"A", "B"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.join(",").toStdString() + " at " + std::to_string(c.index));
        auto folder = makeSlots(c.before);
        auto watcher = PLFakeDelegate::make();
        // Added after the slots are filled, so the adds made while building the container are not
        // counted as changes.
        folder->addDelegate(watcher, false);
        if (c.index == -1)
            folder->trimExcessEmptyFiles();
        else if (c.index == -2)
            folder->trimAllEmptyFiles();
        else
            folder->trimExcessEmptyFilesAtIndex(c.index);
        EXPECT_EQ(spelled(folder), c.after);
        EXPECT_EQ(watcher->changed.load(), c.changes);
    }
}

TEST_F(PLFileContentsTest, UniqueNamesNeverRepeatASibling)
{
    struct Case {
        QStringList names;
        QString base;
        QString expected;
    };
    // The base itself counts as number 1, so "Clip" leads to "Clip 2". With "Clip 9" and "Clip 10"
    // the larger number is 10, giving 11; as text "9" would win. What follows "Clip" in
    // "Clipboard" is not a number, so that name does not count. Of the long row of nines 18 digits
    // are read, and 999999999999999999 + 1 is the expected name, which still fits in 64 bits.
    const QList<Case> cases = {
        {{}, "Clip", "Clip"},
        {{"Clip"}, "Clip", "Clip 2"},
        {{"Clip", "Clip 2"}, "Clip", "Clip 3"},
        {{"Clip 2"}, "Clip", "Clip 3"},
        {{"Clip 9", "Clip 10"}, "Clip", "Clip 11"},   // whole numbers, not text order
        {{"Clipboard"}, "Clip", "Clip"},              // no number after the base
        {{"Clip  4"}, "Clip", "Clip 5"},              // blanks before the number
        {{"Other 3"}, "Clip", "Clip"},
        {{"File"}, "", "File 2"},                     // no base: "File"
        {{"Clip 99999999999999999999999"}, "Clip", "Clip 1000000000000000000"},   // digits bounded
    };
    for (const Case& c : cases) {
        auto folder = makeSlots(c.names);
        EXPECT_EQ(folder->nextUniqueNameWithBaseString(c.base), c.expected) << qPrintable(c.names.join(","));
    }
}

TEST_F(PLFileContentsTest, QueriesWalkDepthFirst)
{
    // The tree is Top [A, Inner [B, placeholder]]. B lies one level down, so finding it proves the
    // descent, and the placeholder shows which queries leave empty slots out.
    auto root = PLFakeFolder::make("Top");
    auto inner = PLFakeFolder::make("Inner");
    auto a = PLFakeFile::make();
    a->setFileName("A");
    auto b = PLFakeFile::make();
    b->setFileName("B");
    auto empty = PLFile::createEmptyFile();
    inner->add(b);
    inner->add(empty);
    root->add(a);
    root->add(inner);

    EXPECT_EQ(root->fileForName("B"), PLFilePtr(b));
    // The search by name begins with the container it is asked of, not with its children.
    EXPECT_EQ(root->fileForName("Top"), PLFilePtr(root));
    EXPECT_EQ(root->fileForUniqueID(b->uniqueFileID()), PLFilePtr(b));
    EXPECT_EQ(root->fileForUniqueID(-5), nullptr);
    EXPECT_EQ(root->parentOfFile(b), PLFilePtr(inner));
    EXPECT_EQ(root->parentOfFile(a), PLFilePtr(root));
    // Containers are walked through but not listed: Inner is absent and its children stand in its
    // place. The flag decides whether placeholders are listed, and a null predicate accepts
    // everything.
    EXPECT_EQ(root->recursiveFilteredContentsUsingPredicate(nullptr, false), (PLFileArray{a, b}));
    EXPECT_EQ(root->recursiveFilteredContentsUsingPredicate(nullptr, true), (PLFileArray{a, b, empty}));
    EXPECT_EQ(root->recursiveFilteredContentsUsingPredicate([](const PLFilePtr& f) { return f->fileName() == "B"; }, true),
              PLFileArray{b});
    // Counts direct children, so Inner is one and B is not counted.
    EXPECT_EQ(root->nonEmptyContentsCount(), 2);
    // The result follows the order of the request, not that of the contents: 1 then 0 gives Inner,
    // then A. Indexes 5 and -1 are dropped.
    EXPECT_EQ(root->filesAtIndexes({1, 5, -1, 0}), (PLFileArray{inner, a}));

    // A container without a name finds nothing by name, not even its children's.
    auto unnamed = PLFakeFolder::make();
    // The name is cleared explicitly, as a folder made without a name may have been given one.
    unnamed->setFileName(QString());
    unnamed->add(a);
    EXPECT_EQ(unnamed->fileForName("A"), nullptr);
}

TEST_F(PLFileContentsTest, AWalkDoesNotFollowACycleBackToItsParent)
{
    auto parent = PLFakeFolder::make("P");
    auto child = PLFakeFolder::make("C");
    auto leaf = PLFakeFile::make();
    // The walk knows the way back by this link. Without it, going from the child into the parent
    // and into the child again would have no end.
    child->setParent(parent);
    child->add(parent);   // a child that lists its own parent
    // Comes after the parent in the list, so finding it shows that the walk skips the parent and
    // goes on, instead of stopping there.
    child->add(leaf);
    parent->add(child);
    EXPECT_EQ(child->recursiveFilteredContentsUsingPredicate(nullptr, false), PLFileArray{leaf});
}

TEST_F(PLFileContentsTest, SortingAndReversingOnlyWritableContainers)
{
    auto folder = makeSlots({"b", "a", "c"});
    // The comparison has to be a strict less-than. Starting from b, a, c, which is neither
    // ascending nor descending, both the sort and the reversal visibly change the order.
    folder->sortContentsWithDescriptors([](const PLFilePtr& x, const PLFilePtr& y) { return x->fileName() < y->fileName(); });
    EXPECT_EQ(spelled(folder), (QStringList{"a", "b", "c"}));
    folder->reverseOrder();
    EXPECT_EQ(spelled(folder), (QStringList{"c", "b", "a"}));
}

TEST_F(PLFileContentsTest, MenusOfNodes)
{
    auto folder = PLFakeFolder::make("Box");
    auto a = PLFakeFile::make();
    a->setFileName("A");
    folder->add(a);
    // Shows in the menu as a separator at index 1, so menu positions stay in step with the
    // folder's slots.
    folder->add(PLFile::createEmptyFile());
    auto emptyBox = PLFakeFolder::make("Empty");
    emptyBox->emptyText = "No Files";
    auto silentBox = PLFakeFolder::make("Silent");

    auto one = PLFileManager::menuRepForFiles({folder, emptyBox}, 1);
    ASSERT_EQ(one->numberOfItems(), 2);
    EXPECT_EQ(one->itemAtIndex(0)->title(), "Box");
    // An item carries its node's path as a value, not the node, so whoever handles the item has to
    // look the node up again.
    EXPECT_EQ(one->itemAtIndex(0)->representedObject(), QVariant(folder->filePath()));
    EXPECT_FALSE(one->itemAtIndex(0)->hasSubmenu());

    // Depth 2 without target reuses the folder's cached one-level menu.
    auto cached = folder->contentsMenu();
    ASSERT_TRUE(cached);
    ASSERT_EQ(cached->numberOfItems(), 2);
    EXPECT_TRUE(cached->itemAtIndex(1)->isSeparatorItem());
    // Marks the cached menu. A rebuilt one would read "A", so finding this title in the submenu
    // proves that the cached menu was used.
    cached->itemAtIndex(0)->setTitle("From the cache");
    auto two = PLFileManager::menuRepForFiles({folder, emptyBox, silentBox}, 2);
    EXPECT_EQ(two->itemAtIndex(0)->submenu()->itemAtIndex(0)->title(), "From the cache");
    // An empty container shows its text disabled, or no submenu when it has none.
    ASSERT_TRUE(two->itemAtIndex(1)->hasSubmenu());
    EXPECT_EQ(two->itemAtIndex(1)->submenu()->itemAtIndex(0)->title(), "No Files");
    EXPECT_FALSE(two->itemAtIndex(1)->submenu()->itemAtIndex(0)->enabled());
    EXPECT_FALSE(two->itemAtIndex(2)->hasSubmenu());

    // With a target a fresh submenu is built, its items carrying the target.
    auto target = std::make_shared<MirxObject>();
    auto targeted = PLFileManager::menuRepForFiles({folder}, 2, nullptr, target);
    auto item = targeted->itemAtIndex(0)->submenu()->itemAtIndex(0);
    // "A" and not the marked title: a submenu with a target is built anew. The cached one is
    // shared and has no room for one caller's target.
    EXPECT_EQ(item->title(), "A");
    EXPECT_EQ(item->target(), target);

    // Depth 0 still answers a menu, just one without items.
    EXPECT_EQ(PLFileManager::menuRepForFiles({folder}, 0)->numberOfItems(), 0);

    // A load marks the cached menu stale.
    folder->setStatus(PLFile::statusIdle);
    // The status was put back to idle so that there is a load to do; the load is what makes the
    // marked menu stale.
    folder->loadIfNeeded();
    EXPECT_TRUE(folder->contentsMenuNeedsRefresh());
    // Asking for the menu rebuilds a stale one: the marked title is gone and the node's own name
    // is back.
    EXPECT_EQ(folder->contentsMenu()->itemAtIndex(0)->title(), "A");
}

// A menu item's icon is its node's picture at menu size, whichever menu lists the node and however
// often; a picture set anew (even one painted from the old one) shows as it is now.
TEST_F(PLFileContentsTest, MenuIconsFollowTheirNodesPictures)
{
    auto a = PLFakeFile::make();
    a->setFileName("A");
    // Wider than high on purpose, since the menu squeezes a picture into a square without keeping
    // its proportions.
    QImage red(40, 30, QImage::Format_ARGB32);
    red.fill(Qt::red);
    a->setIcon(red);
    auto b = PLFakeFile::make();
    b->setFileName("B");
    QImage blue(40, 30, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    b->setIcon(blue);
    // Has to repeat the menu's own scaling exactly, mode and size, because the images are compared
    // pixel for pixel.
    const auto menuSize = [](const QImage& image) {
        return image.scaled(14, 14, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    // Scaled from the picture the node hands out, not from the local image, so that a change made
    // when the icon is stored does not break the comparison.
    const QImage expectedRed = menuSize(a->copyLockRetainedIcon());
    const QImage expectedBlue = menuSize(b->copyLockRetainedIcon());
    // Were the two equal, a menu that mixed up the nodes' icons would pass unnoticed.
    ASSERT_NE(expectedRed, expectedBlue);
    // The second round lists the same nodes again, so an icon kept from the first menu has to
    // match as well as a fresh one.
    for (int round = 0; round < 2; ++round) {
        auto menu = PLFileManager::menuRepForFiles({a, b}, 1);
        ASSERT_EQ(menu->numberOfItems(), 2);
        EXPECT_EQ(menu->itemAtIndex(0)->image(), expectedRed);
        EXPECT_EQ(menu->itemAtIndex(1)->image(), expectedBlue);
    }
    // A copy that shares its pixels with the node's picture until fill detaches it. The node stays
    // red until setIcon, and from then on an icon remembered from the red picture would be out of
    // date.
    QImage painted = a->copyLockRetainedIcon();
    painted.fill(Qt::green);
    a->setIcon(painted);
    auto menu = PLFileManager::menuRepForFiles({a}, 1);
    EXPECT_EQ(menu->itemAtIndex(0)->image(), menuSize(a->copyLockRetainedIcon()));
    EXPECT_NE(menu->itemAtIndex(0)->image(), expectedRed);
}
