// The scratch slider with its item: dragging moves the linked time slider at the user's
// sensitivity within its envelope, with or without a scratch delegate, and the item's nudges
// become the delegate's time nudges.
#include "platform/foundation/UserDefaults.h"
#include "ui/controls/ScratchSliderControl.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/slider/ScratchSliderUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Records what the control tells its delegate. The began and ended calls go into one list, so
// their order can be checked; times and nudges have lists of their own. lastControl is only
// compared with the control's handle, never dereferenced.
struct Recorder : ScratchSliderControlDelegate {
    bool takesNudges = true;
    std::vector<std::string> calls;
    std::vector<double> times, nudges;
    ScratchSliderControlProtocol* lastControl = nullptr;
    void scratchSliderBeganScratching(ScratchSliderControlProtocol* c) override
    {
        calls.push_back("began");
        lastControl = c;
    }
    void scratchSliderScratchedToTime(ScratchSliderControlProtocol* c, double t) override
    {
        times.push_back(t);
        lastControl = c;
    }
    void scratchSliderEndedScratching(ScratchSliderControlProtocol*) override { calls.push_back("ended"); }
    bool scratchSliderTakesNudges() const override { return takesNudges; }
    void scratchSliderNudgedByTime(ScratchSliderControlProtocol* c, double s) override
    {
        nudges.push_back(s);
        lastControl = c;
    }
};

// sendEvent delivers at once, so a test can check the result on the next line. Only x varies: y
// stays at 5, inside the 20 pixel high control. A release reports no button held, as Qt does for a
// real one.
void mouse(QWidget* w, QEvent::Type type, double x, Qt::MouseButton button = Qt::LeftButton)
{
    QMouseEvent e(type, QPointF(x, 5), w->mapToGlobal(QPointF(x, 5)), button,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// The item factories are set before any member is made.
struct SetUp {
    SetUp() { UIItemsSetUp::classSetUp(); }
};

// Inherits from SetUp because a base is constructed before the members: the initialisers of time,
// pause and control run before this constructor's body, so a call there would come too late.
struct Rig : SetUp {
    Rig()
    {
        time->setMaxRange(20);
        time->setValueWithRangedValue(3, false);
        pause->setButtonType(1);
        control.resize(200, 20);
        control.setTimeSlider(time);
        control.setPauseButton(pause);
    }
    ~Rig()
    {
        // The standard defaults outlive the Rig; a sensitivity of 2 left behind would turn the 180
        // pixels per second that another test counts on into 360.
        UserDefaults::standardUserDefaults().removeObjectForKey("MirxScratchSensitivity");
        time->prepareToBeDeleted();
        pause->prepareToBeDeleted();
    }
    std::shared_ptr<SliderUIObject> time = SliderUIObject::create();
    std::shared_ptr<ButtonUIObject> pause = ButtonUIObject::create();
    // The last member, so it is destroyed first, while time and pause still exist.
    ScratchSliderControl control;
};

} // namespace

TEST(ScratchSliderControl, DragsTheTimeSliderWithADelegate)
{
    Rig rig;
    auto recorder = std::make_shared<Recorder>();
    rig.control.setScratchDelegate(recorder);
    ASSERT_NE(std::dynamic_pointer_cast<ScratchSliderUIObject>(rig.control.myObject()), nullptr) << "its item is a scratch item";
    int outputs = 0;
    rig.time->setAction([&](const std::shared_ptr<MirxObject>&, const PLUISender&) { ++outputs; });
    const double sliderValue = rig.control.myObject()->doubleValue();

    mouse(&rig.control, QEvent::MouseButtonPress, 10);
    ASSERT_TRUE(rig.control.scratching());
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"began"});
    EXPECT_EQ(recorder->lastControl, rig.control.scratchHandle());
    // From x 10 to 190 is 180 pixels, one second, added to the 3 seconds the slider stood at: 4.
    mouse(&rig.control, QEvent::MouseMove, 190);
    ASSERT_EQ(recorder->times.size(), 1u);
    EXPECT_NEAR(recorder->times.back(), 4, 1e-9) << "180 pixels at sensitivity 1: one second";
    EXPECT_NEAR(rig.time->rangedValue(), 4, 1e-9);
    EXPECT_EQ(outputs, 0) << "the delegate moves the movie; the time slider only shows it";
    // Each movement counts from where the press held the cursor.
    mouse(&rig.control, QEvent::MouseMove, 10 - 100 * 180);
    EXPECT_NEAR(recorder->times.back(), 0, 1e-9) << "held to the envelope";
    mouse(&rig.control, QEvent::MouseButtonRelease, 10);
    EXPECT_FALSE(rig.control.scratching());
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"began", "ended"}));
    EXPECT_FALSE(rig.pause->boolValue()) << "with a delegate the pause button is left alone";
    EXPECT_DOUBLE_EQ(rig.control.myObject()->doubleValue(), sliderValue) << "the scratch slider itself does not move";
}

