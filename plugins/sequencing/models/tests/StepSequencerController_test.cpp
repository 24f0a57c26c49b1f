// The controller: normalised time to step position, the view's current step, jump-to-step
// receivers, track names and nodes, the tracks menu, the view delegate and the snapshots.
#include "plugins/sequencing/models/StepSequencerController.h"

#include "control/routing/BoolNodeReceiver.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"
#include "platform/osc/OSCNodeDelegateProtocol.h"
#include "platform/testing/PLLogCapture.h"
#include "ui/items/popup/PopUpButtonUIObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

namespace T = StepSequencerTypes;

// Stands in for the plugin that owns the sequencer: it keeps each time it is asked to jump to, in
// order, so a test can check both the number of jumps and their normalised times.
struct Host : StepSequencerControllerHost {
    QString stepSequencerUIItemDescription() const override { return QStringLiteral("Plugin 'Seq'"); }
    void stepSequencerSetTimeTo(double x) override { jumps.append(x); }
    QList<double> jumps;
};

// Counts or lists what the controller tells its view. The counters run from the fixture's setup
// onwards, so a test reads them as totals and not as the effect of its last call.
struct View : StepSequencerViewDelegate {
    void stepSequencerSpritesNeedUpdate() override { ++layouts; }
    void stepSequencerCurrentStepChanged(std::int32_t step) override { steps.append(step); }
    void stepSequencerPauseDrawing() override { paused = true; }
    // Takes over the paused flag instead of setting true, so resumed is true just when a pause
    // came first. A resume with no pause before it leaves it false.
    void stepSequencerResumeDrawing() override { resumed = paused; }
    void stepSequencerTablesNeedRefresh() override { ++refreshes; }
    int layouts = 0, refreshes = 0;
    QList<int> steps;
    bool paused = false, resumed = false;
};

// The positions each track was asked to publish, read back from a node delegate.
struct Recorder : OSCNodeDelegateProtocol {
    // One entry per message, in order of arrival, so the list shows how often a node was published
    // as well as which values it got.
    void node(const std::shared_ptr<OSCNode>&, const std::shared_ptr<OSCMessage>& msg) override { values.append(msg->calculateDoubleValue()); }
    QList<double> values;
};

// Each test gets a fresh controller with a host and a view attached. The fixture holds all three,
// and the address space too, so they outlive the test body.
class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A space made for this one test: an address looked up in it can't be found because of a
        // node another test left behind.
        space = OSCAddressSpace::createWithName();
        StepSequencerControllerSettings s;
        s.randomSeed = 5;
        s.addressSpace = space;
        controller = StepSequencerController::create(s);
        host = std::make_shared<Host>();
        view = std::make_shared<View>();
        controller->setHost(host);
        controller->setViewDelegate(view);
        controller->setBaseNodeName(QStringLiteral("Seq"));
        controller->setUIItemDescription(host->stepSequencerUIItemDescription());
        // Gives the state the tests count from: one Index track and eight steps. It runs after the
        // host, the view and the base name are set, so the track is made with all of them in
        // place.
        controller->resetToDefault();
    }
    // Covers the fixture's controller. A test that creates a second one has to call this on it
    // itself.
    void TearDown() override { controller->prepareToBeDeleted(); }
    QStringList menuTitles() const { return controller->tracksMenu()->leafTitles(); }
    // Names in track order, not sorted, so comparisons also check where a track stands in the
    // list.
    QStringList names() const
    {
        QStringList n;
        for (const auto& t : controller->tracksCopy())
            n.append(t->nodeName());
        return n;
    }

    OSCAddressSpace::Ptr space;
    StepSequencerController::Ptr controller;
    std::shared_ptr<Host> host;
    std::shared_ptr<View> view;
};

