/*
 * Exercises the menu model with GoogleTest, first on a small fixed tree and then on a larger one
 * shared between threads. The fixture rebuilds its tree before each case, so edits made in one
 * case do not reach the next, and it keeps a pointer to each item so that results can be compared
 * by identity. Single-threaded cases cover flat indexes, selection, lookups, edits, copying and
 * teardown. The last case builds its own tree and runs editors against a walker and a copier, then
 * checks the leaf counts once the threads have joined.
 */
#include "ui/workspace/models/PLMenuRep.h"

#include <gtest/gtest.h>

#include <QSet>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

using ItemPtr = PLMenuRep::ItemPtr;

// Makes a new object on each call, so item("A") has the title of the fixture's a but is a
// different item. The identity checks below depend on this.
ItemPtr item(const char* title)
{
    return PLMenuItemRep::createWithTitle(QString::fromUtf8(title));
}

// Supplies a fixed user info value for the lookup test and counts teardown calls. The override of
// prepareToBeDeleted does not call the base version, so it records the call and does nothing else.
class UserInfoItem : public PLMenuItemRep {
public:
    UserInfoItem(const QString& title, const QVariant& info) : PLMenuItemRep(title), info_(info) {}
    QVariant userInfo() const override { return info_; }
    void prepareToBeDeleted() override { ++prepared; }
    int prepared = 0;

private:
    QVariant info_;
};

// A, B {B1, B2}, C
class ABC : public ::testing::Test {
protected:
    // Resulting flat indexes: A 0, B1 1, B2 2, C 3. B has no index of its own and is reported as
    // 1, that of its first leaf. Top-level positions differ: C is at 2 there.
    void SetUp() override
    {
        menu = PLMenuRep::create(QStringLiteral("Top"));
        a = item("A");
        b = item("B");
        b1 = item("B1");
        b2 = item("B2");
        c = item("C");
        auto sub = PLMenuRep::create(QStringLiteral("B menu"));
        sub->addItem(b1);
        sub->addItem(b2);
        b->setSubmenu(sub);
        menu->addItem(a);
        menu->addItem(b);
        menu->addItem(c);
    }
    std::shared_ptr<PLMenuRep> menu;
    ItemPtr a, b, b1, b2, c;
};

} // namespace

TEST_F(ABC, FlatIndexesCountLeavesDepthFirst)
{
    EXPECT_EQ(menu->numberOfItems(), 3);
    EXPECT_EQ(menu->hierNumberOfItems(), 4);

    // Index 4 is one past the last leaf; it, a negative index and NotFound itself all give null.
    const struct {
        qint64 index;
        ItemPtr leaf;
    } leaves[] = {{0, a}, {1, b1}, {2, b2}, {3, c}, {4, nullptr}, {-1, nullptr}, {PLMenuRep::NotFound, nullptr}};
    for (const auto& l : leaves)
        EXPECT_EQ(menu->hierItemAtIndex(l.index), l.leaf) << l.index;

    // B and B1 both report 1, because one leaf, A, is passed before either is reached. A new item
    // titled "A" is not found, since the search compares objects.
    const struct {
        ItemPtr item;
        qint64 index;
    } indexes[] = {{a, 0}, {b, 1}, {b1, 1}, {b2, 2}, {c, 3}, {item("A"), PLMenuRep::NotFound}, {nullptr, PLMenuRep::NotFound}};
    for (const auto& i : indexes)
        EXPECT_EQ(menu->hierIndexOfItem(i.item), i.index) << (i.item ? qPrintable(i.item->title()) : "null");

    EXPECT_EQ(menu->hierIndexOfItemWithTitle(QStringLiteral("B")), 1);
    EXPECT_EQ(menu->hierIndexOfItemWithTitle(QStringLiteral("C")), 3);
    EXPECT_EQ(menu->hierIndexOfItemWithTitle(QStringLiteral("none")), PLMenuRep::NotFound);
    EXPECT_EQ(menu->hierItemWithTitle(QStringLiteral("B")), b);             // the parent itself
    EXPECT_EQ(menu->hierSingleItemWithTitle(QStringLiteral("B")), nullptr); // no leaf has that title
    EXPECT_EQ(menu->hierSingleItemWithTitle(QStringLiteral("B2")), b2);
    EXPECT_TRUE(menu->hierContainsItem(b2));
    EXPECT_FALSE(menu->hierContainsItem(item("B2")));   // identity, not equality

    // The carried counter ends at the number of leaves passed.
    qint64 carry = 10;
    // The counter's starting value shifts the numbering: from 10, A is 10, B1 is 11 and B2 is 12.
    EXPECT_EQ(menu->hierItemAtIndex(12, carry), b2);
    // Counting continues from the value passed in, so the counter must be reset to get the plain
    // number of leaves.
    carry = 0;
    EXPECT_EQ(menu->hierNumberOfItemsCarryIndex(carry), 4);

    // Separators and search items are leaves.
    b->submenu()->addSeparatorItem();
    menu->addItem(PLMenuItemRep::createSearchItem());
    // The leaves are now A 0, B1 1, B2 2, the separator 3, C 4 and the search item 5.
    EXPECT_EQ(menu->hierNumberOfItems(), 6);
    EXPECT_TRUE(menu->hierItemAtIndex(3)->isSeparatorItem());
    EXPECT_EQ(menu->hierItemAtIndex(4), c);
    EXPECT_TRUE(menu->hierItemAtIndex(5)->isSearchItem());

    // The recursive names include the parent B but leave out the separator and the search item.
    // The recursive item list does the reverse: it holds the six leaves without B.
    EXPECT_EQ(menu->allItemNamesRecursively(), (QStringList{"A", "B", "B1", "B2", "C"}));
    EXPECT_EQ(menu->allItemsRecursively().size(), 6);
    EXPECT_EQ(menu->allItemNames(), (QStringList{"A", "B", "C"}));
}

