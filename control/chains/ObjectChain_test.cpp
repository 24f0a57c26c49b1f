/*
 * Drives chains through a real manager with small recording objects, and checks membership,
 * passes, snapshots, teardown and the class registry. The fixture registers three classes whose
 * factories note what they make in `made`, then creates one chain for the test to edit. Messages
 * carry the evidence of a pass back: one type lists names in order, the other counts. Tests hold
 * their own strong references to the objects they ask about later, so an object that has left the
 * chain can still report its link and its deleted flag.
 */
#include "control/chains/ObjectChain.h"
#include "control/chains/ObjectChainManager.h"

#include "libs/dsp/tests/DSPRealTimeCounter.h"
#include "platform/testing/PLLogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>
#include <functional>

namespace {

// A message that records who saw it, in order.
struct Trail : ObjectChainMessage {
    QStringList seen;
};

// A message that only counts the objects it reached (so passing it allocates nothing).
struct Tally : ObjectChainMessage {
    int reached = 0;
};

// An object whose class name is chosen when it is made; it records what it loaded.
class Probe : public ObjectChainObject {
public:
    QString className() const override { return kind; }
    void processPassedPtr(ObjectChainMessage* m) override
    {
        // name() takes the object's lock and the list append may allocate, so the test that counts
        // locks and allocations passes a Tally, whose branch does neither.
        if (auto* t = dynamic_cast<Trail*>(m))
            t->seen << name();
        else if (auto* c = dynamic_cast<Tally*>(m))
            ++c->reached;
    }
    void loadSnapshot(const QVariantMap& s) override
    {
        // The base restores the collapsed flag; the counter then lets the reuse test tell one load
        // from two.
        ObjectChainObject::loadSnapshot(s);
        ++loads;
        lastLoaded = s;
    }
    QString kind = QStringLiteral("ProbeA");
    int loads = 0;
    QVariantMap lastLoaded;
};

std::shared_ptr<Probe> probe(const QString& kind, const QString& name)
{
    // create has already run awakeFromNib when kind and name are set, so a set-up hook would see
    // the default "ProbeA" and an empty name.
    auto p = ObjectChainObject::create<Probe>();
    p->kind = kind;
    p->setName(name);
    return p;
}

QVariantMap item(const QString& kind)
{
    return {{QStringLiteral("className"), kind}};
}

class ObjectChainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Shared ownership is required before createChain, which hands the chain a strong and a
        // weak reference to the manager.
        manager = std::make_shared<ObjectChainManager>();
        for (const char* kind : {"ProbeA", "ProbeB", "ProbeC"}) {
            const QString k = QString::fromLatin1(kind);
            manager->registerObjectClass(k, [this, k] {
                auto p = probe(k, QStringLiteral("made ") + k);
                // A strong reference: objects the manager made stay alive and inspectable until
                // the test clears the list, even after the chain drops them.
                made << p;
                return p;
            });
        }
        chain = manager->createChain();
    }
    QStringList names() const
    {
        QStringList out;
        for (const auto& o : chain->objects())
            out << o->name();
        return out;
    }

    ObjectChainManager::Ptr manager;
    ObjectChain::Ptr chain;
    QList<std::shared_ptr<Probe>> made;
};

} // namespace

