/*
 * Puts a fresh button through single calls from a table and compares its final value and its count
 * of fired actions, then follows toggles and momentary buttons through saving, loading and
 * resetting. The second test reuses its buttons from step to step, so its order matters.
 */
#include "ui/items/ButtonUIObject.h"

#include "tests/ItemTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
// One row: `set` runs on a new button of the given type, so `value` and `fired` are counted from
// off and zero.
struct ValueCase {
    const char* what;
    qint64 type;
    std::function<void(ButtonUIObject&)> set;
    bool value;   // afterwards
    int fired;    // actions
};
} // namespace

TEST(ButtonUIObject, TogglesLatchMomentaryButtonsOnlyFire)
{
    // First row traced: 3 > 0 becomes setBoolValue(true, true), the stored false changes to true,
    // and bang() runs once.
    const ValueCase cases[] = {
        {"toggle int 3 on, with output", 1, [](ButtonUIObject& b) { b.setIntValue(3); }, true, 1},
        {"toggle int 0 off, no output", 1, [](ButtonUIObject& b) { b.setIntValue(0, false); }, false, 0},
        {"toggle double 0.5 is on", 1, [](ButtonUIObject& b) { b.setFloatValue(0.5, false); }, true, 0},
        {"toggle double NaN is dropped", 1, [](ButtonUIObject& b) { b.setFloatValue(std::nan("")); }, false, 0},
        {"toggle() flips and fires", 1, [](ButtonUIObject& b) { b.toggle(); }, true, 1},
        {"momentary press fires, stays off", 0, [](ButtonUIObject& b) { b.setBoolValue(true); }, false, 1},
        {"momentary release does nothing", 0, [](ButtonUIObject& b) { b.setBoolValue(false); }, false, 0},
        {"momentary toggle() fires", 0, [](ButtonUIObject& b) { b.toggle(); }, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto b = ButtonUIObject::create();
        b->setButtonType(c.type);
        auto counter = std::make_shared<ActionCounter>();
        counter->attach(*b, counter);
        c.set(*b);
        EXPECT_EQ(b->boolValue(), c.value);
        EXPECT_EQ(counter->count, c.fired);
        b->prepareToBeDeleted();
    }
}

TEST(ButtonUIObject, SnapshotHoldsTheValueOfTogglesOnly)
{
    auto toggle = ButtonUIObject::create();
    toggle->setButtonType(1);
    EXPECT_TRUE(toggle->defaultState());
    toggle->setBoolValue(true, false);
    EXPECT_FALSE(toggle->defaultState());
    const QVariantMap saved = toggle->createSnapshot();
    // The exact match also shows that the default velocities 127 and 0 write no keys.
    EXPECT_EQ(saved, (QVariantMap{{"val", true}}));

    auto copy = ButtonUIObject::create();
    copy->setButtonType(1);
    copy->loadSnapshot(saved, false);
    EXPECT_TRUE(copy->boolValue());
    EXPECT_EQ(copy->createSnapshot(), saved);
    copy->resetToDefault(false);
    EXPECT_FALSE(copy->boolValue());
    EXPECT_TRUE(copy->defaultState());

    auto momentary = ButtonUIObject::create();
    // The type is still 0 here, so "val" is ignored on loading.
    momentary->loadSnapshot({{"val", true}});
    EXPECT_FALSE(momentary->boolValue());
    EXPECT_TRUE(momentary->createSnapshot().isEmpty());

    // Echo velocities: written only when not the defaults; out-of-range ones are refused.
    momentary->loadSnapshot({{"echNOn", 100}});
    // 100 differs from 127 and is written; the absent "echNOff" reads as 0, its default, and is
    // left out.
    EXPECT_EQ(momentary->createSnapshot(), (QVariantMap{{"echNOn", 100}}));
    // Both values lie outside 0 to 127 and fall back to 127 and 0, which also replaces the 100
    // loaded before.
    momentary->loadSnapshot({{"echNOn", 1000}, {"echNOff", -4}});
    EXPECT_TRUE(momentary->createSnapshot().isEmpty());
    for (auto& b : {toggle, copy, momentary})
        b->prepareToBeDeleted();
}
