/*
 * Puts button items through setters, snapshots, receivers, presets and data-source drops, and
 * checks the value, the number of actions fired and the flags they end up with. The table-driven
 * tests build their state per row and name the row through SCOPED_TRACE, so a failure tells which
 * case broke. The soft takeover modes are static and shared between buttons, so the tests that set
 * them hold a guard that puts them back to 0. Buttons are torn down with prepareToBeDeleted() once
 * a test or row is done with them.
 */
#include "ui/items/button/ButtonUIObject.h"

#include "control/routing/BoolNodeReceiver.h"
#include "tests/ItemTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

#include <cmath>

namespace {
// One row: `set` acts on a new button of the given type, 1 for a toggle and 0 for a momentary
// button, and the two results are read after it returns.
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
    // The second argument false means no output: the value still changes but no action fires. The
    // NaN row leaves output on, so its count of 0 shows that the input was dropped before anything
    // fired.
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
        // The counter is attached after the type is set, so it counts what the row's setter fires
        // and nothing from the setup.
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
    // For a toggle the default state means off. Turning it on ends the default state even when the
    // change is made without output.
    auto toggle = ButtonUIObject::create();
    toggle->setButtonType(1);
    EXPECT_TRUE(toggle->defaultState());
    toggle->setBoolValue(true, false);
    EXPECT_FALSE(toggle->defaultState());
    const QVariantMap saved = toggle->createSnapshot();
    // The whole map is compared, so this also pins that settings still at their defaults add no
    // keys.
    EXPECT_EQ(saved, (QVariantMap{{"val", true}}));

    auto copy = ButtonUIObject::create();
    copy->setButtonType(1);
    // Loading without output still sets the value, and a second snapshot must equal the first, so
    // storing and loading lose nothing.
    copy->loadSnapshot(saved, false);
    EXPECT_TRUE(copy->boolValue());
    EXPECT_EQ(copy->createSnapshot(), saved);
    copy->resetToDefault(false);
    EXPECT_FALSE(copy->boolValue());
    EXPECT_TRUE(copy->defaultState());

    // No type is set here: a new button acts as a momentary one, so a stored "val" does not turn
    // it on and none is written back.
    auto momentary = ButtonUIObject::create();
    momentary->loadSnapshot({{"val", true}});
    EXPECT_FALSE(momentary->boolValue());
    EXPECT_TRUE(momentary->createSnapshot().isEmpty());

    // Echo velocities: written only when not the defaults; out-of-range ones are refused.
    momentary->loadSnapshot({{"echNOn", 100}});
    EXPECT_EQ(momentary->createSnapshot(), (QVariantMap{{"echNOn", 100}}));
    // Refused velocities do not leave the earlier 100 in place: the snapshot is empty again, so
    // both values are back at their defaults.
    momentary->loadSnapshot({{"echNOn", 1000}, {"echNOff", -4}});
    EXPECT_TRUE(momentary->createSnapshot().isEmpty());
    for (auto& b : {toggle, copy, momentary})
        b->prepareToBeDeleted();
}

namespace {
// Reaches the receiver callbacks the way a receiver thread would.
struct ProbeButton : ButtonUIObject {
    // The shared_ptr takes ownership before generalInit() runs, so the set-up already works on an
    // object that is owned by a shared_ptr.
    static std::shared_ptr<ProbeButton> make()
    {
        std::shared_ptr<ProbeButton> b(new ProbeButton());
        b->generalInit();
        return b;
    }
    // Hands a value straight to the callback, so a test chooses the receiver and the order of
    // values without sending any messages.
    void receive(BoolNodeReceiver* r, bool v) { _boolReceived(r, v); }
};

// Adds an enabled receiver that passes its value on instead of flipping the button.
// Toggle-on-input has to be off because such receivers are left out of enabledReceiverSrcMask(),
// and soft takeover would then not arm. The button lists the new receiver itself, so callers may
// ignore the result.
std::shared_ptr<BoolNodeReceiver> addPlainReceiver(ButtonUIObject& b, const QString& src)
{
    auto r = std::dynamic_pointer_cast<BoolNodeReceiver>(b.createNewReceiver());
    r->setToggleOnInputFlag(false);
    r->setSrcString(src);
    r->setEnabled(true);
    return r;
}

// Resets both modes in its destructor, so they are restored even when a test returns early.
// Otherwise a mode left at 2 would hold back values in later tests.
struct ModeGuard {
    ~ModeGuard()
    {
        ButtonUIObject::setSoftTakeoverMode(0);
        ButtonUIObject::setSoftTakeoverDSMode(0);
    }
};
} // namespace