TEST_F(ObjectChainTest, EditsKeepOrderAndLinkEachObject)
{
    // Set before any object is added, so the later check shows that joining a chain is enough to
    // receive its description.
    chain->setUIItemDescription(QStringLiteral("Layer 'A' FX Controls"));
    const auto a = probe("ProbeA", "a"), b = probe("ProbeB", "b"), c = probe("ProbeC", "c"), d = probe("ProbeA", "d");
    chain->addObject(a);
    chain->addObject(b);
    chain->insertObject(c, 1);
    EXPECT_EQ(names(), QStringList({"a", "c", "b"}));
    // The count is 3, so index 4 is refused while 3 would append. The refusal must also leave d
    // without a chain, or d would point at a list that does not hold it.
    chain->insertObject(d, 4);   // past the end: nothing
    EXPECT_EQ(names(), QStringList({"a", "c", "b"}));
    EXPECT_FALSE(d->chain());
    chain->insertObject(d, 3);   // at the end: appended
    EXPECT_EQ(names(), QStringList({"a", "c", "b", "d"}));
    for (const auto& o : {a, b, c, d}) {
        EXPECT_EQ(o->chain(), chain);
        EXPECT_EQ(o->uiItemDescription(), "Layer 'A' FX Controls");
    }
    chain->addObject(nullptr);
    // With four objects the last valid index is 3, so 4 must leave the count alone.
    chain->removeObjectAtIndex(4);   // out of range
    EXPECT_EQ(chain->count(), 4);
    // Index 1 of a, c, b, d is c; removing b by identity next leaves a, d.
    chain->removeObjectAtIndex(1);
    EXPECT_FALSE(c->chain());
    chain->removeObject(b.get());
    EXPECT_FALSE(b->chain());
    EXPECT_EQ(names(), QStringList({"a", "d"}));
    // An object torn down leaves its chain.
    d->prepareToBeDeleted();
    EXPECT_EQ(names(), QStringList({"a"}));
    chain->removeAllObjects();
    EXPECT_EQ(chain->count(), 0);
    EXPECT_FALSE(a->chain());
    EXPECT_FALSE(a->deleted()) << "removing is not tearing down";
}

TEST_F(ObjectChainTest, PassReachesEveryObjectInOrderBypassedOnesToo)
{
    Trail t;
    // The chain is still empty here, and the next call has no message; neither may record
    // anything.
    chain->passPtrThruChain(&t);
    chain->passPtrThruChain(nullptr);
    EXPECT_TRUE(t.seen.isEmpty());
    const auto b = probe("ProbeB", "b");
    chain->addObject(probe("ProbeA", "a"));
    chain->addObject(b);
    chain->addObject(probe("ProbeC", "c"));
    // The chain does not filter on bypass: b still gets the message, and honouring the flag is
    // left to the object's own processPassedPtr. The flag does count for
    // hasAtLeastOneEnabledObject, which turns false once all three are bypassed.
    b->setBypass(true);
    chain->passPtrThruChain(&t);
    EXPECT_EQ(t.seen, QStringList({"a", "b", "c"}));
    EXPECT_TRUE(chain->hasAtLeastOneEnabledObject());
    for (const auto& o : chain->objects())
        o->setBypass(true);
    EXPECT_FALSE(chain->hasAtLeastOneEnabledObject());
}

// A pass after each kind of edit: no lock and no allocation, and it reaches what the chain holds.
TEST_F(ObjectChainTest, APassTakesNoLockAndReachesWhatTheLastEditLeft)
{
    const auto a = probe("ProbeA", "a"), b = probe("ProbeB", "b"), c = probe("ProbeC", "c");
    // The rows run in order on one chain, each starting from the list the previous one left. For
    // example, a, then b inserted at 0, gives b, a; removing a leaves b; removing index 0 leaves
    // nothing, so the load has to make both its objects. Reordering rows changes the expected
    // counts.
    const struct {
        const char* edit;
        std::function<void()> apply;
        int reached;
    } rows[] = {
        {"none", [] {}, 0},
        {"add", [&] { chain->addObject(a); }, 1},
        {"insert", [&] { chain->insertObject(b, 0); }, 2},
        {"remove", [&] { chain->removeObject(a.get()); }, 1},
        {"remove at index", [&] { chain->removeObjectAtIndex(0); }, 0},
        {"load", [&] { chain->loadSnapshot({{"itemArray", QVariantList{item("ProbeA"), item("ProbeC")}}}); }, 2},
        {"add after load", [&] { chain->addObject(c); }, 3},
        {"remove all", [&] { chain->removeAllObjects(); }, 0},
        {"add again", [&] { chain->addObject(a); }, 1},
        {"tear down", [&] { chain->prepareToBeDeleted(); }, 0},
    };
    for (const auto& row : rows) {
        row.apply();
        Tally t;
        // The edit has already been applied outside the measured call, since edits may lock and
        // allocate; the counts cover the pass alone.
        const auto counts = dsptest::realTimeCountsDuring([&] { chain->passPtrThruChain(&t); });
        EXPECT_EQ(counts.locks, 0) << row.edit;
        EXPECT_EQ(counts.allocations, 0) << row.edit;
        EXPECT_EQ(t.reached, row.reached) << row.edit;
    }
}

