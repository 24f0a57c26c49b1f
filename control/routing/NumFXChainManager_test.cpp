/*
 * Drives the manager through its gate, its pass, its asset reading and real receivers bound to
 * chains. Listeners and recording owners count what a pass does, a fake clock supplies the time,
 * and an empty synchronous task on a queue waits for work submitted earlier. The manager, its
 * flags and the routing seams are shared by the whole process, so tests compare counts before and
 * after and undo what they set.
 */
#include "control/routing/NumFXChainManager.h"

#include "control/routing/ControlSurfaceDS.h"
#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/NumFXClasses.h"
#include "control/routing/RoutingSeams.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLChildProcess.h"
#include "platform/testing/PLWaitFor.h"
#include "tests/NumFXTestSupport.h"
#include "tests/ReceiverTestSupport.h"

#include <QStandardPaths>

#include <stdexcept>
#include <thread>

namespace {

// Counts the passes it is called in, or throws.
struct Listener : NumFXEvalCallbackProtocol {
    // May stay empty, in which case the pass is only counted.
    std::function<void()> onPass;
    // Atomic because a pass may run on the "NumFX" queue while the test reads the count on its own
    // thread.
    std::atomic<int> passes = 0;
    void numFXEvalCallback() override
    {
        // Counted before onPass, so a listener that throws is still counted as called.
        ++passes;
        if (onPass)
            onPass();
    }
};

struct FakeAsset : NumFXAssetRefProtocol {
    QVariantMap snap;
    // Differs from 4, so an asset without items ends in the error line and not in the built-in
    // modifier branch.
    qint64 kind = 6;
    QString resource;
    QVariantMap assetSnapDict() const override { return snap; }
    qint64 type() const override { return kind; }
    QString resourceName() const override { return resource; }
};

// Runs everything queued on "NumFX" so far.
void drainNumFX()
{
    // The queue is serial, so this empty task returns only after the passes submitted before it.
    NumFXChainManager::numFXQueue().sync([] {});
}

// Ties receivers, chains and listeners to the process-wide manager and takes them apart again
// after each test.
class NumFXPassTest : public ReceiverTest {
protected:
    void SetUp() override
    {
        ReceiverTest::SetUp();
        // Repeating this for every test creates no second manager or queue; it just sets the chain
        // maker again.
        NumFXChainManager::initialize();
        manager = NumFXChainManager::mainManager();
    }
    void TearDown() override
    {
        // Ends a restore that a failed test may have left open; otherwise evalCallback would
        // return early in the tests that follow.
        NotificationCenter::defaultCenter().post(QStringLiteral("PresetDoneNotification"));
        // The callbacks set by a test refer to its local variables, so they have to go before
        // another pass can call them.
        RoutingSeams::builtInDSProc.reset();
        RoutingSeams::evalSliderItems.reset();
        RoutingSeams::publishCallback.set(QStringLiteral("ControlSurface"), {});
        RoutingSeams::publishCallback.set(QStringLiteral("OSCQueryClient"), {});
        for (const auto& r : receivers)
            r->prepareToBeDeleted();
        ReceiverTest::TearDown();
    }
    std::shared_ptr<Listener> listen()
    {
        auto l = std::make_shared<Listener>();
        // The list does not keep the listener alive; the caller must hold the returned pointer for
        // as long as it wants calls.
        manager->evalCallbackDelegates().lockAddObject(l);
        return l;
    }
    // A receiver at `address` whose chain holds the given modifiers, told by its own owner.
    struct Bound {
        FloatNodeReceiver::Ptr receiver;
        std::shared_ptr<RecordingOwner> owner;
        // In the order of the kinds given to bind, so fx[0] is the first modifier the value meets.
        QList<NumFXObject::Ptr> fx;
        // Takes no lock, so it suits moments when no other thread delivers values. A re-run of the
        // chain shows up as one more value.
        size_t heard() const { return owner->values.size(); }
    };
    Bound bind(const QString& address, const QList<const char*>& kinds)
    {
        Bound b;
        b.owner = std::make_shared<RecordingOwner>();
        b.receiver = FloatNodeReceiver::createWithSrc(address, true, space);
        b.receiver->setDelegate(asDelegate(b.owner));
        const auto chain = manager->createChain();
        // The chain is filled before the receiver gets it. Adding marks it for evaluation, and the
        // first dispatched value clears that mark.
        for (const char* k : kinds) {
            b.fx << makeFX(k);
            chain->addObject(b.fx.last());
        }
        b.receiver->setNumFXChain(chain);
        // Kept here so that TearDown can prepare the receiver for deletion.
        receivers << b.receiver;
        return b;
    }

