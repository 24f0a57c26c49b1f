/*
 * Checks the editor rules with plain values and no widgets. The first two tests cover the choice
 * of control and the showing of bounds, the other two cover the text shown and the values that
 * edits produce. Where an edit should be refused, the tests expect the very pointer that was
 * passed in, or null when null was passed.
 */
#include "plugins/oscquery/OSCQueryBrowserValueRules.h"

#include <gtest/gtest.h>

using namespace OSCQueryBrowserValueRules;

namespace {

// Short makers for the 32-bit int and float values that the tables below use as bounds.
OSCValue::Ptr i(std::int32_t v) { return OSCValue::createWithInt(v); }
OSCValue::Ptr f(float v) { return OSCValue::createWithFloat(v); }

// Runs hintFor and controlFor as a pair, as the hint alone does not settle the control: several
// rows get a hint that the type then ignores.
TEST(OSCQueryBrowserValueRules, RangeAndTypeChooseTheControl)
{
    struct Case {
        const char* what;
        int type;
        OSCValue::Ptr min, max;
        bool allowed;
        Control want;
    };
    // A null min or max means that the remote gave no such bound. The rows with allowed values
    // check that these win over both the type and the range. For example, int 0..1 is a toggle,
    // but becomes a pop-up once it has allowed values.
    const Case cases[] = {
        {"int 0..1: toggle", OSCValInt, i(0), i(1), false, Control::Toggle},
        {"int 3..3: momentary button", OSCValInt, i(3), i(3), false, Control::Button},
        {"int 0..100: text field (the slider is for floats)", OSCValInt, i(0), i(100), false, Control::TextField},
        {"int without a maximum: text field", OSCValInt, i(0), nullptr, false, Control::TextField},
        {"64-bit int 0..1: text field (the toggle needs 32 bits)", OSCValLongLong, OSCValue::createWithLongLong(0),
         OSCValue::createWithLongLong(1), false, Control::TextField},
        {"float 0..1: slider", OSCValFloat, f(0), f(1), false, Control::Slider},
        {"double with one bound: text field", OSCValDouble, OSCValue::createWithDouble(5), nullptr, false, Control::TextField},
        {"float 2..2: text field (the button is for integers)", OSCValFloat, f(2), f(2), false, Control::TextField},
        {"string with allowed values: pop-up", OSCValString, nullptr, nullptr, true, Control::PopUp},
        {"int with allowed values and a range: pop-up", OSCValInt, i(0), i(1), true, Control::PopUp},
        {"string: text field", OSCValString, nullptr, nullptr, false, Control::TextField},
        {"char: text field", OSCValChar, nullptr, nullptr, false, Control::TextField},
        {"time tag: text field", OSCValTimeTag, nullptr, nullptr, false, Control::TextField},
        {"colour: well", OSCValColor, nullptr, nullptr, false, Control::ColorWell},
        {"bool: toggle", OSCValBool, nullptr, nullptr, false, Control::Toggle},
        {"nil: button", OSCValNil, nullptr, nullptr, false, Control::Button},
        {"infinity: button", OSCValInfinity, nullptr, nullptr, false, Control::Button},
        {"MIDI: label", OSCValMIDI, nullptr, nullptr, false, Control::Label},
        {"blob: label", OSCValBlob, nullptr, nullptr, false, Control::Label},
        {"unknown: nothing", 0, nullptr, nullptr, false, Control::None},
    };
    // The row's description is printed on failure, since the loop reports the same source line for
    // every row.
    for (const Case& c : cases)
        EXPECT_EQ(controlFor(c.type, hintFor(c.type, c.min, c.max, c.allowed)), c.want) << c.what;
}

TEST(OSCQueryBrowserValueRules, BoundsShowOnlyForEditableBounds)
{
    EXPECT_TRUE(showsBounds(i(0), i(100), false));
    EXPECT_TRUE(showsBounds(nullptr, i(100), false)) << "the maximum stands in for a missing minimum";
    EXPECT_FALSE(showsBounds(i(0), i(100), true)) << "allowed values hide them";
    EXPECT_FALSE(showsBounds(nullptr, nullptr, false));
    // A bound can be present and still not show: its type alone rules it out here, and the MIDI
    // bytes play no part.
    EXPECT_FALSE(showsBounds(OSCValue::createWithMIDI(0, 0x90, 1, 2), nullptr, false));
}

// Covers both directions: a value to the text shown for it, and a typed text to the value made
// from it.
TEST(OSCQueryBrowserValueRules, TextShownAndTextRead)
{
    EXPECT_EQ(textFor(OSCValInt, i(-7)), "-7");
    // 1LL << 40 is 1099511627776, which does not fit into 32 bits, so a cut to int on the way
    // would show.
    EXPECT_EQ(textFor(OSCValLongLong, OSCValue::createWithLongLong(1LL << 40)), "1099511627776");
    EXPECT_EQ(textFor(OSCValFloat, f(0.5f)), "0.500000");
    EXPECT_EQ(textFor(OSCValString, OSCValue::createWithString("hi")), "hi");
    EXPECT_EQ(textFor(OSCValChar, OSCValue::createWithChar('x')), "x");
    // This tag holds exactly the seconds between 1900 and 1970 in its upper half, so the date must
    // come out as the Unix epoch.
    EXPECT_EQ(textFor(OSCValTimeTag, OSCValue::createWithTimeTag(2208988800ULL << 32)), "1970-01-01T00:00:00Z");
    EXPECT_EQ(textFor(OSCValFloat, nullptr), "");

    const OSCValue::Ptr held = OSCValue::createWithChar('q');
    struct Case {
        int type;
        const char* text;
        const char* want;   // lengthy description of the produced value
    };
    // The int rows cover a trailing unit, a number beyond 32 bits and a text with no number. Rows
    // with a null want have just their type checked in the loop; the 64-bit and float values are
    // compared after it.
    const Case cases[] = {
        {OSCValInt, "12 dB", "Int 12"},
        {OSCValInt, "99999999999", "Int 2147483647"},
        {OSCValInt, "junk", "Int 0"},
        {OSCValLongLong, "-5000000000", nullptr},
        {OSCValFloat, "0.25", nullptr},
        {OSCValString, "two words", nullptr},
    };
    for (const Case& c : cases) {
        // Nothing is held here, so a type that refused the text would give null and stop the test
        // at the assertion, before the pointer is used.
        const OSCValue::Ptr v = valueFromText(c.type, QString::fromLatin1(c.text), nullptr);
        ASSERT_NE(v, nullptr) << c.text;
        EXPECT_EQ(v->type(), c.type) << c.text;
        if (c.want)
            EXPECT_EQ(v->lengthyDescription(), c.want);
    }
    EXPECT_EQ(valueFromText(OSCValLongLong, "-5000000000", nullptr)->longLongValue(), -5000000000LL);
    EXPECT_FLOAT_EQ(valueFromText(OSCValFloat, "0.25", nullptr)->floatValue(), 0.25f);
    // A longer text gives its first character and the rest is ignored.
    EXPECT_EQ(valueFromText(OSCValChar, "abc", held)->charValue(), 'a');
    // Comparing the shared pointers tests for the same object, which an equal copy would not pass.
    EXPECT_EQ(valueFromText(OSCValChar, "", held), held) << "no first character: the held value stays";
    EXPECT_EQ(valueFromText(OSCValChar, "", nullptr), nullptr);
    EXPECT_EQ(valueFromText(OSCValFloat, "nan", held), held) << "a remote never gets NaN from a typed text";
    // With nothing held, a refused text gives null and not a value of zero.
    EXPECT_EQ(valueFromText(OSCValDouble, "inf", nullptr), nullptr);
    EXPECT_EQ(valueFromText(OSCValColor, "#ff0000", held), held) << "other types keep the held value";
}

TEST(OSCQueryBrowserValueRules, ButtonToggleSliderAndColourProduce)
{
    // A held false tells the two bool cases apart: a button that made a new value would give true.
    const OSCValue::Ptr falseVal = OSCValue::createWithBool(false);
    EXPECT_EQ(valueFromButton(OSCValInt, nullptr)->intValue(), 1);
    EXPECT_EQ(valueFromButton(OSCValLongLong, nullptr)->longLongValue(), 1);
    EXPECT_FLOAT_EQ(valueFromButton(OSCValFloat, nullptr)->floatValue(), 1.0f);
    EXPECT_DOUBLE_EQ(valueFromButton(OSCValDouble, nullptr)->doubleValue(), 1.0);
    EXPECT_TRUE(valueFromButton(OSCValBool, nullptr)->boolValue()) << "true when nothing is held";
    EXPECT_EQ(valueFromButton(OSCValBool, falseVal), falseVal) << "else the held value again";
    EXPECT_EQ(valueFromButton(OSCValNil, nullptr)->type(), OSCValNil);
    EXPECT_EQ(valueFromButton(OSCValInfinity, nullptr)->type(), OSCValInfinity);
    EXPECT_EQ(valueFromButton(OSCValString, nullptr), nullptr);

    EXPECT_FALSE(valueFromToggle(OSCValBool, false, nullptr)->boolValue());
    EXPECT_EQ(valueFromToggle(OSCValInt, true, nullptr)->intValue(), 1);
    EXPECT_EQ(valueFromToggle(OSCValLongLong, false, nullptr)->longLongValue(), 0);
    // A float has no toggle, so the held value comes back although its own type is bool; the held
    // type is not examined.
    EXPECT_EQ(valueFromToggle(OSCValFloat, true, falseVal), falseVal);

    EXPECT_EQ(valueFromSlider(OSCValFloat, 0.75, nullptr)->type(), OSCValFloat);
    EXPECT_DOUBLE_EQ(valueFromSlider(OSCValDouble, 0.125, nullptr)->doubleValue(), 0.125);
    // Integers get no slider, so a slider value for one is refused and not rounded.
    EXPECT_EQ(valueFromSlider(OSCValInt, 0.5, nullptr), nullptr);
    EXPECT_EQ(valueFromColor(OSCValColor, QColor(255, 0, 0), nullptr)->colorValue(), QColor(255, 0, 0));
    // The colour is valid here; it is the string type that makes the edit fail.
    EXPECT_EQ(valueFromColor(OSCValString, QColor(255, 0, 0), nullptr), nullptr);
}

} // namespace
