/*
 * Checks the pop-up item through its public methods with GoogleTest, calling the delegate methods
 * directly instead of feeding input to a receiver. Small builders make separators, bound items,
 * items with echo and submenu groups, while a fake owner and target record what reaches them. The
 * cases cover snapshots, moving a receiver between items, choosing and skipping, echo state over a
 * tree, and descriptions.
 */
#include "ui/items/popup/PUBMenuItem.h"

#include "control/routing/BoolNodeReceiver.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <gtest/gtest.h>

namespace {

// Counts and records the callbacks; setting skip makes it act like a hidden pop-up. The path check
// is not overridden, so the base class's answer of true applies.
class Owner : public PUBMenuItemOwner {
public:
    bool menuItemReceiverShouldSkip() const override { return skip; }
    void menuItemReceiverEnableFlagChanged(PUBMenuItem*) override { ++updates; }
    void menuItemTitleChanged(PUBMenuItem*, const QString& from, const QString& to) override
    {
        titleChanges.append(from + "->" + to);
    }
    bool skip = false;
    int updates = 0;
    QStringList titleChanges;
};

// Derives from MirxObject because that is the type the action receives; the action casts it back
// to reach the list.
class Target : public MirxObject {
public:
    QStringList chosen;
};

std::shared_ptr<PUBMenuItem> separator()
{
    auto s = PUBMenuItem::createWithTitle(QString());
    s->setIsSeparatorItem(true);
    return s;
}

// Setting a source takes the receiver out of its default state, which is what makes the item show
// up in snapshots.
std::shared_ptr<PUBMenuItem> bound(const QString& title, const QString& src = QStringLiteral("/a"))
{
    auto item = PUBMenuItem::createWithTitle(title);
    item->createReceiver()->setSrcString(src);
    return item;
}

// Echo is allowed in both cases, so items made with true and false differ only in the enabled
// flag.
std::shared_ptr<PUBMenuItem> withEcho(const QString& title, bool echo)
{
    auto item = PUBMenuItem::createWithTitle(title);
    auto r = item->createReceiver();
    r->setEchoAllowed(true);
    r->setEchoEnabled(echo);
    return item;
}

std::shared_ptr<PUBMenuItem> group(const QString& title, const QList<std::shared_ptr<PUBMenuItem>>& children)
{
    auto item = PUBMenuItem::createWithTitle(title);
    auto menu = PLMenuRep::create(title);
    for (const auto& c : children)
        menu->addItem(c);
    item->setSubmenu(menu);
    return item;
}

} // namespace

TEST(PUBMenuItem, SnapshotsOnlyCarryReceiverState)
{
    auto plain = PUBMenuItem::createWithTitle("A");
    // Having a receiver is not enough to be saved; it must differ from the default.
    plain->createReceiver();   // default state
    EXPECT_TRUE(plain->createSnapshot().isEmpty());
    EXPECT_TRUE(plain->defaultState());

    auto one = bound("B");
    const QVariantMap snap = one->createSnapshot();
    EXPECT_EQ(snap.value("title").toString(), "B");
    EXPECT_TRUE(snap.contains("receiver"));
    EXPECT_FALSE(snap.contains("submenu"));
    EXPECT_FALSE(one->defaultState());

    auto quiet = group("G", {PUBMenuItem::createWithTitle("x"), PUBMenuItem::createWithTitle("y")});
    EXPECT_TRUE(quiet->createSnapshot().isEmpty());

    auto loud = group("H", {PUBMenuItem::createWithTitle("x"), bound("y")});
    const QVariantMap g = loud->createSnapshot();
    EXPECT_EQ(g.value("title").toString(), "H");
    EXPECT_FALSE(g.contains("receiver"));
    // Only y is listed. The plain x gives an empty snapshot and is left out, so an entry's index
    // in the list need not be its index in the menu.
    ASSERT_EQ(g.value("submenu").toList().size(), 1);
    EXPECT_EQ(g.value("submenu").toList()[0].toMap().value("title").toString(), "y");
    EXPECT_FALSE(loud->defaultState());
}

TEST(PUBMenuItem, LoadingSnapshots)
{
    // A differing title is logged and the receiver part still applies: no "receiver" drops an
    // uninspected receiver and resets an inspected one.
    auto dropped = bound("A");
    dropped->loadSnapshotIgnoringSubmenu({{"title", "Other"}});
    EXPECT_FALSE(dropped->receiver());

    auto kept = bound("A");
    // Held so that the check below can tell the same receiver reset in place from a new one.
    const auto r = kept->receiver();
    r->setInspected(true);
    kept->loadSnapshotIgnoringSubmenu({{"title", "A"}});
    EXPECT_EQ(kept->receiver(), r);
    EXPECT_TRUE(r->defaultState());

    // Submenu entries go to the submenu item of their title; items without an entry stay.
    auto source = group("G", {bound("x", "/x"), bound("y", "/y")});
    const QVariantMap snap = source->createSnapshot();
    auto keep = bound("x", "/old");
    // The order is reversed on purpose: y is second in the source list and first here, so the load
    // passes only if entries are matched by title.
    auto target = group("G", {PUBMenuItem::createWithTitle("y"), keep});
    target->loadSnapshot(QVariantMap{{"title", "G"}, {"submenu", QVariantList{snap.value("submenu").toList()[1]}}});
    const auto items = target->submenu()->itemArray().lockCreateArrayCopy();
    EXPECT_EQ(std::dynamic_pointer_cast<PUBMenuItem>(items[0])->receiver()->srcString(), "/y");
    // Keeps its source although its receiver is not inspected, because without an entry of its own
    // it is never asked to load.
    EXPECT_EQ(keep->receiver()->srcString(), "/old");
}