TEST_F(ABC, SelectionSetsStatesAcrossTheTree)
{
    // Both states are set beforehand so that selecting B1 has something to clear, on a leaf and on
    // a parent.
    a->setState(1);
    b->setState(1);
    EXPECT_EQ(menu->hierSelectItem(b1), 1);
    for (const auto& [it, state] : {std::pair{a, 0}, {b, 0}, {b1, 1}, {b2, 0}, {c, 0}})
        EXPECT_EQ(it->state(), state) << qPrintable(it->title());

    // A state of 5 shows whether B is written at all: selecting by index changes leaves only,
    // while hierSelectItem above also reset the parent.
    b->setState(5);
    menu->hierSelectItemAtIndex(2);
    EXPECT_EQ(b1->state(), 0);
    EXPECT_EQ(b2->state(), 1);
    EXPECT_EQ(b->state(), 5);   // parents are left alone

    EXPECT_EQ(menu->hierSelectItem(b), 1);   // a parent can be selected too
    EXPECT_EQ(b->state(), 1);
    // Null matches no item, so the call still clears every state, including the 1 just set on B,
    // and reports NotFound.
    EXPECT_EQ(menu->hierSelectItem(nullptr), PLMenuRep::NotFound);
    for (const auto& it : {a, b, b1, b2, c})
        EXPECT_EQ(it->state(), 0);
}