TEST_F(ControllerTest, ANewSequencerHasOneIndexTrackOfFiveRowsOnItsNode)
{
    ASSERT_EQ(controller->trackCount(), 1);
    const auto t = controller->trackAtIndex(0);
    EXPECT_EQ(t->trackType(), T::Index);
    EXPECT_EQ(t->numberOfRows(), 5);
    EXPECT_EQ(t->numberOfSteps(), 8);
    EXPECT_EQ(t->trackNode()->fullName(), QStringLiteral("/Seq/Track 1"));
    // One jump receiver for each of the eight steps.
    EXPECT_EQ(controller->stepReceiversCopy().size(), 8);
    // With a single track the menu is just that track. The "View All" entry and the heading come
    // in once there are several.
    EXPECT_EQ(menuTitles(), (QStringList{"Track 1 - Index"}));
    EXPECT_EQ(controller->viewedTrack(), 0);
}

// The position is the time multiplied by the step count, with times below zero held at 0: with
// eight steps 0.0625 gives 0.5 and -0.1 gives 0. The view gets the whole part, held at the last
// step, so 1.0 gives position 8 but view step 7.
TEST_F(ControllerTest, TimeToStepPosition)
{
    struct Case {
        double t;
        double position;   // the position the tracks are asked to publish at
        int viewStep;
    };
    const Case cases[] = {
        {0.5, 4.0, 4}, {0.999, 7.992, 7}, {1.0, 8.0, 7}, {-0.1, 0.0, 0}, {0.0625, 0.5, 0},
    };
    const auto t = controller->trackAtIndex(0);
    t->setFadeTime(1.0);   // the published value then tells the position inside the step
    t->switchToTrackType(T::Number);
    // Twelve rows leave room for the values 0 to 7 set below, and with normalising off they are
    // published as they are and not scaled to the rows.
    t->setNumberOfRows(12);
    t->setPublishNormalizedValues(false);
    for (int i = 0; i < 8; ++i)
        t->steps().lockObjectAtIndex(i)->setValue(i);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        t->publishValueForStepAtInterpolatedIndex(20);   // forget nothing: only the position counts
        controller->setCurrentTime(c.t);
        EXPECT_EQ(controller->currentStepForStepSequencerView(), c.viewStep);
        // Position 8 is one past the last step, so the tracks have nothing to play there, although
        // the view still shows step 7.
        if (c.position >= 8) {
            EXPECT_NE(t->lastPublishedTime(), c.position);   // the very end has no step
        } else {
            EXPECT_NEAR(t->lastPublishedTime(), c.position, 1e-9);
        }
    }
    // Steps 0..7 with values 0..7, fading across the whole step: at 7.992 it is nearly back at 0.
    controller->setCurrentTime(0.999);
    // Step 7 holds the value 7 and 0.992 of it has passed, which leaves 0.008 of the fade: 7 *
    // 0.008 = 0.056.
    EXPECT_NEAR(t->lastPublishedValue(), 7 * 0.008, 1e-6);
}

// A NaN or infinite time has to be dropped before anything is stored: both the controller's time
// and the track's last published position stay where 0.25 put them.
TEST_F(ControllerTest, NonFiniteTimesPublishNothing)
{
    controller->setCurrentTime(0.25);
    const double before = controller->trackAtIndex(0)->lastPublishedTime();
    controller->setCurrentTime(NAN);
    controller->setCurrentTime(INFINITY);
    EXPECT_EQ(controller->currentTime(), 0.25);
    EXPECT_EQ(controller->trackAtIndex(0)->lastPublishedTime(), before);
}

TEST_F(ControllerTest, TheViewHearsTheCurrentStepOnlyWhenItChanges)
{
    // As positions these are 0, 0.08, 0.4, 1.04, 1.6 and 7.92, so steps 0, 0, 0, 1, 1 and 7.
    // Repeats are left out, and a jump over several steps is told once, with the step it lands on.
    for (double t : {0.0, 0.01, 0.05, 0.13, 0.2, 0.99})
        controller->setCurrentTime(t);
    EXPECT_EQ(view->steps, (QList<int>{0, 1, 7}));
}

