// The movie player's transport driving a stand-in holder: rate, seeks, jumps, in and out points,
// mouse scratching, the receiver latch and nudges (ticked by hand on a manual clock).
#include "media/players/movie/MediaPlayerAVF.h"

#include "MoviePlayerTestKit.h"
#include "control/routing/PLNodeReceiver.h"
#include "platform/foundation/PLPollUntil.h"
#include "platform/osc/OSCAddressSpace.h"
#include "ui/controls/models/ButtonUIObjectProtocol.h"
#include "ui/controls/models/PopUpButtonUIObjectProtocol.h"
#include "ui/items/PLUIObject.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/items/slider/SliderUIObjectMark.h"

#include <gtest/gtest.h>

#include <memory>

using namespace movietest;

namespace {

class MovieTransport : public testing::Test {
protected:
    void SetUp() override { UIItemsSetUp::classSetUp(); }
    std::shared_ptr<FakeHolder> play(double duration) { return rig.playFor(duration); }
    MediaPlayerAVF& p() { return *rig.player; }
    // Ticks at 120 Hz on the manual clock until the nudge ends (at most `limit` ticks).
    int tickUntilIdle(int limit = 600)
    {
        int n = 0;
        // The limit of 600 ticks is five seconds at 120 Hz. A result below it means the nudge
        // ended by itself and the loop was not cut off.
        while (p().nudgeActive() && n < limit) {
            // The clock moves before the tick, so each tick sees 1/120 s gone by.
            rig.now->store(rig.now->load() + 1.0 / 120.0);
            p()._scratchNudgeTick();
            ++n;
        }
        return n;
    }
    // Takes seconds and converts them, because the envelope is kept in the slider's own value
    // scale.
    void setEnvelope(double in, double out)
    {
        auto t = p().timeSlider();
        t->setMaxEnv(t->convertRangedToVal(out), false);
        t->setMinEnv(t->convertRangedToVal(in), false);
    }

    Rig rig{true};
};

} // namespace

TEST_F(MovieTransport, RateComesFromPauseReverseAndTheSliderUnlessTheMouseScratches)
{
    const auto h = play(10);
    p().playPauseButton()->setIntValue(0, false);
    p().rateSlider()->setValueWithRangedValue(1.5, true);
    EXPECT_DOUBLE_EQ(h->lastRate, 1.5);
    p().reverseButton()->setIntValue(1, true);
    // Reverse only turns the sign of the slider's rate, and pause overrides both with 0.
    EXPECT_DOUBLE_EQ(h->lastRate, -1.5);
    p().playPauseButton()->setIntValue(1, true);
    EXPECT_DOUBLE_EQ(h->lastRate, 0);

    p().playPauseButton()->setIntValue(0, false);
    p().scratchSliderBeganScratching();
    EXPECT_TRUE(h->scratching);
    // A marker: if it survives the slider move, the holder was sent no rate.
    h->lastRate = 99;
    p().rateSlider()->setValueWithRangedValue(2, true);
    EXPECT_DOUBLE_EQ(h->lastRate, 99) << "no rate while the mouse scratches";
    p().scratchSliderScratchedToTime(4.5);
    EXPECT_DOUBLE_EQ(h->scratchTimes.back(), 4.5);
    p().scratchSliderEndedScratching();
    EXPECT_FALSE(h->scratching);
    // The slider went to 2 during the scratch and reverse is still on, so the rate on release is
    // worked out afresh as -2.
    EXPECT_DOUBLE_EQ(h->lastRate, -2) << "the rate comes back when the mouse lets go";
}

