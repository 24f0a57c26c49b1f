/*
 * Checks the menu item model on small trees built by hand, covering equality, copying, path
 * tracing and printed descriptions. A receiver object counts the choices that reach it, so a test
 * can see both that an action ran and who was named as its sender. The receiver is held strongly
 * only by the test body; items refer to it weakly, which is what makes the lifetime checks
 * possible. Submenus are filled through a helper, and most comparisons between items are by
 * pointer, because equal titles alone would not tell a copy from its source.
 */
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

namespace {

// Keeps a strong reference to the last item that sent it something. This forms no ownership cycle,
// because the item refers back to its target only weakly.
struct Receiver : MirxObject {
    int hits = 0;
    PLMenuSender lastSender;
};

// The receiver arrives as an argument and is not captured, so an item holding this action does not
// keep the receiver alive. The lifetime check in the copy test depends on that.
PLMenuAction countingAction()
{
    return [](const std::shared_ptr<MirxObject>& target, const PLMenuSender& sender) {
        auto* r = dynamic_cast<Receiver*>(target.get());
        ASSERT_NE(r, nullptr);
        ++r->hits;
        r->lastSender = sender;
    };
}

// A subclass that keeps the base isEqual but narrows its class test, and carries user info.
class NarrowItem : public PLMenuItemRep {
public:
    using PLMenuItemRep::PLMenuItemRep;
    // A valid value here, where the base returns an invalid one, lets a test show that a plain
    // copy has lost the subclass behaviour.
    QVariant userInfo() const override { return QStringLiteral("info"); }

protected:
    // Makes equality one-sided: a NarrowItem rejects a plain item, while a plain item still
    // accepts a NarrowItem with the same title.
    bool isInstanceOfMyClass(const MirxObject* object) const override
    {
        return dynamic_cast<const NarrowItem*>(object) != nullptr;
    }
};

std::shared_ptr<PLMenuRep> menuWith(std::initializer_list<std::shared_ptr<PLMenuItemRep>> items)
{
    auto menu = PLMenuRep::create();
    for (const auto& item : items)
        menu->addItem(item);
    return menu;
}

} // namespace

