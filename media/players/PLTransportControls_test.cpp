// The transport's clock: free-running time from a scripted steady clock, quantized time from a
// clock's "Time" node, the loop modes at the in and out points, rate and reverse, jumps, sync and
// the typed duration.
#include "media/players/PLTransportControls.h"

#include "media/players/movie/MediaPlayerAVFClockSeams.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/testing/PLLogCapture.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/workspace/models/PLMenuItemRep.h"

#include <gtest/gtest.h>

namespace {

// Counts the notifications a tick sends, so a test can tell that one advance gives exactly one.
struct Ticks : TransportControlsDelegate {
    void transCtrlTimeChanged() override { ++count; }
    int count = 0;
};

// Each test gets a fresh transport whose steady clock is the member `now`; no real time passes, so
// expected times can be worked out exactly.
class TransportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda reads `now` through the fixture, so the transport must not ask for the time
        // once the fixture is gone.
        transport = PLTransportControls::create([this] { return now; });
        ticks = std::make_shared<Ticks>();
        transport->setDelegate(ticks);
    }
    void TearDown() override
    {
        transport->prepareToBeDeleted();
        MovieClockSeams::clockPluginNames.reset();
    }
    // Moves the clock first and ticks second, so the tick sees the whole step as a single
    // interval. Callers pass no negative step; backward motion comes from the reverse button or a
    // negative rate.
    void advance(double seconds)
    {
        now += seconds;
        transport->advanceTime();
    }
    // Finds the mode by tag, selecting items in turn until one matches. On a miss the last item
    // stays selected, and FAIL leaves only this helper: the calling test runs on.
    void selectLoop(qint64 tag)
    {
        const auto& pub = transport->loopModePUB();
        for (qint64 i = 0; i < pub->numberOfItems(); ++i) {
            pub->selectItemAtIndex(i, false);
            if (pub->selectedItem()->tag() == tag)
                return;
        }
        FAIL() << "no loop mode " << tag;
    }

    // Starts away from zero, so that an absolute clock reading cannot pass for an elapsed
    // interval.
    double now = 100.0;
    PLTransportControls::Ptr transport;
    std::shared_ptr<Ticks> ticks;
};

TEST_F(TransportTest, NewTransportLoopsFreeAtRateOneOverTenSeconds)
{
    EXPECT_EQ(transport->loopModePUB()->leafTitles(), (QStringList{"Once", "Loop", "Reversing Loop"}));
    EXPECT_EQ(transport->loopModePUB()->titleOfSelectedItem(), "Loop");
    EXPECT_DOUBLE_EQ(transport->rateSlider()->minRange(), -8.0);
    EXPECT_DOUBLE_EQ(transport->rateSlider()->maxRange(), 8.0);
    EXPECT_EQ(transport->rateSlider()->markRangedValues().size(), 9);
    EXPECT_DOUBLE_EQ(transport->actualRate(), 1.0);
    EXPECT_EQ(transport->timeMode(), 0);
    EXPECT_DOUBLE_EQ(transport->duration(), 10.0);
    EXPECT_EQ(transport->durationUnitsText(), "S:");
}

TEST_F(TransportTest, FreeTimeIsRateTimesTheStopwatchAndPauseHoldsIt)
{
    // Rate 2 over 0.5 s gives 1.0 s of transport time, which is 0.1 of the default ten seconds.
    transport->rateSlider()->setValueWithRangedValue(2.0, false);
    advance(0.5);
    EXPECT_NEAR(transport->currentTime(), 1.0, 1e-9);
    EXPECT_NEAR(transport->normalizedTime(), 0.1, 1e-9);
    EXPECT_EQ(ticks->count, 1);

    transport->pauseButton()->setBoolValue(true, false);
    advance(3.0);
    EXPECT_NEAR(transport->currentTime(), 1.0, 1e-9);
    // Only the 0.25 s after the pause may count: 1.0 + 0.25 * 2 = 1.5. Measuring from before the
    // pause would give 1.0 + 3.25 * 2 = 7.5.
    transport->pauseButton()->setBoolValue(false, false);
    advance(0.25);   // the pause's own time is not caught up
    EXPECT_NEAR(transport->currentTime(), 1.5, 1e-9);

    // Reverse negates the rate and leaves its size alone: 1.5 - 0.5 * 2 = 0.5.
    transport->reverseButton()->setBoolValue(true, false);
    advance(0.5);
    EXPECT_NEAR(transport->currentTime(), 0.5, 1e-9);
}