    NumFXFakeClock clock;
    NumFXChainManager::Ptr manager;
    QList<FloatNodeReceiver::Ptr> receivers;
};

} // namespace

// Each case plays its reports on the test's thread and then counts the passes that ran on "NumFX".
TEST(NumFXChainManagerTest, OneTickSubmitsOnePassWhenAllFourReport)
{
    NumFXChainManager::initialize();
    // Held in a local for the whole test, since the manager's list would not keep it.
    const auto l = std::make_shared<Listener>();
    NumFXChainManager::mainManager()->evalCallbackDelegates().lockAddObject(l);
    using M = NumFXChainManager;
    struct Case {
        const char* name;
        QList<void (*)()> reports;   // after a reset
        int passes;
    };
    // With three kinds the fourth flag stays false and nothing is submitted. In the repeated case
    // the fourth report submits and the fifth does not, which gives 1. The two-tick case carries
    // its own reset between the reports; without it the second round would find all flags set and
    // the total would be 1.
    const QList<Case> cases = {
        {"the tick's order", {&M::CPEvalComplete, &M::LFOEvalComplete, &M::SSEvalComplete, &M::DLEvalComplete}, 1},
        {"any order", {&M::DLEvalComplete, &M::SSEvalComplete, &M::CPEvalComplete, &M::LFOEvalComplete}, 1},
        {"one kind does not report", {&M::CPEvalComplete, &M::LFOEvalComplete, &M::DLEvalComplete}, 0},
        {"a repeated report adds nothing",
         {&M::CPEvalComplete, &M::LFOEvalComplete, &M::SSEvalComplete, &M::DLEvalComplete, &M::DLEvalComplete}, 1},
        {"two ticks",
         {&M::CPEvalComplete, &M::LFOEvalComplete, &M::SSEvalComplete, &M::DLEvalComplete,
          &M::resetLFOandSSandDRandCPEval, &M::CPEvalComplete, &M::LFOEvalComplete, &M::SSEvalComplete,
          &M::DLEvalComplete},
         2},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        // Clears what the previous case left, such as the three flags of the case with a missing
        // kind.
        M::resetLFOandSSandDRandCPEval();
        // One listener serves all cases, so only the difference belongs to this case.
        const int before = l->passes;
        for (auto report : t.reports)
            report();
        // The pass is submitted asynchronously; reading the count without waiting could miss it.
        drainNumFX();
        EXPECT_EQ(l->passes - before, t.passes);
    }
    // Leaves no set flags behind for other tests in the same process.
    M::resetLFOandSSandDRandCPEval();
}