// The kind of item is compared before the title, and tag, target and represented object play no
// part.
TEST(PLMenuItemRep, EqualityFollowsKindThenTitle)
{
    auto target = std::make_shared<Receiver>();
    auto sepA = PLMenuItemRep::createSeparatorItem();
    auto sepB = PLMenuItemRep::createSeparatorItem();
    // The title is changed so that the two separators can only be equal by kind. The same title is
    // given to a plain item below, which must still differ from this separator.
    sepB->setTitle(QStringLiteral("other"));
    auto searchA = PLMenuItemRep::createSearchItem();
    auto searchB = PLMenuItemRep::createSearchItem();
    auto plain = PLMenuItemRep::createWithTitle(QStringLiteral("Same"), 1);
    auto plainTwin = PLMenuItemRep::createWithTitle(QStringLiteral("Same"), QStringLiteral("payload"));
    plainTwin->setTag(9);
    plainTwin->setTarget(target);
    auto titledLikeSep = PLMenuItemRep::createWithTitle(QStringLiteral("other"));
    // These two have a null title, unlike the next two, whose title is present but empty. Null
    // titles match nothing, not even the item itself, while two empty titles are equal.
    auto untitledA = std::make_shared<PLMenuItemRep>();
    auto untitledB = std::make_shared<PLMenuItemRep>();
    auto emptyA = PLMenuItemRep::createWithTitle(QStringLiteral(""));
    auto emptyB = PLMenuItemRep::createWithTitle(QStringLiteral(""));
    auto narrow = std::make_shared<NarrowItem>(QStringLiteral("Same"));
    MirxObject unrelated;

    struct Case {
        const char* name;
        const PLMenuItemRep* a;
        const MirxObject* b;
        bool equal;
    };
    // The class test applied is that of the left operand, so the order of a and b matters in the
    // last two rows: plain against narrow is true, narrow against plain is false.
    const Case cases[] = {
        {"two separators, titles differ", sepA.get(), sepB.get(), true},
        {"separator vs titled", sepB.get(), titledLikeSep.get(), false},
        {"titled vs separator", titledLikeSep.get(), sepB.get(), false},
        {"two search items", searchA.get(), searchB.get(), true},
        {"search vs plain", searchA.get(), plain.get(), false},
        {"separator vs search", sepA.get(), searchA.get(), false},
        {"equal titles, other fields differ", plain.get(), plainTwin.get(), true},
        {"untitled items", untitledA.get(), untitledB.get(), false},
        {"untitled vs itself", untitledA.get(), untitledA.get(), false},
        {"empty titles are present titles", emptyA.get(), emptyB.get(), true},
        {"plain vs unrelated object", plain.get(), &unrelated, false},
        {"plain vs null", plain.get(), nullptr, false},
        {"plain vs subclass instance", plain.get(), narrow.get(), true},
        {"narrowing subclass vs plain", narrow.get(), plain.get(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a->isEqual(c.b), c.equal) << c.name;
}

// Covers a tree two levels deep, Top > Inner > Leaf, so that a copy which stopped at the first
// submenu would be noticed.
TEST(PLMenuItemRep, CopyHoldsTargetWeaklyAndDuplicatesTheTree)
{
    auto target = std::make_shared<Receiver>();
    auto item = PLMenuItemRep::createWithTitle(QStringLiteral("Top"), QStringLiteral("shared payload"));
    item->setTarget(target);
    item->setAction(countingAction());
    item->setTag(4);
    item->setState(-1);   // passed through untouched
    item->setKeyEquivalent(QStringLiteral("k"));
    item->setToolTip(QStringLiteral("tip"));
    auto inner = PLMenuItemRep::createWithTitle(QStringLiteral("Inner"), QStringLiteral("inner payload"));
    auto leaf = PLMenuItemRep::createWithTitle(QStringLiteral("Leaf"), QStringLiteral("leaf payload"));
    inner->setSubmenu(menuWith({leaf}));
    item->setSubmenu(menuWith({inner}));

    auto live = item->copy();
    ASSERT_TRUE(live);
    EXPECT_EQ(live->target(), target);
    EXPECT_EQ(live->tag(), 4);
    EXPECT_EQ(live->state(), -1);
    EXPECT_EQ(live->keyEquivalent(), QStringLiteral("k"));
    EXPECT_EQ(live->toolTip(), QStringLiteral("tip"));
    // Choosing the copy shows that action and target were both carried over, since a missing one
    // would leave the hit count at 0.
    live->NSMenuItemChosen();
    EXPECT_EQ(target->hits, 1);
    EXPECT_EQ(target->lastSender.item, live);   // the model, not a system item, is the sender
    EXPECT_EQ(target->lastSender.systemItem, nullptr);

    // Two levels: distinct objects, equal titles, the same payload buffers.
    auto innerCopy = live->submenu()->itemAtIndex(0);
    ASSERT_TRUE(innerCopy);
    EXPECT_NE(innerCopy, inner);
    EXPECT_NE(live->submenu(), item->submenu());
    auto leafCopy = innerCopy->submenu()->itemAtIndex(0);
    ASSERT_TRUE(leafCopy);
    EXPECT_NE(leafCopy, leaf);
    EXPECT_EQ(leafCopy->title(), QStringLiteral("Leaf"));
    // Compares the addresses of the character data, not the text. They match only if the copied
    // QVariant still shares the string buffer of the source.
    EXPECT_EQ(leafCopy->representedObject().toString().constData(), leaf->representedObject().toString().constData());

    // The target does not live on through items, and a copy of an item whose target is gone has none.
    std::weak_ptr<Receiver> watch = target;
    // Drops the last strong reference. Both the source and its copy are still alive here, so the
    // weak pointer expires only if neither of them owns the target.
    target.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(item->target(), nullptr);
    auto orphan = item->copy();
    EXPECT_EQ(orphan->target(), nullptr);
    orphan->NSMenuItemChosen();   // nothing to deliver to; must not crash
}

// The source is a subclass item with a tag, a payload and a child, so each thing that must be kept
// or dropped is present to begin with.
TEST(PLMenuItemRep, CreateByCopyingItemRepAlwaysGivesAPlainItemWithoutSubmenu)
{
    auto sub = std::make_shared<NarrowItem>(QStringLiteral("Narrow"));
    sub->setTag(7);
    sub->setRepresentedObject(QStringLiteral("obj"));
    sub->setSubmenu(menuWith({PLMenuItemRep::createWithTitle(QStringLiteral("child"))}));

    auto plain = PLMenuItemRep::createByCopyingItemRep(sub);
    ASSERT_TRUE(plain);
    // Compares the exact dynamic type. A dynamic_cast to PLMenuItemRep would also succeed for a
    // NarrowItem and prove nothing.
    EXPECT_EQ(typeid(*plain), typeid(PLMenuItemRep));
    EXPECT_FALSE(plain->hasSubmenu());
    EXPECT_EQ(plain->title(), QStringLiteral("Narrow"));
    EXPECT_EQ(plain->tag(), 7);
    EXPECT_EQ(plain->representedObject(), QVariant(QStringLiteral("obj")));
    EXPECT_FALSE(plain->userInfo().isValid());
    EXPECT_EQ(PLMenuItemRep::createByCopyingItemRep(nullptr), nullptr);
}

// The receiving item has a submenu and the source has none, so a copy that also took the submenu
// would replace it with null.
TEST(PLMenuItemRep, CopySettingsKeepsTheSubmenu)
{
    auto target = std::make_shared<Receiver>();
    auto source = PLMenuItemRep::createWithTitle(QStringLiteral("New"), 42);
    source->setTarget(target);
    source->setAction(countingAction());
    source->setEnabled(false);
    source->setState(1);
    source->setSearchHandler([](PLMenuItemSearch*, const QString&) {});

    auto item = PLMenuItemRep::createWithTitle(QStringLiteral("Old"));
    auto keep = menuWith({PLMenuItemRep::createWithTitle(QStringLiteral("kept"))});
    item->setSubmenu(keep);
    item->copySettingsFromMenuItemRep(source);
    EXPECT_EQ(item->title(), QStringLiteral("New"));
    EXPECT_EQ(item->representedObject(), QVariant(42));
    EXPECT_FALSE(item->enabled());
    EXPECT_EQ(item->state(), 1);
    // Only the presence of the handler is checked, as two std::function objects cannot be compared
    // with each other.
    EXPECT_TRUE(item->searchHandler());
    EXPECT_EQ(item->target(), target);
    EXPECT_EQ(item->submenu(), keep);

    item->copySettingsFromMenuItemRep(item);      // from itself: no change, no self-deadlock
    item->copySettingsFromMenuItemRep(nullptr);
    EXPECT_EQ(item->title(), QStringLiteral("New"));
}

// The tree is menu > (first, A > (B > (x, T))). The siblings "first" and "x" come before the right
// branch, so the search must leave a failed item without adding it to the path.
TEST(PLMenuItemRep, TracePathListsTheItemsLeadingDown)
{
    auto t = PLMenuItemRep::createWithTitle(QStringLiteral("T"));
    auto b = PLMenuItemRep::createWithTitle(QStringLiteral("B"));
    auto a = PLMenuItemRep::createWithTitle(QStringLiteral("A"));
    b->setSubmenu(menuWith({PLMenuItemRep::createWithTitle(QStringLiteral("x")), t}));
    a->setSubmenu(menuWith({b}));
    auto menu = menuWith({PLMenuItemRep::createWithTitle(QStringLiteral("first")), a});

    QList<std::shared_ptr<PLMenuItemRep>> path;
    EXPECT_TRUE(t->tracePathToMenuItem(t, &path));
    EXPECT_TRUE(path.isEmpty());

    EXPECT_TRUE(a->tracePathToMenuItem(t, &path));
    EXPECT_EQ(path, (QList<std::shared_ptr<PLMenuItemRep>>{b}));

    // Cleared before each new search because the trace adds to the list it is given and does not
    // empty it.
    path.clear();
    EXPECT_TRUE(menu->tracePathToMenuItem(t, &path));
    EXPECT_EQ(path, (QList<std::shared_ptr<PLMenuItemRep>>{a, b}));

    path.clear();
    EXPECT_TRUE(menu->tracePathToMenuItem(a, &path));   // top level: nothing added
    EXPECT_TRUE(path.isEmpty());
    // A new item with the title "T" is not found, because the search goes by identity and not by
    // isEqual.
    EXPECT_FALSE(menu->tracePathToMenuItem(PLMenuItemRep::createWithTitle(QStringLiteral("T")), &path));
    // Without a list to fill the answer is false, even though T does lie below A.
    EXPECT_FALSE(a->tracePathToMenuItem(t, nullptr));
    EXPECT_TRUE(path.isEmpty());
}

// The expected strings are exact: one space follows the class name without a submenu, two with
// one. The submenu's own description is nested inside.
TEST(PLMenuItemRep, DescriptionsAndPredicates)
{
    auto item = PLMenuItemRep::createWithTitle(QStringLiteral("Fonts"));
    EXPECT_EQ(item->description(), QStringLiteral("<PLMenuItemRep Fonts>"));
    auto menu = PLMenuRep::create(QStringLiteral("Sub"));
    item->setSubmenu(menu);
    EXPECT_EQ(item->description(), QStringLiteral("<PLMenuItemRep  Fonts, <PLMenuRep: Sub, ()>>"));
    EXPECT_TRUE(item->isPLMenuItemRep());
    EXPECT_FALSE(item->isPLMenuRep());
    EXPECT_TRUE(menu->isPLMenuRep());
    EXPECT_FALSE(MirxObject().isPLMenuItemRep());
}
