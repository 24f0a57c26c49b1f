// The engine of a Step Sequencer plugin: the transport's time handed to the controller on each
// tick, jumps, renames, the class tick over the live sequencers, bad ticks, snapshots and the
// conversion of older projects' sequences.
#include "plugins/sequencing/models/StepSequencerEngine.h"

#include "control/routing/BoolNodeReceiver.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"
#include "platform/osc/OSCNodeDelegateProtocol.h"
#include "platform/testing/PLLogCapture.h"
#include "project/conversion/ConversionSeams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

namespace T = StepSequencerTypes;

// Keeps the double of each message in order of arrival, so values.size() counts the publications
// and values.last() is the newest one.
struct Recorder : OSCNodeDelegateProtocol {
    void node(const std::shared_ptr<OSCNode>&, const std::shared_ptr<OSCMessage>& msg) override
    {
        // Throwing comes before the append, so a failed receive leaves no value behind.
        if (throws)
            throw std::runtime_error("receiver gone");
        values.append(msg->calculateDoubleValue());
    }
    QList<double> values;
    bool throws = false;
};

// A sequencer on a scripted clock, in an address space of its own unless told otherwise.
struct Seq {
    // The default argument is evaluated anew on each construction, so two sequencers may both own
    // a "Track 1" without sharing a node. The member space is what keeps it reachable for lookups.
    explicit Seq(const QString& name, OSCAddressSpace::Ptr sp = OSCAddressSpace::createWithName())
        : space(std::move(sp))
    {
        StepSequencerEngineSettings s;
        // The engine reads its clock through this pointer, so a Seq has to stay at one address for
        // as long as its engine may tick.
        s.now = [this] { return now; };
        s.randomSeed = 3;
        s.addressSpace = space;
        engine = StepSequencerEngine::create(name, s);
        track = engine->sequencerController()->trackAtIndex(0);
        // The values become 0, 1, 2, 3, 4, 0, 1, 2. The track publishes them normalised over rows
        // 0..4, so step 4 arrives as 1.0 and step 5 as 0.0 again.
        for (int i = 0; i < 8; ++i)
            track->steps().lockObjectAtIndex(i)->setValue(i % 5);
        recorder = std::make_shared<Recorder>();
        track->trackNode()->addDelegate(recorder);
    }
    // Some tests call prepareToBeDeleted() themselves, so a second call on the same engine has to
    // be harmless.
    ~Seq() { engine->prepareToBeDeleted(); }
    // Moves the clock first and then runs one tick on the calling thread. advance(0) is therefore
    // a tick with no time elapsed, which is enough to publish the current step.
    void advance(double seconds)
    {
        now += seconds;
        engine->threadProc();
    }

    double now = 100;
    OSCAddressSpace::Ptr space;
    StepSequencerEngine::Ptr engine;
    StepSequencerTrack::Ptr track;
    std::shared_ptr<Recorder> recorder;
};

TEST(StepSequencerEngine, ANewSequencerPublishesItsStepOnItsTrackNode)
{
    Seq s(QStringLiteral("Step Sequencer"), OSCAddressSpace::mainAddressSpace());
    const auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QStringLiteral("/Step Sequencer/Track 1"), false);
    ASSERT_TRUE(node);
    EXPECT_EQ(s.engine->transportControls()->durationInSeconds(), 8.0);
    // The first tick publishes step 0 although no time has passed.
    s.advance(0.0);
    s.advance(4.1);   // just past half of the 8 s loop: step 4 (value 4 of rows 0..4)
    EXPECT_NEAR(s.engine->sequencerController()->currentTime(), 4.1 / 8, 1e-9);
    // One long tick publishes just the step it lands on. Steps 1 to 3 are passed over without a
    // message, so there are two values and not five.
    EXPECT_EQ(s.recorder->values, (QList<double>{0.0, 1.0}));
    EXPECT_EQ(node->lastReceivedMessage()->address(), QStringLiteral("/Step Sequencer/Track 1"));
}

