/*
 * Drives the address tree through its public calls and checks what comes back and who is told.
 * Most tests share a fixture with a fresh space: a test binds recording delegates to addresses,
 * edits the tree or dispatches messages, then counts the events seen, where 'm' is a delivered
 * message, 'n' a changed node name and 'd' a deletion. The lookup table tests make spaces of their
 * own, and the pattern matcher is also tested directly on plain strings. The last test runs edits
 * against dispatching threads and relies on joining them before it inspects the tree.
 */
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCPatternMatch.h"
#include "tests/OSCTestSupport.h"

#include <gtest/gtest.h>

#include <QSet>
#include <functional>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// Records the full name of every node the space reports. Reports arrive on whichever thread made
// the edit, so in the concurrent test several threads append here and the list needs its lock.
class SpaceDelegate : public OSCAddressSpaceDelegateProtocol {
public:
    void nodeRenamed(const OSCNode::Ptr& node) override
    {
        std::lock_guard g(lock);
        names.append(node->fullName());
    }
    // Hands over the names and leaves the list empty, so a second call shows only what was
    // reported in between.
    QStringList taken()
    {
        std::lock_guard g(lock);
        QStringList out;
        out.swap(names);
        return out;
    }
    std::mutex lock;
    QStringList names;
};

// Googletest builds a new fixture object for each test, so no node, delegate or report carries
// over from one test to the next.
class AddressSpaceTest : public ::testing::Test {
protected:
    void SetUp() override { space->setDelegate(spaceDelegate); }
    OSCAddressSpace::Ptr space = OSCAddressSpace::createWithName();
    // The space takes its delegate as a weak pointer, so this member is what keeps the delegate
    // alive for the whole test.
    std::shared_ptr<SpaceDelegate> spaceDelegate = std::make_shared<SpaceDelegate>();

    // Creates the node if it is missing and adds a new delegate to it. The caller must keep the
    // returned pointer, because a node does not keep its delegates alive. The lookup result is
    // used unchecked, so the address has to be one that can be created.
    std::shared_ptr<RecordingDelegate> bind(const QString& address)
    {
        auto d = std::make_shared<RecordingDelegate>();
        space->findNodeForAddress(address, true)->addDelegate(d);
        return d;
    }
    static OSCMessage::Ptr floatMsg(const QString& address, float v)
    {
        auto m = OSCMessage::createWithAddress(address);
        m->addFloat(v);
        return m;
    }
};

TEST_F(AddressSpaceTest, FindsAndCreatesNodesAndParents)
{
    EXPECT_EQ(space->findNodeForAddress("/a/b/c"), nullptr);
    EXPECT_TRUE(space->nodeContents().lockCreateArrayCopy().isEmpty()) << "a lookup without creation made nodes";

    // Makes three nodes in one call, from the root downwards. The list of reports compared further
    // down depends on that order, and on the later lookups and the repeated creation adding
    // nothing.
    const OSCNode::Ptr c = space->findNodeForAddress("/a/b/c", true);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->fullName(), "/a/b/c");
    EXPECT_EQ(c->nodeName(), "c");
    EXPECT_EQ(c->addressSpace(), space);
    // Only nodes made on the way to another one become directories; the last node of the path
    // keeps the unknown type until somebody sets it.
    EXPECT_EQ(c->nodeType(), OSCNodeTypeUnknown);
    EXPECT_EQ(space->findNodeForAddress("/a")->nodeType(), OSCNodeDirectory);
    EXPECT_EQ(space->findNodeForAddress("/a/b")->nodeType(), OSCNodeDirectory);

    EXPECT_EQ(space->findNodeForAddress("/a/b/c", true), c) << "a second creation must reuse the node";
    // Empty components are dropped when the address is split and a leading slash is not required,
    // so this spelling also becomes a, b, c.
    EXPECT_EQ(space->findNodeForAddress("a//b/c/"), c);
    EXPECT_EQ(space->findNodeForAddressArray({"a", "b", "c"}), c);
    // An empty array answers null although "/" answers the space itself. Code that splits an
    // address on its own has to handle the root before calling the array form.
    EXPECT_EQ(space->findNodeForAddressArray({}), nullptr);
    EXPECT_EQ(space->findNodeForAddress("/"), space);
    EXPECT_EQ(space->fullName(), "/");
    EXPECT_EQ(space->findLocalNodeNamed("a"), space->findNodeForAddress("/a"));

    // Each created node is reported, so that waiting links can find it.
    EXPECT_EQ(spaceDelegate->taken(), QStringList({"/a", "/a/b", "/a/b/c"}));

    const OSCNode::Ptr loose = OSCNode::createWithName("loose");
    EXPECT_TRUE(loose->fullName().isNull()) << "a node outside any space has no full name";
    EXPECT_EQ(loose->addressSpace(), nullptr);
}