// Follows three chains through a sequence of passes: one that changes only when edited, one that
// depends on time, and one whose parameter is moved.
TEST_F(NumFXPassTest, PassReRunsOnlyChainsThatNeedIt)
{
    Bound plain = bind("/OSC/plain", {"Threshold"});
    Bound timed = bind("/OSC/timed", {"Smooth"});
    Bound moved = bind("/OSC/moved", {"Multiply"});
    // The first value evaluates each chain once and clears the mark left by adding the modifier,
    // so the steps start with nothing pending.
    for (const auto* b : {&plain, &timed, &moved})
        dispatch(floatMsg(b->receiver->srcString(), 0.75f));
    ASSERT_EQ(plain.heard(), 1u);
    ASSERT_EQ(timed.heard(), 1u);
    ASSERT_EQ(moved.heard(), 1u);

    struct Step {
        const char* name;
        std::function<void()> before;
        int plain, timed, moved;   // re-runs in this pass
    };
    // The steps build on each other and must stay in this order. The smooth does not run 10 ms
    // after its last evaluation but does at 20 ms, then not at 14 ms but at 16 ms, which places
    // the shortest interval above 14 ms and no higher than 16 ms. A moved parameter is not held
    // back by time: the multiply re-runs at the next pass.
    const QList<Step> steps = {
        {"right after the inputs", [] {}, 0, 0, 0},
        {"10 ms later", [] { NumFXFakeClock::advance(0.010); }, 0, 0, 0},
        {"20 ms after the input: the smooth runs", [] { NumFXFakeClock::advance(0.010); }, 0, 1, 0},
        {"the next pass at once", [] {}, 0, 0, 0},
        {"14 ms later", [] { NumFXFakeClock::advance(0.014); }, 0, 0, 0},
        {"a parameter moved", [&] { setRanged(*moved.fx[0], "multiplySlider", 0.5); }, 0, 0, 1},
        {"16 ms after the smooth's last run", [] { NumFXFakeClock::advance(0.002); }, 0, 1, 0},
        {"nothing changed", [] {}, 0, 0, 0},
        {"a threshold moved", [&] { setNormalized(*plain.fx[0], "threshSlider", 0.9); }, 1, 0, 0},
        {"the smooth switched off: one run for the change", [&] { timed.fx[0]->enableButtonUsed(false); }, 0, 1, 0},
        {"and not again", [] { NumFXFakeClock::advance(0.05); }, 0, 0, 0},
        {"value effects off for the receiver", [&] {
             // Switching the smooth on marks the chain, and 50 ms is more than enough time, so
             // only the receiver's own switch can hold the run back.
             timed.fx[0]->enableButtonUsed(true);
             timed.receiver->setUseNumFX(false);
             NumFXFakeClock::advance(0.05);
         }, 0, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.before();
        // Taken after the edit, so a value delivered by the edit itself would not be counted as a
        // re-run by the pass.
        const size_t p = plain.heard(), t = timed.heard(), m = moved.heard();
        // Called directly, without gate or queue, so the results are there when it returns.
        manager->evalCallback();
        EXPECT_EQ(int(plain.heard() - p), s.plain);
        EXPECT_EQ(int(timed.heard() - t), s.timed);
        EXPECT_EQ(int(moved.heard() - m), s.moved);
    }
    // The last input was 0.75 and the factor is now 0.5, giving 0.375 without a new message.
    EXPECT_DOUBLE_EQ(moved.owner->values.back(), 0.375) << "the new parameter applies to the last input";
    // The last input, 0.75, lies below the threshold of 0.9.
    EXPECT_EQ(plain.owner->values.back(), 0.0);
}

// Records each step by name to check the order of a normal pass, a pass during a restore and a
// pass cut short by an exception.
TEST_F(NumFXPassTest, PassStepsRunInOrderAndPublishingFollows)
{
    QStringList order;
    // Needed because publishing notes its names on the control-surface queue, while the pass notes
    // its own on the test's thread.
    std::mutex orderLock;
    const auto note = [&](const char* what) {
        std::lock_guard g(orderLock);
        order << what;
    };
    RoutingSeams::builtInDSProc.set([&] { note("built-in data sources"); });
    RoutingSeams::evalSliderItems.set([&] { note("slider items"); });
    // Without this set-up evalMainManager would skip publishing altogether.
    ControlSurfaceDS::setUpClass();
    const std::shared_ptr<SerialQueue> surfaces = ControlSurfaceDS::queue();
    // Registered in the reverse of the expected order, so the check shows that the names passed to
    // runEach decide it.
    RoutingSeams::publishCallback.set(QStringLiteral("OSCQueryClient"), [&] { note("OSCQuery clients"); });
    RoutingSeams::publishCallback.set(QStringLiteral("ControlSurface"), [&] { note("control surfaces"); });
    const auto l = listen();
    l->onPass = [&] { note("listener"); };
    Bound b = bind("/OSC/b", {"Offset"});
    // Gives the chain an input of 0.5 to work on; the offset moved afterwards is then the only
    // pending change.
    dispatch(floatMsg("/OSC/b", 0.5f));
    setRanged(*b.fx[0], "offsetSlider", 0.25);
    const size_t heard = b.heard();

    NumFXChainManager::evalMainManager();
    // Publishing is submitted asynchronously, so the list is complete only after this wait.
    surfaces->sync([] {});
    EXPECT_EQ(order, QStringList({"built-in data sources", "slider items", "listener", "control surfaces", "OSCQuery clients"}));
    EXPECT_EQ(b.heard(), heard + 1);
    // The stored input of 0.5 plus the new offset of 0.25.
    EXPECT_DOUBLE_EQ(b.owner->values.back(), 0.75);

    // While a preset is restored nothing is evaluated, but the surfaces still publish.
    order.clear();
    NotificationCenter::defaultCenter().post(QStringLiteral("PresetStartNotification"));
    EXPECT_TRUE(manager->restoringPreset());
    // An edit made during the restore: the pass below must leave it pending, not lose it.
    setRanged(*b.fx[0], "offsetSlider", 0.0);
    NumFXChainManager::evalMainManager();
    surfaces->sync([] {});
    EXPECT_EQ(order, QStringList({"control surfaces", "OSCQuery clients"}));
    EXPECT_EQ(b.heard(), heard + 1);
    NotificationCenter::defaultCenter().post(QStringLiteral("PresetDoneNotification"));
    EXPECT_FALSE(manager->restoringPreset());
    // Evaluates without publishing, which only evalMainManager submits.
    manager->evalCallback();
    EXPECT_EQ(b.heard(), heard + 2) << "the change waits for the restore to end";

    // A listener that throws ends that pass with a log line; publishing goes on.
    order.clear();
    l->onPass = [] { throw std::runtime_error("boom"); };
    // Added after the throwing listener, so the exception ends the pass before its turn comes.
    const auto later = listen();
    PLLogCapture log;
    NumFXChainManager::evalMainManager();
    surfaces->sync([] {});
    EXPECT_TRUE(log.hasLine("err in +[NumFXChainManager evalMainManager], caught exception boom"));
    EXPECT_EQ(later->passes, 0);
    // The two steps ahead of the receivers had already run when the listener threw.
    EXPECT_EQ(order, QStringList({"built-in data sources", "slider items", "control surfaces", "OSCQuery clients"}));

    // Listeners that went away are dropped after the pass.
    l->onPass = {};
    const qsizetype listeners = manager->evalCallbackDelegates().lockCount();
    // The temporary pointer is the only owner, so an empty holder is left in the list for the pass
    // to remove.
    manager->evalCallbackDelegates().lockAddObject(std::make_shared<Listener>());   // dies at once
    manager->evalCallback();
    EXPECT_EQ(manager->evalCallbackDelegates().lockCount(), listeners);
}

TEST_F(NumFXPassTest, ObjectsFromAssets)
{
    struct Case {
        const char* name;
        QVariantMap snap;
        qint64 type;
        QString resource;
        QStringList classes;
        // Null means that the log is not checked for this case.
        const char* logged;
    };
    // Four entries of which two can be made: "Blur" is not a known modifier and "junk" is not a
    // map. The other two keep their order, and a bad entry does not end the loop.
    const QVariantList items{QVariantMap{{"className", "Smooth"}, {"smoothSlider", QVariantMap{{"val", 0.8}}}},
                             QVariantMap{{"className", "Blur"}}, "junk", QVariantMap{{"className", "Fall"}}};
    // Covers three ways out of the function: items present, type 4 by name, and neither. An
    // unknown name of type 4 still gives a list, but an empty one.
    const QList<Case> cases = {
        {"a saved chain", {{"itemArray", items}}, 6, {}, {"Smooth", "Fall"}, nullptr},
        {"a built-in modifier", {}, 4, "Smooth", {"Smooth"}, nullptr},
        {"a built-in name outside the fifteen", {}, 4, "Blur", {}, "UNRECOGNZED Blur"},
        {"a saved chain without items", {{"itemArray", QVariantList{}}}, 6, {}, {},
         "err: -[NumFXChainManager createObjectArrayFromAssetRef:]"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        FakeAsset asset;
        asset.snap = t.snap;
        asset.kind = t.type;
        asset.resource = t.resource;
        PLLogCapture log;
        const auto made = manager->createObjectArrayFromAssetRef(&asset);
        // An empty result still holds a list; only a null asset gives no list at all.
        ASSERT_TRUE(made);
        QStringList classes;
        for (const auto& o : *made) {
            classes << o->className();
            // The modifiers belong to no chain until the caller adds them to one.
            EXPECT_FALSE(o->chain());
        }
        EXPECT_EQ(classes, t.classes);
        if (t.logged) {
            EXPECT_TRUE(log.has(t.logged));
        }
    }
    EXPECT_FALSE(manager->createObjectArrayFromAssetRef(nullptr));
    FakeAsset saved;
    saved.snap = {{"itemArray", items}};
    const auto made = manager->createObjectArrayFromAssetRef(&saved);
    EXPECT_EQ(made->first()->sliderNamed("smoothSlider")->doubleValue(), 0.8) << "items load their settings";
}

TEST_F(NumFXPassTest, AValueDispatchedIntoTheSpaceReachesTheOwnerThroughTwoModifiers)
{
    // A receiver snapshot naming two modifiers: the receiver gets its chain from the manager.
    auto r = FloatNodeReceiver::createWithSrc(QStringLiteral("/OSC/fader"), true, space);
    receivers << r;
    r->setDelegate(asDelegate(owner));
    // The saved val is the slider's position and not the number applied: 0.25 stands for a factor
    // of 0.5, and 0.55 for an offset of 0.1.
    const QVariantMap nfx{{"itemArray", QVariantList{
        QVariantMap{{"className", "Multiply"}, {"multiplySlider", QVariantMap{{"val", 0.25}}}},   // x 0.5
        QVariantMap{{"className", "Offset"}, {"offsetSlider", QVariantMap{{"val", 0.55}}}},       // + 0.1
    }}};
    // Starts from the receiver's own snapshot, so the chain entry is the only difference when it
    // is loaded back.
    QVariantMap snap = r->createSnapshot();
    snap.insert("NFX", nfx);
    r->loadSnapshot(snap, false);
    const auto chain = std::dynamic_pointer_cast<NumFXChain>(r->numFXChain());
    ASSERT_TRUE(chain) << "a real chain, made through the manager";
    EXPECT_EQ(chain->count(), 2);
    EXPECT_TRUE(manager->chainArray().lockContainsIdenticalPtr(chain));

    dispatch(floatMsg("/OSC/fader", 0.8f));
    ASSERT_FALSE(owner->values.empty());
    // 0.8 times 0.5 plus 0.1 is 0.5. The tolerance is needed because the value is sent as a float,
    // which cannot hold 0.8 exactly.
    EXPECT_NEAR(owner->values.back(), 0.8 * 0.5 + 0.1, 1e-6);
    EXPECT_EQ(r->createSnapshot().value("NFX"), chain->createSnapshot());
    EXPECT_TRUE(r->hasAtLeastOneEnabledNumFX());

    // A mark modifier uses the marks of the slider that owns the receiver.
    auto marked = FloatNodeReceiver::createWithSrc(QStringLiteral("/OSC/snap"), true, space);
    receivers << marked;
    // The input of 0.52 is nearest to the mark at 0.5. The marks come from the receiver's
    // delegate, since the modifier itself is given none.
    const auto slider = std::make_shared<MarkedSliderOwner>(QList<double>{0.25, 0.5});
    marked->setDelegate(std::static_pointer_cast<PLNodeReceiverDelegateProtocol>(slider));
    const auto snapChain = manager->createChain();
    snapChain->addObject(makeFX("Snap"));
    marked->setNumFXChain(snapChain);
    dispatch(floatMsg("/OSC/snap", 0.52f));
    ASSERT_FALSE(slider->values.empty());
    EXPECT_DOUBLE_EQ(slider->values.back(), 0.5);
}

// Sends a real OSC message from another process and follows it through the network input to the
// owner.
TEST_F(NumFXPassTest, OscsendMovesABoundFloatReceiverThroughItsChain)
{
    const QString oscsend = QStandardPaths::findExecutable(QStringLiteral("oscsend"));
    ASSERT_FALSE(oscsend.isEmpty()) << "oscsend is missing: install liblo-tools";
    const Bound b = bind("/OSC/fader", {"Multiply", "Offset"});
    b.fx[0]->sliderNamed("multiplySlider")->setDoubleValue(0.25, true);   // x 0.5
    b.fx[1]->sliderNamed("offsetSlider")->setDoubleValue(0.55, true);   // + 0.1
    // Port 0 lets the system pick a free port, which is read back below for the command line.
    const OSCInPort::Ptr in = osc->createNewInputForPort(0);
    ASSERT_NE(in, nullptr);

    // The message is sent to "/fader", while the receiver listens at "/OSC/fader". Exit code 0
    // only tells that the sender finished, so the arrival is awaited separately.
    ASSERT_EQ(PLChildProcess::execute(oscsend, {"127.0.0.1", QString::number(in->port()), "/fader", "f", "0.8"}), 0);
    ASSERT_TRUE(PLWaitFor([&] {
        // The value is delivered on another thread, so the list is read under the owner's lock.
        std::lock_guard g(b.owner->lock);
        return !b.owner->values.empty();
    }));
    std::lock_guard g(b.owner->lock);
    EXPECT_NEAR(b.owner->values.back(), 0.8 * 0.5 + 0.1, 1e-6);
}

// Runs one chain from an input thread and from passes at the same time while a parameter keeps
// changing.
TEST_F(NumFXPassTest, InputsAndPassesMayRunAChainAtOnce)
{
    Bound b = bind("/OSC/busy", {"Smooth", "Multiply", "DelayNumFX"});
    setRanged(*b.fx[2], "delaySlider", 0.0);
    std::atomic<bool> done = false;
    std::thread input([&] {
        // The inputs cycle from 0.0 to 0.99, which keeps the expected output range simple.
        for (int i = 0; i < 2000; ++i)
            dispatch(floatMsg("/OSC/busy", float(i % 100) / 100.0f));
        done = true;
    });
    // Goes on until the input thread is done, and for at least 200 passes even if that thread
    // finishes early.
    for (int i = 0; !done || i < 200; ++i) {
        // 20 ms is longer than the interval the smooth waits for, so passes find it due unless an
        // input has just evaluated the chain.
        NumFXFakeClock::advance(0.02);
        if (i % 10 == 0)
            setRanged(*b.fx[1], "multiplySlider", (i % 20 == 0) ? 1.0 : 0.5);
        manager->evalCallback();
    }
    input.join();
    std::lock_guard g(b.owner->lock);
    ASSERT_FALSE(b.owner->values.empty());
    // Inputs stay below 1 and the factor is 1.0 or 0.5, so a correct result cannot leave the range
    // from 0 to 1. The exact values depend on how the threads interleave.
    for (double v : b.owner->values)
        ASSERT_TRUE(v >= 0.0 && v <= 1.0) << v;
}