TEST(StepSequencerEngine, JumpsMoveTheTransportAndPublishAtTheNextTick)
{
    Seq s(QStringLiteral("Seq"));
    s.advance(0.0);
    // setTimeTo() takes a fraction of the loop, not seconds: 0.5 of 8 s is 4.0 s.
    s.engine->setTimeTo(0.5);
    EXPECT_DOUBLE_EQ(s.engine->transportControls()->currentTime(), 4.0);
    // The jump itself sends nothing, and the one value is still that of the first tick. The next
    // tick publishes step 4 even with no time elapsed.
    EXPECT_EQ(s.recorder->values.size(), 1);
    s.advance(0.0);
    EXPECT_EQ(s.recorder->values.last(), 1.0);

    // A jump-to-step receiver at index 3 of 8 steps: 0.375 of the duration.
    const auto receiver = s.engine->sequencerController()->stepReceiversCopy()[3];
    s.engine->sequencerController()->boolReceiverValueReceived(receiver.get(), true);
    EXPECT_DOUBLE_EQ(s.engine->transportControls()->currentTime(), 3.0);
    // A time that is not a number is ignored, and the transport stays where the last jump left it.
    s.engine->setTimeTo(NAN);
    EXPECT_DOUBLE_EQ(s.engine->transportControls()->currentTime(), 3.0);
}

TEST(StepSequencerEngine, RenamingThePluginMovesItsTrackNodes)
{
    Seq s(QStringLiteral("Step Sequencer"));
    // The rename comes after the track and its receivers exist, so each place that shows the
    // plugin's name has to follow: the node's full name, the plugin's description and the
    // receivers' descriptions.
    s.engine->setPluginName(QStringLiteral("Seq A"));
    EXPECT_EQ(s.track->trackNode()->fullName(), QStringLiteral("/Seq A/Track 1"));
    EXPECT_EQ(s.engine->uiItemDescription(), QStringLiteral("Plugin 'Seq A'"));
    EXPECT_EQ(s.engine->sequencerController()->stepReceiversCopy()[0]->receiverDescription(),
              QStringLiteral("Plugin 'Seq A' -> Jump To Step Receiver"));
    // The recorder was attached before the rename and still gets its message, so the rename must
    // not drop the delegates of the track node.
    s.advance(0);
    EXPECT_EQ(s.recorder->values.size(), 1);
    const auto node = s.space->findNodeForAddress(QStringLiteral("/Seq A/Track 1"), false);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->lastReceivedMessage()->address(), QStringLiteral("/Seq A/Track 1"));
    s.engine->prepareToBeDeleted();
    // Deletion removes the plugin's own node too, not just the tracks below it. The lookup passes
    // false and finds nothing, so it does not make the node it asks for.
    EXPECT_FALSE(s.space->findNodeForAddress(QStringLiteral("/Seq A"), false));
}

// An exception from one sequencer ends the class tick for those after it, and the callback catches
// and logs it instead of letting it reach its caller.
TEST(StepSequencerEngine, TheClassTickRunsTheLiveSequencersInOrderAndStopsAtAFailure)
{
    PLLogCapture log;
    Seq a(QStringLiteral("A")), b(QStringLiteral("B")), c(QStringLiteral("C"));
    // Creating an engine does not register it; joinRegistry() does. The order of joining is the
    // order of ticking, which the rest of the test relies on.
    for (Seq* s : {&a, &b, &c})
        s->engine->joinRegistry();
    // The count covers the whole process, so it holds only if no other test leaves a registered
    // engine behind.
    EXPECT_EQ(StepSequencerEngine::liveInstances().size(), 3);
    StepSequencerEngine::threadedStepSequencerCallback();
    EXPECT_EQ(c.recorder->values.size(), 1);

    b.recorder->throws = true;
    for (Seq* s : {&a, &b, &c})
        s->now += 1.5;   // step 1 for all
    // At 1.5 s of an 8 s loop with 8 steps the position is 1.5 steps, so step 1 is due. a
    // publishes it, b throws and c is not reached.
    StepSequencerEngine::threadedStepSequencerCallback();
    EXPECT_EQ(a.recorder->values.size(), 2);
    EXPECT_EQ(c.recorder->values.size(), 1);   // after the failing one: waits for the next tick
    EXPECT_EQ(log.count("err in threadedStepSequencerCallback, caught exception receiver gone"), 1);

    b.recorder->throws = false;
    // c has not yet used its 1.5 s, so this tick takes all of it, lands on step 1 and publishes
    // the value that was held up.
    StepSequencerEngine::threadedStepSequencerCallback();
    EXPECT_EQ(c.recorder->values.size(), 2);

    // An engine being deleted leaves the registry at once, while b still holds a pointer to it. a
    // and c remain.
    b.engine->prepareToBeDeleted();
    EXPECT_EQ(StepSequencerEngine::liveInstances().size(), 2);
}

