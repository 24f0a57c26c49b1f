/*
 * Checks a single value-effect chain: the order of its modifiers, its evaluation flags and clock,
 * loading, descriptions and teardown. Each test gets a fresh chain from the shared manager and
 * sends numbers through it with a small carrier. The chain reads and changes the carrier's value
 * in place, so the result is read from the same object. Time moves only when a test advances the
 * fake clock.
 */
#include "control/routing/NumFXChain.h"

#include "control/routing/NumFXChainManager.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"
#include "tests/NumFXTestSupport.h"

#include <thread>

namespace {

class NumFXChainTest : public NumFXClockTest {
protected:
    void SetUp() override
    {
        NumFXClockTest::SetUp();
        chain = NumFXChainManager::mainManager()->createChain();
    }
    void TearDown() override
    {
        // Takes the chain out of the manager's list. A test may have done this already, so a
        // second call has to be harmless.
        chain->prepareToBeDeleted();
        NumFXClockTest::TearDown();
    }
    NumFXObject::Ptr add(const char* className)
    {
        auto o = makeFX(className);
        chain->addObject(o);
        return o;
    }
    double run(double x)
    {
        // Sets the arrived value together with the working one, as for a new input; otherwise the
        // result of the previous run would be the next input.
        carrier.value = carrier.arrived = x;
        chain->passPtrThruChain(carrier);
        return carrier.value;
    }
    QStringList classNames() const
    {
        QStringList out;
        for (const auto& o : chain->objects())
            out << o->className();
        return out;
    }

    NumFXChain::Ptr chain;
    TestCarrier carrier;
};

// A chain object of another kind, which value-effect chains refuse.
class Foreign : public ObjectChainObject {
public:
    QString className() const override { return QStringLiteral("Foreign"); }
};

} // namespace

TEST_F(NumFXChainTest, ModifiersRunInOrderOnTheCarrier)
{
    EXPECT_EQ(run(0.4), 0.4) << "an empty chain changes nothing";
    setRanged(*add("Multiply"), "multiplySlider", 2.0);
    setRanged(*add("Offset"), "offsetSlider", -0.25);
    // 0.5 times 2 is 1.0, and minus 0.25 that gives 0.75.
    EXPECT_DOUBLE_EQ(run(0.5), 0.75);
    // Order matters: offset first.
    const auto offset = chain->objects().last();
    // The local pointer keeps the modifier alive between its removal and its return at the front.
    chain->removeObject(offset.get());
    chain->insertObject(offset, 0);
    EXPECT_EQ(classNames(), QStringList({"Offset", "Multiply"}));
    // Now the offset applies first: 0.5 minus 0.25 is 0.25, times 2 gives 0.5.
    EXPECT_DOUBLE_EQ(run(0.5), 0.5);
    chain->addObject(ObjectChainObject::create<Foreign>());
    EXPECT_EQ(chain->count(), 2) << "only value modifiers join";
}

