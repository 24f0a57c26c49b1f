#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCPublisherMessages.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace {

// Every child is found under its own name, and each name in `gone` finds nothing, at every node
// of the tree: the by-name lookup must follow each edit of the child lists.
void expectLookupsMatchChildren(const OSCNode::Ptr& root, const QStringList& gone)
{
    QList<OSCNode::Ptr> todo{root};
    while (!todo.isEmpty()) {
        const OSCNode::Ptr n = todo.takeLast();
        const QList<OSCNode::Ptr> kids = n->nodeContents().lockCreateArrayCopy();
        QStringList names;
        for (const OSCNode::Ptr& c : kids) {
            names.append(c->nodeName());
            EXPECT_EQ(n->findLocalNodeNamed(c->nodeName()), c) << qPrintable(c->nodeName()) << " under " << qPrintable(n->nodeName());
            EXPECT_EQ(c->parentNode(), n);
            todo.append(c);
        }
        EXPECT_EQ(names.removeDuplicates(), 0) << "two children of one name under " << qPrintable(n->nodeName());
        for (const QString& g : gone) {
            if (!names.contains(g)) {
                EXPECT_EQ(n->findLocalNodeNamed(g), nullptr) << qPrintable(g) << " under " << qPrintable(n->nodeName());
            }
        }
    }
}

struct ChildEditCase {
    const char* name;
    std::function<void(const OSCAddressSpace::Ptr&)> edit;
    QStringList present;   // addresses there after the edit
    QStringList gone;      // names no node may find afterwards (unless a child really has it)
};

void PrintTo(const ChildEditCase& c, std::ostream* os) { *os << c.name; }

class OSCNodeChildLookup : public ::testing::TestWithParam<ChildEditCase> {};