TEST_F(ControllerTest, JumpToStepReceivers)
{
    const auto receivers = controller->stepReceiversCopy();
    receivers[3]->setEnabled(false);
    // The value is handed straight to the controller, which jumps although the receiver is
    // disabled: its enabled flag has no say in this call. The receiver stands at index 3 of 8
    // steps, so the time is 3 / 8 = 0.375.
    controller->boolReceiverValueReceived(receivers[3].get(), true);
    ASSERT_EQ(host->jumps.size(), 1);
    EXPECT_DOUBLE_EQ(host->jumps[0], 0.375);
    // The jump moves the controller's own time as well as asking the host.
    EXPECT_DOUBLE_EQ(controller->currentTime(), 0.375);
    controller->boolReceiverValueReceived(receivers[3].get(), false);   // a false value does not jump
    EXPECT_EQ(host->jumps.size(), 1);
    EXPECT_EQ(receivers[3]->receiverDescription(), QStringLiteral("Plugin 'Seq' -> Jump To Step Receiver"));

    // From 16 steps down to 8: the receivers stay, those past the steps never act and are not saved.
    controller->setNumberOfSteps(16);
    const auto sixteen = controller->stepReceiversCopy();
    ASSERT_EQ(sixteen.size(), 16);
    // Marks a receiver that the next call puts out of range, so it can be recognised when the
    // steps come back.
    sixteen[12]->setSrcString(QStringLiteral("/Key/A"));
    controller->setNumberOfSteps(8);
    EXPECT_EQ(controller->stepReceiversCopy().size(), 16);
    controller->boolReceiverValueReceived(sixteen[12].get(), true);
    EXPECT_EQ(host->jumps.size(), 1);
    // Saved by the step count, not by the length of the receiver list, which is still 16 here.
    EXPECT_EQ(controller->createSnapshot().value("stepReceiversArray").toList().size(), 8);
    controller->setNumberOfSteps(16);
    // The same object, with its source kept: going down and up again loses no assignment.
    EXPECT_EQ(controller->stepReceiversCopy()[12], sixteen[12]);
    EXPECT_EQ(sixteen[12]->srcString(), QStringLiteral("/Key/A"));

    // Counts below one are ignored and not raised to one, so the sixteen steps stay.
    controller->setNumberOfSteps(0);
    controller->setNumberOfSteps(-4);
    EXPECT_EQ(controller->numberOfSteps(), 16);
}

TEST_F(ControllerTest, TrackNamesAndTheTracksMenu)
{
    controller->addTrackOfType(T::Number);
    controller->addTrackOfType(T::Color);
    EXPECT_EQ(names(), (QStringList{"Track 1", "Track 2", "Track 3"}));
    EXPECT_EQ(menuTitles(), (QStringList{"View All", "-Tracks-", "Track 1 - Index", "Track 2 - Number", "Track 3 - Color"}));
    EXPECT_EQ(controller->trackAtIndex(1)->numberOfRows(), 12);
    EXPECT_EQ(controller->trackAtIndex(2)->numberOfRows(), 8);
    controller->removeTracksAtIndexes({1});
    // Removing a track takes its node out of the address space too, which frees the name for the
    // next track.
    EXPECT_FALSE(space->findNodeForAddress(QStringLiteral("/Seq/Track 2"), false));
    controller->addTrackOfType(T::Boolean);
    // The lowest free number is taken, not the count plus one: with Track 1 and Track 3 left, the
    // new track at the end becomes Track 2.
    EXPECT_EQ(names(), (QStringList{"Track 1", "Track 3", "Track 2"}));
    EXPECT_EQ(controller->trackAtIndex(2)->numberOfRows(), 1);
    const auto s = controller->addTrackOfType(T::String);
    EXPECT_EQ(s->numberOfRows(), 0);

    // A number that is no track type gives a null track and adds nothing, so Track 4, the String
    // track, is still the last one and the next free name is Track 5.
    EXPECT_FALSE(controller->addTrackOfType(3));
    EXPECT_EQ(controller->nextUniqueTrackNameForBaseString(QString()), QStringLiteral("Track 5"));
    // A base name that is free comes back without a number. Once a track holds it, the first
    // number tried is 1.
    EXPECT_EQ(controller->nextUniqueTrackNameForBaseString(QStringLiteral("Bass")), QStringLiteral("Bass"));
    EXPECT_TRUE(controller->renameTrack(controller->trackAtIndex(0), QStringLiteral("Bass")));
    EXPECT_EQ(controller->nextUniqueTrackNameForBaseString(QStringLiteral("Bass")), QStringLiteral("Bass 1"));
    // A slash separates the levels of an OSC address, so a name holding one is refused.
    EXPECT_FALSE(controller->renameTrack(controller->trackAtIndex(1), QStringLiteral("a/b")));
    // A name already in use is not refused: the rename succeeds with the next free form of it, so
    // callers must read the name back.
    EXPECT_TRUE(controller->renameTrack(controller->trackAtIndex(1), QStringLiteral("Bass")));
    EXPECT_EQ(controller->trackAtIndex(1)->nodeName(), QStringLiteral("Bass 1"));
    EXPECT_EQ(menuTitles().at(2), QStringLiteral("Bass - Index"));
}