// Passes on another thread while this one adds and removes objects: each pass reaches a whole
// list an edit left (never more objects than were in at once), and the objects the edits let go
// are gone once no pass runs.
TEST_F(ObjectChainTest, PassesDuringEditsReachWholeListsAndLetRemovedObjectsGo)
{
    constexpr int kMost = 3;
    std::atomic<bool> done{false};
    std::atomic<int> passes{0}, tooMany{0};
    std::thread passing([&] {
        // Both conditions must hold to stop: if the edits finish before this thread gets going, it
        // still makes 100 passes.
        while (!done.load() || passes.load() < 100) {
            Tally t;
            chain->passPtrThruChain(&t);
            // Every round ends with an empty list, so more than three objects in one pass would
            // mean that lists from different rounds were mixed. The result goes into an atomic and
            // is checked after the join.
            if (t.reached > kMost)
                ++tooMany;
            ++passes;
        }
    });
    std::vector<std::weak_ptr<Probe>> removed;
    for (int round = 0; round < 300; ++round) {
        // Scoped to the round: these strong references must end with it, or the weak pointers
        // collected below could never expire.
        QList<std::shared_ptr<Probe>> in;
        for (int i = 0; i < kMost; ++i) {
            in << probe("ProbeA", QString::number(i));
            chain->addObject(in.last());
        }
        // The three removals take different paths: 0, 1, 2 becomes 0, 2, then 2, then empty.
        chain->removeObject(in[1].get());
        chain->removeObjectAtIndex(0);
        chain->removeAllObjects();
        for (const auto& p : in)
            removed.push_back(p);
    }
    done = true;
    passing.join();
    EXPECT_EQ(tooMany.load(), 0);
    // One more edit once no pass can be running. Removed objects are allowed to linger until this
    // point, but not beyond it, so the survivors are counted only afterwards.
    chain->addObject(probe("ProbeB", "last"));
    Tally t;
    chain->passPtrThruChain(&t);
    EXPECT_EQ(t.reached, 1);
    int kept = 0;
    // 300 rounds of three objects give 900 weak pointers, and each must have expired.
    for (const auto& w : removed)
        kept += w.expired() ? 0 : 1;
    EXPECT_EQ(kept, 0) << "removed objects kept after the passes ended and the chain changed";
}

TEST_F(ObjectChainTest, SnapshotHasItemsOnlyWhenThereAreObjects)
{
    // Without a name or objects the snapshot has neither key, rather than an empty string and an
    // empty list.
    EXPECT_EQ(chain->createSnapshot(), QVariantMap());
    chain->setChainName(QStringLiteral("Mine"));
    const auto a = probe("ProbeA", "a");
    // Only a is collapsed, so only its item carries "colps"; the item for b is left with the class
    // name alone.
    a->setCollapsed(true);
    chain->addObject(a);
    chain->addObject(probe("ProbeB", "b"));
    const QVariantMap expected{
        {"chainName", "Mine"},
        {"itemArray", QVariantList{QVariantMap{{"className", "ProbeA"}, {"colps", true}}, item("ProbeB")}}};
    EXPECT_EQ(chain->createSnapshot(), expected);
    // Loading an item without "colps" expands the object.
    chain->loadSnapshot({{"itemArray", QVariantList{item("ProbeA"), item("ProbeB")}}});
    EXPECT_FALSE(a->collapsed());
}