TEST(ButtonUIObject, SoftTakeoverHoldsBackValuesUntilTheyMatch)
{
    // Mode 2 is pick up and 0 is off. `mode` governs MIDI and OSC sources, while `dsMode` is a
    // separate setting for data sources, which is why the row with 0 and 2 lets an OSC value
    // through.
    struct Case {
        const char* what;
        qint64 mode, dsMode;
        const char* src;
        bool mouse;                  // the value the mouse (or a preset) left
        std::vector<bool> incoming;  // receiver values, in order
        bool value;                  // afterwards
        bool armed;                  // afterwards
    };
    // In the second row the mouse leaves the button on. The first false differs and is dropped,
    // true matches and clears the flag, and the last false is then taken, so the button ends off
    // and disarmed.
    const Case cases[] = {
        {"pick up: mismatches are dropped", 2, 0, "/MIDI/ch. 1/ctrl [7]", true, {false, false}, true, true},
        {"pick up: the first match clears, then values follow", 2, 0, "/MIDI/ch. 1/ctrl [7]", true, {false, true, false}, false, false},
        {"pick up for OSC", 2, 0, "/OSC/x", true, {false}, true, true},
        {"pick up for data sources only does not hold OSC back", 0, 2, "/OSC/x", true, {false}, false, false},
        {"off: never armed", 0, 0, "/OSC/x", true, {false}, false, false},
    };
    ModeGuard guard;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ButtonUIObject::setSoftTakeoverMode(c.mode);
        ButtonUIObject::setSoftTakeoverDSMode(c.dsMode);
        auto b = ProbeButton::make();
        b->setButtonType(1);
        auto r = addPlainReceiver(*b, QString::fromLatin1(c.src));
        // The mouse value has to be in place before the flag is raised, because it is what
        // incoming values are matched against.
        b->setLastReceivedMouseValue(c.mouse);
        b->setSoftTakeoverFlag(true);
        for (bool v : c.incoming)
            b->receive(r.get(), v);
        EXPECT_EQ(b->boolValue(), c.value);
        EXPECT_EQ(b->softTakeoverFlag(), c.armed);
        b->prepareToBeDeleted();
    }
}

// Mode 1 does not wait for a match. Raising the flag applies the last value received from the
// hardware at once and lowers the flag again.
TEST(ButtonUIObject, SoftTakeoverJumpAndMissingReceivers)
{
    ModeGuard guard;
    ButtonUIObject::setSoftTakeoverMode(1);
    auto b = ProbeButton::make();
    b->setButtonType(1);
    auto r = addPlainReceiver(*b, QStringLiteral("/MIDI/ch. 1/ctrl [7]"));
    EXPECT_EQ(b->enabledReceiverSrcMask(), PLNodeReceiver::SrcMIDI);
    // Gives the button a hardware value to remember; the jump below returns to this true.
    b->receive(r.get(), true);
    b->setLastReceivedMouseValue(false);   // the mouse turned it off
    b->setSoftTakeoverFlag(true);          // the release jumps back to the hardware's value
    EXPECT_TRUE(b->boolValue());
    EXPECT_FALSE(b->softTakeoverFlag());

    // Toggle-on-input receivers do not count: the flag is left as it was.
    r->setToggleOnInputFlag(true);
    // With its one receiver left out, the mask is -1, which stands for no receiver that counts.
    // Even in pick up mode there is then nothing to wait for, so the flag stays down.
    EXPECT_EQ(b->enabledReceiverSrcMask(), -1);
    ButtonUIObject::setSoftTakeoverMode(2);
    b->setSoftTakeoverFlag(true);
    EXPECT_FALSE(b->softTakeoverFlag());
    b->prepareToBeDeleted();
}

TEST(ButtonUIObject, LocalPresetUpdateFlagPicksWhatALocalLoadRestores)
{
    // The flag is a set of bits: 1 restores the value, 2 the senders and 4 the receivers, so 7 is
    // everything.
    struct Case {
        const char* what;
        qint32 flag;
        bool value;      // afterwards (the snapshot holds on)
        bool receivers;  // the stored receiver replaced the current one
    };
    const Case cases[] = {
        {"everything", 7, true, true},
        {"value only", 1, true, false},
        {"receivers only", 4, false, true},
        {"senders only", 2, false, false},
    };
    // One stored snapshot serves all rows. It holds the value on and a receiver at /OSC/stored,
    // both unlike the state each row's button starts with, so a restored part can be told from an
    // untouched one.
    auto source = ButtonUIObject::create();
    source->setButtonType(1);
    source->setBoolValue(true, false);
    addPlainReceiver(*source, QStringLiteral("/OSC/stored"));
    const QVariantMap stored = source->createLocalSnapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto b = ButtonUIObject::create();
        b->setButtonType(1);
        addPlainReceiver(*b, QStringLiteral("/OSC/current"));
        // The flag must be set before the load, which reads it to choose the parts. With 4 the
        // button stays off but its receiver moves to /OSC/stored.
        b->setLocalPresetUpdateFlag(c.flag);
        b->loadLocalSnapshot(stored, false);
        EXPECT_EQ(b->boolValue(), c.value);
        // The size is still 1 when receivers are restored: the stored one takes the place of the
        // current one and is not added to it.
        ASSERT_EQ(b->receivers().size(), 1);
        EXPECT_EQ(b->receivers().first()->srcString(), c.receivers ? QStringLiteral("/OSC/stored") : QStringLiteral("/OSC/current"));
        // A full load sets the flag back to everything.
        b->loadSnapshot({});
        EXPECT_EQ(b->localPresetUpdateFlag(), 7);
        b->prepareToBeDeleted();
    }
    source->prepareToBeDeleted();
}