TEST(StepSequencerEngine, ABadTickPublishesNothingAndIsLoggedOncePerEpisode)
{
    PLLogCapture log;
    Seq s(QStringLiteral("Seq"));
    s.advance(0);
    ASSERT_EQ(s.recorder->values.size(), 1);
    // Adding elapsed time to NAN gives NAN again, so the transport cannot recover by itself and
    // each of the five ticks is bad.
    s.engine->transportControls()->setCurrentTime(NAN);
    for (int i = 0; i < 5; ++i)
        s.advance(0.1);
    EXPECT_EQ(s.recorder->values.size(), 1);
    EXPECT_EQ(log.count("nothing published until a good tick"), 1);
    // The counter rises with each bad tick, while the log gets a line only at the first of a run.
    EXPECT_EQ(s.engine->badTickCount(), 5u);

    // A finite time ends the run. 2.0 s is step 2, which differs from the step last published, so
    // the tick sends a second value.
    s.engine->transportControls()->setCurrentTime(2.0);
    s.advance(0);
    EXPECT_EQ(s.recorder->values.size(), 2);
    // Infinity is as bad as NAN. Because a good tick came between, this is a new run and adds one
    // more log line for its two ticks.
    s.engine->transportControls()->setCurrentTime(INFINITY);
    s.advance(0.1);
    s.advance(0.1);
    EXPECT_EQ(log.count("nothing published until a good tick"), 2);
}

TEST(StepSequencerEngine, SnapshotsRoundTripAndRestoringContentClearsFirst)
{
    Seq s(QStringLiteral("Seq"));
    const auto ctl = s.engine->sequencerController();
    // Type, name, step count and duration all move away from their defaults, so a restore that
    // skips one of them cannot pass by chance.
    ctl->addTrackOfType(T::Color);
    ctl->renameTrack(ctl->trackAtIndex(1), QStringLiteral("Bass"));
    ctl->setNumberOfSteps(6);
    s.engine->transportControls()->setDurationInSeconds(4.0);
    const QVariantMap snap = s.engine->createSnapshot();
    const QVariantMap local = s.engine->createLocalPresetSnapshot();
    EXPECT_TRUE(local.contains("transportControls"));
    EXPECT_EQ(local.value("sequencerController").toMap().value("numberOfSteps"), 6);

    Seq t(QStringLiteral("Other"));
    const auto oldTrack = t.engine->sequencerController()->trackAtIndex(0);
    QVariantMap content = snap;
    // This key makes loadSnapshot() clear the tracks before it loads. The key has to be spelt as
    // it is here.
    content.insert("RestContent", true);
    t.engine->loadSnapshot(content);
    const auto other = t.engine->sequencerController();
    ASSERT_EQ(other->trackCount(), 2);
    EXPECT_NE(other->trackAtIndex(0), oldTrack);   // cleared first, then made again
    // The test's own pointer keeps the old track in memory, so anyone still holding a track after
    // a restore has to look at deleted().
    EXPECT_TRUE(oldTrack->deleted());
    EXPECT_EQ(other->trackAtIndex(1)->nodeName(), QStringLiteral("Bass"));
    // The track's name comes from the snapshot, but its base stays the name of the engine that
    // loads it: "/Other/Bass", not "/Seq/Bass".
    EXPECT_EQ(other->trackAtIndex(1)->trackNode()->fullName(), QStringLiteral("/Other/Bass"));
    EXPECT_EQ(other->numberOfSteps(), 6);
    EXPECT_EQ(t.engine->transportControls()->durationInSeconds(), 4.0);
    // Comparing the whole track lists also covers track content that is not checked one by one
    // above.
    EXPECT_EQ(other->createSnapshot().value("tracks"), ctl->createSnapshot().value("tracks"));
    EXPECT_FALSE(t.engine->loadingPreset());
}

