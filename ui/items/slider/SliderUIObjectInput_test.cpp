/*
 * Tests how a slider takes its input: timed ramps, soft takeover between the mouse and an OSC
 * source, logarithmic ranges and the conversion of old snapshots. The fixture replaces the
 * smoothing clock with a plain variable, so a test advances time by assignment and then steps the
 * ramp itself. OSC values travel through the main address space to a real receiver on the slider.
 * Many tests are tables whose rows run in order on one slider, so a row can depend on the state
 * the previous one left.
 */
#include "ui/items/slider/SliderUIObject.h"

#include "control/routing/SliderFloatNodeReceiver.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "tests/ItemTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Compared exactly, so it must stay a value that no table uses as a real request, received value
// or mouse position.
constexpr double kNone = -2.0;   // a step that only advances the clock

class SliderInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The takeover settings are static and outlive the test's slider; TearDown puts them back
        // so that no mode leaks into the next test.
        saved = SliderUIObject::softTakeoverSettings();
        // The lambda reads the member at each call, so assigning to now is enough to move the
        // slider's time.
        slider->setSmoothClock([this] { return now; });
    }
    void TearDown() override
    {
        SliderUIObject::setSoftTakeoverSettings(saved);
        slider->prepareToBeDeleted();
        // Every address made by listen() lies under this node, so one call covers whatever leaves
        // the test used.
        OSCAddressSpace::mainAddressSpace()->setNode(nullptr, QStringLiteral("/OSC/slIn"));
    }

    // An enabled OSC receiver on the value; returns the address to send to.
    QString listen(const char* leaf)
    {
        const QString address = QStringLiteral("/OSC/slIn/") + QLatin1String(leaf);
        auto r = std::dynamic_pointer_cast<SliderFloatNodeReceiver>(slider->createNewReceiver());
        r->setSrcString(address);
        r->setEnabled(true);
        return address;
    }
    static void send(const QString& address, double v)
    {
        auto msg = OSCMessage::createWithAddress(address);
        // The value is narrowed to float: 0.8 arrives about 1e-8 off. Tests therefore compare such
        // values to within 1e-6, and use 0.0625 or 0.75, which a float holds exactly, where
        // equality matters.
        msg->addFloat(float(v));
        OSCAddressSpace::mainAddressSpace()->dispatchMessage(msg);
    }
    void modes(int hw, int ds)
    {
        SliderUIObject::SoftTakeoverSettings s;
        s.hwMode = hw;
        s.dsMode = ds;
        SliderUIObject::setSoftTakeoverSettings(s);
    }

    // Seconds, as the smoothing clock reports them.
    double now = 0.0;
    SliderUIObject::SoftTakeoverSettings saved;
    std::shared_ptr<SliderUIObject> slider = SliderUIObject::create();
};

// One row of a ramp: the clock is set first, then the request is made, then the ramp is stepped
// once.
struct RampStep {
    double time;
    double request;   // kNone: no request at this step
    double expected;  // the value after the request and one ramp step
};

// Without explicit bounds the envelope is the full 0 to 1 and does not limit the ramp.
struct RampCase {
    const char* name;
    double start;
    std::vector<RampStep> steps;
    double minEnv = 0.0, maxEnv = 1.0;
};

} // namespace