TEST_F(ControllerTest, TheMenuPicksTheViewedTrack)
{
    controller->addTrackOfType(T::Number, true);
    // Track 1 of the list sits at menu index 3, since "View All" and the heading come before the
    // tracks. Passing true when adding makes the new track the viewed one.
    EXPECT_EQ(controller->tracksMenu()->indexOfSelectedItem(), 3);
    EXPECT_EQ(controller->viewedTrack(), 1);
    // -1 stands for "View All".
    controller->selectTrackAtIndexIfNeeded(-1, true);
    EXPECT_EQ(controller->viewedTrack(), -1);
    controller->selectTrackAtIndexIfNeeded(0, false);   // "View All" stays without force
    EXPECT_EQ(controller->viewedTrack(), -1);
    controller->selectTrackAtIndexIfNeeded(0, true);
    EXPECT_EQ(controller->viewedTrack(), 0);

    // The actions work on the track clicked last, not on the viewed one, which is 0 at this point.
    // Once the type has changed, the clicked track is the viewed one.
    controller->setLastClickedTrack(1);
    controller->setSelectedTrackToTypeAction(T::Color);
    EXPECT_EQ(controller->trackAtIndex(1)->trackType(), T::Color);
    EXPECT_EQ(controller->viewedTrack(), 1);
    // An unknown type leaves the track as it was.
    controller->setSelectedTrackToTypeAction(99);
    EXPECT_EQ(controller->trackAtIndex(1)->trackType(), T::Color);
    controller->deleteSelectedTracksAction();
    EXPECT_EQ(controller->trackCount(), 1);
    // With no clicked track there is nothing to delete, so the last track survives.
    controller->setLastClickedTrack(-1);
    controller->deleteSelectedTracksAction();
    EXPECT_EQ(controller->trackCount(), 1);
    EXPECT_GT(view->layouts, 0);
}

TEST_F(ControllerTest, DefaultColorModeReachesColourTracks)
{
    const auto c = controller->addTrackOfType(T::Color);
    // The mode reaches colour tracks that exist already and those added later. Mode 3 gives seven
    // component nodes, listed by name in alphabetical order; a track of another type has none.
    controller->setDefaultColorMode(3);
    EXPECT_EQ(c->colorComponentNodeNames().size(), 7);
    EXPECT_TRUE(controller->trackAtIndex(0)->colorComponentNodeNames().isEmpty());
    const auto d = controller->addTrackOfType(T::Color);
    EXPECT_EQ(d->colorComponentNodeNames(), (QStringList{"A", "B", "G", "H", "R", "S", "V"}));
}