TEST(ScratchSliderControl, WithoutADelegateItSeeksAndPausesWhileScratching)
{
    Rig rig;
    // Sensitivity 2 doubles the pixels for a second from 180 to 360, which makes the drag finer.
    UserDefaults::standardUserDefaults().setObject(qint64(2), "MirxScratchSensitivity");
    rig.time->setMinEnv(0.1, false);   // 2 s
    int outputs = 0;
    rig.time->setAction([&](const std::shared_ptr<MirxObject>&, const PLUISender&) { ++outputs; });
    // Both starting states are tried, since a release that simply switched pause off would pass
    // with false alone.
    for (const bool pausedBefore : {false, true}) {
        SCOPED_TRACE(pausedBefore);
        rig.pause->setBoolValue(pausedBefore, false);
        rig.time->setValueWithRangedValue(3, false);
        // Counted afresh, so that the check after the first move sees that move's output and not
        // the earlier pass's.
        outputs = 0;
        mouse(&rig.control, QEvent::MouseButtonPress, 10);
        EXPECT_DOUBLE_EQ(rig.control.pixelsPerSecond(), 360);
        EXPECT_TRUE(rig.pause->boolValue()) << "paused while scratched";
        mouse(&rig.control, QEvent::MouseMove, 10 + 360);
        EXPECT_NEAR(rig.time->rangedValue(), 4, 1e-9);
        EXPECT_EQ(outputs, 1) << "the time slider seeks";
        // Ten seconds back from the 3 at the press would be -7; the lower end at 0.1 of the 20
        // second range holds it at 2.
        mouse(&rig.control, QEvent::MouseMove, 10 - 10 * 360);
        EXPECT_NEAR(rig.time->rangedValue(), 2, 1e-9) << "held to the in point";
        mouse(&rig.control, QEvent::MouseButtonRelease, 10);
        EXPECT_EQ(rig.pause->boolValue(), pausedBefore) << "the pause button as it was";
    }
}

TEST(ScratchSliderControl, NudgesBecomeTimeNudgesOfTheDelegate)
{
    Rig rig;
    auto recorder = std::make_shared<Recorder>();
    rig.control.setScratchDelegate(recorder);
    const auto item = std::dynamic_pointer_cast<ScratchSliderUIObject>(rig.control.myObject());
    ASSERT_NE(item, nullptr);
    const double before = item->doubleValue();
    // 0.5 reaches the delegate, while NaN and infinity are dropped before it, so one entry is
    // recorded; the item's own value stays as it was.
    item->nudgeByRangedAmount(0.5);
    item->nudgeByRangedAmount(std::nan(""));
    item->nudgeByRangedAmount(INFINITY);
    EXPECT_EQ(recorder->nudges, std::vector<double>{0.5}) << "only finite amounts";
    EXPECT_EQ(recorder->lastControl, rig.control.scratchHandle());
    EXPECT_DOUBLE_EQ(item->doubleValue(), before);

    // A delegate that takes no nudges, or none at all: the slider nudges its own value.
    recorder->takesNudges = false;
    // The delegate is still set but declines, so the item adds 0.25 to its own value; the later
    // nudge of -0.25, with no delegate, brings it back.
    item->nudgeByRangedAmount(0.25);
    EXPECT_NEAR(item->doubleValue(), before + 0.25, 1e-9);
    rig.control.setScratchDelegate({});
    item->nudgeByRangedAmount(-0.25);
    EXPECT_NEAR(item->doubleValue(), before, 1e-9);

    // Bound to another scratch item (a player's), the control hands that one its handle.
    const auto other = ScratchSliderUIObject::create();
    other->addView(&rig.control);
    EXPECT_EQ(other->scratchControl().get(), rig.control.scratchHandle());
    // The control outlives other, so it is taken off before the item is torn down.
    other->removeView(&rig.control);
    other->prepareToBeDeleted();
}

TEST(ScratchSliderControl, ARightPressInspectsAndDoesNotScratch)
{
    Rig rig;
    const auto item = rig.control.myObject();
    // The flag must be off beforehand, or the check after the press would prove nothing.
    ASSERT_FALSE(item->inspected());
    mouse(&rig.control, QEvent::MouseButtonPress, 10, Qt::RightButton);
    EXPECT_TRUE(item->inspected());
    EXPECT_FALSE(rig.control.scratching());
    mouse(&rig.control, QEvent::MouseButtonRelease, 10, Qt::RightButton);
    item->setInspected(false);
}