// Compares both flags after every edit, as each can be set without the other.
TEST_F(NumFXChainTest, FlagsFollowEditsEnableButtonsAndParameters)
{
    struct Step {
        const char* name;
        std::function<void()> act;
        bool consistently;
        bool needs;
    };
    // Filled in by the steps that add them and used by later ones, so the steps cannot be
    // reordered.
    NumFXObject::Ptr smooth, random;
    // Randomize asks for an evaluation only after a change, whereas an enabled Smooth or Fall asks
    // for every pass. Evaluating clears the mark for a change but leaves the wish to run every
    // pass, which ends when the modifier is disabled or removed.
    const QList<Step> steps = {
        {"a new chain", [] {}, false, false},
        {"adding randomize marks it", [&] { random = add("Randomize"); }, false, true},
        {"evaluating clears it", [&] { run(0.3); }, false, false},
        {"moving a parameter marks it", [&] { setNormalized(*random, "randomSlider", 0.2); }, false, true},
        {"evaluating without a carrier clears it too", [&] { chain->passPtrThruChain(nullptr); }, false, false},
        {"an enabled smooth evaluates every pass", [&] { smooth = add("Smooth"); }, true, true},
        {"evaluated", [&] { run(0.3); }, true, false},
        {"its enable button off", [&] { smooth->enableButtonUsed(false); }, false, true},
        {"evaluated again", [&] { run(0.3); }, false, false},
        {"and on", [&] { smooth->enableButtonUsed(true); }, true, true},
        {"removing it", [&] { chain->removeObject(smooth.get()); }, false, true},
        {"a loaded snapshot", [&] { chain->loadSnapshot({{"itemArray", QVariantList{QVariantMap{{"className", "Fall"}}}}}); },
         true, true},
        {"emptied", [&] { chain->prepAndRemoveAllObjects(); }, false, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        EXPECT_EQ(chain->evalConsistently(), s.consistently);
        EXPECT_EQ(chain->needsEval(), s.needs);
    }
}

TEST_F(NumFXChainTest, TimeSinceLastEvalCountsFromTheStartOfTheLastEvaluation)
{
    advance(0.5);
    EXPECT_DOUBLE_EQ(chain->timeSinceLastEval(), 0.5) << "from creation";
    run(0.1);
    EXPECT_EQ(chain->timeSinceLastEval(), 0.0);
    advance(0.02);
    EXPECT_NEAR(chain->timeSinceLastEval(), 0.02, 1e-9);
    // An evaluation without a carrier restarts the count as well.
    chain->passPtrThruChain(nullptr);
    EXPECT_EQ(chain->timeSinceLastEval(), 0.0);
}

TEST_F(NumFXChainTest, LoadingReusesModifiersAndKeepsTheirMemory)
{
    const auto smooth = add("Smooth");
    const auto threshold = add("Threshold");
    // Gives the smooth a past value of 0, which the last check of this test depends on.
    run(0.0);   // smooth remembers 0
    QVariantMap snap = chain->createSnapshot();
    QVariantList items = snap.value("itemArray").toList();
    ASSERT_EQ(items.size(), 2);
    QVariantMap t = items[1].toMap();
    t.insert("threshSlider", QVariantMap{{"val", 0.9}});
    items[1] = t;
    // Loading must follow the new order of the items while it keeps the existing objects.
    std::swap(items[0], items[1]);
    PLLogCapture log;
    // No modifier has this name: the entry is logged and left out, and the others still load.
    items.append(QVariantMap{{"className", "Sharpen"}});
    chain->loadSnapshot({{"itemArray", items}});
    // Compares pointers, so newly made modifiers with equal settings would not pass.
    EXPECT_EQ(chain->objects(), QList<ObjectChainObject::Ptr>({threshold, smooth}));
    EXPECT_EQ(std::static_pointer_cast<NumFXObject>(threshold)->sliderNamed("threshSlider")->doubleValue(), 0.9);
    EXPECT_TRUE(log.has("couldn't create from snap dict"));
    // The reused smooth kept its memory: 1.0 after 0 moves halfway.
    carrier.value = carrier.arrived = 1.0;
    // Called on the smooth alone, so the threshold ahead of it in the chain has no part in the
    // result. Halfway from 0 to 1.0 is 0.5.
    smooth->processPassedPtr(&carrier);
    EXPECT_EQ(carrier.value, 0.5);
}

TEST_F(NumFXChainTest, SnapshotsLoadedOffTheMainThreadLoadThere)
{
    const QVariantMap snap{{"itemArray", QVariantList{QVariantMap{{"className", "Modulus"}}}}};
    // The join only shows that the call has returned; the load itself happens on the main thread,
    // hence the wait below.
    std::thread([&] { chain->loadSnapshot(snap); }).join();
    EXPECT_TRUE(PLWaitFor([&] { return chain->count() == 1; }));
}

TEST_F(NumFXChainTest, DescriptionReachesEveryModifier)
{
    const auto a = add("Offset");
    chain->setUIItemDescription(QStringLiteral("Slider 'Zoom'"));
    // Added after the description was set, while the first modifier was there before it; both must
    // receive it.
    const auto b = add("Modulus");
    EXPECT_EQ(a->uiItemDescription(), "Slider 'Zoom' -> Num. FX 'Offset'");
    EXPECT_EQ(b->uiItemDescription(), "Slider 'Zoom' -> Num. FX 'Modulus'");
    EXPECT_EQ(b->sliderNamed("modSlider")->uiItemDescription(), "Slider 'Zoom' -> Num. FX 'Modulus'");
}

TEST_F(NumFXChainTest, TornDownChainsDoNothing)
{
    const auto o = add("Multiply");
    setRanged(*o, "multiplySlider", 2.0);
    chain->prepareToBeDeleted();
    // The factor of 2 would give 0.5, so an unchanged 0.25 shows that no modifier ran.
    EXPECT_EQ(run(0.25), 0.25);
    EXPECT_EQ(chain->count(), 0);
    EXPECT_FALSE(NumFXChainManager::mainManager()->chainArray().lockContainsIdenticalPtr(chain));
    // The test still owns the modifier, which must no longer point to its former chain.
    EXPECT_FALSE(o->chain());
}