TEST_P(OSCNodeChildLookup, FollowsEveryEdit)
{
    const ChildEditCase& c = GetParam();
    const auto space = OSCAddressSpace::createWithName();
    for (const char* a : {"/a/x", "/a/y/deep", "/b/y/other", "/b/z"})
        ASSERT_NE(space->findNodeForAddress(QString::fromLatin1(a), true), nullptr);
    // Full names read before the edit (they are kept) must follow it: a node still in the tree is
    // found at its full name, a node out of it has none.
    QList<OSCNode::Ptr> held;
    for (const char* a : {"/a/x", "/a/y/deep", "/b/y/other", "/b/z", "/a", "/b/y"}) {
        held.append(space->findNodeForAddress(QString::fromLatin1(a)));
        EXPECT_EQ(held.last()->fullName(), QString::fromLatin1(a));
    }
    c.edit(space);
    for (const QString& a : c.present)
        EXPECT_NE(space->findNodeForAddress(a), nullptr) << qPrintable(a);
    expectLookupsMatchChildren(space, c.gone);
    for (const OSCNode::Ptr& n : held) {
        const QString full = n->fullName();
        if (!full.isEmpty())
            EXPECT_EQ(space->findNodeForAddress(full), n) << qPrintable(full);
        else
            EXPECT_TRUE(n->deleted() || !n->addressSpace()) << qPrintable(n->nodeName());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, OSCNodeChildLookup,
    ::testing::Values(
        ChildEditCase{"Rename", [](const OSCAddressSpace::Ptr& s) { ASSERT_TRUE(s->renameAddress("/a/x", "/a/w")); },
                      {"/a/w"}, {"x"}},
        ChildEditCase{"RenameBySetNodeName",
                      [](const OSCAddressSpace::Ptr& s) { ASSERT_TRUE(s->findNodeForAddress("/a")->setNodeName("c")); },
                      {"/c/x", "/c/y/deep"}, {"a"}},
        ChildEditCase{"MergeIntoSibling", [](const OSCAddressSpace::Ptr& s) { ASSERT_TRUE(s->renameAddress("/a", "/b")); },
                      {"/b/x", "/b/y/deep", "/b/y/other", "/b/z"}, {"a"}},
        ChildEditCase{"Remove", [](const OSCAddressSpace::Ptr& s) { ASSERT_TRUE(s->setNode(nullptr, "/a/y")); },
                      {"/a/x"}, {"y", "deep"}},
        ChildEditCase{"RemoveLocalNode",
                      [](const OSCAddressSpace::Ptr& s) {
                          const OSCNode::Ptr a = s->findNodeForAddress("/a");
                          ASSERT_TRUE(a->removeLocalNode(a->findLocalNodeNamed("x")));
                      },
                      {"/a/y"}, {"x"}},
        ChildEditCase{"ReplaceBySameName",
                      [](const OSCAddressSpace::Ptr& s) {
                          const OSCNode::Ptr fresh = OSCNode::createWithName("y");
                          fresh->addLocalNode(OSCNode::createWithName("new"));
                          ASSERT_TRUE(s->findNodeForAddress("/b")->addLocalNode(fresh));
                          EXPECT_EQ(s->findNodeForAddress("/b/y"), fresh);
                      },
                      {"/b/y/other", "/b/y/new"}, {}},
        ChildEditCase{"MoveAwayAndBack",
                      [](const OSCAddressSpace::Ptr& s) {
                          ASSERT_TRUE(s->renameAddress("/a/y", "/b/q"));
                          ASSERT_TRUE(s->renameAddress("/b/q", "/a/y"));
                      },
                      {"/a/y/deep"}, {"q"}},
        ChildEditCase{"TearDown", [](const OSCAddressSpace::Ptr& s) { s->findNodeForAddress("/b")->prepareToBeDeleted(); },
                      {"/a/x"}, {"b", "y", "z", "other"}}),
    [](const ::testing::TestParamInfo<ChildEditCase>& i) { return std::string(i.param.name); });

// A tree outside any address space renames in place; the parent finds the child by the new name
// only, and a sibling's name is refused.
TEST(OSCNodeChildLookupOutsideASpace, RenameInPlace)
{
    const OSCNode::Ptr root = OSCNode::createWithName("root");
    const OSCNode::Ptr a = root->findLocalNodeNamed("a", true);
    const OSCNode::Ptr b = root->findLocalNodeNamed("b", true);
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(a->setNodeName("b"));
    EXPECT_EQ(root->findLocalNodeNamed("a"), a);
    EXPECT_TRUE(a->setNodeName("c"));
    EXPECT_EQ(root->findLocalNodeNamed("c"), a);
    EXPECT_EQ(root->findLocalNodeNamed("a"), nullptr);
    EXPECT_EQ(root->findLocalNodeNamed("b"), b);
    expectLookupsMatchChildren(root, {"a"});
}

// Each edit of a tree moves the generation on, so that routes remembered before it are checked
// again; lookups and dispatch leave it alone.
TEST(OSCNodeStructureGeneration, MovesOnEditsOnly)
{
    const auto space = OSCAddressSpace::createWithName();
    const OSCNode::Ptr node = space->findNodeForAddress("/a/b", true);
    std::uint64_t g = OSCNode::structureGeneration();
    auto msg = OSCMessage::createWithAddress("/a/b");
    msg->addFloat(1);
    space->dispatchMessage(msg);
    (void)space->findNodeForAddress("/a/b");
    EXPECT_EQ(OSCNode::structureGeneration(), g);

    const std::function<void()> edits[] = {
        [&] { ASSERT_TRUE(space->renameAddress("/a/b", "/a/c")); },
        [&] { ASSERT_TRUE(node->setNodeName("d")); },
        [&] { ASSERT_NE(space->findNodeForAddress("/e", true), nullptr); },
        [&] { ASSERT_TRUE(space->setNode(nullptr, "/a")); },
    };
    for (const auto& edit : edits) {
        edit();
        EXPECT_NE(OSCNode::structureGeneration(), g);
        g = OSCNode::structureGeneration();
    }
}

} // namespace