TEST_F(ControllerTest, RenamingThePluginMovesTheTracks)
{
    // Taken before the rename, to show that the same node object moves to the new address. The old
    // parent must not stay behind empty.
    const auto node = controller->trackAtIndex(0)->trackNode();
    controller->setBaseNodeName(QStringLiteral("Seq A"));
    EXPECT_EQ(node->fullName(), QStringLiteral("/Seq A/Track 1"));
    EXPECT_FALSE(space->findNodeForAddress(QStringLiteral("/Seq"), false));
}

TEST_F(ControllerTest, LocalPresetsReuseTracksInPlace)
{
    for (int i = 0; i < 4; ++i)
        controller->addTrackOfType(T::Number);
    ASSERT_EQ(controller->trackCount(), 5);
    const auto first = controller->trackAtIndex(0);
    QVariantList three;
    for (int i = 0; i < 3; ++i)
        three.append(QVariantMap{{"trackType", qint64(T::Boolean)}, {"nodeName", QStringLiteral("T%1").arg(i)}});
    // Five tracks meet three entries: the first three tracks are loaded in place and the last two
    // removed. The first keeps its identity while its type goes from Index to Boolean.
    controller->loadLocalPresetSnapshot({{"tracks", three}, {"numberOfSteps", 4}});
    EXPECT_TRUE(view->paused && view->resumed);
    EXPECT_EQ(controller->trackCount(), 3);
    EXPECT_EQ(controller->trackAtIndex(0), first);
    EXPECT_EQ(names(), (QStringList{"T0", "T1", "T2"}));
    EXPECT_EQ(first->trackType(), T::Boolean);
    EXPECT_EQ(first->numberOfSteps(), 4);
    EXPECT_FALSE(space->findNodeForAddress(QStringLiteral("/Seq/Track 4"), false));

    QVariantList five = three;
    five.append(QVariantMap{{"nodeName", "T3"}});
    five.append(QVariantMap{{"nodeName", "T4"}});
    // Now the list has to grow: three tracks are reused and two made for the added entries.
    controller->loadLocalPresetSnapshot({{"tracks", five}});
    EXPECT_EQ(names(), (QStringList{"T0", "T1", "T2", "T3", "T4"}));
}

TEST_F(ControllerTest, EveryTrackKeepsTheSequencersStepCountAfterARestore)
{
    // Tracks saved with 3 and 12 steps. The sequencer's count wins over both, so with 6 one is
    // lengthened and the other cut; without it the larger, 12, applies to both.
    const QVariantList uneven{QVariantMap{{"steps", QVariantList(3, QVariantMap())}}, QVariantMap{{"steps", QVariantList(12, QVariantMap())}}};
    controller->loadLocalPresetSnapshot({{"tracks", uneven}, {"numberOfSteps", 6}});
    EXPECT_EQ(controller->numberOfSteps(), 6);
    EXPECT_EQ(controller->trackAtIndex(0)->numberOfSteps(), 6);
    EXPECT_EQ(controller->trackAtIndex(1)->numberOfSteps(), 6);
    controller->loadLocalPresetSnapshot({{"tracks", uneven}});   // no count: the longest track's
    EXPECT_EQ(controller->numberOfSteps(), 12);
    EXPECT_EQ(controller->trackAtIndex(0)->numberOfSteps(), 12);
}