TEST_F(ObjectChainTest, LoadingReusesMatchingObjectsAndMakesOrTearsDownTheRest)
{
    struct Case {
        const char* name;
        QStringList itemKinds;   // the snapshot's items
        QStringList order;       // names afterwards
        QStringList madeKinds;   // objects the manager had to make
        QStringList tornDown;    // old objects no item used
    };
    const QList<Case> cases = {
        {"its own snapshot keeps everything", {"ProbeA", "ProbeB", "ProbeC"}, {"a", "b", "c"}, {}, {}},
        {"reversed items reverse the stack", {"ProbeC", "ProbeB", "ProbeA"}, {"c", "b", "a"}, {}, {}},
        {"a new kind is made, an unused one torn down", {"ProbeA", "ProbeA", "ProbeC"},
         {"a", "made ProbeA", "c"}, {"ProbeA"}, {"b"}},
        {"an unknown class is refused, the rest loads in order", {"ProbeB", "NoSuchProbe", "ProbeA"},
         {"b", "a"}, {}, {"c"}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        // Cleared per case, because `made` is compared with what this case alone had to make.
        made.clear();
        // Tears down what the previous case left, so that those objects cannot match the new
        // items.
        chain->prepAndRemoveAllObjects();
        QHash<QString, std::shared_ptr<Probe>> old;
        const std::pair<const char*, const char*> kinds[] = {{"ProbeA", "a"}, {"ProbeB", "b"}, {"ProbeC", "c"}};
        for (const auto& [kind, name] : kinds) {
            // `old` keeps the objects alive after loading, so those torn down can still be asked
            // for their flags.
            old.insert(name, probe(kind, name));
            chain->addObject(old.value(name));
        }
        QVariantList items;
        for (const QString& k : t.itemKinds)
            items << item(k);
        PLLogCapture log;
        // An object serves one item at most. With items A, A, C and objects a, b, c, the first A
        // takes a, the second finds no unused match and is made, C takes c, and b is left over and
        // torn down.
        chain->loadSnapshot({{"itemArray", items}});
        EXPECT_EQ(names(), t.order);
        QStringList madeKinds;
        for (const auto& m : made)
            madeKinds << m->kind;
        EXPECT_EQ(madeKinds, t.madeKinds);
        for (const auto& [name, o] : old.asKeyValueRange()) {
            const bool doomed = t.tornDown.contains(name);
            EXPECT_EQ(o->deleted(), doomed) << qPrintable(name);
            // A reused object must still be linked to this chain; a torn down one has a null link,
            // which compares unequal.
            EXPECT_EQ(o->chain() == chain, !doomed) << qPrintable(name);
            if (!doomed) {
                EXPECT_EQ(o->loads, 1) << "each reused object loads its item once: " << qPrintable(name);
            }
        }
        const bool refused = t.itemKinds.contains("NoSuchProbe");
        EXPECT_EQ(log.has("couldn't create from snap dict, resourcePath: (null)"), refused);
    }
}

TEST_F(ObjectChainTest, LoadingNothingTearsEveryObjectDown)
{
    const QList<std::pair<const char*, QVariantMap>> cases = {
        {"no snapshot", {}},
        {"empty item array", {{"itemArray", QVariantList{}}}},
        {"item array of the wrong type", {{"itemArray", "ProbeA"}}},
    };
    for (const auto& [name, snap] : cases) {
        SCOPED_TRACE(name);
        const auto a = probe("ProbeA", "a");
        chain->addObject(a);
        chain->loadSnapshot(snap);
        EXPECT_EQ(chain->count(), 0);
        EXPECT_TRUE(a->deleted());
        EXPECT_FALSE(a->chain());
    }
    // Entries that are not dictionaries make nothing and are logged; the others load.
    PLLogCapture log;
    // 42 is no dictionary, and the last entry is one whose class name is a number. Both are
    // refused, giving two log lines, while the item between them still becomes an object.
    chain->loadSnapshot({{"itemArray", QVariantList{42, item("ProbeB"), QVariantMap{{"className", 7}}}}});
    EXPECT_EQ(names(), QStringList({"made ProbeB"}));
    EXPECT_EQ(log.count("couldn't create from snap dict"), 2);
}

TEST_F(ObjectChainTest, TeardownDetachesAndLeavesTheManager)
{
    chain->setUIItemDescription(QStringLiteral("desc"));
    const auto a = probe("ProbeA", "a");
    chain->addObject(a);
    // Asserted first: without it, the absence checked after teardown would also hold for a chain
    // that was never listed.
    ASSERT_TRUE(manager->chainArray().lockContainsIdenticalPtr(chain));
    chain->prepareToBeDeleted();
    EXPECT_TRUE(chain->deleted());
    EXPECT_FALSE(manager->chainArray().lockContainsIdenticalPtr(chain));
    EXPECT_EQ(chain->count(), 0);
    EXPECT_FALSE(a->chain());
    EXPECT_TRUE(chain->uiItemDescription().isNull());
    // Late edits must leave a unlinked as well as the list empty; the count alone would miss a
    // link to a chain that does not hold the object.
    chain->addObject(a);
    chain->insertObject(a, 0);
    chain->loadSnapshot({{"itemArray", QVariantList{item("ProbeA")}}});
    EXPECT_EQ(chain->count(), 0);
    EXPECT_FALSE(a->chain());
    EXPECT_FALSE(chain->hasAtLeastOneEnabledObject());
    EXPECT_EQ(chain->createSnapshot(), QVariantMap());

    // A chain freed without its teardown leaves an empty holder, purged by the next teardown.
    {
        auto dropped = manager->createChain();
        dropped->addObject(probe("ProbeB", "b"));
    }
    auto other = manager->createChain();
    other->prepareToBeDeleted();
    // This manager has made three chains by now. Zero means that the two torn down were taken out
    // and the holder of the freed one was purged along with them.
    EXPECT_EQ(manager->chainArray().lockCount(), 0);
}

TEST_F(ObjectChainTest, DescriptionReachesEveryObjectAndFollowsMoves)
{
    const auto a = probe("ProbeA", "a");
    chain->addObject(a);
    chain->setUIItemDescription(QStringLiteral("first"));
    EXPECT_EQ(a->uiItemDescription(), "first");
    auto second = manager->createChain();
    second->setUIItemDescription(QStringLiteral("second"));
    // Removed before it is added elsewhere, since an object belongs to at most one chain; the
    // local reference keeps it alive in between.
    chain->removeObject(a.get());
    second->addObject(a);
    EXPECT_EQ(a->uiItemDescription(), "second");
    EXPECT_EQ(a->chain(), second);
    a->prepareToBeDeleted();
    EXPECT_TRUE(a->uiItemDescription().isNull());
    // A late description must not bring a deleted object's text back.
    a->setUIItemDescription(QStringLiteral("late"));
    EXPECT_TRUE(a->uiItemDescription().isNull());
}

TEST(ObjectChainManagerTest, MakesOnlyRegisteredClasses)
{
    // A fresh manager without the fixture's factories, so "ProbeA" is the only name it knows.
    auto manager = std::make_shared<ObjectChainManager>();
    EXPECT_EQ(manager->chainType(), "defaultChainType");
    std::atomic<int> calls = 0;
    manager->registerObjectClass(QStringLiteral("ProbeA"), [&calls] {
        ++calls;
        return probe("ProbeA", "x");
    });
    struct Case {
        const char* name;
        QVariantMap item;
        bool made;
    };
    const QList<Case> cases = {
        {"registered", {{"className", "ProbeA"}, {"colps", true}}, true},
        {"no class name", {{"colps", true}}, false},
        {"class name of the wrong type", {{"className", QVariantList{"ProbeA"}}}, false},
        {"letter case counts", {{"className", "probea"}}, false},
        {"not registered", {{"className", "ObjectChainObject"}}, false},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        const auto o = manager->allocObjectFromSnap(t.item);
        EXPECT_EQ(bool(o), t.made);
        if (o) {
            EXPECT_TRUE(o->collapsed()) << "the new object loads the item";
        }
    }
    // Five items but one call: the four refused ones never reached a factory.
    EXPECT_EQ(calls, 1);
    // An empty factory takes the name off the list, so an item that worked above is now refused.
    manager->registerObjectClass(QStringLiteral("ProbeA"), {});
    EXPECT_FALSE(manager->isRegisteredObjectClass(QStringLiteral("ProbeA")));
    EXPECT_FALSE(manager->allocObjectFromSnap({{"className", "ProbeA"}}));

    const auto chain = manager->createChain();
    EXPECT_EQ(chain->chainManager(), manager);
    EXPECT_EQ(chain->delegate().get(), manager.get());
    EXPECT_FALSE(ObjectChain::create(nullptr));
}
