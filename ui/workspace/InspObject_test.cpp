/*
 * Checks how inspectors hold their objects, join and leave chains, refresh on the tick, render at
 * a fixed pace, and copy and paste snapshots. Thing records what an inspector tells it and
 * Counting counts calls, so the tests read results from them rather than from a user interface.
 * The chain manager and the pasteboard are shared by the whole process, so the fixture resets both
 * around each test. Most cases are tables whose rows run in order, each starting from the state
 * the row before it left.
 */
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspWorkspace.h"

#include "ui/controls/additions/PLPasteboard.h"

#include <gtest/gtest.h>

namespace {
// A fake inspected object that gives out snap and stores what it receives in loaded. The two are
// kept apart so that a paste can be compared with what the target held before it.
struct Thing : MirxObject, InspectableObjectProtocol {
    explicit Thing(QString cls = QStringLiteral("Thing"), QVariantMap snap = {}) : cls(std::move(cls)), snap(std::move(snap)) {}
    std::shared_ptr<InspectorPaneProtocol> inspectorInstance() const override { return own.lock(); }
    void setInspected(bool on) override { flags.append(on); }
    // The last call decides; an object that was never told anything counts as not inspected.
    bool inspected() const override { return !flags.isEmpty() && flags.last(); }
    QString inspClassName() const override { return cls; }
    QVariantMap createInspSnapshot() const override { return snap; }
    bool loadInspSnapshot(const QVariantMap& s, PasteKind kind) override
    {
        loaded = s;
        lastKind = kind;
        return canLoad;
    }
    QString cls;
    QVariantMap snap, loaded;
    PasteKind lastKind = PasteKind::Snapshot;
    bool canLoad = true;
    // Weak, so that object and inspector cannot keep each other alive. lock() gives null while
    // this is unset or once the inspector is gone.
    std::weak_ptr<InspectorObject> own;
    // The whole history rather than the latest state, so that a call made twice shows up as two
    // entries.
    QList<bool> flags;
};

// Counts refresh() calls whatever they answer, and still runs the base code so that chain
// membership really changes. The render callback is counted only; the base version is not run.
struct Counting : InspectorObject {
    using InspectorObject::InspectorObject;
    int refreshes = 0, renders = 0;
    bool refresh() override
    {
        ++refreshes;
        return InspectorObject::refresh();
    }
    void inspectorRenderCallback() override { ++renders; }
};

using Things = QList<std::shared_ptr<MirxObject>>;

class InspTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InspectorChainManager::_resetForTests();
        PLPasteboard::_resetClassForTesting();
    }
    void TearDown() override
    {
        InspectorChainManager::_resetForTests();
        PLPasteboard::_resetClassForTesting();
    }
    // Bound when the fixture is constructed, before SetUp resets the manager, so the tests rely on
    // the reset keeping the same instance.
    InspectorChainManager& m = InspectorChainManager::mainManager();
};
} // namespace

TEST_F(InspTest, InspectionKeepsOrderAndTellsTheObjects)
{
    Counting inspector("Test");
    auto a = std::make_shared<Thing>(), b = std::make_shared<Thing>();
    struct Case {
        const char* what;
        std::function<void()> act;
        Things expected;
        // Whether the step must leave the inspector marked for refresh; steps that change nothing
        // must not mark it.
        bool marked;
    };
    // The rows form one sequence. For example, the list {a, b, b} made by the third row is what
    // the uninspect row cuts down to {a, b}.
    const QList<Case> cases = {
        {"inspect a", [&] { inspector.inspectThisObject(a); }, {a}, true},
        {"b too", [&] { inspector.inspectThisObjectToo(b); }, {a, b}, true},
        {"b again: twice", [&] { inspector.inspectThisObjectToo(b); }, {a, b, b}, true},
        {"already inspected: nothing", [&] { inspector.inspectThisObject(b); }, {a, b, b}, false},
        {"one uninspect removes one entry", [&] { inspector.uninspectThisObject(b); }, {a, b}, true},
        {"not inspected: nothing", [&] { inspector.uninspectThisObject(std::make_shared<Thing>()); }, {a, b}, false},
        {"null: nothing", [&] { inspector.inspectThisObject(nullptr); }, {a, b}, false},
        {"uninspect all", [&] { inspector.uninspectAll(); }, {}, true},
        {"empty: uninspect all does nothing", [&] { inspector.uninspectAll(); }, {}, false},
    };
    for (const auto& c : cases) {
        // Cleared before each step, so that the mark seen afterwards comes from that step alone.
        inspector.setNeedsRefresh(false);
        c.act();
        EXPECT_EQ(inspector.inspectedObjects(), c.expected) << c.what;
        EXPECT_EQ(inspector.needsRefresh(), c.marked) << c.what;
    }
    // One call for the inspect and one from uninspectAll; the uninspect of an unknown object and
    // the null inspect did not reach a.
    EXPECT_EQ(a->flags, (QList<bool>{true, false}));
    // Two inspects, one single uninspect and uninspectAll make four calls. The refused
    // inspectThisObject(b) adds none.
    EXPECT_EQ(b->flags, (QList<bool>{true, true, false, false}));

    inspector.inspectThisObject(a);
    inspector.prepareToBeDeleted();   // nothing from now on, and no setInspected
    const auto flagsBefore = b->flags;
    inspector.inspectThisObject(b);
    // The list is frozen, not emptied: a stays in it and b is kept out.
    EXPECT_EQ(inspector.inspectedObjects(), (Things{a}));
    EXPECT_EQ(b->flags, flagsBefore);
    EXPECT_FALSE(inspector.refresh());
}