TEST(ButtonUIObject, OldFormatAndKindChanges)
{
    // A snapshot that already uses "val" gives no result, which tells the caller there was nothing
    // to convert. The older "buttonValue" comes back under the key "val".
    EXPECT_FALSE(ButtonUIObject::convertOldFormatSnapshot({{"val", true}}));
    const auto converted = ButtonUIObject::convertOldFormatSnapshot({{"buttonValue", true}});
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->value("val"), QVariant(true));

    // A toggle that is on turns off (and says so) before it becomes momentary.
    auto b = ButtonUIObject::create();
    b->setButtonType(1);
    b->setBoolValue(true, false);
    auto counter = std::make_shared<ActionCounter>();
    counter->attach(*b, counter);
    // The counter was attached after the silent switch to on, so its single action comes from this
    // change of type.
    b->setButtonType(0);
    EXPECT_EQ(counter->count, 1);
    EXPECT_FALSE(b->boolValue());

    // Echo velocities are MIDI velocities; a nil title is ignored.
    b->setEchoNoteOnVel(300);
    b->setEchoNoteOffVel(-3);
    EXPECT_EQ(b->echoNoteOnVel(), 127);
    EXPECT_EQ(b->echoNoteOffVel(), 0);
    b->setTitle(QString());
    EXPECT_EQ(b->title(), QStringLiteral("OFF"));
    b->prepareToBeDeleted();
}

TEST(ButtonUIObject, PresetUpdateFlagGenerations)
{
    struct Case {
        const char* what;
        QVariantMap stored;
        qint32 flag;
    };
    // The old key knew no receivers bit, so 4 is added on reading: 1 becomes 5. The current key is
    // taken as it stands.
    const Case cases[] = {
        {"no key: everything", {}, 7},
        {"current key", {{"prstUpdFl2", 2}}, 2},
        {"old key gains the receivers bit", {{"prstUpdFl", 1}}, 5},
        {"current key wins", {{"prstUpdFl2", 1}, {"prstUpdFl", 0}}, 1},
    };
    auto b = ButtonUIObject::create();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = std::dynamic_pointer_cast<ButtonUIObjectPreset>(b->createNewPreset());
        ASSERT_TRUE(p);
        p->loadSnapshot(c.stored);
        EXPECT_EQ(p->presetUpdateFlag(), c.flag);
        // 7 is the default and is left out, so the lookup gives an invalid QVariant. The old key
        // is read but not written back.
        EXPECT_EQ(p->createSnapshot().value("prstUpdFl2"), c.flag == 7 ? QVariant() : QVariant(c.flag));
        EXPECT_FALSE(p->createSnapshot().contains("prstUpdFl"));
    }

    // A recall applies the preset's flag: value only, so the receivers stay.
    b->setButtonType(1);
    addPlainReceiver(*b, QStringLiteral("/OSC/current"));
    auto p = std::dynamic_pointer_cast<ButtonUIObjectPreset>(b->createNewPreset());
    // The preset needs both its snapshot and its flag before it is triggered. The recall copies
    // the flag to the button, where 1 then limits the load to the value.
    p->setSnap(QVariantMap{{"val", true}});
    p->setPresetUpdateFlag(1);
    b->presetTriggered(p.get());
    EXPECT_TRUE(b->boolValue());
    EXPECT_EQ(b->localPresetUpdateFlag(), 1);
    EXPECT_EQ(b->receivers().size(), 1);
    b->prepareToBeDeleted();
}

TEST(ButtonUIObject, DataSourceDropBindsTheFirstReceiver)
{
    auto b = ButtonUIObject::create();
    EXPECT_TRUE(b->acceptsDataSourceReceiverClass("BoolNodeReceiver"));
    EXPECT_FALSE(b->acceptsDataSourceReceiverClass("FloatNodeReceiver"));
    // A drop is a map from receiver class name to that receiver's snapshot. A map without an
    // accepted class is ignored and creates no receiver.
    b->dataSourceDropHappened({{"FloatNodeReceiver", QVariantMap{{"src", "/f"}}}});
    EXPECT_TRUE(b->receivers().isEmpty());
    b->dataSourceDropHappened({{"BoolNodeReceiver", QVariantMap{{"src", "/b"}, {"enabled", true}}}});
    ASSERT_EQ(b->receivers().size(), 1);
    EXPECT_EQ(b->receivers()[0]->srcString(), "/b");
    // A second drop rebinds the same receiver.
    b->dataSourceDropHappened({{"BoolNodeReceiver", QVariantMap{{"src", "/c"}, {"enabled", true}}}});
    ASSERT_EQ(b->receivers().size(), 1);
    EXPECT_EQ(b->receivers()[0]->srcString(), "/c");
    b->prepareToBeDeleted();
}