TEST_F(ControllerTest, SavedNamesComeBackWhenUniqueEvenInAnotherOrder)
{
    controller->addTrackOfType(T::Number);
    controller->renameTrack(controller->trackAtIndex(0), QStringLiteral("Bass"));
    controller->renameTrack(controller->trackAtIndex(1), QStringLiteral("Lead"));
    QVariantMap snap = controller->createLocalPresetSnapshot();
    QVariantList tracks = snap.value("tracks").toList();
    // The first entry now asks for "Lead" while the second live track still holds it. Names about
    // to be replaced must not count as taken, or the first track would come back as "Lead 1".
    std::swap(tracks[0], tracks[1]);
    snap.insert("tracks", tracks);
    controller->loadLocalPresetSnapshot(snap);
    EXPECT_EQ(names(), (QStringList{"Lead", "Bass"}));
    // The type travels with the entry, not with the position.
    EXPECT_EQ(controller->trackAtIndex(0)->trackType(), T::Number);

    // Two entries asking for one name: the second gets a free one.
    QVariantList twice{QVariantMap{{"nodeName", "Bass"}}, QVariantMap{{"nodeName", "Bass"}}};
    controller->loadLocalPresetSnapshot({{"tracks", twice}});
    EXPECT_EQ(names(), (QStringList{"Bass", "Bass 1"}));
}

TEST_F(ControllerTest, SnapshotsRoundTripAndCapWhatTheyAsk)
{
    controller->addTrackOfType(T::Color);
    controller->setDefaultColorMode(1);
    controller->setDrawValueLabels(false);
    // Has to come before the next line: with eight steps there is no receiver at index 10.
    controller->setNumberOfSteps(12);
    controller->stepReceiversCopy()[10]->setSrcString(QStringLiteral("/Key/B"));
    const QVariantMap snap = controller->createSnapshot();

    StepSequencerControllerSettings s;
    // Both controllers share one space, so the second needs its own base name to keep its nodes
    // apart from the first one's.
    s.addressSpace = space;
    const auto other = StepSequencerController::create(s);
    other->setBaseNodeName(QStringLiteral("Other"));
    other->loadSnapshot(snap);
    EXPECT_EQ(other->numberOfSteps(), 12);
    EXPECT_EQ(other->trackCount(), 2);
    EXPECT_EQ(other->defaultColorMode(), 1);
    EXPECT_FALSE(other->drawValueLabels());
    EXPECT_EQ(other->trackAtIndex(1)->colorComponentNodeNames(), (QStringList{"A", "B", "G", "R"}));
    EXPECT_EQ(other->stepReceiversCopy()[10]->srcString(), QStringLiteral("/Key/B"));
    // Saving what was loaded gives equal track data, so nothing in a track's entry is lost or
    // changed on the way.
    EXPECT_EQ(other->createSnapshot().value("tracks"), snap.value("tracks"));
    other->prepareToBeDeleted();

    // Opened after the round trip, so the count below takes in just the messages of the oversized
    // load.
    PLLogCapture log;
    QVariantList many;
    for (int i = 0; i < 1500; ++i)
        many.append(QVariantMap());
    // The step count and the 1500 receivers are each cut to the limit and each logged, hence at
    // least two messages. A NaN colour mode is ignored and the mode set earlier, 1, stays.
    controller->loadSnapshot({{"numberOfSteps", 1e9}, {"stepReceiversArray", many}, {"defaultColorMode", NAN}});
    EXPECT_EQ(controller->numberOfSteps(), T::kMaxSteps);
    EXPECT_EQ(controller->stepReceiversCopy().size(), T::kMaxSteps);
    EXPECT_EQ(controller->defaultColorMode(), 1);
    EXPECT_GE(log.count("capped at 1024"), 2);
}

TEST_F(ControllerTest, ATrackPublishesOnItsNodeWhenTheTimeMoves)
{
    auto rec = std::make_shared<Recorder>();
    const auto t = controller->trackAtIndex(0);
    t->trackNode()->addDelegate(rec);
    for (int i = 0; i < 8; ++i)
        t->steps().lockObjectAtIndex(i)->setValue(i % 5);
    // Half a step per call, so each of the eight steps is visited twice but published once, on
    // entering it. Over five rows the values are divided by 4: 3 gives 0.75 and 4 gives 1, and the
    // sixth step starts again at 0.
    for (int i = 0; i < 16; ++i)
        controller->setCurrentTime(i / 16.0);
    EXPECT_EQ(rec->values, (QList<double>{0, 0.25, 0.5, 0.75, 1, 0, 0.25, 0.5}));
}