// The buttons take the time slider's position as the new point, so the slider is moved first each
// time. A reset goes back to the ends of the movie, here 0 and 10.
TEST_F(MovieTransport, InAndOutButtonsMoveTheEnvelopeAndTheHoldersPoints)
{
    const auto h = play(10);
    auto t = p().timeSlider();
    t->setValueWithRangedValue(2, false);
    p().inOutBtnUsed(MediaPlayerAVF::InOut::setIn);
    t->setValueWithRangedValue(7, false);
    p().inOutBtnUsed(MediaPlayerAVF::InOut::setOut);
    EXPECT_DOUBLE_EQ(h->inPoint, 2);
    EXPECT_DOUBLE_EQ(h->outPoint, 7);
    EXPECT_NEAR(t->convertValToRanged(t->minEnv()), 2, 1e-9);
    EXPECT_NEAR(t->convertValToRanged(t->maxEnv()), 7, 1e-9);
    p().inOutBtnUsed(MediaPlayerAVF::InOut::resetIn);
    p().inOutBtnUsed(MediaPlayerAVF::InOut::resetOut);
    EXPECT_DOUBLE_EQ(h->inPoint, 0);
    EXPECT_DOUBLE_EQ(h->outPoint, 10);
}

TEST_F(MovieTransport, JumpsByUnitWrapIntoTheSpan)
{
    FakeClocks clocks({"Clock A"});
    p().clockPluginsChanged();   // the first clock is followed: nobody chose a source
    const auto h = play(10);
    h->fpsValue = 30;
    auto time = p().timeSlider();
    auto jump = p().jumpTimeSlider();
    struct Case {
        const char* name;
        int unit;
        double amount;
        double at;
        bool forward;
        double lands;
    };
    // Worked through for the 10 s movie: 9 + 3 = 12 wraps to 2, and 1 - 3 = -2 wraps to 8. Thirty
    // frames at 30 fps, or 2 of 4 beats in a 2 s measure, both add 1 to 4. Unit 3 goes by marks
    // and ignores the amount.
    const Case cases[] = {
        {"3 s forward from 9 wraps to 2", 1, 3, 9, true, 2},
        {"3 s back from 1 wraps to 8", 1, 3, 1, false, 8},
        {"30 frames at 30 fps are a second", 0, 30, 4, true, 5},
        {"2 beats of a 2 s, 4-beat measure are a second", 2, 2, 4, true, 5},
        {"no later mark: the end", 3, 0, 4, true, 10},
        {"no earlier mark: the start", 3, 0, 4, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The unit is picked before the amount is set, because picking it sets up the jump
        // slider's range and marks anew.
        p().jumpTimeUnitButton()->selectItemAtIndex(c.unit, true);
        jump->setValueWithRangedValue(c.amount, false);
        time->setValueWithRangedValue(c.at, false);
        p().jumpButtonUsed(c.forward);
        EXPECT_NEAR(time->rangedValue(), c.lands, 1e-9);
        EXPECT_NEAR(h->seeks.back(), c.lands, 1e-9) << "the jump seeks";
    }
    // Marks: the next and the previous one.
    time->createMarkWithRangedValue(2);
    time->createMarkWithRangedValue(6);
    // The mark unit is still selected from the last case. From 3 the next mark is 6; going back
    // from 6, the mark under the playhead does not count, so it lands on 2.
    time->setValueWithRangedValue(3, false);
    p().jumpButtonUsed(true);
    EXPECT_NEAR(time->rangedValue(), 6, 1e-9);
    p().jumpButtonUsed(false);
    EXPECT_NEAR(time->rangedValue(), 2, 1e-9);
    // The unit's slider set-up.
    p().jumpTimeUnitButton()->selectItemAtIndex(0, true);
    // 3 s x 30 fps = 90.
    EXPECT_DOUBLE_EQ(jump->maxRange(), 90) << "three seconds of frames";
    EXPECT_EQ(jump->markArray().size(), 0);
    p().jumpTimeUnitButton()->selectItemAtIndex(2, true);
    EXPECT_EQ(jump->markRangedValues(), (QList<double>{1, 2, 4, 8}));
}

TEST_F(MovieTransport, ANudgeNearTheOutPointStopsThereAndGivesThePlayheadBack)
{
    const auto h = play(10);
    p().rateSlider()->setValueWithRangedValue(1, true);
    // Only 0.2 s are left before the out point at 10, so a push of 0.5 s must be cut short there.
    h->playhead = 9.8;
    h->effectiveRate = 1;
    p()._scratchNudgePress(0.5);
    EXPECT_TRUE(p().nudgeActive());
    EXPECT_TRUE(p().nudgeTimerArmed());
    EXPECT_TRUE(h->scratching);
    ASSERT_FALSE(h->cues.empty());
    // The first cue repeats the holder's own position and speed, so taking over the engine makes
    // no jump.
    EXPECT_DOUBLE_EQ(h->cues.front().time, 9.8);
    EXPECT_DOUBLE_EQ(h->cues.front().velocity, 1);
    h->lastRate = 99;
    EXPECT_LT(tickUntilIdle(), 600);
    EXPECT_FALSE(p().nudgeTimerArmed());
    EXPECT_DOUBLE_EQ(h->cues.back().time, 10);
    EXPECT_DOUBLE_EQ(h->cues.back().velocity, 0);
    EXPECT_FALSE(h->scratching) << "the engine is released";
    EXPECT_DOUBLE_EQ(h->lastRate, 1) << "and the rate applied again";
    EXPECT_DOUBLE_EQ(p().timeSlider()->rangedValue(), 10);
}

TEST_F(MovieTransport, ASecondNudgeAddsAPushToTheRunningOne)
{
    const auto h = play(10);
    h->playhead = 2;
    // A standing holder: all movement comes from the pushes, 2 + 0.2 + 0.2 = 2.4.
    h->effectiveRate = 0;
    p()._scratchNudgePress(0.2);
    // A push of 0.2 s lasts 0.12 s, a little over 14 ticks, so after five ticks the first one is
    // still running when the second is added.
    for (int i = 0; i < 5; ++i) {
        rig.now->store(rig.now->load() + 1.0 / 120.0);
        p()._scratchNudgeTick();
    }
    p()._scratchNudgePress(0.2);
    tickUntilIdle();
    EXPECT_EQ(h->beginScratches, 1) << "not restarted";
    EXPECT_NEAR(h->playhead, 2.4, 1e-9) << "both pushes delivered in full";
    EXPECT_FALSE(h->scratching);
}

TEST_F(MovieTransport, PressesAreRefusedWhileTheMouseScratchesOrALoadRuns)
{
    const auto h = play(10);
    p().scratchSliderBeganScratching();
    p()._scratchNudgePress(0.5);
    EXPECT_FALSE(p().nudgeActive());
    p().scratchSliderEndedScratching();
    for (double bad : {0.0, std::nan(""), double(INFINITY)}) {
        p().scratchSliderNudgedByTime(bad);
        // The nudge is handed to the queue, so the queue is flushed before its effect is read.
        p()._flushNudgeQueue();
        EXPECT_FALSE(p().nudgeActive()) << bad;
    }
    p().scratchSliderNudgedByTime(0.3);
    p()._flushNudgeQueue();
    EXPECT_TRUE(p().nudgeActive()) << "a nudge goes through the nudge queue";
    // Mouse scratching cancels it, keeping the engine still and scratching.
    p().scratchSliderBeganScratching();
    EXPECT_FALSE(p().nudgeActive());
    EXPECT_TRUE(h->scratching);
    // The last cue has no velocity, so the movie stands still under the mouse and does not coast
    // on with the nudge.
    EXPECT_DOUBLE_EQ(h->cues.back().velocity, 0);
}

TEST_F(MovieTransport, SeekingDuringANudgeOnTheBackwardLegKeepsTheLeg)
{
    const auto h = play(10);
    p().loopModePopUpButton()->selectItemAtIndex(3, true);
    h->playhead = 6;
    // Put on its way back before the press, as the nudge takes the engine over and the direction
    // has to survive that.
    h->reversed = true;
    h->effectiveRate = -1;
    p()._scratchNudgePress(0.5);
    ASSERT_TRUE(h->scratching);
    // A seek ends the nudge and releases the engine first; the direction is then put back and the
    // seek goes to 3.
    p().timeSlider()->setValueWithRangedValue(3, true);
    EXPECT_FALSE(p().nudgeActive());
    EXPECT_FALSE(h->scratching);
    EXPECT_TRUE(h->reversed) << "the backward leg is restored after the engine is released";
    EXPECT_DOUBLE_EQ(h->seeks.back(), 3);
}

TEST_F(MovieTransport, TheReceiverLatchMovesThePlayheadFromItsBase)
{
    const auto h = play(10);
    auto scratch = p().scratchSlider();
    scratch->setMinRange(0);
    scratch->setMaxRange(20);
    // These two values are the base the latch takes when the receiver is enabled: scratch slider
    // at 4, playhead at 3. They must be in place before that.
    scratch->setValueWithRangedValue(4, false);
    p().timeSlider()->setValueWithRangedValue(3, false);
    setEnvelope(0, 8);
    // The receiver is made through the PLUIObject side of the slider, which the accessor's type
    // does not offer.
    auto* item = dynamic_cast<PLUIObject*>(scratch.get());
    ASSERT_NE(item, nullptr);
    const auto receiver = item->createNewReceiver();
    ASSERT_NE(receiver, nullptr);
    receiver->setSrcString(QStringLiteral("/OSC/movieLatch/scratch"));
    receiver->setEnabled(true);
    EXPECT_TRUE(p().scratchingViaReceiver());
    EXPECT_TRUE(p().hostOwnsPlayhead());
    EXPECT_TRUE(h->scratching);

    scratch->setValueWithRangedValue(6, true);
    EXPECT_DOUBLE_EQ(h->scratchTimes.back(), 5) << "2 above the base moves 2 s past the latch time";
    EXPECT_DOUBLE_EQ(p().timeSlider()->rangedValue(), 5);
    // 16 is 12 above the base, which would give 3 + 12 = 15; the out point holds it at 8.
    scratch->setValueWithRangedValue(16, true);
    EXPECT_NEAR(h->scratchTimes.back(), 8, 1e-9) << "clamped to the out point";

    // A nudge under the latch moves the latch's base: the engine stays the host's.
    scratch->setValueWithRangedValue(6, true);
    // The slider is at 6 and the playhead at 5. The nudge takes the playhead to 4 without moving
    // the slider, so the slider's next step from 6 to 7 adds 1 to 4 and gives 5.
    p()._scratchNudgePress(-1.0);
    tickUntilIdle();
    EXPECT_EQ(h->beginScratches, 1) << "the nudge did not take the engine";
    EXPECT_TRUE(h->scratching);
    EXPECT_NEAR(h->scratchTimes.back(), 4, 1e-9) << "a second back from 5";
    scratch->setValueWithRangedValue(7, true);
    EXPECT_NEAR(h->scratchTimes.back(), 5, 1e-9) << "the scratch slider goes on from the moved base";

    h->lastRate = 99;
    receiver->setEnabled(false);
    EXPECT_FALSE(p().scratchingViaReceiver());
    EXPECT_FALSE(h->scratching);
    EXPECT_NE(h->lastRate, 99) << "the rate comes back";
    // The address space is shared by the whole process, so the node made for this receiver is
    // taken out again.
    OSCAddressSpace::mainAddressSpace()->setNode(nullptr, QStringLiteral("/OSC/movieLatch"));
}

// Here real timer ticks play the nudge, while the time they read is still the rig's clock, which
// the test moves by hand.
TEST(MovieNudgeTimer, TheTimerPlaysANudgeOutOnItsQueueAndDisarms)
{
    UIItemsSetUp::classSetUp();
    Rig rig;   // the nudge queue's own timer
    const auto f = rig.file("a.mov");
    const auto h = rig.play(f);
    h->playhead = 2;
    h->effectiveRate = 0;
    rig.player->scratchSliderNudgedByTime(0.2);
    rig.player->_flushNudgeQueue();
    EXPECT_TRUE(rig.player->nudgeTimerArmed());
    rig.now->store(rig.now->load() + 1.0);   // past the push on the manual clock: the next tick ends it
    // The ticks come from the queue and not from this thread, so the end is polled for.
    EXPECT_TRUE(PLPollUntil([&] { return !rig.player->nudgeTimerArmed(); }, 10));
    // Flushed once more after the timer disarms, so work still on the queue is done before the
    // player and holder are read.
    rig.player->_flushNudgeQueue();
    EXPECT_FALSE(rig.player->nudgeActive());
    EXPECT_NEAR(h->playhead, 2.2, 1e-9);
    EXPECT_FALSE(h->scratching);
}
