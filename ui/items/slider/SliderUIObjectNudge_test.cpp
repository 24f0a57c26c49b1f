/*
 * Drives nudges through a real slider rather than through the step arithmetic alone. One test
 * feeds a table of envelopes, starts and amounts to nudgeByRangedAmount() and reads the resulting
 * ranged value; the other follows nudge objects from creation through trigger, snapshot,
 * reordering and deletion. Sliders are prepared for deletion once their checks are done.
 */
#include "ui/items/slider/SliderUIObject.h"

#include "control/routing/BoolNodeReceiver.h"

#include <gtest/gtest.h>

#include <limits>

namespace {
struct NudgeCase {
    double minEnv, maxEnv;   // positions
    double start;            // range units on 0..10
    double amount;
    bool loop;
    double expected;         // range units
};
} // namespace

TEST(SliderUIObjectNudge, StepsWrapOrStopAtTheEnvelope)
{
    // The envelope is in positions, so 0.2 to 0.6 on 0..10 spans 2 to 6: from 5.5 a nudge of 1
    // reaches 6.5, passes the end by 0.5 and wraps to 2.5.
    const NudgeCase cases[] = {
        {0, 1, 9.5, 1, true, 0.5},     // wraps at once
        {0, 1, 9.5, 1, false, 10},     // stops at the end
        {0, 1, 0.5, -1, true, 9.5},
        {0, 1, 9.5, 0.5, true, 10},    // lands exactly on the end
        {0, 1, 0, 10, true, 10},       // the whole span from the lower end
        {0.2, 0.6, 5.5, 1, true, 2.5}, // inside the envelope only
        {0.2, 0.6, 5.5, 1, false, 6},
        {0, 1, 5, std::numeric_limits<double>::quiet_NaN(), true, 5},
    };
    // A fresh slider per row keeps one row's envelope and loop flag out of the next. The range is
    // set before the start value, because the start is given in range units and needs the range to
    // become a position.
    for (const auto& c : cases) {
        auto slider = SliderUIObject::create();
        slider->setMaxRange(10);
        slider->setMinEnv(c.minEnv, false);
        slider->setMaxEnv(c.maxEnv, false);
        slider->setValueWithRangedValue(c.start, false);
        slider->setNudgeLoopFlag(c.loop);
        slider->nudgeByRangedAmount(c.amount);
        EXPECT_NEAR(slider->rangedValue(), c.expected, 1e-9) << c.start << " + " << c.amount << " loop " << c.loop;
        slider->prepareToBeDeleted();
    }
}

TEST(SliderUIObjectNudge, ListTriggersAndSnapshots)
{
    auto slider = SliderUIObject::create();
    slider->setMaxRange(127);
    auto n = slider->createNewNudge();
    ASSERT_TRUE(n);
    // 12.7 is a tenth of the 0..127 range.
    EXPECT_NEAR(n->nudgeAmount(), 12.7, 1e-12);
    EXPECT_EQ(n->createSnapshot(), (QVariantMap{{"nval", 12.7}}));

    slider->setValueWithRangedValue(50, false);
    n->boolReceiverValueReceived(n->nodeReceiver().get(), false);   // NO does nothing
    EXPECT_NEAR(slider->rangedValue(), 50, 1e-9);
    n->boolReceiverToggleReceived(n->nodeReceiver().get());
    EXPECT_NEAR(slider->rangedValue(), 62.7, 1e-9);

    n->setNudgeAmount(std::numeric_limits<double>::infinity());   // ignored
    n->loadSnapshot(QVariantMap{{"nval", 2.5}});
    EXPECT_DOUBLE_EQ(n->nudgeAmount(), 2.5);
    EXPECT_TRUE(n->nodeReceiver()->defaultState());

    auto second = slider->createNudgeWithRangedAmount(1);
    slider->moveNudge(second, -4);   // clamped to the front
    EXPECT_EQ(slider->nudgeArray().first(), second);
    slider->setNudgeLoopFlag(false);
    const QVariantMap local = slider->createLocalSnapshot();
    EXPECT_EQ(local.value("nudgeArray").toList().size(), 2);
    EXPECT_EQ(local.value("nudgeLoop"), QVariant(false));
    EXPECT_FALSE(slider->defaultState());

    slider->deleteNudge(second);
    EXPECT_TRUE(second->deleted());
    slider->resetToDefault(false);
    EXPECT_TRUE(n->deleted());
    EXPECT_TRUE(slider->nudgeLoopFlag());
    EXPECT_TRUE(slider->defaultState());
    slider->prepareToBeDeleted();
}