TEST(PUBMenuItem, TakingAReceiver)
{
    auto a = PUBMenuItem::createWithTitle("A");
    auto b = PUBMenuItem::createWithTitle("B");
    // A failed take must not leave an empty receiver behind, hence the check on the next line.
    EXPECT_FALSE(a->takeReceiverFromItem(b));   // b has none
    EXPECT_FALSE(a->receiver());
    EXPECT_FALSE(a->takeReceiverFromItem(a));
    EXPECT_FALSE(a->takeReceiverFromItem(nullptr));

    auto c = bound("C", "/c");
    EXPECT_TRUE(a->takeReceiverFromItem(c));
    EXPECT_FALSE(c->receiver());
    EXPECT_EQ(a->receiver()->srcString(), "/c");

    // Onto an item that has one: the moved receiver is destroyed and the source loses it.
    auto d = bound("D", "/d");
    // Keeps the receiver alive after both items have let go of it, so that its deleted flag can be
    // read.
    const auto moved = d->receiver();
    EXPECT_FALSE(a->takeReceiverFromItem(d));
    EXPECT_FALSE(d->receiver());
    EXPECT_TRUE(moved->deleted());
    EXPECT_EQ(a->receiver()->srcString(), "/c");
}

TEST(PUBMenuItem, ReceiverChoosesTheItem)
{
    auto owner = std::make_shared<Owner>();
    auto target = std::make_shared<Target>();
    auto item = PUBMenuItem::createWithTitle("Cue");
    item->setOwner(owner);
    item->setTarget(target);
    item->setAction([](const std::shared_ptr<MirxObject>& t, const PLMenuSender& sender) {
        std::static_pointer_cast<Target>(t)->chosen.append(sender.item->title());
    });
    auto r = item->createReceiver();

    item->boolReceiverValueReceived(r.get(), false);
    EXPECT_TRUE(target->chosen.isEmpty());
    item->boolReceiverValueReceived(r.get(), true);
    item->boolReceiverToggleReceived(r.get());
    // Two entries from three calls: false chose nothing, while true and the toggle chose once
    // each.
    EXPECT_EQ(target->chosen, QStringList({"Cue", "Cue"}));

    owner->skip = true;   // hidden
    item->boolReceiverValueReceived(r.get(), true);
    item->boolReceiverToggleReceived(r.get());
    item->boolReceiverEnableFlagChanged(r.get());
    // Still two, so neither the value nor the toggle got past the skip check, and the flag change
    // was not passed on to the owner either.
    EXPECT_EQ(target->chosen.size(), 2);
    EXPECT_EQ(owner->updates, 0);
    // Node changes tell the owner whatever it is showing.
    item->nodeReceiverNodeDeleted(r.get(), nullptr);
    EXPECT_EQ(owner->updates, 1);
    owner->skip = false;
    item->boolReceiverEnableFlagChanged(r.get());
    EXPECT_EQ(owner->updates, 2);

    item->setTitle("Cue 2");
    EXPECT_EQ(owner->titleChanges, QStringList({"Cue->Cue 2"}));

    // The owner object is still alive here, so the null owner() shows that the item let go of it.
    // The path check then answers true without asking anyone.
    item->prepareToBeDeleted();
    EXPECT_FALSE(item->owner());
    EXPECT_TRUE(item->boolReceiverIsPathSafe(nullptr, "/x"));
    EXPECT_TRUE(r->deleted());
}

TEST(PUBMenuItem, EchoStateOverASubmenu)
{
    struct Case {
        const char* name;
        QList<std::shared_ptr<PUBMenuItem>> children;
        int expected;
    };
    // A separator counts only after the first counted item: leading it is passed over, while
    // trailing an item with echo on it adds a 0 and gives -1. An item without a receiver also
    // counts as 0, so it agrees with one whose echo is off. With nothing to count the state stays
    // -1.
    const Case cases[] = {
        {"separator first, both on", {separator(), withEcho("a", true), withEcho("b", true)}, 1},
        {"on and off", {withEcho("a", true), withEcho("b", false)}, -1},
        {"on then separator", {withEcho("a", true), separator()}, -1},
        {"all off", {withEcho("a", false), PUBMenuItem::createWithTitle("b")}, 0},
        {"empty", {}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(group("G", c.children)->echoEnabled(), c.expected) << c.name;

    EXPECT_EQ(withEcho("a", true)->echoEnabled(), 1);
    EXPECT_EQ(PUBMenuItem::createWithTitle("a")->echoEnabled(), 0);

    // Turning echo on reaches every choosable item of the tree.
    auto tree = group("G", {separator(), withEcho("a", false), group("H", {withEcho("b", false)})});
    tree->setEchoEnabled(true);
    EXPECT_EQ(tree->echoEnabled(), 1);
}

TEST(PUBMenuItem, DescriptionsNameTheOwnerAndTheItemOnly)
{
    auto leaf = bound("Leaf");
    auto tree = group("Group", {leaf});
    tree->setUIItemDescription("Pop");
    EXPECT_EQ(tree->uiItemDescription(), "Pop -> item 'Group'");
    // The leaf's text does not mention Group, because the owner's description is passed down
    // unchanged rather than the parent's finished text.
    EXPECT_EQ(leaf->uiItemDescription(), "Pop -> item 'Leaf'");
    EXPECT_EQ(leaf->receiver()->receiverDescription(), "Pop -> item 'Leaf'");
    tree->setUIItemDescription(QString());
    // Null must travel down the tree too, replacing the text set before.
    EXPECT_TRUE(leaf->uiItemDescription().isNull());
}