TEST_F(SliderInputTest, TheRampMovesAtOneSpanPerDurationAndLandsOnTheDestination)
{
    // With a duration of 2 the speed is 1 / 2 = 0.5 per second. In the third case the value is 0.5
    // at 1.0 s when the destination becomes 0.2; at 1.2 s it has moved 0.2 * 0.5 = 0.1 down to
    // 0.4, and it arrives at 1.6 s, before the last row looks.
    const RampCase cases[] = {
        {"whole span in 2 s", 0.0, {{0.0, 1.0, 0.0}, {1.0, kNone, 0.5}, {2.0, kNone, 1.0}, {3.0, kNone, 1.0}}},
        {"a tenth in 0.2 s", 0.5, {{0.0, 0.6, 0.5}, {0.1, kNone, 0.55}, {0.2, kNone, 0.6}, {0.5, kNone, 0.6}}},
        {"a new request only moves the destination", 0.0,
         {{0.0, 1.0, 0.0}, {1.0, kNone, 0.5}, {1.0, 0.2, 0.5}, {1.2, kNone, 0.4}, {2.0, kNone, 0.2}}},
        {"above the envelope: ends at its upper bound", 0.4,
         {{0.0, 0.9, 0.4}, {0.2, kNone, 0.5}, {0.4, kNone, 0.6}, {1.0, kNone, 0.6}}, 0.2, 0.6},
        {"below the envelope: ends at its lower bound", 0.5,
         {{0.0, 0.0, 0.5}, {0.2, kNone, 0.4}, {0.4, kNone, 0.3}, {1.0, kNone, 0.3}}, 0.3, 0.8},
        {"the envelope already holds the value there: no ramp", 0.6, {{0.0, 0.9, 0.6}, {0.2, kNone, 0.6}}, 0.2, 0.6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Smoothing is off while a case is set up, so the start value applies at once instead of
        // becoming a ramp.
        slider->setSmoothDuration(0);
        // The envelope is opened fully first, so that bounds left by the previous case cannot
        // interfere with the new ones.
        slider->setMinEnv(0.0);
        slider->setMaxEnv(1.0);
        slider->setMinEnv(c.minEnv);
        slider->setMaxEnv(c.maxEnv);
        slider->setDoubleValue(c.start, false);
        slider->setSmoothDuration(2);
        for (const auto& s : c.steps) {
            now = s.time;
            if (s.request != kNone)
                slider->setDoubleValue(s.request, true);
            slider->evalSmoothing();
            EXPECT_NEAR(slider->doubleValue(), s.expected, 1e-9) << "at " << s.time;
        }
        // One more step after the last row: by then the ramp must have ended, not merely have
        // reached its value.
        slider->evalSmoothing();
        EXPECT_FALSE(slider->sliderMayBeSmoothing());
    }
    slider->setMinEnv(0.0);
    slider->setMaxEnv(1.0);
    // Skipping the ramp sets at once and ends a running one.
    slider->setDoubleValue(0.9, true);
    // The slider rests at 0.6 after the last case and its duration is still 2, so the request for
    // 0.9 has to start a ramp.
    EXPECT_TRUE(slider->sliderMayBeSmoothing());
    slider->setLastReceivedMouseValue(0.4, true);
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 0.4);
    EXPECT_FALSE(slider->sliderMayBeSmoothing());
}

TEST_F(SliderInputTest, ARampBeyondTheEnvelopeComesToRestAndKeepsTheRequest)
{
    auto counter = std::make_shared<ActionCounter>();
    counter->attach(*slider, counter);
    slider->setMaxEnv(0.6);
    slider->setDoubleValue(0.4, false);
    slider->setSmoothDuration(2);
    slider->setDoubleValue(0.9, true);
    // At 0.5 per second the way from 0.4 to the bound at 0.6 takes 0.4 s, or 24 ticks; the other
    // 36 run at rest.
    for (int tick = 1; tick <= 60; ++tick) {   // a second of ticks
        now = tick / 60.0;
        slider->evalSmoothing();
    }
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 0.6);
    EXPECT_FALSE(slider->sliderMayBeSmoothing());
    // Taken once the ramp is at rest, so any later action would show as a difference.
    const int fired = counter->count;
    for (int tick = 61; tick <= 120; ++tick) {
        now = tick / 60.0;
        slider->evalSmoothing();
    }
    EXPECT_EQ(counter->count, fired) << "a ramp at rest fires nothing";
    // The envelope limits the value but not the remembered request, and that request is what the
    // ramp resumes towards below.
    EXPECT_DOUBLE_EQ(slider->lastInputValue(), 0.9);
    // Widening the envelope ramps on towards the request.
    slider->setMaxEnv(1.0);
    // The remaining 0.3 takes 0.6 s, or 36 of these 120 ticks.
    for (int tick = 121; tick <= 240; ++tick) {
        now = tick / 60.0;
        slider->evalSmoothing();
    }
    EXPECT_NEAR(slider->doubleValue(), 0.9, 1e-9);
    EXPECT_FALSE(slider->sliderMayBeSmoothing());
}