TEST_F(InspTest, RefreshJoinsAndLeavesTheRightChain)
{
    // Has to come before the case table, which reads the chains' raw pointers as it is built.
    m.awakeFromNib(nullptr, nullptr);
    auto floating = std::make_shared<Counting>("Floating");
    auto routed = std::make_shared<Counting>("Routed");
    // This flag alone decides the chain: routed goes to the workspace chain, floating to the
    // inspector chain.
    routed->setWorkspaceInspector(true);
    auto thing = std::make_shared<Thing>();
    struct Case {
        Counting* inspector;
        bool inspect;
        // Compared by address only; nullptr means the inspector must be in no chain.
        ObjectChain* chainAfter;
        // What refresh() must return: true only when the inspector joined or left a chain.
        bool answer;
    };
    // Membership carries over from row to row, so repeating a row turns the answer from true to
    // false while the chain stays the same.
    const QList<Case> cases = {
        {floating.get(), true, m.inspectorChain().get(), true},
        {floating.get(), true, m.inspectorChain().get(), false},   // still inspecting: no change
        {floating.get(), false, nullptr, true},
        {floating.get(), false, nullptr, false},
        {routed.get(), true, m.workspaceChain().get(), true},
        {routed.get(), false, nullptr, true},
    };
    for (const auto& c : cases) {
        if (c.inspect)
            c.inspector->inspectThisObject(thing);
        else
            c.inspector->uninspectAll();
        EXPECT_EQ(c.inspector->refresh(), c.answer) << c.inspector->name().toStdString();
        EXPECT_EQ(c.inspector->chain().get(), c.chainAfter) << c.inspector->name().toStdString();
    }
    // Leaving and joining again goes to the end; the workspace inspector stays first.
    auto other = std::make_shared<Counting>("Other");
    other->setWorkspaceInspector(true);
    other->inspectThisObject(thing);
    routed->inspectThisObject(thing);
    other->refresh();
    // routed was in this chain earlier but left it in the last row above, so it now joins behind
    // other, which refreshed first.
    routed->refresh();
    const auto items = m.workspaceChain()->objects();
    // An ASSERT, because the indexing below would run past the end of a shorter list. The three
    // are the workspace inspector, other and routed.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].get(), WorkspaceInspector::mainInstance().get());
    EXPECT_EQ(items[1].get(), other.get());
    EXPECT_EQ(items[2].get(), routed.get());
    // The workspace inspector never leaves, whatever it inspects.
    WorkspaceInspector::mainInstance()->uninspectAll();
    // False because nothing changed: the inspector already has a chain and does not give it up
    // when it inspects nothing.
    EXPECT_FALSE(WorkspaceInspector::mainInstance()->refresh());
    EXPECT_EQ(WorkspaceInspector::mainInstance()->chain(), m.workspaceChain());
}

TEST_F(InspTest, TheTickRefreshesOnlyMarkedInspectors)
{
    auto busy = std::make_shared<Counting>("Busy"), idle = std::make_shared<Counting>("Idle");
    m.setNeedToResizeChains(true);
    InspectorChainManager::refreshInspectorsNow();   // nothing registered: the request waits
    EXPECT_TRUE(m.needToResizeChains());

    InspectorChainManager::registerInspectorObject(busy);
    InspectorChainManager::registerInspectorObject(busy);
    InspectorChainManager::registerInspectorObject(idle);
    InspectorChainManager::registerInspectorObject(nullptr);
    // Four calls leave two entries, since the repeated busy and the null are ignored.
    EXPECT_EQ(InspectorChainManager::registeredInspectors().size(), 2);

    busy->setNeedsRefresh();
    busy->setNeedsRefresh();   // marks coalesce into one refresh
    InspectorChainManager::refreshInspectorsNow();
    // The first tick cleared the mark, so this one must leave busy at one refresh; idle was never
    // marked and stays at zero.
    InspectorChainManager::refreshInspectorsNow();
    EXPECT_EQ(busy->refreshes, 1);
    EXPECT_EQ(idle->refreshes, 0);
    // With inspectors registered, the tick has now carried out the resize request that waited
    // above.
    EXPECT_FALSE(m.needToResizeChains());
    EXPECT_FALSE(m.needToRecalculateChains());
    // Only sets the request; the flag stays up until the next tick handles it.
    InspectorChainManager::recalculateChainViews();
    EXPECT_TRUE(m.needToRecalculateChains());
    InspectorChainManager::refreshInspectorsNow();
    EXPECT_FALSE(m.needToRecalculateChains());

    m.start();
    m.start();   // the second does nothing
    EXPECT_TRUE(m.started());
}