TEST_F(AddressSpaceTest, CreationDepthIsBounded)
{
    // One component more than the limit. The names can all be equal because each node would have a
    // different parent.
    QStringList deep;
    for (int i = 0; i < OSCNode::kMaxCreateDepth + 1; ++i)
        deep.append(QStringLiteral("n"));
    // The capture has to exist before the call, since the refusal is expected to log exactly one
    // line.
    PLLogCapture log;
    EXPECT_EQ(space->findNodeForAddressArray(deep, true), nullptr);
    // The whole path is refused up front; no partial chain of parents is left behind.
    EXPECT_TRUE(space->nodeContents().lockCreateArrayCopy().isEmpty());
    EXPECT_EQ(log.count("too deep"), 1);
    // Now the path has exactly kMaxCreateDepth components, which is still accepted: the limit is
    // inclusive.
    deep.removeLast();
    EXPECT_NE(space->findNodeForAddressArray(deep, true), nullptr);
}

TEST_F(AddressSpaceTest, RemovingANodeTearsDownItsSubtreeAndTellsDelegates)
{
    const auto onB = bind("/a/b");
    const auto onC = bind("/a/b/c");
    // These strong references keep the node objects alive after the removal, so that they can
    // still be compared and asked about their state once no lookup reaches them.
    const OSCNode::Ptr b = space->findNodeForAddress("/a/b");
    const OSCNode::Ptr c = space->findNodeForAddress("/a/b/c");

    EXPECT_TRUE(space->setNode(nullptr, "/a/b"));
    EXPECT_EQ(space->findNodeForAddress("/a/b"), nullptr);
    EXPECT_NE(space->findNodeForAddress("/a"), nullptr) << "the parent stays";
    // Removing /a/b also tears down /a/b/c, and each delegate hears about its own node exactly
    // once.
    ASSERT_EQ(onB->count('d'), 1);
    ASSERT_EQ(onC->count('d'), 1);
    EXPECT_EQ(onB->events().last().node, b);
    EXPECT_EQ(onC->events().last().node, c);
    EXPECT_TRUE(b->deleted());
    EXPECT_TRUE(c->deleted());
    EXPECT_TRUE(c->fullName().isNull());

    // A torn-down node takes no more messages or children.
    c->dispatchMessage(floatMsg("/a/b/c", 1));
    EXPECT_EQ(onC->count('m'), 0);
    EXPECT_FALSE(b->addLocalNode(OSCNode::createWithName("x")));
    // Asking for creation does not help on a torn-down node, so code holding an old pointer must
    // expect null here.
    EXPECT_EQ(b->findLocalNodeNamed("x", true), nullptr);

    EXPECT_FALSE(space->setNode(nullptr, "/a/b")) << "removing a missing node";
    EXPECT_FALSE(space->setNode(nullptr, "/")) << "the root cannot be removed";
}