TEST(StepSequencerEngine, WhileAPresetIsAppliedTicksAndJumpsDoNothing)
{
    // The view hears of the restore while it runs: a tick and a jump made then change nothing.
    struct View : StepSequencerViewDelegate {
        // Runs inside the load, on the same call stack, so loadingPreset() must already be true
        // when the view is told to pause.
        void stepSequencerPauseDrawing() override
        {
            const auto e = engine.lock();
            if (!e)
                return;
            loading = e->loadingPreset();
            // The clock moves on by a second before the tick, so a tick that was not held back
            // would change the time. Nothing advances between the two readings if both calls are
            // ignored, so exact equality is right.
            const double before = e->transportControls()->currentTime();
            *now += 1.0;
            e->threadProc();
            e->setTimeTo(0.5);
            unchanged = e->transportControls()->currentTime() == before;
        }
        // Weak, so that the view does not keep the engine alive.
        std::weak_ptr<StepSequencerEngine> engine;
        double* now = nullptr;
        // Both start false, so the test also fails if the view is never called.
        bool loading = false, unchanged = false;
    };
    Seq s(QStringLiteral("Seq"));
    s.advance(0);
    auto view = std::make_shared<View>();
    view->engine = s.engine;
    view->now = &s.now;
    s.engine->sequencerController()->setViewDelegate(view);
    // The engine loads its own snapshot, so the restore by itself has no reason to alter anything.
    s.engine->loadLocalPresetSnapshot(s.engine->createLocalPresetSnapshot());
    EXPECT_TRUE(view->loading);
    EXPECT_TRUE(view->unchanged);
    EXPECT_EQ(s.recorder->values.size(), 1);
    EXPECT_FALSE(s.engine->loadingPreset());
}