TEST_F(TransportTest, LoopModesAtTheEnds)
{
    // One step over the default range of 0 to 10. The sign of `step` sets the reverse button, and
    // `flips` says whether the tick should toggle it.
    struct Case {
        qint64 tag;
        double from, step;   // seconds of rate 1 from `from`
        double want;
        bool flips;
    };
    // Worked through: 0 + 23 wraps twice to 3, and 1 - 3 = -2 wraps to 8. Reflected, 12 is 2 past
    // the end and comes back to 8, while -2 becomes 2. Tag 1 clamps 14 to 10 and -4 to 0.
    const Case cases[] = {
        {8, 0, 23, 3, false},     // wraps past the out point
        {8, 1, -3, 8, false},     // and past the in point
        {16, 0, 12, 8, true},     // reflects and turns round
        {16, 1, -3, 2, true},
        {1, 9, 5, 10, false},     // stops at the out point
        {1, 1, -5, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tag " << c.tag << " from " << c.from << " by " << c.step);
        selectLoop(c.tag);
        // Direction and start are set for each case because the transport is shared, and a
        // reflecting case leaves the button toggled.
        transport->reverseButton()->setBoolValue(c.step < 0, false);
        transport->setCurrentTime(c.from);
        advance(std::abs(c.step));
        EXPECT_NEAR(transport->currentTime(), c.want, 1e-9);
        // Inequality of the two flags works as exclusive or: starting reversed and flipping (true,
        // true) expects the button to end up off.
        EXPECT_EQ(transport->reverseButton()->boolValue(), (c.step < 0) != c.flips);
    }
    // "Once" stays at the out point while the rate stays positive.
    selectLoop(1);
    // The last case left the transport reversed; without this, time would run back from 9.5 and
    // not reach the out point.
    transport->reverseButton()->setBoolValue(false, false);
    transport->setCurrentTime(9.5);
    // 9.5 + 2 is held at 10, and the second tick must neither wrap nor move on from there.
    advance(2);
    advance(2);
    EXPECT_DOUBLE_EQ(transport->currentTime(), 10.0);
}

TEST_F(TransportTest, InAndOutPointsBoundTheLoop)
{
    // The envelope is given as fractions of the range, so over ten seconds the in point is 2 and
    // the out point 6, a loop four seconds long.
    transport->timeSlider()->setMinEnv(0.2, false);
    transport->timeSlider()->setMaxEnv(0.6, false);
    transport->setCurrentTime(5);
    advance(2);   // 7 is 1 past the out point 6: back to 2 + 1
    EXPECT_NEAR(transport->currentTime(), 3.0, 1e-9);
}

TEST_F(TransportTest, ZeroDurationsBecomeAThousandthAtTheNextTick)
{
    transport->setDurationInSeconds(0);
    transport->setDurationInMeasures(-4);
    // A tick with no time elapsed: the setters take zero and negative values as they come, and the
    // tick raises both durations, including the one in measures that free-running time does not
    // use.
    advance(0.0);
    EXPECT_DOUBLE_EQ(transport->durationInSeconds(), 0.001);
    EXPECT_DOUBLE_EQ(transport->durationInMeasures(), 0.001);
}

TEST_F(TransportTest, JumpsWrapRoundTheRange)
{
    // The range is set before the value so that 3 lies within it.
    transport->jumpTimeSlider()->setMaxRange(10);
    transport->jumpTimeSlider()->setValueWithRangedValue(3, false);
    transport->setCurrentTime(9);
    // 9 + 3 = 12, which wraps to 2 in a range of ten.
    transport->jumpFwdUsed();
    EXPECT_NEAR(transport->currentTime(), 2.0, 1e-9);
    // Back over the start: 2 - 3 = -1 wraps to 9, then 9 - 3 = 6.
    transport->jumpBackUsed();
    transport->jumpBackUsed();
    EXPECT_NEAR(transport->currentTime(), 6.0, 1e-9);
}

TEST_F(TransportTest, TypedDurationIsAnExpressionOrANumber)
{
    // The expression is evaluated to 8, and the result goes to both the seconds and the measures.
    transport->measuresDurationUsed("2*4");
    EXPECT_DOUBLE_EQ(transport->durationInSeconds(), 8.0);
    EXPECT_DOUBLE_EQ(transport->durationInMeasures(), 8.0);
    EXPECT_DOUBLE_EQ(transport->duration(), 8.0);

    // Has to exist before the call whose log line it checks. A refused entry keeps the old
    // duration, and the field shows that again.
    PLLogCapture log;
    transport->measuresDurationUsed("abc");
    EXPECT_TRUE(log.has("cant parse string abc"));
    EXPECT_DOUBLE_EQ(transport->durationInSeconds(), 8.0);
    EXPECT_EQ(transport->durationText(), "8");
}

TEST(TransportClock, QuantizedTimeFollowsTheClocksMeasuresAndSyncs)
{
    // Must be set before the transport is created, since the picker is expected to hold TClock
    // from the start.
    MovieClockSeams::clockPluginNames.set([] { return QStringList{"TClock"}; });
    const auto space = OSCAddressSpace::mainAddressSpace();
    const auto node = space->findNodeForAddress("/TClock/Time", true);
    const auto send = [&node](float t) {
        auto msg = OSCMessage::createWithAddress("/TClock/Time");
        msg->addFloat(t);
        node->dispatchMessage(msg);
    };
    // Stays at 0 for the whole test, so any movement comes from the messages sent to the node.
    double now = 0;
    const auto transport = PLTransportControls::create([&now] { return now; });
    EXPECT_EQ(transport->clockPickerPUB()->titleOfSelectedItem(), "TClock");
    EXPECT_EQ(transport->timeMode(), 1) << "a clock exists: quantized from the start";
    EXPECT_EQ(transport->durationUnitsText(), "M:");
    transport->setDurationInMeasures(4);
    EXPECT_DOUBLE_EQ(transport->duration(), 4.0);

    // Before the first tick the current time is the raw reading, not yet wrapped into the four
    // measures.
    send(17.25f);
    EXPECT_DOUBLE_EQ(transport->currentTime(), 17.25);
    transport->advanceTime();
    send(17.75f);
    transport->advanceTime();   // wraps into 0...4
    EXPECT_NEAR(transport->currentTime(), 17.75 - 16, 1e-6);
    transport->rateSlider()->setValueWithRangedValue(2.0, false);
    send(18.0f);
    // The clock moved 18.0 - 17.75 = 0.25 measures, doubled by the rate to 0.5: 1.75 + 0.5 = 2.25.
    transport->advanceTime();
    EXPECT_NEAR(transport->currentTime(), 2.25, 1e-6);
    EXPECT_NEAR(transport->normalizedTime(), 2.25 / 4, 1e-6);

    // Paused ticks keep the last clock time: the first tick after adds the whole pause.
    transport->pauseButton()->setBoolValue(true, false);
    send(18.5f);
    transport->advanceTime();
    EXPECT_NEAR(transport->currentTime(), 2.25, 1e-6);
    transport->pauseButton()->setBoolValue(false, false);
    // The rate at the catch-up tick applies to the whole pause: 18.5 - 18.0 = 0.5 at rate 1 gives
    // 2.75, where rate 2 would give 3.25.
    transport->rateSlider()->setValueWithRangedValue(1.0, false);
    transport->advanceTime();
    EXPECT_NEAR(transport->currentTime(), 2.75, 1e-6);

    // Sync drops the offset built up by rate and pause and takes the clock's own place in the
    // range: 18.5 - 16 = 2.5.
    transport->syncUsed();   // 18.5 of a 4-measure range
    EXPECT_NEAR(transport->currentTime(), 2.5, 1e-6);

    // Picking no clock runs free again, in seconds.
    transport->clockPickerPUB()->selectItemAtIndex(0, false);
    transport->clockPickerUsed();
    EXPECT_EQ(transport->timeMode(), 0);
    EXPECT_EQ(transport->durationUnitsText(), "S:");
    transport->prepareToBeDeleted();
    // The seam is shared by the whole test program; a list left set would offer TClock to
    // transports in later tests.
    MovieClockSeams::clockPluginNames.reset();
}

TEST(TransportClock, QuantizedTimeFollowsATimecodesSeconds)
{
    TimecodePluginSeams::timecodePluginNames.set([] { return QStringList{"TTC"}; });
    const auto space = OSCAddressSpace::mainAddressSpace();
    const auto node = space->findNodeForAddress("/TTC/Timecode", true);
    space->findNodeForAddress("/TTC/FPS", true);
    const auto send = [&node](double t) {
        auto msg = OSCMessage::createWithAddress("/TTC/Timecode");
        msg->addDouble(t);
        node->dispatchMessage(msg);
    };
    const auto transport = PLTransportControls::create([] { return 0.0; });
    // A timecode alone does not turn quantizing on at creation, as a clock does, so the test
    // switches it on below.
    EXPECT_EQ(transport->timeMode(), 0) << "no clock: free-running";
    transport->setDurationInSeconds(10);
    transport->quantizeButton()->setBoolValue(true, false);
    transport->clockPickerPUB()->selectItemWithTitle("TTC", false);
    ASSERT_EQ(transport->clockPickerPUB()->titleOfSelectedItem(), "TTC");
    transport->clockPickerUsed();
    // The two modes are separate: the source mode tells a timecode from a clock, the time mode
    // only says that time is quantized. Hence the units stay in seconds here.
    EXPECT_EQ(transport->sourceTimeMode(), 2);
    EXPECT_EQ(transport->timeMode(), 1);
    EXPECT_EQ(transport->durationUnitsText(), "S:");   // seconds, not measures
    EXPECT_EQ(transport->syncButton()->title(), "Sync");
    EXPECT_DOUBLE_EQ(transport->duration(), 10.0);

    // The first reading sets the start and the second adds 1.5; within ten seconds nothing wraps,
    // so the time equals the reading, and 4.5 / 10 = 0.45.
    send(3.0);
    transport->advanceTime();
    send(4.5);
    transport->advanceTime();
    EXPECT_NEAR(transport->currentTime(), 4.5, 1e-9);
    EXPECT_NEAR(transport->normalizedTime(), 0.45, 1e-9);

    // The snapshot names the timecode; a new transport follows it again.
    const QVariantMap snap = transport->createSnapshot();
    EXPECT_EQ(snap.value("desiredClockReceiverName").toString(), "TTC");
    const auto b = PLTransportControls::create([] { return 0.0; });
    // Loaded while the seam still lists TTC, so the saved name can be matched to a source.
    b->loadSnapshot(snap);
    EXPECT_EQ(b->sourceTimeMode(), 2);
    EXPECT_EQ(b->timeSource()->timeAddress(), "/TTC/Timecode");
    transport->prepareToBeDeleted();
    b->prepareToBeDeleted();
    TimecodePluginSeams::timecodePluginNames.reset();
}

TEST(TransportClock, SnapshotKeepsDurationsAndControls)
{
    const auto a = PLTransportControls::create();
    // These settings differ from a new transport's ten seconds, rate 1 and running state, so the
    // second transport can only have them from the snapshot.
    a->setDurationInSeconds(3.5);
    a->rateSlider()->setValueWithRangedValue(-2.0, false);
    a->pauseButton()->setBoolValue(true, false);
    const QVariantMap snap = a->createSnapshot();
    EXPECT_DOUBLE_EQ(snap.value("durationInSeconds").toDouble(), 3.5);
    const auto b = PLTransportControls::create();
    b->loadSnapshot(snap);
    EXPECT_DOUBLE_EQ(b->durationInSeconds(), 3.5);
    EXPECT_DOUBLE_EQ(b->duration(), 3.5);
    EXPECT_NEAR(b->actualRate(), -2.0, 1e-9);
    EXPECT_TRUE(b->pauseButton()->boolValue());
    a->prepareToBeDeleted();
    b->prepareToBeDeleted();
}

} // namespace