TEST(OSCNodeValDict, GathersTheChildrensValuesByKind)
{
    const auto space = OSCAddressSpace::createWithName();
    const auto root = space->findNodeForAddress(QStringLiteral("/s"), true);
    root->setNodeType(OSCNodeDirectory);
    const struct {
        const char* name;
        int type;
        OSCValue::Ptr value;   // published to the child when set
    } children[] = {
        {"gain", 2, OSCValue::createWithFloat(0.5f)},
        {"label", 5, OSCValue::createWithString(QStringLiteral("hi"))},
        {"silent", 2, nullptr},   // never received a value: left out
        {"empty", 5, nullptr},
        {"other", 0, OSCValue::createWithFloat(1)},
        {"pos", 3, nullptr},
    };
    for (const auto& c : children) {
        const auto node = root->findLocalNodeNamed(QString::fromLatin1(c.name), true);
        node->setNodeType(c.type);
        if (c.value) {
            auto msg = OSCMessage::createWithAddress(node->fullName());
            msg->addValue(c.value);
            node->dispatchMessage(msg);
        }
    }
    const auto x = space->findNodeForAddress(QStringLiteral("/s/pos/X"), true);
    x->setNodeType(2);
    auto msg = OSCMessage::createWithAddress(x->fullName());
    msg->addFloat(0.25f);
    x->dispatchMessage(msg);

    const QVariantMap expected{
        {QStringLiteral("gain"), 0.5},
        {QStringLiteral("label"), QStringLiteral("hi")},
        {QStringLiteral("pos"), QVariantMap{{QStringLiteral("X"), 0.25}}},
    };
    EXPECT_EQ(root->createValDict(), expected);
    EXPECT_TRUE(space->findNodeForAddress(QStringLiteral("/s/other"), false)->createValDict().isEmpty());
}

namespace {
// Says when the storage it gave is given back: with allocate_shared, once no weak reference is left.
template <class T>
struct NoticedAllocator {
    using value_type = T;
    explicit NoticedAllocator(std::atomic<bool>* freed) : freed(freed) {}
    template <class U>
    NoticedAllocator(const NoticedAllocator<U>& other) : freed(other.freed) {}
    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n)
    {
        std::allocator<T>().deallocate(p, n);
        freed->store(true);
    }
    template <class U>
    bool operator==(const NoticedAllocator<U>& other) const { return freed == other.freed; }
    std::atomic<bool>* freed;
};
} // namespace

// A delegate removed while a message is dispatched to it: the node's old list is kept for that
// dispatch only, so the delegate's storage, which that list still holds weakly, goes back soon
// after it, with no later edit of the node's delegates.
TEST(OSCNodeDelegates, OneRemovedDuringADispatchIsNotHeldOnceTheDispatchEnds)
{
    struct Blocking : OSCNodeDelegateProtocol {
        std::atomic<bool> in{false}, go{false};
        void node(const std::shared_ptr<OSCNode>&, const std::shared_ptr<OSCMessage>&) override
        {
            in.store(true);
            while (!go.load())
                std::this_thread::yield();
        }
    };
    std::atomic<bool> freed{false};
    auto d = std::allocate_shared<Blocking>(NoticedAllocator<Blocking>(&freed));
    const OSCNode::Ptr node = OSCNode::createWithName("n");
    node->addDelegate(d);
    std::thread dispatch([&] {
        auto msg = OSCMessage::createWithAddress("/n");
        msg->addFloat(1);
        node->dispatchMessage(msg);
    });
    ASSERT_TRUE(PLWaitFor([&] { return d->in.load(); }));
    node->removeDelegate(d.get());
    d->go.store(true);
    dispatch.join();
    d.reset();
    EXPECT_TRUE(PLWaitFor([&] { return freed.load(); })) << "the node's old delegate list outlived the dispatch";
}

