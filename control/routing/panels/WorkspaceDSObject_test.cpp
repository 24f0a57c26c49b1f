/*
 * Builds small address spaces with real receivers and checks the rows made of them: tree shape,
 * descriptions, equality, filtering and listeners that have gone. The fixture holds the space and
 * the receivers; bind attaches a receiver to an address, tree takes a snapshot of the current
 * state and at walks down it by child indexes. Rows refer to listeners weakly, so the fixture's
 * list keeps them alive until TearDown, which prepares the receivers for deletion before the
 * space. A tree doesn't follow later edits, so a test that changes a listener builds a second tree
 * to compare with.
 */
#include "control/routing/panels/WorkspaceDSObject.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/PLNodeReceiverDelegateProtocol.h"
#include "platform/osc/OSCAddressSpace.h"
#include "ui/items/slider/SliderUIObject.h"

#include <gtest/gtest.h>

namespace {

// A plain listener that is no receiver.
class OtherListener : public OSCNodeDelegateProtocol {};

class WorkspaceDSObjectTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (auto& r : receivers)
            r->prepareToBeDeleted();
        space->prepareToBeDeleted();
    }
    template <class Kind>
    std::shared_ptr<Kind> bind(const QString& src, const QString& description = {})
    {
        space->findNodeForAddress(src, true);
        auto r = Kind::createWithSrc(src, true, space);
        if (!description.isEmpty())
            r->setReceiverDescription(description);
        // Most callers drop the returned pointer. This entry then keeps the listener alive, since
        // nodes and rows hold it weakly.
        receivers.push_back(r);
        return r;
    }
    WorkspaceDSObject::Ptr tree() { return WorkspaceDSObject::createTreeForAddressSpace(space); }
    // The row at a path of child indexes below the tree's root.
    static WorkspaceDSObject::Ptr at(const WorkspaceDSObject::Ptr& root, std::initializer_list<int> path)
    {
        // A missing row makes the result null and the remaining steps leave it null, so callers
        // can assert on the end result alone.
        WorkspaceDSObject::Ptr r = root;
        for (int i : path)
            r = r ? r->subNodeAtIndex(i) : nullptr;
        return r;
    }

    // GoogleTest builds a new fixture object for each test, so a test starts without the nodes and
    // listeners of the one before.
    OSCAddressSpace::Ptr space = OSCAddressSpace::createWithName();
    std::vector<PLNodeReceiver::Ptr> receivers;
};

} // namespace

TEST_F(WorkspaceDSObjectTest, NoListenerGivesTheOneNoticeRow)
{
    // The node exists but nothing listens to it, and a node alone must not produce a row.
    space->findNodeForAddress(QStringLiteral("/OSC/unused"), true);
    const auto t = tree();
    EXPECT_EQ(t->path(), QStringLiteral("/"));
    EXPECT_EQ(t->name(), QString());
    ASSERT_EQ(t->numberOfChildren(), 1);
    EXPECT_EQ(t->subNodeAtIndex(0)->name(), WorkspaceDSObject::kNoDataSourcesName);
    EXPECT_FALSE(t->subNodeAtIndex(0)->isExpandable());
}