TEST_F(ABC, LookUpsByTitleTagObjectAndUserInfo)
{
    // A leading tab and leading spaces are both skipped in the item's title before it is compared.
    auto indented = item("\t Word");
    auto spaced = item("  Other");
    b->submenu()->addItem(indented);
    menu->addItem(spaced);
    EXPECT_EQ(menu->hierItemWithIndentedTitle(QStringLiteral("Word")), indented);
    EXPECT_EQ(menu->hierItemWithIndentedTitle(QStringLiteral("Other")), spaced);
    EXPECT_EQ(menu->hierItemWithIndentedTitle(QStringLiteral("  Other")), nullptr);   // the text is not stripped
    EXPECT_EQ(menu->hierSingleItemWithIndentedTitle(QStringLiteral("Word")), indented);
    EXPECT_EQ(menu->hierItemWithIndentedTitle(QString()), nullptr);

    // Two items share the tag, so the walk order decides: depth first meets B2 inside B before C,
    // while the top-level search does not enter B and finds C.
    b2->setTag(-3);
    c->setTag(-3);
    EXPECT_EQ(menu->hierItemWithTag(-3), b2);
    EXPECT_EQ(menu->itemWithTag(-3), c);
    // This is the top-level position. The flat index of C would be 4 here, after A, B1, B2 and the
    // indented item.
    EXPECT_EQ(menu->indexOfItemWithTag(-3), 2);
    EXPECT_EQ(menu->itemWithTag(77), nullptr);

    // Stored as qint64 and looked up as int; QVariant compares the numeric values, so the two are
    // equal. An invalid QVariant matches nothing, even though other items have no object set.
    b1->setRepresentedObject(qint64(8));
    EXPECT_EQ(menu->hierItemWithRepresentedObject(8), b1);   // equal, not identical
    EXPECT_EQ(menu->hierItemWithRepresentedObject(QVariant()), nullptr);

    auto info = std::make_shared<UserInfoItem>(QStringLiteral("U"), QStringLiteral("/tap/one"));
    b->submenu()->addItem(info);
    EXPECT_EQ(menu->hierItemWithUserInfo(QStringLiteral("/tap/one")), info);
    EXPECT_EQ(menu->hierItemWithUserInfo(QStringLiteral("/tap/two")), nullptr);

    // A and B have one-character titles, so B1 is the first in walk order to pass. An empty test
    // function gives null instead of being called.
    auto firstLong = menu->hierFirstItemPassingTest([](const ItemPtr& i) { return i->title().size() > 1; });
    EXPECT_EQ(firstLong, b1);
    EXPECT_EQ(menu->hierFirstItemPassingTest(nullptr), nullptr);

    EXPECT_EQ(menu->indexOfItemWithTitle(QStringLiteral("C")), 2);
    EXPECT_EQ(menu->itemWithTitle(QStringLiteral("B1")), nullptr);   // top level only
    EXPECT_EQ(menu->indexOfItemWithTitle(QString()), PLMenuRep::NotFound);
}

TEST_F(ABC, TopLevelEdits)
{
    // With three items, 4 lies past the end and is refused, while 3, used below, equals the count
    // and appends. Refused calls leave the menu unchanged.
    EXPECT_FALSE(menu->insertItem(item("late"), 4));
    EXPECT_FALSE(menu->insertItem(item("neg"), -1));
    EXPECT_FALSE(menu->insertItem(nullptr, 0));
    EXPECT_EQ(menu->allItemNames(), (QStringList{"A", "B", "C"}));
    EXPECT_TRUE(menu->insertItem(item("end"), 3));
    auto first = menu->insertItemWithTitle(QStringLiteral("first"), 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(menu->insertItemWithTitle(QStringLiteral("never"), 99), nullptr);
    EXPECT_EQ(menu->allItemNames(), (QStringList{"first", "A", "B", "C", "end"}));

    EXPECT_EQ(menu->indexOfItem(item("A")), PLMenuRep::NotFound);   // equal but another object
    EXPECT_EQ(menu->indexOfItem(a), 1);
    menu->removeItem(item("A"));
    EXPECT_EQ(menu->numberOfItems(), 5);
    menu->removeItem(a);
    // The items are now first, B, C, end, so index 0 removes "first"; 99 is out of range and
    // changes nothing.
    menu->removeItemAtIndex(0);
    menu->removeItemAtIndex(99);
    EXPECT_EQ(menu->allItemNames(), (QStringList{"B", "C", "end"}));
    EXPECT_EQ(menu->addItemWithTitle(QString()), nullptr);

    menu->addItemsWithTitles({"z", "y"});
    // QString::compare is case sensitive by default and orders by character code, so the capitals
    // B and C come before "end".
    menu->shallowSortItemsWithComparator([](const ItemPtr& l, const ItemPtr& r) { return l->title().compare(r->title()); });
    EXPECT_EQ(menu->allItemNames(), (QStringList{"B", "C", "end", "y", "z"}));
    EXPECT_EQ(b->submenu()->allItemNames(), (QStringList{"B1", "B2"}));
}

TEST_F(ABC, CopyIsDistinctAtEveryLevelAndSharesPayloads)
{
    menu->setAutoenablesItems(false);
    b1->setRepresentedObject(QStringLiteral("payload of B1"));
    auto copy = menu->copy();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->title(), QStringLiteral("Top"));
    EXPECT_FALSE(copy->autoenablesItems());
    EXPECT_EQ(copy->allItemNamesRecursively(), menu->allItemNamesRecursively());

    QSet<PLMenuItemRep*> source;
    for (const auto& it : {a, b, b1, b2, c})
        source.insert(it.get());
    // This loop covers the top level, including the copied parent B, which the leaf list in the
    // next loop does not contain.
    for (qint64 i = 0; i < copy->numberOfItems(); ++i)
        EXPECT_FALSE(source.contains(copy->itemAtIndex(i).get()));
    for (const auto& it : copy->allItemsRecursively())
        EXPECT_FALSE(source.contains(it.get()));
    auto b1Copy = copy->hierItemAtIndex(1);
    // Equal data pointers show that both strings use one shared buffer, which comparing the text
    // could not tell.
    EXPECT_EQ(b1Copy->representedObject().toString().constData(), b1->representedObject().toString().constData());

    // Edits the copy at both levels; the source would lose B1 and B2 here if the submenu were
    // shared.
    copy->hierItemWithTitle(QStringLiteral("B"))->submenu()->removeAllItems();
    copy->itemAtIndex(0)->setTitle(QStringLiteral("renamed"));
    copy->addItemWithTitle(QStringLiteral("extra"));
    EXPECT_EQ(menu->allItemNamesRecursively(), (QStringList{"A", "B", "B1", "B2", "C"}));
    EXPECT_EQ(menu->hierNumberOfItems(), 4);
}