// A dispatch by a caller that holds the node: every delegate is told with that node's own
// pointer and the message, the node keeps the message as its last, and the space routes by
// address whatever pointer comes with it. A pointer to another node changes none of that.
TEST(OSCNodeDelegates, ADispatchWithTheCallersPointerTellsTheNodeItself)
{
    struct Seen : OSCNodeDelegateProtocol {
        void node(const std::shared_ptr<OSCNode>& n, const std::shared_ptr<OSCMessage>& m) override
        {
            nodes.append(n);
            messages.append(m);
        }
        QList<OSCNode::Ptr> nodes;
        QList<OSCMessage::Ptr> messages;
    };
    const auto space = OSCAddressSpace::createWithName();
    const OSCNode::Ptr target = space->findNodeForAddress(QStringLiteral("/a/b"), true);
    const OSCNode::Ptr other = space->findNodeForAddress(QStringLiteral("/a/c"), true);
    struct Case {
        const char* name;
        std::function<void(const OSCMessage::Ptr&)> dispatch;
    };
    const Case cases[] = {
        {"its own pointer", [&](const OSCMessage::Ptr& m) { target->dispatchMessage(m, target); }},
        {"another node's pointer", [&](const OSCMessage::Ptr& m) { target->dispatchMessage(m, other); }},
        {"no pointer", [&](const OSCMessage::Ptr& m) { target->dispatchMessage(m, nullptr); }},
        {"the space, its own pointer", [&](const OSCMessage::Ptr& m) { space->dispatchMessage(m, space); }},
        {"the space through a node's type", [&](const OSCMessage::Ptr& m) {
             const OSCNode::Ptr root = space;
             root->dispatchMessage(m, target);
         }},
    };
    for (const Case& c : cases) {
        const auto seen = std::make_shared<Seen>();
        const auto otherSeen = std::make_shared<Seen>();
        target->addDelegate(seen);
        other->addDelegate(otherSeen);
        auto msg = OSCMessage::createWithAddress(QStringLiteral("/a/b"));
        msg->addFloat(0.25f);
        c.dispatch(msg);
        ASSERT_EQ(seen->nodes.size(), 1) << c.name;
        EXPECT_EQ(seen->nodes[0], target) << c.name;
        EXPECT_EQ(seen->messages[0], msg) << c.name;
        EXPECT_TRUE(otherSeen->nodes.isEmpty()) << c.name;
        EXPECT_EQ(target->lastReceivedMessage(), msg) << c.name;
        EXPECT_EQ(other->lastReceivedMessage(), nullptr) << c.name;
        target->removeDelegate(seen.get());
        other->removeDelegate(otherSeen.get());
    }
}

// The last message as a pass dispatches its own pooled ones: what readers see follows each
// dispatch; a message of the pass's pool that another replaced is back in that pool at once (its
// next take reuses it); a message from elsewhere that it replaced is not let go on the pass.
TEST(OSCNodeLastMessage, APassLetsGoOfItsOwnMessagesOnlyAndReadersSeeTheLast)
{
    const OSCNode::Ptr node = OSCNode::createWithName(QStringLiteral("n"));
    std::atomic<std::thread::id> endedOn{};
    {
        // The main thread's message, which the node alone holds; its end is told.
        auto inner = OSCMessage::createWithAddress(QStringLiteral("/n"));
        inner->addFloat(0.5f);
        OSCMessage::Ptr told(inner.get(), [inner, &endedOn](OSCMessage*) mutable {
            endedOn.store(std::this_thread::get_id());
            inner.reset();
        });
        node->dispatchMessage(told);
    }
    ASSERT_EQ(node->lastReceivedValue()->floatValue(), 0.5f);
    std::thread::id passThread;
    const OSCMessage* first = nullptr;
    const OSCMessage* third = nullptr;
    float seen[2] = {};
    std::thread([&] {
        passThread = std::this_thread::get_id();
        OSCPublisherMessages::sendFloat(*node, "/n", 1.0);   // replaces the main thread's
        first = node->lastReceivedMessage().get();
        seen[0] = node->lastReceivedValue()->floatValue();
        OSCPublisherMessages::sendFloat(*node, "/n", 2.0);   // gives the first back
        seen[1] = node->lastReceivedValue()->floatValue();
        auto next = OSCPublisherMessages::take("/n");
        third = next.get();
    }).join();
    EXPECT_EQ(seen[0], 1.0f);
    EXPECT_EQ(seen[1], 2.0f);
    EXPECT_EQ(third, first) << "the replaced message of the pass's pool was not back in it";
    ASSERT_TRUE(PLWaitFor([&] { return endedOn.load() != std::thread::id{}; }));
    EXPECT_NE(endedOn.load(), passThread) << "the pass let the main thread's message go";
    EXPECT_EQ(node->lastReceivedValue()->floatValue(), 2.0f);
    node->prepareToBeDeleted();
    EXPECT_EQ(node->lastReceivedMessage(), nullptr);
}