TEST_F(AddressSpaceTest, RenameMovesSubtreeWithDelegates)
{
    const auto onC = bind("/a/b/c");
    const OSCNode::Ptr c = space->findNodeForAddress("/a/b/c");
    // Binding created three nodes and reported them; dropping those names leaves only the reports
    // of the rename.
    spaceDelegate->taken();

    ASSERT_TRUE(space->renameAddress("/a/b", "/x/y"));
    EXPECT_EQ(space->findNodeForAddress("/a/b"), nullptr);
    EXPECT_EQ(space->findNodeForAddress("/x/y/c"), c) << "the same node object moves";
    EXPECT_EQ(c->fullName(), "/x/y/c");
    EXPECT_EQ(space->findNodeForAddress("/x")->nodeType(), OSCNodeDirectory) << "missing parents are made";
    // The rename named /a/b, but the full name of everything below it changes too, so a delegate
    // deeper in the subtree is also told.
    ASSERT_EQ(onC->count('n'), 1);
    EXPECT_EQ(onC->events().last().node, c);

    // The new parent /x is created by the same rename and is reported as well, so membership is
    // checked instead of the exact list.
    const QStringList reported = spaceDelegate->taken();
    EXPECT_TRUE(reported.contains("/x/y"));
    EXPECT_TRUE(reported.contains("/x/y/c"));

    space->dispatchMessage(floatMsg("/x/y/c", 0.5f));
    ASSERT_EQ(onC->count('m'), 1);

    // Renaming one node in place goes through the same path.
    ASSERT_TRUE(c->setNodeName("d"));
    EXPECT_EQ(space->findNodeForAddress("/x/y/d"), c);
    // One event came from the move of the subtree and the second from the new name.
    EXPECT_EQ(onC->count('n'), 2);
    // A slash separates components and empty components are dropped when splitting, so a node with
    // either of these names could not be reached by its address.
    EXPECT_FALSE(c->setNodeName("bad/name"));
    EXPECT_FALSE(c->setNodeName(""));
}