TEST_F(ABC, MovingAndRemovingItems)
{
    auto other = PLMenuRep::create();
    other->addItemsWithTitles({"x", "y", "z"});
    menu->addItemsFromMenuRep(other);
    EXPECT_EQ(other->numberOfItems(), 0);
    EXPECT_EQ(menu->allItemNames(), (QStringList{"A", "B", "C", "x", "y", "z"}));
    menu->addItemsFromMenuRep(menu);   // into itself: nothing
    EXPECT_EQ(menu->numberOfItems(), 6);

    EXPECT_TRUE(menu->hierRemoveItem(b2));
    EXPECT_EQ(b->submenu()->allItemNames(), (QStringList{"B1"}));
    EXPECT_FALSE(menu->hierRemoveItem(b2));
    EXPECT_FALSE(menu->hierRemoveItem(item("A")));
    EXPECT_TRUE(menu->hierRemoveItem(c));
    EXPECT_EQ(menu->allItemNamesRecursively(), (QStringList{"A", "B", "B1", "x", "y", "z"}));

    // Empties B's submenu but leaves it attached, so B still counts as a parent and does not
    // become a leaf.
    b->removeAllItems();
    EXPECT_EQ(b->submenu()->numberOfItems(), 0);
    EXPECT_EQ(menu->hierNumberOfItems(), 4);   // A, the empty B counts no leaf, x, y, z
}

TEST_F(ABC, NullifyAndTeardownReachEveryLevel)
{
    // The local pointer keeps the object alive throughout, so a null target() below comes from the
    // nullify call and not from the object having expired.
    auto target = std::make_shared<MirxObject>();
    for (const auto& it : {a, b, b1, b2, c}) {
        it->setTarget(target);
        it->setAction([](const std::shared_ptr<MirxObject>&, const PLMenuSender&) {});
    }
    menu->hierNullifyTargetsAndActions();
    for (const auto& it : {a, b, b1, b2, c}) {
        EXPECT_EQ(it->target(), nullptr);
        EXPECT_FALSE(it->action());
    }

    auto torn = std::make_shared<UserInfoItem>(QStringLiteral("U"), QVariant());
    menu->addItem(torn);
    menu->prepareToBeDeleted();
    EXPECT_EQ(torn->prepared, 1);
    // A null title is printed as (null), and a menu without items as empty parentheses.
    EXPECT_EQ(PLMenuRep::create()->description(), QStringLiteral("<PLMenuRep: (null), ()>"));
}