TEST_F(SliderInputTest, GlobalSmoothingIsFollowedAndStoredAsAFlag)
{
    // The global duration is static as well and the fixture does not save it, so this test
    // restores it at the end.
    const double before = SliderUIObject::sliderGlobalSmooth();
    slider->setSmoothDuration(3);
    EXPECT_EQ(slider->createLocalSnapshot().value("smth").toDouble(), 3.0);
    slider->setSmoothUseGlobalDuration(true);
    SliderUIObject::setSliderGlobalSmooth(1.5);
    EXPECT_DOUBLE_EQ(slider->smoothDuration(), 1.5);
    slider->setSmoothDuration(7);   // ignored while following
    EXPECT_DOUBLE_EQ(slider->smoothDuration(), 1.5);
    // While following, the snapshot holds the flag in place of a duration; a stored number would
    // go stale when the global one changes.
    const QVariantMap snap = slider->createLocalSnapshot();
    EXPECT_TRUE(snap.value("glSmth").toBool());
    EXPECT_FALSE(snap.contains("smth"));

    auto copy = SliderUIObject::create();
    // Three loads into one slider: an own duration, then the flag, then neither. The last shows
    // that absent keys reset the earlier state rather than leave it.
    copy->loadLocalSnapshot({{"val", 0.5}, {"smth", 2}}, false);
    EXPECT_DOUBLE_EQ(copy->smoothDuration(), 2.0);
    copy->loadLocalSnapshot(snap, false);
    EXPECT_TRUE(copy->smoothUseGlobalDuration());
    copy->loadLocalSnapshot({{"val", 0.5}}, false);   // neither key: both off
    EXPECT_FALSE(copy->smoothUseGlobalDuration());
    EXPECT_DOUBLE_EQ(copy->smoothDuration(), 0.0);
    copy->prepareToBeDeleted();
    SliderUIObject::setSliderGlobalSmooth(before);
}

TEST_F(SliderInputTest, PickUpWaitsForTheSourceToReachTheMouse)
{
    modes(2, 0);
    const QString address = listen("pick");
    // The source reports 0.6 before the mouse releases at 0.30, so the two are well apart when
    // takeover is armed.
    send(address, 0.6);
    slider->setLastReceivedMouseValue(0.30);
    slider->setSoftTakeoverFlag(true);
    ASSERT_TRUE(slider->softTakeoverFlag());
    // Mouse values whose distance to 0.0625 (exact as a float) is exactly the tolerance, and
    // a hair more.
    const double atTolerance = 0.0625 - 0.05;
    // nextafter gives the smallest double above 0.05, which puts this mouse value just outside the
    // tolerance.
    const double pastTolerance = 0.0625 - std::nextafter(0.05, 1.0);
    // The order of rows matters. 0.80 and 0.50 are 0.5 and 0.2 away from 0.30 and are held back;
    // 0.33 is 0.03 away, is picked up and disarms; after that 0.90 passes with no distance check.
    // The last two rows arm again for themselves.
    const struct {
        double incoming, expected;
        bool armed;
        double rearmAt = kNone;   // a mouse value released (and armed) before the value comes
    } cases[] = {
        {0.80, 0.30, true},
        {0.50, 0.30, true},
        {std::nan(""), 0.30, true},                                 // refused outright
        {std::numeric_limits<double>::infinity(), 0.30, true},
        {0.33, 0.33, false},                                        // within the tolerance
        {0.90, 0.90, false},
        {0.0625, pastTolerance, true, pastTolerance},
        {0.0625, 0.0625, false, atTolerance},                       // at the tolerance: picked up
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.incoming);
        if (c.rearmAt != kNone) {
            slider->setLastReceivedMouseValue(c.rearmAt);
            slider->setSoftTakeoverFlag(true);
        }
        send(address, c.incoming);
        EXPECT_NEAR(slider->doubleValue(), c.expected, 1e-6);
        EXPECT_EQ(slider->softTakeoverFlag(), c.armed);
    }
    // Left by the last row; the float holds it exactly, so equality is right.
    EXPECT_EQ(slider->lastReceivedMIDIOSCValue(), 0.0625);
    // OSC input counts as the hardware source here, so the other source still reads as having
    // received nothing.
    EXPECT_EQ(slider->lastReceivedDSValue(), -1.0);
}