// The tick plays the list its last change left: each way of changing the tracks reaches it, and
// a track taken out never publishes again.
TEST_F(ControllerTest, TheTickPlaysTheTracksAsEditedLast)
{
    // Run at once, before any edit below, so it also sets the starting point: the default track is
    // gone and a Number and a Boolean track are in its place. The track counts in the table follow
    // on from those two.
    const auto snapshotOfTwo = [&] {
        controller->removeTracksAtIndexes({0});
        controller->addTrackOfType(T::Number);
        controller->addTrackOfType(T::Boolean);
        return controller->createSnapshot();
    }();
    struct Step {
        const char* what;
        std::function<void()> edit;
        int tracks;
    };
    const Step steps[] = {
        {"a track added", [&] { controller->addTrackOfType(T::Number); }, 3},
        {"the first removed", [&] { controller->removeTracksAtIndexes({0}); }, 2},
        {"the default list again", [&] { controller->resetToDefault(); }, 1},
        {"a snapshot of two loaded", [&] { controller->loadSnapshot(snapshotOfTwo); }, 2},
        {"all cleared", [&] { controller->clearTracks(); }, 0},
    };
    double x = 0.01;
    for (const Step& step : steps) {
        // The copy holds on to the tracks of before the edit, so one that was taken out can still
        // be asked what it published last.
        const QList<StepSequencerController::TrackPtr> before = controller->tracksCopy();
        step.edit();
        const QList<StepSequencerController::TrackPtr> now = controller->tracksCopy();
        ASSERT_EQ(now.size(), step.tracks) << step.what;
        // Each round lands in a step not visited before, from position 1.08 up to 5.08, so a
        // position left over from an earlier round can't pass for this one.
        x += 1.0 / 8;   // the next step: every playing track publishes
        controller->setCurrentTime(x);
        for (const auto& t : now)
            EXPECT_EQ(t->lastPublishedTime(), x * 8) << step.what << ": " << t->nodeName().toStdString();
        for (const auto& t : before)
            if (!now.contains(t))
                EXPECT_NE(t->lastPublishedTime(), x * 8) << step.what << ": the gone " << t->nodeName().toStdString();
    }
}

// The list of tracks is changed from inside the tick that is walking it. The tick must get through
// this even though the track it is publishing is the one removed.
TEST_F(ControllerTest, AReceiverReachedThroughATrackMayChangeTheTracks)
{
    struct Adder : OSCNodeDelegateProtocol {
        void node(const std::shared_ptr<OSCNode>&, const std::shared_ptr<OSCMessage>&) override
        {
            // The controller is reached through a weak pointer, so a delegate hanging on one of
            // its nodes does not keep it alive. The limit on the track count stops the list from
            // growing if the delegate is called again.
            if (auto c = controller.lock(); c && c->trackCount() < 3) {
                // Added before the removal, while Track 1 still has its name, which is why the new
                // track is called Track 2.
                c->addTrackOfType(StepSequencerTypes::Number);
                c->removeTracksAtIndexes({0});
            }
        }
        std::weak_ptr<StepSequencerController> controller;
    };
    auto adder = std::make_shared<Adder>();
    adder->controller = controller;
    controller->trackAtIndex(0)->trackNode()->addDelegate(adder);
    controller->setCurrentTime(0.1);   // Track 1 publishes, is removed and a Number track added
    EXPECT_EQ(names(), (QStringList{"Track 2"}));
    // The delegate sat on the removed track's node, so this tick changes nothing and simply plays
    // the new track, at 0.6 * 8 = 4.8.
    controller->setCurrentTime(0.6);
    EXPECT_EQ(controller->trackAtIndex(0)->lastPublishedTime(), 4.8);
}

} // namespace