// Which presentation shows timecode: only following a Timecode plugin, at its rate; the duration
// field then reads and shows timecode too.
TEST(TransportClock, TheSMPTEDisplayIsOnOnlyWhileFollowingATimecode)
{
    MovieClockSeams::clockPluginNames.set([] { return QStringList{"SClock"}; });
    TimecodePluginSeams::timecodePluginNames.set([] { return QStringList{"STC"}; });
    const auto space = OSCAddressSpace::mainAddressSpace();
    space->findNodeForAddress("/SClock/Time", true);
    space->findNodeForAddress("/STC/Timecode", true);
    const auto fpsNode = space->findNodeForAddress("/STC/FPS", true);
    const auto transport = PLTransportControls::create([] { return 0.0; });
    // The two durations differ so that duration() shows which of them is in use.
    transport->setDurationInSeconds(90);
    transport->setDurationInMeasures(4);
    const auto& slider = transport->timeSlider();

    struct Case {
        const char* source;
        bool smpte;
        double maxRange;
        const char* units;
    };
    // The clock last: it leaves the seconds' range behind for the free case to bring back.
    for (const Case& c : {Case{"STC", true, 90, "S:"}, Case{"SClock", false, 4, "M:"}, Case{"-", false, 90, "S:"},
                          Case{"STC", true, 90, "S:"}}) {
        SCOPED_TRACE(c.source);
        // Quantize is on in each round, so the picked source alone makes the difference between
        // the rows.
        transport->quantizeButton()->setBoolValue(true, false);
        transport->clockPickerPUB()->selectItemWithTitle(c.source, false);
        transport->clockPickerUsed();
        EXPECT_EQ(transport->SMPTEMode(), c.smpte);
        EXPECT_EQ(slider->SMPTEMode(), c.smpte);
        EXPECT_DOUBLE_EQ(transport->duration(), c.maxRange);
        EXPECT_EQ(transport->durationUnitsText(), c.units);
    }

    // The timecode's rate reaches the slider's display and the field.
    auto rate = OSCMessage::createWithAddress("/STC/FPS");
    // No tick follows: the message by itself must update the rate. At 25 frames, 90 s reads
    // 00:01:30:00.
    rate->addDouble(25);
    fpsNode->dispatchMessage(rate);
    EXPECT_DOUBLE_EQ(transport->SMPTEFPS(), 25);
    EXPECT_DOUBLE_EQ(slider->SMPTEFPS(), 25);
    EXPECT_EQ(transport->durationText(), "00:01:30:00");
    // 61.48 s is one minute, one second and 0.48 * 25 = 12 frames.
    transport->setCurrentTime(61.48);
    EXPECT_EQ(slider->displayValueString(), "00:01:01:12");

    // Typed timecode is read at that rate; what is no timecode is refused and the field restored.
    transport->measuresDurationUsed(" 00:00:12:05 ");
    // Five frames at 25 are 0.2 s, so the entry means 12.2 s. The expected value goes through
    // float because the stored one has float precision, and plain 12.2 would miss it.
    EXPECT_DOUBLE_EQ(transport->durationInSeconds(), double(float(12.2)));
    EXPECT_DOUBLE_EQ(transport->duration(), double(float(12.2)));
    EXPECT_EQ(transport->durationText(), "00:00:12:05");
    PLLogCapture log;
    transport->measuresDurationUsed("soon");
    EXPECT_TRUE(log.has("cant parse string soon"));
    EXPECT_DOUBLE_EQ(transport->durationInSeconds(), double(float(12.2)));
    EXPECT_EQ(transport->durationText(), "00:00:12:05");

    // Back to free-running: numbers again, and the slider shows its plain value.
    transport->quantizeButton()->setBoolValue(false, false);
    transport->quantizeUsed();
    EXPECT_FALSE(slider->SMPTEMode());
    EXPECT_EQ(transport->durationText(), "12.2");
    // The same form of text was accepted a moment ago; it is the mode that decides how the field
    // is read.
    transport->measuresDurationUsed("00:00:20:00");
    EXPECT_TRUE(log.has("cant parse string 00:00:20:00")) << "free-running reads numbers";
    transport->prepareToBeDeleted();
    MovieClockSeams::clockPluginNames.reset();
    TimecodePluginSeams::timecodePluginNames.reset();
}