TEST_F(SliderInputTest, JumpModeReturnsToTheSourceAndNeverArms)
{
    modes(1, 0);
    const QString address = listen("jump");
    const struct {
        const char* what;
        double received;   // kNone: nothing received yet
        double expected;
    } cases[] = {
        {"nothing received yet: the mouse value stays", kNone, 0.3},
        {"back to the source", 0.8, 0.8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.received != kNone)
            send(address, c.received);
        slider->setLastReceivedMouseValue(0.3);
        // In this mode the request to arm does the work itself: the slider goes from 0.3 back to
        // the 0.8 last received, and the flag stays down.
        slider->setSoftTakeoverFlag(true);
        EXPECT_NEAR(slider->doubleValue(), c.expected, 1e-6);
        EXPECT_FALSE(slider->softTakeoverFlag());
    }
}

TEST_F(SliderInputTest, GlideStepsTowardsTheSourceAtItsSpeed)
{
    modes(3, 0);
    const QString address = listen("glide");
    send(address, 0.75);   // exact as a float
    slider->setLastReceivedMouseValue(0.25);
    slider->setSoftTakeoverFlag(true);
    // The distance of 0.5 is covered in steps of 0.05: nine steps give 0.25 + 0.45 = 0.70 and the
    // tenth arrives.
    for (int i = 0; i < 9; ++i)
        slider->evalSoftTakeoverGlide();
    EXPECT_NEAR(slider->doubleValue(), 0.70, 1e-9);
    EXPECT_TRUE(slider->softTakeoverFlag());
    slider->evalSoftTakeoverGlide();
    // Exact equality: the last step must land on the source value itself, without rounding left
    // from the additions.
    EXPECT_EQ(slider->doubleValue(), 0.75);
    EXPECT_FALSE(slider->softTakeoverFlag());
}

TEST_F(SliderInputTest, AGlideEndsWhereTheEnvelopeHoldsTheValue)
{
    modes(3, 0);
    const QString address = listen("glideEnv");
    send(address, 0.75);
    slider->setLastReceivedMouseValue(0.25);
    slider->setSoftTakeoverFlag(true);
    // Narrowed only after arming, so the glide is already under way towards 0.75 when the bound
    // drops to 0.5.
    slider->setMaxEnv(0.5, false);   // the source now lies beyond the envelope
    auto counter = std::make_shared<ActionCounter>();
    counter->attach(*slider, counter);
    // Five steps of 0.05 lead from 0.25 to the bound at 0.5, where the flag must drop although the
    // source was not reached.
    for (int i = 0; i < 5; ++i)
        slider->evalSoftTakeoverGlide();
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 0.5);
    EXPECT_FALSE(slider->softTakeoverFlag());
    const int fired = counter->count;
    // A glide that stayed armed at the bound could fire on each of these steps.
    for (int i = 0; i < 60; ++i)
        slider->evalSoftTakeoverGlide();
    EXPECT_EQ(counter->count, fired);
}