TEST_F(WorkspaceDSObjectTest, ListenersComeFirstThenChildNodesAndEmptyBranchesAreLeftOut)
{
    const QString ctrl = QStringLiteral("/MIDI/ch. 1/ctrl [7]");
    bind<FloatNodeReceiver>(ctrl, QStringLiteral("Slider A"));
    bind<FloatNodeReceiver>(ctrl, QStringLiteral("Slider B"));
    bind<BoolNodeReceiver>(QStringLiteral("/MIDI/ch. 1"), QStringLiteral("Channel"));
    space->findNodeForAddress(QStringLiteral("/OSC/nobody/here"), true);
    const auto t = tree();
    ASSERT_EQ(t->numberOfChildren(), 1);   // "/OSC" has no listener below it
    // The first 0 is "/MIDI", the second its child "/MIDI/ch. 1".
    const auto ch = at(t, {0, 0});
    ASSERT_TRUE(ch);
    EXPECT_EQ(ch->path(), QStringLiteral("/MIDI/ch. 1"));
    ASSERT_EQ(ch->numberOfChildren(), 2);
    EXPECT_TRUE(ch->subNodeAtIndex(0)->hasDelegate());   // the channel's listener first
    EXPECT_EQ(ch->subNodeAtIndex(0)->delegateDescription(), QStringLiteral("Channel"));
    const auto node = ch->subNodeAtIndex(1);
    EXPECT_FALSE(node->hasDelegate());
    ASSERT_EQ(node->numberOfChildren(), 2);   // two sliders on one controller: one node, two rows
    EXPECT_EQ(node->subNodeAtIndex(0)->delegateDescription(), QStringLiteral("Slider A"));
    EXPECT_EQ(node->subNodeAtIndex(1)->delegateDescription(), QStringLiteral("Slider B"));
    EXPECT_EQ(node->subNodeAtIndex(1)->path(), ctrl);
    // A listener row carries the path and name of its node; the description is what tells the two
    // sliders apart for the user.
    EXPECT_EQ(node->subNodeAtIndex(1)->name(), QStringLiteral("ctrl [7]"));
    EXPECT_TRUE(node->subNodeAtIndex(1)->inspectDelegateButtonVisibility());
}

TEST_F(WorkspaceDSObjectTest, DescriptionsOfListeners)
{
    struct Plain : PLNodeReceiverDelegateProtocol {};
    const auto item = SliderUIObject::create();
    item->setUIItemDescription(QStringLiteral("Layer 1 -> Opacity"));
    const auto plain = std::make_shared<Plain>();
    // The owner an item gives its receivers (a link that answers for it).
    const auto own = item->createNewReceiver();
    ASSERT_TRUE(own && own->delegate());
    bind<FloatNodeReceiver>(QStringLiteral("/OSC/a"))->setDelegate(own->delegate());
    // TearDown then prepares this receiver for deletion as well, and it stays alive while its
    // delegate is in use.
    receivers.push_back(own);
    bind<FloatNodeReceiver>(QStringLiteral("/OSC/b"))->setDelegate(plain);
    bind<FloatNodeReceiver>(QStringLiteral("/OSC/c"));
    const auto other = std::make_shared<OtherListener>();
    space->findNodeForAddress(QStringLiteral("/OSC/d"), true)->addDelegate(other);
    bind<PLNodeReceiver>(QStringLiteral("/OSC/e"));

    // The tree is a temporary here. The returned shared pointer keeps this row and its children
    // alive once the root is gone.
    const auto osc = at(tree(), {0});
    ASSERT_TRUE(osc);
    QStringList got;
    QList<bool> buttons;
    for (const auto& node : osc->subNodes())
        for (const auto& row : node->subNodes()) {
            got << row->delegateDescription();
            buttons << row->inspectDelegateButtonVisibility();
        }
    // Ends the test here if rows are missing, since takeFirst below must not run on an empty list.
    ASSERT_EQ(got.size(), 5);
    EXPECT_TRUE(got.takeFirst().startsWith(QStringLiteral("Layer 1 -> Opacity")));   // the item's own description
    // In address order from "/OSC/b": a delegate that supplies no description, no delegate at all,
    // a live listener that is no receiver, and a base receiver without a delegate.
    EXPECT_EQ(got, (QStringList{QStringLiteral("??"), QStringLiteral("???"), QStringLiteral("Unrecognized"), QStringLiteral("???")}));
    // Only the receiver kinds have an inspector; the base kind and other listeners don't.
    EXPECT_EQ(buttons, (QList<bool>{true, true, true, false, false}));
}

