// What a track publishes at a step position (by type, normalised or not, faded), how often it
// publishes, its colour component nodes, rows, fade, mutation, step receivers, snapshots and the
// input it refuses.
#include "plugins/sequencing/models/StepSequencerTrack.h"

#include "control/routing/FloatNodeReceiver.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"
#include "platform/osc/OSCNodeDelegateProtocol.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"

#include <functional>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

namespace T = StepSequencerTypes;

// Every message a node receives.
struct Recorder : OSCNodeDelegateProtocol {
    // Appends without a lock, so when a test publishes from another thread, the list may be read
    // only after that thread has been joined.
    void node(const std::shared_ptr<OSCNode>&, const std::shared_ptr<OSCMessage>& msg) override { messages.append(msg); }
    QList<std::shared_ptr<OSCMessage>> messages;
    // NAN stands for "nothing received": it compares unequal to every number, so an expectation on
    // the last value fails instead of passing by accident.
    double last() const { return messages.isEmpty() ? NAN : messages.last()->calculateDoubleValue(); }
};

// Gives each test a fresh address space, a track on a node in it and a recorder listening on that
// node. What the track publishes arrives in the recorder, and tests judge the track mostly by
// that.
class TrackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        space = OSCAddressSpace::createWithName();
        node = space->findNodeForAddress(QStringLiteral("/Seq/Track 1"), true);
        track = StepSequencerTrack::createWithNode(node, 7);
        recorder = std::make_shared<Recorder>();
        node->addDelegate(recorder);
    }
    // Also runs after a test that has torn the track down itself, so a second prepareToBeDeleted()
    // has to be harmless.
    void TearDown() override { track->prepareToBeDeleted(); }
    // A track of `type` with these step values (and rows).
    void make(std::int64_t type, QList<double> values, int rows)
    {
        // The type goes first because a switch of type can replace the rows: a Number track coming
        // from 1 row gets 8. Set the other way round, the requested count could be lost.
        track->switchToTrackType(type);
        track->setNumberOfRows(rows);
        // The steps have to exist before the loop below fetches each one by index and sets its
        // value without a null check.
        track->setNumberOfSteps(int(values.size()));
        for (int i = 0; i < values.size(); ++i)
            track->steps().lockObjectAtIndex(i)->setValue(values[i]);
    }
    int published() const { return int(recorder->messages.size()); }
    // A new track on a node of its own.
    void fresh()
    {
        // Starts a table case with no history. Within one step a track may hold back an unchanged
        // value, so a reused track could publish nothing, and a reused recorder would still count
        // the earlier case's messages.
        track->prepareToBeDeleted();
        node = space->findNodeForAddress(QStringLiteral("/Seq/Case %1").arg(++cases), true);
        track = StepSequencerTrack::createWithNode(node, 7);
        recorder = std::make_shared<Recorder>();
        node->addDelegate(recorder);
    }
    // Raised before use, so addresses run from "/Seq/Case 1" and no two cases of a test share a
    // node.
    int cases = 0;

    OSCAddressSpace::Ptr space;
    OSCNode::Ptr node;
    StepSequencerTrack::Ptr track;
    std::shared_ptr<Recorder> recorder;
};