TEST_F(SliderInputTest, GlideWithNothingReceivedOnlyDisarms)
{
    modes(3, 0);
    listen("silent");
    slider->setLastReceivedMouseValue(0.3);
    slider->setSoftTakeoverFlag(true);
    // Unlike jump mode, glide does arm with nothing received; the first step then finds no target
    // and gives up.
    ASSERT_TRUE(slider->softTakeoverFlag());
    slider->evalSoftTakeoverGlide();
    EXPECT_FALSE(slider->softTakeoverFlag());
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 0.3);
}

TEST_F(SliderInputTest, NothingArmsWithoutAnEnabledReceiver)
{
    modes(2, 2);
    // -1 means that no receiver is enabled; with both modes set, only that absence can keep the
    // flag down.
    EXPECT_EQ(slider->enabledReceiverSrcMask(), -1);
    slider->setSoftTakeoverFlag(true);
    EXPECT_FALSE(slider->softTakeoverFlag());
}

TEST(SliderUIObjectLogRange, RangesWithoutAZeroSplitStayFinite)
{
    // The offset form shifts the range to start at 1 and takes the logarithm there. For -10 to 0
    // the shift is 11, giving 1 to 11; the middle is sqrt(1 * 11), less 11, about -7.68. For -20
    // to -5 the shift is 21, giving 1 to 16, so the middle is 4 - 21 = -17.
    const struct {
        double minimum, maximum, position, ranged;
    } cases[] = {
        {-10, 0, 0.0, -10},                    // upper bound at zero: the offset form
        {-10, 0, 1.0, 0},
        {-10, 0, 0.5, std::sqrt(11.0) - 11},
        {-20, -5, 1.0, -5},                    // both bounds negative
        {-20, -5, 0.5, std::sqrt(16.0) - 21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum << " p " << c.position);
        // Each row is checked in both directions, so the two functions must be inverses of each
        // other.
        EXPECT_NEAR(SliderUIObject::SliderValueForNormalizedPosition(1, c.position, c.minimum, c.maximum), c.ranged, 1e-9);
        EXPECT_NEAR(SliderUIObject::SliderNormalizedPositionForValue(1, c.ranged, c.minimum, c.maximum), c.position, 1e-9);
    }
    // No logarithm: below the range, or an inverted range.
    EXPECT_EQ(SliderUIObject::SliderNormalizedPositionForValue(1, -50, -10, 0), 0.0);
    EXPECT_EQ(SliderUIObject::SliderNormalizedPositionForValue(1, 5, 10, 2), 0.0);
    EXPECT_EQ(SliderUIObject::SliderValueForNormalizedPosition(1, 0.5, 10, 2), 10.0);
}

TEST(SliderUIObjectOldFormat, OldDictionariesConvertToCurrentKeys)
{
    EXPECT_TRUE(SliderUIObject::_isB7SnapDict({{"behaviorFlag", 0}}));
    EXPECT_FALSE(SliderUIObject::_isB7SnapDict({{"val", 0.5}}));
    EXPECT_FALSE(SliderUIObject::_convertB7SnapDict({{"val", 0.5}}));
    // An envelope of 0 to 1 is the default and is dropped in conversion; 0.1 to 0.9 is kept under
    // the new key names.
    const struct {
        QVariantMap old, converted;
    } cases[] = {
        {{{"behaviorFlag", 0}}, {}},
        {{{"behaviorFlag", 0}, {"value", 0.25}, {"minenv", 0.0}, {"maxenv", 1.0}}, {{"val", 0.25}}},
        {{{"behaviorFlag", 0}, {"value", 0.25}, {"minenv", 0.1}, {"maxenv", 0.9}},
         {{"val", 0.25}, {"minEnv", 0.1}, {"maxEnv", 0.9}}},
    };
    for (const auto& c : cases) {
        auto converted = SliderUIObject::_convertB7SnapDict(c.old);
        // An assertion rather than an expectation, because the result is dereferenced next.
        ASSERT_TRUE(converted);
        converted->remove("rcvrs");   // the receiver part is the float receiver's own conversion
        EXPECT_EQ(*converted, c.converted);
    }
}