// Editors, walkers and a copier on one tree at once: every copy must be a well-formed tree and
// the final tree must hold exactly what the editors left.
TEST(PLMenuRepThreads, EditsWalksAndCopiesStayConsistent)
{
    constexpr int kGroups = 4;
    constexpr int kRounds = 500;
    constexpr int kMinPasses = 20;   // walks and copies that overlap the edits
    auto menu = PLMenuRep::create(QStringLiteral("root"));
    // Keeps the submenus at hand so that each editor can change its own group directly, while
    // removals and selections go through the root.
    std::vector<std::shared_ptr<PLMenuRep>> groups;
    for (int g = 0; g < kGroups; ++g) {
        auto head = PLMenuItemRep::createWithTitle(QStringLiteral("group %1").arg(g));
        auto sub = PLMenuRep::create();
        sub->addItemWithTitle(QStringLiteral("fixed %1").arg(g));
        head->setSubmenu(sub);
        menu->addItem(head);
        groups.push_back(sub);
    }

    std::atomic<bool> stop{false};
    std::atomic<int> badCopies{0};
    std::atomic<int> walks{0};
    std::atomic<int> copies{0};
    std::vector<std::thread> editors;
    for (int g = 0; g < kGroups; ++g) {
        editors.emplace_back([&, g] {
            // Holds the edits back until the walker and the copier have each begun a pass, so that
            // they overlap.
            while (walks < 1 || copies < 1)
                std::this_thread::yield();
            for (int r = 0; r < kRounds; ++r) {
                auto added = groups[g]->addItemWithTitle(QStringLiteral("r%1").arg(r));
                added->setTag(r);
                // An even round removes the item it added, for no net change. An odd round keeps
                // its item and puts a separator in front, adding two leaves.
                if (r % 2 == 0)
                    menu->hierRemoveItem(added);   // removes from the submenu
                else
                    groups[g]->insertItem(PLMenuItemRep::createSeparatorItem(), 0);
                // In rounds divisible by 6 the item has already been removed, so the selection
                // finds nothing and just clears states; in round 3, for example, the item is still
                // there.
                if (r % 3 == 0)
                    menu->hierSelectItem(added);
            }
        });
    }
    std::thread walker([&] {
        while (!stop || walks < kMinPasses) {
            ++walks;
            // The locks are released between these calls, so n may be out of date when it is used;
            // the results are therefore not checked.
            const qint64 n = menu->hierNumberOfItems();
            menu->hierItemAtIndex(n / 2);
            menu->hierItemWithTag(7);
            menu->allItemsRecursively();
            menu->hierSelectItemAtIndex(1);
        }
    });
    std::thread copier([&] {
        while (!stop || copies < kMinPasses) {
            ++copies;
            auto copy = menu->copy();
            // No other thread can reach the copy, so its two leaf counts must agree. Its top level
            // must hold kGroups items because the editors change submenus only.
            const qint64 leaves = copy->hierNumberOfItems();
            if (leaves != copy->allItemsRecursively().size() || copy->numberOfItems() != kGroups)
                ++badCopies;
            // Raw pointers are enough: the copy is alive while this snapshot is taken, so a
            // distinct source leaf cannot have the same address as a copied one.
            QSet<PLMenuItemRep*> seen;
            for (const auto& leaf : menu->allItemsRecursively())
                seen.insert(leaf.get());   // no copied leaf may be a source leaf
            // Adding each copied leaf to the set also catches a leaf that appears twice in the
            // copy.
            for (const auto& leaf : copy->allItemsRecursively())
                if (!leaf || seen.contains(leaf.get()))
                    ++badCopies;
                else
                    seen.insert(leaf.get());
        }
    });
    for (auto& t : editors)
        t.join();
    // Set after the editors have joined, so walks and copies go on through all the edits, and
    // beyond them if kMinPasses is not yet reached.
    stop = true;
    walker.join();
    copier.join();

    EXPECT_EQ(badCopies.load(), 0);
    // Each group: its fixed item, the odd rounds' items and one separator per odd round.
    for (int g = 0; g < kGroups; ++g) {
        // For 500 rounds this is 1 + 250 items + 250 separators = 501 per group, or 2004 leaves
        // across the four groups.
        EXPECT_EQ(groups[g]->numberOfItems(), 1 + kRounds / 2 * 2) << g;
        EXPECT_EQ(groups[g]->indexOfItemWithTitle(QStringLiteral("r0")), PLMenuRep::NotFound);
        EXPECT_NE(groups[g]->indexOfItemWithTitle(QStringLiteral("r1")), PLMenuRep::NotFound);
    }
    EXPECT_EQ(menu->hierNumberOfItems(), kGroups * (1 + kRounds));
}