TEST_F(TrackTest, PublishesTheStepUnderThePositionByType)
{
    struct Case {
        const char* name;
        std::int64_t type;
        int rows;
        bool normalized;
        QList<double> values;
        // Share of the step, at its end, spent moving to the next value. With 0.25 the move starts
        // at 2.75, so 2.9 is 0.15 / 0.25 = 0.6 of the way from 1 to 3, which is 2.2, while 2.7
        // still holds 1. The last step moves towards the first: halfway from 4 to 8 is 6.
        double fade;
        // Position counted in steps: the whole part picks the step and the fraction is how far
        // through it the position lies, so 1.2 is early in the second step.
        double x;
        double expected;
    };
    // An index loses its fraction and, when normalised, is divided by one less than the rows: with
    // 5 rows, 2.7 gives 2 / 4 = 0.5 and 4.2 gives 4 / 4 = 1. A number is divided by the rows
    // themselves, 6 / 12 = 0.5. An index of 5 in 5 rows would come to 5 / 4 and is held at 1.
    const Case cases[] = {
        {"index normalised, first step", T::Index, 5, true, {2.7, 4.2}, 0, 0.5, 0.5},
        {"index normalised, second step", T::Index, 5, true, {2.7, 4.2}, 0, 1.5, 1.0},
        {"index plain", T::Index, 5, false, {2.7, 4.2}, 0, 1.2, 4.0},
        {"index at the rows, plain", T::Index, 5, false, {5.0}, 0, 0.0, 5.0},
        {"index at the rows, normalised", T::Index, 5, true, {5.0}, 0, 0.0, 1.0},
        {"number normalised", T::Number, 12, true, {6.0}, 0, 0.0, 0.5},
        {"number plain", T::Number, 12, false, {6.0}, 0, 0.0, 6.0},
        {"number above the rows", T::Number, 12, false, {13.0}, 0, 0.0, 12.0},
        {"number above the rows, normalised", T::Number, 12, true, {13.0}, 0, 0.0, 1.0},
        {"fade 0.25 at 2.9 between 1 and 3", T::Index, 5, false, {0, 0, 1, 3}, 0.25, 2.9, 2.2},
        {"fade 0.25 at 2.7 holds", T::Index, 5, false, {0, 0, 1, 3}, 0.25, 2.7, 1.0},
        {"fade 1 from the last step towards the first", T::Number, 12, false, {8, 0, 4}, 1.0, 2.5, 6.0},
        {"boolean above 0.001", T::Boolean, 1, false, {0.002}, 0, 0.0, 1.0},
        {"boolean at 0.001", T::Boolean, 1, false, {0.001}, 0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        make(c.type, c.values, c.rows);
        track->setPublishNormalizedValues(c.normalized);
        track->setFadeTime(c.fade);
        track->publishValueForStepAtInterpolatedIndex(c.x);
        ASSERT_EQ(published(), 1);
        // The tolerance absorbs rounding, since positions such as 2.9 have no exact binary form.
        EXPECT_NEAR(recorder->last(), c.expected, 1e-6);
        EXPECT_EQ(node->lastReceivedMessage()->address(), node->fullName());
    }
}

// A number is held to the rows however they were last set: their count, by number or by list,
// and after the track's type changed.
TEST_F(TrackTest, ANumberIsHeldToTheRowsHoweverTheyWereSet)
{
    struct Case {
        const char* name;
        // Runs after the track already has 12 rows and its step value, so it alone decides which
        // limit applies at the publish.
        std::function<void(StepSequencerTrack&)> rows;
        double expected;   // a step of 9, not normalised
    };
    // Each result is the smaller of 9 and the row count. An empty list really leaves no rows and
    // so gives 0, unlike setNumberOfRows(0), which leaves a Number track with one row.
    const Case cases[] = {
        {"12 rows by number", [](StepSequencerTrack& t) { t.setNumberOfRows(12); }, 9.0},
        {"4 rows by number", [](StepSequencerTrack& t) { t.setNumberOfRows(4); }, 4.0},
        {"3 rows by list", [](StepSequencerTrack& t) { t.setRowValues({1, 2, 3}); }, 3.0},
        {"none by list", [](StepSequencerTrack& t) { t.setRowValues({}); }, 0.0},
        {"5 rows kept through a change of type",
         [](StepSequencerTrack& t) {
             t.setNumberOfRows(5);
             t.switchToTrackType(T::Index);
             t.switchToTrackType(T::Number);
         },
         5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        // Twelve rows let 9 through, so a limit left over from here would show up as 9 in the
        // cases that expect less.
        make(T::Number, {9.0}, 12);
        track->setPublishNormalizedValues(false);
        track->setFadeTime(0);
        c.rows(*track);
        track->publishValueForStepAtInterpolatedIndex(0.0);
        ASSERT_EQ(published(), 1);
        EXPECT_NEAR(recorder->last(), c.expected, 1e-6);
    }
}

TEST_F(TrackTest, BooleanTracksPublishBooleans)
{
    // 0.5 lies above the 0.001 threshold and so counts as true.
    make(T::Boolean, {0.5, 0.0}, 1);
    track->publishValueForStepAtIndex(0);
    track->publishValueForStepAtIndex(1);
    ASSERT_EQ(published(), 2);
    // The value's type is checked directly because the recorder's last() turns everything into a
    // double, where true and 1.0 look alike.
    EXPECT_EQ(recorder->messages[0]->value()->type(), OSCValBool);
    EXPECT_TRUE(recorder->messages[0]->value()->boolValue());
    EXPECT_FALSE(recorder->messages[1]->value()->boolValue());
}

TEST_F(TrackTest, AnInactiveNextStepHoldsTheValueAndAnInactiveStepPublishesNothing)
{
    make(T::Number, {4, 10, 2}, 12);
    track->setPublishNormalizedValues(false);
    // With a fade over the whole step, an active next step would give (4 + 10) / 2 = 7 at 0.5.
    // Holding 4 shows that the inactive step is not used as a target.
    track->setFadeTime(1.0);
    track->steps().lockObjectAtIndex(1)->setActive(false);
    track->publishValueForStepAtInterpolatedIndex(0.5);
    EXPECT_DOUBLE_EQ(recorder->last(), 4.0);
    track->publishValueForStepAtInterpolatedIndex(1.5);
    EXPECT_EQ(published(), 1);
    // The time of the last publish is a step position, and it stays at 0.5 because the tick at 1.5
    // sent nothing.
    EXPECT_DOUBLE_EQ(track->lastPublishedTime(), 0.5);
    // Re-entering an active step publishes at once.
    track->publishValueForStepAtInterpolatedIndex(2.0);
    EXPECT_EQ(published(), 2);
}

TEST_F(TrackTest, HowOftenEachTypePublishes)
{
    struct Case {
        const char* name;
        std::int64_t type;
        int expected;   // publishes over 10 ticks across two steps of equal values
    };
    // Both steps hold the same value, so a second publish can come only from entering the second
    // step, not from a changed value.
    const Case cases[] = {
        {"steady index: once per step", T::Index, 2},
        {"boolean: once per step", T::Boolean, 2},
        {"string: once per step", T::String, 2},
        {"colour: every tick", T::Color, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(c.type, {0.0, 0.0}, 3);
        if (c.type == T::String)
            track->setRowValues({QStringLiteral("a"), QStringLiteral("b")});
        track->publishValueForStepAtInterpolatedIndex(5.0);   // past the end: nothing, and resets nothing
        // The cases share one track and recorder, so whatever arrived during the set-up and the
        // previous case is dropped before counting.
        recorder->messages.clear();
        track->publishValueForStepAtInterpolatedIndex(-1);   // below: nothing
        // The positions run from 0 to 1.791: the first six ticks (up to 0.995) fall in step 0 and
        // the last four (from 1.194) in step 1.
        for (int i = 0; i < 10; ++i)
            track->publishValueForStepAtInterpolatedIndex(i * 0.199);
        EXPECT_EQ(published(), c.expected);
        track->publishValueForStepAtInterpolatedIndex(10);
    }
}

TEST_F(TrackTest, AStepValueChangePublishesAgainWithinTheStep)
{
    make(T::Index, {1.0}, 5);
    track->publishValueForStepAtInterpolatedIndex(0.1);
    track->publishValueForStepAtInterpolatedIndex(0.2);
    track->steps().lockObjectAtIndex(0)->setValue(3.0);
    track->publishValueForStepAtInterpolatedIndex(0.3);
    // The first tick enters the step, the second finds step and value unchanged and sends nothing,
    // and the third sees the new value.
    ASSERT_EQ(published(), 2);
    // Index 3 of 5 rows, normalised: 3 / 4 = 0.75. The test never switches normalising on, so it
    // relies on that being a new track's setting.
    EXPECT_DOUBLE_EQ(recorder->last(), 0.75);
}

TEST_F(TrackTest, TheEndOfTheLoopAndATrackWithoutStepsPublishNothing)
{
    make(T::Index, {1.0, 2.0}, 5);
    // With two steps the valid positions end just below 2, and 2.0 itself is not wrapped round to
    // the first step.
    track->publishValueForStepAtInterpolatedIndex(2.0);
    track->setNumberOfSteps(0);
    track->publishValueForStepAtInterpolatedIndex(0.0);
    EXPECT_EQ(published(), 0);
}

TEST_F(TrackTest, ColourTracksPublishRowsFadesAndComponents)
{
    make(T::Color, {2.0, 9.0}, 4);   // red; 9 reads as the last row (green)
    track->setColorMode(3);
    // Mode 3 makes the RGB and the HSV components with a single A between them, and the names come
    // back sorted.
    EXPECT_EQ(track->colorComponentNodeNames(), (QStringList{"A", "B", "G", "H", "R", "S", "V"}));
    auto r = std::make_shared<Recorder>(), h = std::make_shared<Recorder>(), a = std::make_shared<Recorder>();
    // The component nodes exist only once the colour mode is set, so the recorders are attached
    // after that.
    space->findNodeForAddress(QStringLiteral("/Seq/Track 1/R"))->addDelegate(r);
    space->findNodeForAddress(QStringLiteral("/Seq/Track 1/H"))->addDelegate(h);
    space->findNodeForAddress(QStringLiteral("/Seq/Track 1/A"))->addDelegate(a);

    track->publishValueForStepAtInterpolatedIndex(0.2);
    ASSERT_EQ(published(), 1);
    EXPECT_EQ(recorder->messages[0]->value()->colorValue(), QColor::fromRgbF(1, 0, 0, 1));
    EXPECT_EQ(track->lastPublishedColor(), QColor::fromRgbF(1, 0, 0, 1));
    EXPECT_DOUBLE_EQ(r->last(), 1.0);
    EXPECT_DOUBLE_EQ(a->last(), 1.0);
    track->publishValueForStepAtInterpolatedIndex(1.5);
    EXPECT_EQ(recorder->messages.last()->value()->colorValue(), QColor::fromRgbF(0, 1, 0, 1));
    // Hue is published as a fraction of the colour circle: green lies at 120 of 360 degrees, or
    // 1/3.
    EXPECT_NEAR(h->last(), 1.0 / 3, 1e-3);

    track->setFadeTime(1.0);
    track->publishValueForStepAtInterpolatedIndex(0.5);   // halfway from red to green
    const QColor mid = recorder->messages.last()->value()->colorValue();
    EXPECT_NEAR(mid.redF(), 0.5, 0.01);
    EXPECT_NEAR(mid.greenF(), 0.5, 0.01);

    track->setColorMode(2);
    EXPECT_EQ(track->colorComponentNodeNames(), (QStringList{"A", "H", "S", "V"}));
    // Passing false looks the address up without creating it; otherwise the check would make the
    // very node it expects to be gone.
    EXPECT_FALSE(space->findNodeForAddress(QStringLiteral("/Seq/Track 1/R"), false));
}

TEST_F(TrackTest, AColourModeGivenToAnotherTypeIsNotStored)
{
    make(T::Index, {0.0}, 5);
    track->setColorMode(3);
    // The mode stays at 0, and no component nodes appear under a track that has no colour to
    // split.
    EXPECT_EQ(track->colorMode(), 0);
    EXPECT_TRUE(track->colorComponentNodeNames().isEmpty());
}

TEST_F(TrackTest, BadRowsPublishNothingAndLeaveTheLastPublishAlone)
{
    PLLogCapture log;
    // A colour track without rows (a snapshot emptied them).
    make(T::Color, {1.0}, 2);
    track->setRowValues({});
    track->publishValueForStepAtIndex(0);
    EXPECT_EQ(published(), 0);
    // The refused publish must not record a colour, or a reader would take it for one that was
    // sent.
    EXPECT_FALSE(track->lastPublishedColor());
    // A String step past its rows, and one below them.
    make(T::String, {2.0, -1.0, 1.0}, 0);
    track->setRowValues({QStringLiteral("a"), QStringLiteral("b")});
    track->publishValueForStepAtIndex(0);
    track->publishValueForStepAtIndex(1);
    EXPECT_EQ(published(), 0);
    track->publishValueForStepAtIndex(2);
    ASSERT_EQ(published(), 1);
    EXPECT_EQ(recorder->messages[0]->value()->stringValue(), QStringLiteral("b"));
}

TEST_F(TrackTest, TypesGiveTheirRows)
{
    struct Case {
        std::int64_t type;
        int rowsBefore;
        int expected;
        QVariant firstRow;
    };
    // A count of 1 is replaced by the type's own (8 for Number, 5 for Index), even when Index is
    // switched to Index, while 3 rows survive. Boolean always ends with 1 row and String with
    // none, so its first row reads as an invalid QVariant.
    const Case cases[] = {
        {T::Number, 1, 8, 0.0},
        {T::Index, 1, 5, 0.0},
        {T::Boolean, 7, 1, 1.0},
        {T::Color, 0, 6, QColor::fromRgbF(0, 0, 0, 1)},
        {T::String, 4, 0, QVariant()},
        {T::Number, 3, 3, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Every case starts from an Index track with a known row count, so the result does not
        // depend on the case before it.
        track->switchToTrackType(T::Index);
        track->setNumberOfRows(c.rowsBefore);
        track->switchToTrackType(c.type);
        EXPECT_EQ(track->numberOfRows(), c.expected);
        EXPECT_EQ(track->rowValueAtIndex(0), c.firstRow);
    }
    track->switchToTrackType(T::Color);
    // Asking for more than the 6 rows a colour track starts with adds further colours, among them
    // mid grey at index 11 and white at 13.
    track->setNumberOfRows(14);
    EXPECT_EQ(track->rowValueAtIndex(11).value<QColor>(), QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(track->rowValueAtIndex(13).value<QColor>(), QColor::fromRgbF(1, 1, 1, 1));
    track->switchToTrackType(T::Number);
    // A Number track keeps at least one row, so a request for 0 ends up as 1.
    track->setNumberOfRows(0);
    EXPECT_EQ(track->numberOfRows(), 1);
}

TEST_F(TrackTest, BadInputIsRefusedOrLimited)
{
    PLLogCapture log;
    // A refused switch returns false and leaves the type as it was, here the Index a new track
    // starts with.
    EXPECT_FALSE(track->switchToTrackType(3));
    EXPECT_FALSE(track->switchToTrackType(0));
    EXPECT_EQ(track->trackType(), T::Index);
    EXPECT_TRUE(log.has("unknown track type"));

    track->setFadeTime(1.5);
    EXPECT_EQ(track->fadeTime(), 1.0);
    track->setFadeTime(-0.2);
    EXPECT_EQ(track->fadeTime(), 0.0);
    // NAN compares false with both limits, so simple comparisons would not catch it; the stored
    // fade must still be a number.
    track->setFadeTime(NAN);
    EXPECT_EQ(track->fadeTime(), 0.0);

    track->setNumberOfSteps(1000000000);
    EXPECT_EQ(track->numberOfSteps(), T::kMaxSteps);
    track->setNumberOfRows(1000000000);
    EXPECT_EQ(track->numberOfRows(), T::kMaxRows);
    // One warning for the steps and one for the rows, as both counts went over the limit.
    EXPECT_EQ(log.count("capped at 1024"), 2);

    // A value other than 0 goes in first, so that ignoring INFINITY can be told apart from
    // resetting the step.
    track->steps().lockObjectAtIndex(0)->setValue(2.0);
    track->steps().lockObjectAtIndex(0)->setValue(INFINITY);
    EXPECT_EQ(track->valueForStepAtIndex(0), 2.0);
    // Reading beyond the last step gives 0 rather than failing.
    EXPECT_EQ(track->valueForStepAtIndex(5000), 0.0);
    track->publishValueForStepAtInterpolatedIndex(NAN);
    // Covers the whole test: neither the setters above nor the NAN position sent anything.
    EXPECT_EQ(published(), 0);
}

TEST_F(TrackTest, MutationLeavesLockedStepsAndIsRepeatableFromASeed)
{
    make(T::Boolean, QList<double>(64, 0.0), 1);
    for (int i = 0; i < 64; i += 2)
        track->steps().lockObjectAtIndex(i)->setLocked(true);
    track->mutate();
    // Counts the unlocked steps that became 1. Any value other than 0 or 1 adds 1000, which breaks
    // the upper bound below, so one sum checks both things.
    int flipped = 0;
    for (int i = 0; i < 64; ++i) {
        const double v = track->valueForStepAtIndex(i);
        if (i % 2 == 0)
            EXPECT_EQ(v, 0.0) << i;
        else
            flipped += v == 1.0 ? 1 : (v == 0.0 ? 0 : 1000);
    }
    // 32 steps are free to change. The bounds are wide because the point is that some flip and
    // some do not, not an exact share.
    EXPECT_GT(flipped, 4);
    EXPECT_LT(flipped, 28);

    const auto values = [this] {
        QList<double> v;
        for (int i = 0; i < track->numberOfSteps(); ++i)
            v.append(track->valueForStepAtIndex(i));
        return v;
    };
    make(T::Index, QList<double>(16, 0.0), 5);
    track->setRandomSeed(42);
    track->mutate();
    const QList<double> first = values();
    for (double v : first) {
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 5.0);
    }
    // The second run starts from the first run's values, not from zeros, so equal results also
    // show that an Index mutation does not build on what the steps held.
    track->setRandomSeed(42);
    track->mutate();
    EXPECT_EQ(values(), first);
}

TEST_F(TrackTest, AStepReceiverSetsActiveUnlockedSteps)
{
    struct Delegate : StepSequencerTrackDelegate {
        void trackStepsDidChange(StepSequencerTrack*) override { ++changes; }
        int changes = 0;
    };
    auto d = std::make_shared<Delegate>();
    make(T::Number, {0, 0, 0}, 12);
    track->setDelegate(d);
    // Cleared first, so that finding it set at the end proves a received value set it.
    track->setVertexArrayNeedsUpdate(false);
    // The list is a copy but the steps in it are the track's own, so locking one here affects the
    // track.
    const auto steps = track->stepsCopy();
    steps[1]->setLocked(true);
    steps[2]->setActive(false);
    // Calls each step's receiver callback directly, without sending a message. An incoming 0.5 is
    // scaled to the rows: 0.5 * 12 = 6.
    for (const auto& s : steps)
        s->floatReceiverValueReceived(s->valueReceiver().get(), 0.5);
    EXPECT_EQ(steps[0]->value(), 6.0);
    EXPECT_EQ(steps[1]->value(), 0.0);
    EXPECT_EQ(steps[2]->value(), 0.0);
    // One report in total: the refused values cause none, and neither do setLocked() and
    // setActive(), though both ran after the delegate was set.
    EXPECT_EQ(d->changes, 1);
    EXPECT_TRUE(track->vertexArrayNeedsUpdate());
}

TEST_F(TrackTest, StepReceiversAreLabelledWithTheTrack)
{
    make(T::Number, {0, 0}, 12);
    // Set after the steps were made, so the label has to reach receivers that already exist.
    track->setUIItemDescription(QStringLiteral("Plugin 'Seq'"));
    EXPECT_EQ(track->stepsCopy()[1]->valueReceiver()->receiverDescription(),
              QStringLiteral("Plugin 'Seq' -> Track 'Track 1' -> Step Value Receiver"));
}

TEST_F(TrackTest, SnapshotsRoundTrip)
{
    make(T::Color, {1.0, 2.5, 0.0}, 3);
    // Colours are saved as text with two decimals, so 0.123 becomes 0.12 and 0.987 becomes 0.99.
    // The loaded copy is therefore compared with the rounded numbers.
    track->setRowValue(1, QColor::fromRgbF(0.123f, 0.5f, 0.987f, 0.25f));
    track->setFadeTime(0.3);
    track->setPublishNormalizedValues(false);
    const auto steps = track->stepsCopy();
    steps[0]->setActive(false);
    steps[2]->setLocked(true);
    steps[1]->valueReceiver()->setSrcString(QStringLiteral("/MIDI/ch. 1/ctrl [7]"));
    const QVariantMap snap = track->createSnapshot();
    EXPECT_EQ(snap.value("rowValues").toList().at(1).toString(), QStringLiteral("0.12 0.50 0.99 0.25"));
    EXPECT_EQ(snap.value("nodeName").toString(), QStringLiteral("Track 1"));

    // The node starts with another name, so reading "Track 1" afterwards shows that loading
    // renamed it.
    const auto otherNode = space->findNodeForAddress(QStringLiteral("/Other/Track"), true);
    const auto copy = StepSequencerTrack::createWithNode(otherNode);
    copy->loadSnapshot(snap);
    EXPECT_EQ(copy->trackType(), T::Color);
    EXPECT_EQ(copy->numberOfSteps(), 3);
    EXPECT_FLOAT_EQ(float(copy->fadeTime()), 0.3f);
    EXPECT_FALSE(copy->publishNormalizedValues());
    EXPECT_EQ(copy->nodeName(), QStringLiteral("Track 1"));
    const QColor c = copy->rowValueAtIndex(1).value<QColor>();
    EXPECT_NEAR(c.redF(), 0.12, 1e-4);
    EXPECT_NEAR(c.blueF(), 0.99, 1e-4);
    EXPECT_NEAR(c.alphaF(), 0.25, 1e-4);
    const auto copied = copy->stepsCopy();
    EXPECT_FALSE(copied[0]->active());
    EXPECT_TRUE(copied[2]->locked());
    EXPECT_EQ(copied[1]->value(), 2.5);
    EXPECT_EQ(copied[1]->valueReceiver()->srcString(), QStringLiteral("/MIDI/ch. 1/ctrl [7]"));
    // Rounding happens only once: 0.12 is written as "0.12" again, so a snapshot of the loaded
    // copy matches the first exactly.
    EXPECT_EQ(copy->createSnapshot(), snap);
    // This track is not the fixture's, so TearDown() does not reach it.
    copy->prepareToBeDeleted();
}

TEST_F(TrackTest, SnapshotsFromOutsideAreChecked)
{
    PLLogCapture log;
    make(T::Index, {1, 2}, 5);
    QVariantList steps;
    for (int i = 0; i < 2000; ++i)
        steps.append(QVariantMap{{"value", 1.0}});
    // Each entry is judged by itself: the unknown type is dropped, the fade is limited to 1 and
    // the 2000 steps are cut to the maximum, and none of these stops the rest from loading.
    track->loadSnapshot({{"trackType", 77},
                         {"fadeTime", 4.0},
                         {"steps", steps},
                         {"rowValues", QVariantList{"x", 3, QVariant()}},
                         {"publishNormalizedValues", "yes"}});
    EXPECT_EQ(track->trackType(), T::Index);
    EXPECT_EQ(track->fadeTime(), 1.0);
    EXPECT_EQ(track->numberOfSteps(), T::kMaxSteps);
    EXPECT_EQ(track->numberOfRows(), 3);
    EXPECT_TRUE(track->publishNormalizedValues());
    EXPECT_TRUE(log.has("unknown track type"));
    EXPECT_TRUE(log.has("capped at 1024"));

    // The rows are read according to the type in the same snapshot. Text that is no colour, and a
    // plain number, become mid grey, so the row count is kept; "1 0 0" has no alpha and gets 1.
    track->loadSnapshot({{"trackType", qint64(T::Color)}, {"rowValues", QVariantList{"garbage", 5, "1 0 0"}}});
    EXPECT_EQ(track->rowValueAtIndex(0).value<QColor>(), QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(track->rowValueAtIndex(1).value<QColor>(), QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(track->rowValueAtIndex(2).value<QColor>(), QColor::fromRgbF(1, 0, 0, 1));
    // A slash separates the parts of an address, so a name containing one is refused and the old
    // name stays.
    track->loadSnapshot({{"nodeName", "a/b"}});
    EXPECT_EQ(track->nodeName(), QStringLiteral("Track 1"));
}

TEST_F(TrackTest, TeardownRemovesTheNodesAndStopsPublishing)
{
    make(T::Color, {0.0}, 3);
    track->setColorMode(1);
    ASSERT_TRUE(space->findNodeForAddress(QStringLiteral("/Seq/Track 1/R"), false));
    track->prepareToBeDeleted();
    // The fixture still holds the node here, so its absence shows that teardown took it out of the
    // space rather than its last owner letting go.
    EXPECT_FALSE(space->findNodeForAddress(QStringLiteral("/Seq/Track 1"), false));
    // Publishing after teardown has to be a harmless no-op.
    track->publishValueForStepAtIndex(0);
    EXPECT_EQ(published(), 0);
    EXPECT_FALSE(track->trackNode());
}

TEST_F(TrackTest, ATrackFollowsItsRenamedNode)
{
    make(T::Index, {1.0}, 5);
    track->publishValueForStepAtIndex(0);
    // Renaming the parent keeps the same node object, so the recorder stays attached and only the
    // address in later messages changes.
    ASSERT_TRUE(space->renameAddress(QStringLiteral("/Seq"), QStringLiteral("/Seq A")));
    track->publishValueForStepAtInterpolatedIndex(5);   // leave the step
    track->steps().lockObjectAtIndex(0)->setValue(2.0);
    track->publishValueForStepAtIndex(0);
    ASSERT_EQ(published(), 2);
    EXPECT_EQ(recorder->messages.last()->address(), QStringLiteral("/Seq A/Track 1"));
}

TEST_F(TrackTest, ATrackWhoseNodeIsGonePublishesNothingAndKeepsItsLastPublish)
{
    make(T::Number, {1.0, 2.0}, 5);
    track->setFadeTime(0);
    track->publishValueForStepAtInterpolatedIndex(0.5);
    ASSERT_EQ(published(), 1);
    ASSERT_DOUBLE_EQ(track->lastPublishedTime(), 0.5);
    const double first = recorder->last();
    // The node leaves the space and nobody holds it: the tick's later steps have nowhere to go.
    space->setNode(nullptr, QStringLiteral("/Seq/Track 1"));
    // Drops the fixture's own reference. trackNode() being empty then shows that the track does
    // not keep its node alive.
    node.reset();
    ASSERT_FALSE(track->trackNode());
    // 0.6 would send nothing new in any case, but 1.5 enters a step with another value and would
    // publish if there were a node.
    for (double x : {0.6, 1.5, 1.7})
        track->publishValueForStepAtInterpolatedIndex(x);
    EXPECT_EQ(published(), 1);
    EXPECT_DOUBLE_EQ(track->lastPublishedTime(), 0.5);
    EXPECT_FLOAT_EQ(float(track->lastPublishedValue()), float(first));
}

TEST_F(TrackTest, ComponentNodesMadeWhileTheTickRunsArePublished)
{
    make(T::Color, {1.0, 2.0}, 3);
    struct Seen : OSCNodeDelegateProtocol {
        void node(const std::shared_ptr<OSCNode>&, const std::shared_ptr<OSCMessage>&) override { ++count; }
        // Atomic because the tick thread raises it while the test's thread polls it.
        std::atomic<int> count{0};
    };
    auto seen = std::make_shared<Seen>();
    std::atomic<bool> stop{false};
    std::thread tick([&] {
        // Loops over positions 0 to 1.9 in tenths, so the ticks keep crossing both steps while the
        // nodes come and go.
        for (long i = 0; !stop.load(); ++i)
            track->publishValueForStepAtInterpolatedIndex((i % 20) / 10.0);
    });
    // Even rounds make all component nodes and odd ones remove them, while the fade cycles through
    // 0, 0.5 and 1. The last round, 19, leaves none, so the G node used below is newly made.
    for (int round = 0; round < 20; ++round) {
        track->setColorMode(round % 2 ? 0 : 3);
        track->setFadeTime(round % 3 / 2.0);
    }
    track->setColorMode(1);
    space->findNodeForAddress(QStringLiteral("/Seq/Track 1/G"), false)->addDelegate(seen);
    // An expectation rather than an assertion: returning early would destroy a thread that is
    // still joinable, which ends the whole program.
    EXPECT_TRUE(PLWaitFor([&] { return seen->count.load() > 10; }));
    stop.store(true);
    // Joined before the test ends, so that TearDown() does not take the track apart under a
    // running tick.
    tick.join();
    EXPECT_EQ(track->colorComponentNodeNames(), (QStringList{"A", "B", "G", "R"}));
}

} // namespace