TEST(StepSequencerEngine, OlderSequencesConvert)
{
    struct Case {
        const char* name;
        QVariantMap old;
        qint64 trackType;   // -1: none
        double firstValue;  // NAN: no steps
        int rows;           // -1: no rows written
    };
    const QVariantList oneStep{QVariantMap{{"val", 0.5}, {"enabled", false}}};
    // Old values are fractions of the height and become rows: 0.5 of 4 rows is 2.0. Without a row
    // count 5 rows are assumed, giving 2.5, and 1e9 rows are cut to 1024, giving 512.0.
    const Case cases[] = {
        {"four rows", {{"numberRows", 4}, {"stepValues", oneStep}}, -1, 2.0, 4},
        {"no rows", {{"stepValues", oneStep}}, -1, 2.5, -1},
        {"drawn as bars", {{"drawAsBars", 1}}, T::Number, NAN, -1},
        {"not drawn as bars", {{"drawAsBars", 0}}, T::Index, NAN, -1},
        {"huge row count", {{"numberRows", 1e9}, {"stepValues", oneStep}}, -1, 512.0, T::kMaxRows},
    };
    PLLogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto converted = StepSequencerEngine::_convertB7LocalPresetSnapDict(c.old);
        ASSERT_TRUE(converted);
        const QVariantMap ctl = converted->value("sequencerController").toMap();
        // A missing key also converts to an empty list, so this holds whether the converter leaves
        // the receivers out or writes none.
        EXPECT_EQ(ctl.value("stepReceiversArray").toList().size(), 0);
        const QVariantList tracks = ctl.value("tracks").toList();
        ASSERT_EQ(tracks.size(), 1);
        const QVariantMap track = tracks[0].toMap();
        // The type is written only when the old sequence says how it was drawn: 1 gives a number
        // track and 0 an index track.
        EXPECT_EQ(track.contains("trackType"), c.trackType != -1);
        if (c.trackType != -1) {
            EXPECT_EQ(track.value("trackType").toLongLong(), c.trackType);
        }
        if (std::isnan(c.firstValue)) {
            EXPECT_FALSE(track.contains("steps"));
            EXPECT_FALSE(ctl.contains("numberOfSteps"));
        } else {
            // value(0) on an empty list yields an empty variant, so a missing step fails the
            // checks below instead of reading out of range.
            const QVariantMap step = track.value("steps").toList().value(0).toMap();
            EXPECT_EQ(step.value("value").toDouble(), c.firstValue);
            EXPECT_EQ(step.value("active"), QVariant(false));
            EXPECT_EQ(ctl.value("numberOfSteps"), 1);
        }
        EXPECT_EQ(track.contains("rowValues"), c.rows != -1);
        if (c.rows != -1) {
            EXPECT_EQ(track.value("rowValues").toList().size(), c.rows);
        }
    }
    EXPECT_TRUE(log.has("capped at 1024"));

    // The step list and the step count must be cut to the same limit: 2000 old steps leave
    // kMaxSteps in both. The fade and the number of measures pass through unscaled.
    const auto full = StepSequencerEngine::_convertB7LocalPresetSnapDict(
        {{"interpolatingVals", 0.25}, {"numberMeasures", 4}, {"stepValues", QVariantList(2000, QVariantMap{{"val", 1.0}})}});
    EXPECT_EQ(full->value("transportControls").toMap().value("durationInMeasures"), 4.0);
    const QVariantMap ctl = full->value("sequencerController").toMap();
    EXPECT_EQ(ctl.value("numberOfSteps"), T::kMaxSteps);
    EXPECT_EQ(ctl.value("tracks").toList()[0].toMap().value("fadeTime"), 0.25);
    EXPECT_EQ(ctl.value("tracks").toList()[0].toMap().value("steps").toList().size(), T::kMaxSteps);
}

TEST(StepSequencerEngine, ClassSetUpAnswersTheConversionSeam)
{
    StepSequencerEngine::classSetUp();
    // The second call checks that setting the class up twice does no harm and that the seam still
    // answers.
    StepSequencerEngine::classSetUp();
    const auto m = ConversionSeams::convertB7StepSequencerSnapDict(QVariantMap{{"numberRows", 4}});
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->contains("sequencerController"));
    EXPECT_TRUE(m->contains("transportControls"));
}

TEST(StepSequencerEngine, ConvertedSequencesLoad)
{
    const auto converted = StepSequencerEngine::_convertB7LocalPresetSnapDict(
        {{"numberRows", 4}, {"drawAsBars", 1}, {"stepValues", QVariantList{QVariantMap{{"val", 0.5}}, QVariantMap{{"val", 1.0}}}}});
    Seq s(QStringLiteral("Old"));
    // The loaded track replaces the one a new engine starts with, so the count is 1 and not 2.
    s.engine->loadLocalPresetSnapshot(*converted);
    const auto ctl = s.engine->sequencerController();
    ASSERT_EQ(ctl->trackCount(), 1);
    const auto t = ctl->trackAtIndex(0);
    EXPECT_EQ(t->trackType(), T::Number);
    EXPECT_EQ(t->numberOfRows(), 4);
    EXPECT_EQ(ctl->numberOfSteps(), 2);
    // With 4 rows the old 0.5 becomes 2.0 and the old 1.0 becomes 4.0, so a number step can reach
    // the row count itself.
    EXPECT_EQ(t->valueForStepAtIndex(0), 2.0);
    EXPECT_EQ(t->valueForStepAtIndex(1), 4.0);
}

} // namespace