TEST_F(AddressSpaceTest, RenamesThatCannotHappenChangeNothing)
{
    space->findNodeForAddress("/a/b", true);
    // Every pair must be refused. The cases run one after another on the same tree, so a refused
    // rename that changed something would also show in the cases after it.
    struct Case {
        const char* from;
        const char* to;
    } cases[] = {
        {"/missing", "/elsewhere"},   // no node: nothing happens
        {"/a", "/a/b/inner"},         // into its own subtree
        {"/", "/z"},                  // the root does not move
        {"/a", "/"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(space->renameAddress(c.from, c.to)) << c.from << " -> " << c.to;
        EXPECT_NE(space->findNodeForAddress("/a/b"), nullptr);
        // Neither target may exist afterwards: a refused rename must not leave behind the nodes it
        // would have needed.
        EXPECT_EQ(space->findNodeForAddress("/elsewhere"), nullptr);
        EXPECT_EQ(space->findNodeForAddress("/z"), nullptr);
    }
}

TEST_F(AddressSpaceTest, RenameOntoAnExistingNodeMergesAndKeepsEveryBinding)
{
    // Both trees have a "v" but only /p has a "w". Moving /p onto /q therefore covers both
    // outcomes: the two "v" nodes are merged, while "w" has no counterpart and simply joins /q.
    const auto onPv = bind("/p/v");
    const auto onQv = bind("/q/v");
    const auto onPw = bind("/p/w");
    const OSCNode::Ptr qv = space->findNodeForAddress("/q/v");

    ASSERT_TRUE(space->renameAddress("/p", "/q"));
    EXPECT_EQ(space->findNodeForAddress("/p"), nullptr);
    EXPECT_EQ(space->findNodeForAddress("/q/v"), qv) << "the existing node stays";
    ASSERT_NE(space->findNodeForAddress("/q/w"), nullptr);
    // The delegate that was on /p/v and the one already on /q/v now share this node, so one
    // message to /q/v reaches both.
    EXPECT_EQ(qv->delegateArray().size(), 2);
    ASSERT_EQ(onPv->count('n'), 1);
    EXPECT_EQ(onPv->events().last().node, qv) << "the moved delegate is pointed at the node it joined";
    EXPECT_EQ(onPv->count('d'), 0) << "a merge is no deletion";

    space->dispatchMessage(floatMsg("/q/v", 1));
    space->dispatchMessage(floatMsg("/q/w", 1));
    EXPECT_EQ(onPv->count('m'), 1);
    EXPECT_EQ(onQv->count('m'), 1);
    EXPECT_EQ(onPw->count('m'), 1);
}

// Adding works the other way round from renaming onto an existing node: here the new node stays
// and the old one is torn down, while its delegates are handed over.
TEST_F(AddressSpaceTest, AddingANodeOfTheSameNameTakesOverTheOldOnesBindings)
{
    const OSCNode::Ptr port = space->findNodeForAddress("/DMX/1", true);
    const OSCNode::Ptr oldOne = OSCNode::createWithName("1");
    ASSERT_TRUE(port->addLocalNode(oldOne));
    const auto d = std::make_shared<RecordingDelegate>();
    oldOne->addDelegate(d);

    const OSCNode::Ptr newOne = OSCNode::createWithName("1");
    ASSERT_TRUE(port->addLocalNode(newOne));
    EXPECT_EQ(port->findLocalNodeNamed("1"), newOne);
    EXPECT_EQ(port->nodeContents().lockCount(), 1);
    EXPECT_TRUE(oldOne->deleted());
    // The delegate sees a changed name and not a deletion, and the event carries the new node,
    // which it has to use from now on.
    ASSERT_EQ(d->count('n'), 1);
    EXPECT_EQ(d->events().last().node, newOne);
    newOne->dispatchMessage(floatMsg("/DMX/1/1", 0.25f));
    EXPECT_EQ(d->count('m'), 1);

    // Refused adds.
    EXPECT_FALSE(port->addLocalNode(nullptr));
    EXPECT_FALSE(port->addLocalNode(newOne)) << "already has a parent";
    // A space is always a root, so it cannot become the child of a node.
    EXPECT_FALSE(port->addLocalNode(OSCAddressSpace::createWithName()));
    const OSCNode::Ptr top = OSCNode::createWithName("top");
    const OSCNode::Ptr child = OSCNode::createWithName("child");
    ASSERT_TRUE(top->addLocalNode(child));
    // The node "top" has no parent, so the rule about existing parents does not refuse it. The
    // ancestors of "child" have to be considered, or the tree would contain a loop.
    EXPECT_FALSE(child->addLocalNode(top)) << "a node cannot become its own descendant";
}

TEST_F(AddressSpaceTest, FindingAgainAfterAnEditAnswersTheTreeAsItIsNow)
{
    // Each address is looked up before the edit (so a found node may be remembered) and after.
    struct Case {
        const char* edit;
        std::function<void(const OSCAddressSpace::Ptr&)> apply;
        QStringList gone;
        QStringList found;
    };
    // Each edit invalidates remembered answers in a different way. "made after a miss" covers the
    // opposite direction: /a/new is looked up before it exists, and that failed lookup must not
    // hide the node created later.
    const Case cases[] = {
        {"rename", [](const auto& s) { s->renameAddress("/a/b", "/a/c"); }, {"/a/b", "/a/b/x"}, {"/a/c", "/a/c/x"}},
        {"node renamed in place", [](const auto& s) { s->findNodeForAddress("/a/b")->setNodeName("d"); }, {"/a/b"}, {"/a/d/x"}},
        {"removal", [](const auto& s) { s->setNode(nullptr, "/a/b"); }, {"/a/b", "/a/b/x"}, {"/a"}},
        {"subtree torn down", [](const auto& s) { s->findNodeForAddress("/a")->prepareToBeDeleted(); }, {"/a", "/a/b/x"}, {}},
        {"made after a miss", [](const auto& s) { s->findNodeForAddress("/a/new", true); }, {}, {"/a/new", "/a/b"}},
        {"replaced by a node of the same name",
         [](const auto& s) { s->findNodeForAddress("/a")->addLocalNode(OSCNode::createWithName("b")); }, {}, {"/a/b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        const OSCAddressSpace::Ptr s = OSCAddressSpace::createWithName();
        s->findNodeForAddress("/a/b/x", true);
        // Looks up every address of the case once before the edit, so that a stale answer could
        // show up afterwards.
        for (const QStringList& list : {c.gone, c.found})
            for (const QString& a : list)
                (void)s->findNodeForAddress(a);
        // Holding the old node lets the test ask later whether it was torn down, and keeps a
        // replacement from being allocated at the same memory address, which would make the
        // pointer comparison meaningless.
        const OSCNode::Ptr oldB = s->findNodeForAddress("/a/b");
        c.apply(s);
        for (const QString& a : c.gone)
            EXPECT_EQ(s->findNodeForAddress(a), nullptr) << a.toStdString();
        for (const QString& a : c.found) {
            const OSCNode::Ptr n = s->findNodeForAddress(a);
            ASSERT_NE(n, nullptr) << a.toStdString();
            EXPECT_EQ(n->fullName(), a);
            EXPECT_FALSE(n->deleted());
        }
        if (const OSCNode::Ptr b = s->findNodeForAddress("/a/b")) {
            // Covers both outcomes in one line. After "made after a miss" the node is the same and
            // not deleted, so true equals true; after the replacement it is a different node and
            // the old one is deleted, so false equals false.
            EXPECT_EQ(b == oldB, !oldB->deleted()) << "a replaced node is not answered";
        }
        // Equal spellings reach one node.
        EXPECT_EQ(s->findNodeForAddress("/a//b/"), s->findNodeForAddress("/a/b"));
    }
}

TEST_F(AddressSpaceTest, OnlyPlainShortSpellingsOfAnAddressAreRemembered)
{
    const OSCAddressSpace::Ptr s = OSCAddressSpace::createWithName();
    // Together with "/a/" this makes an address of 303 characters, above the 256 that the lookup
    // table accepts.
    const QString longName(300, QLatin1Char('n'));
    const OSCNode::Ptr b = s->findNodeForAddress("/a/b", true);
    s->findNodeForAddress("/a/" + longName, true);
    (void)s->findNodeForAddress("/a/b");   // a lookup before the table starts
    const qsizetype before = s->rememberedAddressCount();
    // A peer's padded spellings reach the node, and none of them is kept.
    for (const QString& a : {QStringLiteral("/a//b"), QStringLiteral("/a/b/"), "/a" + QString(100000, QLatin1Char('/')) + "b",
                             "/a/" + longName})
        EXPECT_TRUE(s->findNodeForAddress(a)) << a.left(40).toStdString();
    EXPECT_EQ(s->findNodeForAddress("/a//b"), b);
    // The lookups since the count was taken all reached a node, yet the table has not grown.
    // Keeping each spelling would let a single node fill it with variants of one address.
    EXPECT_EQ(s->rememberedAddressCount(), before);
    EXPECT_EQ(s->findNodeForAddress("/a/b"), b);
    // Without this check the comparison above would also hold for a table that never keeps
    // anything.
    EXPECT_GE(s->rememberedAddressCount(), 1);
}

TEST_F(AddressSpaceTest, SetNodePlacesANodeAtAnAddress)
{
    // The name given here is replaced by the last component of the address the node is put at.
    const OSCNode::Ptr n = OSCNode::createWithName("ignored");
    ASSERT_TRUE(space->setNode(n, "/m/n"));
    EXPECT_EQ(space->findNodeForAddress("/m/n"), n);
    EXPECT_EQ(n->nodeName(), "n");
    EXPECT_FALSE(space->setNode(n, "/m/other")) << "a node with a parent is not placed again";
}

TEST_F(AddressSpaceTest, DispatchIsSynchronousAndSkipsDeadDelegates)
{
    const OSCNode::Ptr node = space->findNodeForAddress("/s/t", true);
    auto live = std::make_shared<RecordingDelegate>();
    auto dying = std::make_shared<RecordingDelegate>();
    node->addDelegate(live);
    node->addDelegate(live);   // a second add of one delegate changes nothing
    node->addDelegate(dying);
    EXPECT_EQ(node->delegateArray().size(), 2);
    EXPECT_TRUE(node->hasLiveDelegate());
    // This was the only strong reference, so the delegate dies while the node still lists it.
    dying.reset();

    const OSCMessage::Ptr m = floatMsg("/s/t", 0.75f);
    // Dispatching from a second thread tells delivery on the calling thread apart from delivery on
    // the test's own thread.
    std::thread::id seenOn;
    live->onMessage = [&](const OSCNode::Ptr&, const OSCMessage::Ptr&) { seenOn = std::this_thread::get_id(); };
    std::thread::id dispatcher;
    std::thread other([&] {
        dispatcher = std::this_thread::get_id();
        space->dispatchMessage(m);
        EXPECT_EQ(live->count('m'), 1) << "delivered before dispatchMessage returned";
    });
    // The join must come before the two thread ids are read, since both are plain variables
    // written by the other thread.
    other.join();
    ASSERT_EQ(live->count('m'), 1);
    EXPECT_EQ(seenOn, dispatcher);
    EXPECT_EQ(live->events().last().msg, m);
    EXPECT_EQ(node->lastReceivedMessage(), m);
    EXPECT_FLOAT_EQ(node->lastReceivedValue()->floatValue(), 0.75f);
    EXPECT_EQ(node->delegateArray().size(), 1) << "the dead delegate was purged";

    // A delegate may unbind itself from inside its callback.
    live->onMessage = [&](const OSCNode::Ptr& n, const OSCMessage::Ptr&) { n->removeDelegate(live.get()); };
    space->dispatchMessage(m);
    space->dispatchMessage(m);
    // One delivery came from the thread above and one from the first of these two dispatches; the
    // second found no delegate left.
    EXPECT_EQ(live->count('m'), 2);
    EXPECT_TRUE(node->delegateArray().isEmpty());
    EXPECT_FALSE(node->hasLiveDelegate());
    // A delegate that died without unbinding is not live, before any edit purges it.
    auto alone = std::make_shared<RecordingDelegate>();
    node->addDelegate(alone);
    EXPECT_TRUE(node->hasLiveDelegate());
    alone.reset();
    // Nothing has touched the list since the delegate died, so the check must look at whether an
    // entry is still alive and not just whether there is one.
    EXPECT_FALSE(node->hasLiveDelegate());

    space->dispatchMessage(floatMsg("/s/missing", 1));   // no node: nothing, nothing created
    EXPECT_EQ(space->findNodeForAddress("/s/missing"), nullptr);
}

TEST_F(AddressSpaceTest, WildcardAddressesReachEveryMatchingNode)
{
    for (const char* a : {"/mix/fader1", "/mix/fader2", "/mix/fader12", "/mix/knob1", "/fx/fader1", "/mix/fader1/sub"})
        space->findNodeForAddress(a, true);
    // Results are compared as sets, so the order of the matches does not matter. A bracket stands
    // for exactly one character: "fader[!1]" accepts fader2, refuses fader1 for its digit and
    // fader12 for its length. An unclosed bracket matches nothing.
    struct Case {
        const char* pattern;
        QSet<QString> expected;
    } cases[] = {
        {"/mix/fader?", {"/mix/fader1", "/mix/fader2"}},
        {"/mix/fader*", {"/mix/fader1", "/mix/fader2", "/mix/fader12"}},
        {"/mix/*", {"/mix/fader1", "/mix/fader2", "/mix/fader12", "/mix/knob1"}},
        {"/*/fader1", {"/mix/fader1", "/fx/fader1"}},
        {"/mix/fader[12]", {"/mix/fader1", "/mix/fader2"}},
        {"/mix/fader[!1]", {"/mix/fader2"}},
        {"/mix/{fader,knob}1", {"/mix/fader1", "/mix/knob1"}},
        {"/mix/fader1", {"/mix/fader1"}},
        {"/mix/*/sub", {"/mix/fader1/sub"}},
        {"/mix/[", {}},
        {"/nothing/*", {}},
    };
    for (const Case& c : cases) {
        QSet<QString> got;
        for (const OSCNode::Ptr& n : space->findNodesMatchingAddress(c.pattern))
            got.insert(n->fullName());
        EXPECT_EQ(got, c.expected) << c.pattern;
    }

    auto d1 = bind("/mix/fader1");
    auto d2 = bind("/mix/fader2");
    auto d12 = bind("/mix/fader12");
    space->dispatchMessage(floatMsg("/mix/fader?", 1));
    EXPECT_EQ(d1->count('m'), 1);
    EXPECT_EQ(d2->count('m'), 1);
    // A question mark takes exactly one character, so the two digits of fader12 do not fit.
    EXPECT_EQ(d12->count('m'), 0);
}

TEST_F(AddressSpaceTest, NamesHoldingPatternCharactersAreReachedExactly)
{
    // MIDI control nodes are named like "ctrl [7]"; a message to that address is for that node.
    for (const char* a : {"/MIDI/ch. 1/ctrl [7]", "/MIDI/ch. 1/ctrl 7", "/MIDI/ch. 1/note [7]"})
        space->findNodeForAddress(a, true);
    auto ctrl = bind("/MIDI/ch. 1/ctrl [7]");
    auto plain = bind("/MIDI/ch. 1/ctrl 7");
    space->dispatchMessage(floatMsg("/MIDI/ch. 1/ctrl [7]", 0.5f));
    EXPECT_EQ(ctrl->count('m'), 1);
    // Read as a pattern, "ctrl [7]" would match this node. The node whose name is spelled exactly
    // like the component takes precedence and is the only receiver.
    EXPECT_EQ(plain->count('m'), 0);

    // Without such a name the component is still a pattern.
    space->dispatchMessage(floatMsg("/MIDI/ch. 1/ctrl [6-8]", 0.5f));
    // No node is named "ctrl [6-8]", so the brackets act as a range and 7 falls inside it. The
    // node "ctrl [7]" does not match, because the range stands for one character and that name has
    // three in its place.
    EXPECT_EQ(plain->count('m'), 1);
    EXPECT_EQ(ctrl->count('m'), 1);
    QSet<QString> got;
    for (const OSCNode::Ptr& n : space->findNodesMatchingAddress("/MIDI/ch. ?/*"))
        got.insert(n->fullName());
    EXPECT_EQ(got, (QSet<QString>{"/MIDI/ch. 1/ctrl [7]", "/MIDI/ch. 1/ctrl 7", "/MIDI/ch. 1/note [7]"}));
}

TEST(OSCPatternMatch, OneComponent)
{
    // The less obvious rules: a reversed range such as [c-a] works like [a-c], a hyphen right
    // after the bracket is an ordinary character, an alternative in braces may be empty, an
    // unclosed bracket or brace matches nothing, and a closing bracket on its own is plain text.
    // Alternatives count as a whole, so {x,yz}1 accepts yz1 but not y1.
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"abc", "abc", true},     {"abc", "abcd", false},   {"a?c", "abc", true},     {"a?c", "ac", false},
        {"*", "", true},          {"*", "anything", true},  {"a*", "a", true},        {"*c", "abc", true},
        {"a*b*c", "aXbYc", true}, {"a*b*c", "aXbY", false}, {"[a-c]x", "bx", true},   {"[a-c]x", "dx", false},
        {"[!a-c]x", "dx", true},  {"[c-a]", "b", true},     {"[-a]", "-", true},      {"{x,yz}1", "yz1", true},
        {"{x,yz}1", "y1", false}, {"{,a}b", "b", true},     {"{a", "a", false},       {"[ab", "a", false},
        {"fader]", "fader]", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OSCPatternMatchesName(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;

    // Hostile patterns finish quickly and never match beyond the length bound.
    const QString stars = QString("*a").repeated(400) + "b";
    // The name has no "b", so the match must fail, but only after 400 stars could each have taken
    // many different lengths. Trying every combination would practically never end, which would
    // show as a hanging test.
    EXPECT_FALSE(OSCPatternMatchesName(stars, QString(800, 'a')));
    // A lone star accepts any name, so only the length bound can make this one fail.
    EXPECT_FALSE(OSCPatternMatchesName("*", QString(kMaxPatternMatchLength + 1, 'a')));
}

TEST_F(AddressSpaceTest, KindAndMenuFlagsAreKept)
{
    const OSCNode::Ptr n = space->findNodeForAddress("/Key", true);
    EXPECT_FALSE(n->hiddenInMenu());
    n->setHiddenInMenu(true);
    n->setNodeType(OSCNodeType2DPoint);
    n->setOSCDescription("keys");
    // A fresh lookup sees the flag because it is kept on the node that the tree holds.
    EXPECT_TRUE(space->findNodeForAddress("/Key")->hiddenInMenu());
    EXPECT_EQ(n->nodeType(), OSCNodeType2DPoint);
    EXPECT_EQ(n->oscDescription(), "keys");
}

TEST_F(AddressSpaceTest, TreeStaysConsistentUnderConcurrentDispatchAndEdits)
{
    auto d = bind("/live/x");
    constexpr int kPerThread = 3000;
    // Counts the port threads that have finished, which tells the editing loop when it may stop.
    std::atomic<int> done{0};
    std::vector<std::thread> ports;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop variable changes while the
        // thread runs. Everything else is captured by reference and has to outlive the join.
        ports.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // Each thread works in a branch of its own, /in0 to /in3, and cycles through 50
                // names, so nodes that the editing loop removes are soon asked for again.
                const OSCNode::Ptr n = space->findNodeForAddress(QStringLiteral("/in%1/n%2").arg(t).arg(i % 50), true);
                EXPECT_NE(n, nullptr) << "creation must not answer a node that was just removed";
                if (n)
                    n->dispatchMessage(floatMsg("/x", 1));
                // The message is lost when the subtree happens to be at /moved, which is why only
                // an upper bound on the deliveries can be checked later.
                space->dispatchMessage(floatMsg("/live/x", 1));
            }
            done.fetch_add(1);
        });
    }
    // Edit for as long as the port threads run, however the machine schedules them.
    for (int i = 0; i < 200 || done.load() < 4; ++i) {
        // The two renames form a pair on one thread, so each round ends with the subtree back at
        // /live, and that is where the checks after the loop look for it.
        space->renameAddress("/live", "/moved");
        space->renameAddress("/moved", "/live");
        // Removes the branches in turn while their threads are creating nodes in them.
        space->setNode(nullptr, QStringLiteral("/in%1").arg(i % 4));
    }
    // All threads must be joined before the ASSERT below: it returns from the test on failure, and
    // destroying a thread that is still joinable terminates the program.
    for (std::thread& t : ports)
        t.join();

    const OSCNode::Ptr x = space->findNodeForAddress("/live/x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->fullName(), "/live/x");
    // Repeated moves must neither lose the delegate nor list it twice.
    EXPECT_EQ(x->delegateArray().size(), 1);
    // No other thread dispatches any more, so from here on the count is steady and one more
    // message must raise it by exactly one.
    const int before = d->count('m');
    // Four threads send 3000 messages each, so more than 12000 deliveries would mean that some
    // message arrived twice.
    EXPECT_LE(before, 4 * kPerThread);
    space->dispatchMessage(floatMsg("/live/x", 1));
    EXPECT_EQ(d->count('m'), before + 1) << "the binding survived every move";
}

} // namespace