TEST_F(WorkspaceDSObjectTest, EqualityFollowsTheListenersAndTheirDescriptions)
{
    auto r = bind<FloatNodeReceiver>(QStringLiteral("/OSC/x"), QStringLiteral("X"));
    const auto a = tree();
    EXPECT_TRUE(a->isEqualToWorkspaceDSObject(tree().get()));
    EXPECT_FALSE(a->isEqualToWorkspaceDSObject(nullptr));
    // Descriptions are taken when a row is built, so the old tree still says "X" while a new one
    // says "Y".
    r->setReceiverDescription(QStringLiteral("Y"));
    EXPECT_FALSE(a->isEqualToWorkspaceDSObject(tree().get()));
    // Another listener with the same description is a different row.
    const auto b = tree();
    r->setEnabled(false);
    // Address and description match the first receiver's, so the row's text is the same and the
    // holder's identity has to make the difference.
    auto r2 = bind<FloatNodeReceiver>(QStringLiteral("/OSC/x"), QStringLiteral("Y"));
    EXPECT_FALSE(b->isEqualToWorkspaceDSObject(tree().get()));
}

TEST_F(WorkspaceDSObjectTest, FilterKeepsMatchesAndTheRowsLeadingToThem)
{
    bind<FloatNodeReceiver>(QStringLiteral("/OSC/Fäder/1"), QStringLiteral("Opacity"));
    bind<FloatNodeReceiver>(QStringLiteral("/OSC/knob/2"), QStringLiteral("Hue"));
    bind<FloatNodeReceiver>(QStringLiteral("/MIDI/ch. 2/note [36]"), QStringLiteral("Kick"));
    const auto t = tree();
    struct Case {
        QStringList words;
        int topLevel;   // rows under the root that stay
        QStringList listeners;
    };
    const QList<Case> cases = {
        {{QStringLiteral("FADER")}, 1, {QStringLiteral("Opacity")}},                      // case and accents ignored
        {{QStringLiteral("hue"), QStringLiteral("kick")}, 2, {QStringLiteral("Hue"), QStringLiteral("Kick")}},   // either word
        {{QStringLiteral("nothing")}, 0, {}},
        {{}, 0, {}},
        {{QString(), QStringLiteral("")}, 0, {}},
    };
    for (const Case& c : cases) {
        // The words go in as typed; folding of case and accents happens inside the call. No match
        // gives null, which counts as 0 rows below.
        const auto f = WorkspaceDSObject::createObjectForObject(t, c.words);
        QStringList listeners;
        // A std::function, because the lambda has to call itself by name.
        std::function<void(const WorkspaceDSObject::Ptr&)> walk = [&](const WorkspaceDSObject::Ptr& r) {
            if (r->hasDelegate())
                listeners << r->delegateDescription();
            for (const auto& s : r->subNodes())
                walk(s);
        };
        if (f)
            walk(f);
        EXPECT_EQ(f ? f->numberOfChildren() : 0, c.topLevel) << c.words.join(' ').toStdString();
        EXPECT_EQ(listeners, c.listeners) << c.words.join(' ').toStdString();
    }
    EXPECT_EQ(WorkspaceDSObject::filterWords(QStringLiteral(" a\tb\n\nc ")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

TEST_F(WorkspaceDSObjectTest, AListenerGoneIsLeftOutAndAShallowCopyCallsItUnrecognized)
{
    auto r = bind<FloatNodeReceiver>(QStringLiteral("/OSC/gone"), QStringLiteral("G"));
    const auto row = at(tree(), {0, 0, 0});
    ASSERT_TRUE(row && row->hasDelegate());
    r->prepareToBeDeleted();
    // The fixture's list and the local pointer are both strong references; the listener goes once
    // both are dropped, as the row's own is weak.
    receivers.clear();
    r.reset();
    EXPECT_EQ(tree()->subNodeAtIndex(0)->name(), WorkspaceDSObject::kNoDataSourcesName);
    // The row still counts as a listener row. Lower case marks a listener that is gone, unlike
    // "Unrecognized" for a live one of another kind.
    EXPECT_EQ(row->createShallowCopy()->delegateDescription(), QStringLiteral("unrecognized"));
}