TEST_F(InspTest, RenderCallbackIsPacedAndReachesOnlyTheWorkspaceChain)
{
    double now = 100.0;
    // The lambda reads now by reference, so assigning to now moves the manager's clock without any
    // waiting.
    m._setClockForTests([&] { return now; });
    auto floating = std::make_shared<Counting>("Floating");
    auto routed = std::make_shared<Counting>("Routed");
    routed->setWorkspaceInspector(true);
    auto thing = std::make_shared<Thing>();
    floating->inspectThisObject(thing);
    routed->inspectThisObject(thing);

    // Had this call counted as a render, the one at 100.0 would come 0 ms after it and be held
    // back, failing the first row.
    InspectorChainManager::inspectorRenderCallback();   // before wake-up: dropped
    m.awakeFromNib(nullptr, nullptr);
    // The render callback goes to members of a chain, and it is refresh() that puts each inspector
    // into its own.
    floating->refresh();
    routed->refresh();
    struct Case {
        double at;
        int rendersAfter;
    };
    // 20 a second: 50 ms apart (15 % early still counts).
    const QList<Case> cases = {{100.0, 1}, {100.01, 1}, {100.045, 2}, {100.05, 2}, {100.09, 2}, {100.1, 3}, {105.0, 4}};
    // The shortest gap is 42.5 ms, so 100.045 renders. 100.09 does not, although it is 45 ms after
    // that render: it is only 40 ms after 100.05, so an early render does not move the pace
    // forward. The jump to 105.0 adds one render, not one for each interval missed.
    for (const auto& c : cases) {
        now = c.at;
        InspectorChainManager::inspectorRenderCallback();
        EXPECT_EQ(routed->renders, c.rendersAfter) << c.at;
    }
    // floating sits in the inspector chain, which this callback does not serve.
    EXPECT_EQ(floating->renders, 0);
}

TEST_F(InspTest, CopyAndPasteGoThroughCopypastaByClassName)
{
    const QVariantMap snap{{"value", 0.25}, {"grdFrm", "1 1 2 2"}};
    struct Case {
        const char* cls;
        QStringList keys;
    };
    // A class name comes first in its own key list, followed by its counterparts. The relation is
    // one-way: CSSlider also stores under SliderUIObject, while SliderUIObject stores under itself
    // alone.
    const QList<Case> keys = {
        {"Thing", {"Thing"}},
        {"SliderUIObject", {"SliderUIObject"}},
        {"CSSlider", {"CSSlider", "SliderUIObject", "OSCQSlider"}},
        {"OSCQButton", {"OSCQButton", "ButtonUIObject", "CSButton"}},
        {"CSPopUpButton", {"CSPopUpButton", "PopUpButtonUIObject", "OSCQPopUpButton"}},
    };
    for (const auto& c : keys)
        EXPECT_EQ(InspectorObject::copyKeysForClassName(c.cls), c.keys) << c.cls;

    Counting inspector("Copy");
    auto source = std::make_shared<Thing>("CSSlider", snap);
    inspector.inspectThisObject(source);
    inspector.copyFirstInspectedObject();
    // One copy fills all three keys, which is what lets a target of another class find the
    // snapshot under its own name.
    for (const char* key : {"CSSlider", "SliderUIObject", "OSCQSlider"})
        EXPECT_TRUE(PLPasteboard::objectForKey(key, "copypasta").isValid()) << key;

    struct Paste {
        const char* what;
        std::shared_ptr<Thing> target;
        bool local;
        QVariantMap loaded;
    };
    // The source holds value 0.25 and frame "1 1 2 2". The first target takes the value but keeps
    // its "9 9 1 1"; the second has no grdFrm in its snapshot, so that key is dropped; the third
    // finds no entry and loads nothing.
    const QList<Paste> pastes = {
        {"keeps the target's grid frame", std::make_shared<Thing>("SliderUIObject", QVariantMap{{"grdFrm", "9 9 1 1"}}), false,
         {{"value", 0.25}, {"grdFrm", "9 9 1 1"}}},
        {"no grid frame of its own: none pasted", std::make_shared<Thing>("OSCQSlider"), true, {{"value", 0.25}}},
        {"nothing stored under the class", std::make_shared<Thing>("Other"), false, {}},
    };
    for (const auto& p : pastes) {
        // Pasting goes to the first inspected object, so this relies on inspectThisObject
        // replacing the source or the previous target.
        inspector.inspectThisObject(p.target);
        p.local ? inspector.pasteLocalFirstInspectedObject() : inspector.pasteFirstInspectedObject();
        EXPECT_EQ(p.target->loaded, p.loaded) << p.what;
        if (p.local) {
            EXPECT_EQ(p.target->lastKind, InspectableObjectProtocol::PasteKind::Local) << p.what;
        }
    }

    // A first object without a snapshot stores nothing.
    PLPasteboard::_resetClassForTesting();
    inspector.inspectThisObject(std::make_shared<Thing>("Empty"));
    inspector.copyFirstInspectedObject();
    EXPECT_FALSE(PLPasteboard::objectForKey("Empty", "copypasta").isValid());
}
