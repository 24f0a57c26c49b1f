/*
 * Checks the rules that OSC values and the messages carrying them keep, mostly through tables of
 * cases walked by one loop, with a label printed on failure. Values come from the factories, go
 * through conversion, number reading, comparison and JSON, and are held against expected results.
 * The message tests add such values to a message and look at its type tags, count and readings.
 * The last test depends on how many holders a value has, so the way it makes and drops values
 * matters.
 */
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCValue.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <cmath>
#include <limits>

namespace {

using V = OSCValue;

// A row passes in one of three ways: the conversion is refused, the result has the expected text,
// or it reads as the expected number. Lossy numeric conversions clamp or truncate, while NaN and
// text that is no number are refused instead of becoming 0.
TEST(OSCValue, ConversionsBetweenTypes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        OSCValue::Ptr from;
        int to;
        bool possible;
        // Looked at only when the conversion succeeds and `text` is null, so the number in a
        // refused or string row has no effect.
        double number;   // calculateDoubleValue of the result (numbers)
        const char* text; // stringValue of the result (strings), or nullptr
    } cases[] = {
        {"float to int truncates", V::createWithFloat(2.9f), OSCValInt, true, 2, nullptr},
        {"negative float to int", V::createWithFloat(-2.9f), OSCValInt, true, -2, nullptr},
        {"huge double to int clamps", V::createWithDouble(1e20), OSCValInt, true, 2147483647.0, nullptr},
        {"huge double to float clamps", V::createWithDouble(1e300), OSCValFloat, true, double(std::numeric_limits<float>::max()), nullptr},
        {"NaN to int refused", V::createWithDouble(nan), OSCValInt, false, 0, nullptr},
        {"NaN to bool refused", V::createWithFloat(float(nan)), OSCValBool, false, 0, nullptr},
        {"long long to int clamps", V::createWithLongLong(-(std::int64_t(1) << 40)), OSCValInt, true, -2147483648.0, nullptr},
        {"int to long long", V::createWithInt(-7), OSCValLongLong, true, -7, nullptr},
        {"int to double", V::createWithInt(3), OSCValDouble, true, 3, nullptr},
        {"bool to float", V::createWithBool(true), OSCValFloat, true, 1, nullptr},
        {"zero to bool", V::createWithInt(0), OSCValBool, true, 0, nullptr},
        {"number to char clamps", V::createWithInt(300), OSCValChar, true, 255, nullptr},
        {"char to int", V::createWithChar('A'), OSCValInt, true, 65, nullptr},
        {"numeric string to float", V::createWithString(" 0.25 "), OSCValFloat, true, 0.25, nullptr},
        {"true string to bool", V::createWithString("TRUE"), OSCValBool, true, 1, nullptr},
        {"text string to int refused", V::createWithString("fader"), OSCValInt, false, 0, nullptr},
        {"string to char takes the first", V::createWithString("xyz"), OSCValChar, true, 'x', nullptr},
        {"empty string to char refused", V::createWithString(""), OSCValChar, false, 0, nullptr},
        {"infinity to bool", V::createWithInfinity(), OSCValBool, true, 1, nullptr},
        {"nil to float refused", V::createWithNil(), OSCValFloat, false, 0, nullptr},
        {"anything to nil", V::createWithString("x"), OSCValNil, true, 0, nullptr},
        {"anything to infinity", V::createWithInt(1), OSCValInfinity, true, 1, nullptr},
        {"int to string", V::createWithInt(42), OSCValString, true, 42, "42"},
        {"float to string", V::createWithFloat(0.5f), OSCValString, true, 0.5, "0.5"},
        {"bool to string", V::createWithBool(false), OSCValString, true, 0, "false"},
        {"colour to string", V::createWithColor(QColor(255, 0, 16, 128)), OSCValString, true, 0, "#FF001080"},
        {"colour to float refused", V::createWithColor(Qt::red), OSCValFloat, false, 0, nullptr},
        {"MIDI to int refused", V::createWithMIDI(0, 0x90, 60, 100), OSCValInt, false, 0, nullptr},
        {"blob to string refused", V::createWithBlob("ab"), OSCValString, false, 0, nullptr},
        {"unknown type refused", V::createWithInt(1), 99, false, 0, nullptr},
    };
    for (const Case& c : cases) {
        const OSCValue::Ptr r = c.from->createValByConvertingToType(c.to);
        // An assertion rather than an expectation: a mismatch ends the test here, before a null
        // result could be dereferenced below.
        ASSERT_EQ(r != nullptr, c.possible) << c.what;
        if (!r)
            continue;
        EXPECT_EQ(r->type(), c.to) << c.what;
        // A string result is compared as text because its number would hide the format: "false"
        // and "#FF001080" both read as 0. The colour text is red, green, blue, then alpha, so 128
        // ends it as 80.
        if (c.text)
            EXPECT_EQ(r->stringValue(), c.text) << c.what;
        else
            EXPECT_DOUBLE_EQ(r->calculateDoubleValue(), c.number) << c.what;
    }
}

// Unlike a conversion, a reading never refuses: NaN, plain text and nil give 0. The colour row is
// (1 + 1 + 0) / 3, about 0.667, which truncates to 0 as an int. In the time tag row the low half
// 0x80000000 is half of 2^32, hence 10.5 seconds.
TEST(OSCValue, NumberReadings)
{
    struct Case {
        const char* what;
        OSCValue::Ptr v;
        double d;
        std::int32_t i;
    } cases[] = {
        {"float", V::createWithFloat(-1.75f), -1.75, -1},
        {"NaN reads as zero", V::createWithDouble(std::nan("")), 0, 0},
        {"huge double clamps the int form", V::createWithDouble(-1e30), -1e30, std::numeric_limits<std::int32_t>::min()},
        {"string", V::createWithString("12.5"), 12.5, 12},
        {"text", V::createWithString("hello"), 0, 0},
        {"bool", V::createWithBool(true), 1, 1},
        {"colour mean", V::createWithColor(QColor(255, 255, 0)), 2.0 / 3.0, 0},
        {"MIDI second data byte", V::createWithMIDI(1, 0xB0, 7, 99), 99, 99},
        {"time tag seconds", V::createWithTimeTag((std::uint64_t(10) << 32) | 0x80000000u), 10.5, 10},
        {"infinity is an impulse", V::createWithInfinity(), 1, 1},
        {"nil", V::createWithNil(), 0, 0},
    };
    for (const Case& c : cases) {
        // The tolerance is absolute, so it matters for the colour mean but leaves no slack at
        // -1e30, where neighbouring doubles lie much further apart than 1e-9.
        EXPECT_NEAR(c.v->calculateDoubleValue(), c.d, 1e-9) << c.what;
        EXPECT_EQ(c.v->calculateIntValue(), c.i) << c.what;
    }
    // An empty array reads as 0. The null added after the 5 must not take a slot, so the count
    // stays 1 and the reading is that of the first element.
    const OSCValue::Ptr arr = V::createArray();
    EXPECT_EQ(arr->calculateDoubleValue(), 0);
    arr->addValue(V::createWithInt(5));
    arr->addValue(nullptr);
    EXPECT_EQ(arr->valueCount(), 1);
    EXPECT_EQ(arr->calculateDoubleValue(), 5);
}

TEST(OSCValue, TypeTagsAndCompare)
{
    // Several characters share a code ('s' and 'S', 'T' and 'F'), so a code alone does not lead
    // back to the character. The closing bracket has no code of its own and gives 0, like the
    // unknown 'x'.
    const std::pair<char, int> tags[] = {{'i', 1}, {'f', 2}, {'s', 3}, {'S', 3}, {'t', 4}, {'h', 5}, {'d', 6}, {'c', 7},
                                         {'r', 8}, {'m', 9}, {'T', 10}, {'F', 10}, {'N', 11}, {'I', 12}, {'[', 13},
                                         {'b', 14}, {'x', 0}, {']', 0}};
    for (const auto& [c, t] : tags)
        EXPECT_EQ(OSCValue::typeForTypeTagChar(c), t) << c;
    EXPECT_EQ(OSCValue::typeTagStringForType(OSCValDouble), "d");
    EXPECT_TRUE(OSCValue::typeTagStringForType(99).isEmpty());
    // The tag of a bool depends on its value, which is why this asks the value itself and not the
    // static lookup by type.
    EXPECT_EQ(V::createWithBool(false)->typeTagChar(), 'F');

    EXPECT_EQ(V::createWithInt(2)->compare(V::createWithFloat(2.0f)), 0) << "numbers compare by value across types";
    EXPECT_EQ(V::createWithInt(1)->compare(V::createWithDouble(1.5)), -1);
    // These two differ by 1 at 2^60, where doubles are 256 apart, so both would round to the same
    // double. Only a comparison made in integers can answer -1.
    EXPECT_EQ(V::createWithLongLong(std::int64_t(1) << 60)->compare(V::createWithLongLong((std::int64_t(1) << 60) + 1)), -1);
    EXPECT_EQ(V::createWithString("b")->compare(V::createWithString("a")), 1);
    EXPECT_EQ(V::createWithNil()->compare(V::createWithNil()), 0);
    EXPECT_EQ(V::createWithColor(Qt::red)->compare(V::createWithColor(Qt::red)), 0);
    EXPECT_NE(V::createWithColor(Qt::red)->compare(V::createWithColor(Qt::blue)), 0);
    // Unrelated types fall back to their type codes, here 3 for string against 1 for int, so
    // equal-looking content does not make them equal.
    EXPECT_NE(V::createWithString("1")->compare(V::createWithInt(1)), 0) << "a string is no number";
    EXPECT_EQ(V::createWithInt(1)->compare(OSCValue::Ptr()), 1);
}

TEST(OSCValue, JsonForms)
{
    EXPECT_EQ(V::createWithFloat(0.5f)->jsonValue(), QJsonValue(0.5));
    EXPECT_EQ(V::createWithBool(true)->jsonValue(), QJsonValue(true));
    // Alpha comes last in the JSON text: an opaque green ends in FF.
    EXPECT_EQ(V::createWithColor(QColor(0, 255, 0))->jsonValue(), QJsonValue("#00FF00FF"));
    EXPECT_TRUE(V::createWithNil()->jsonValue().isNull());
    // Undefined is not the same as null: nil has a JSON form, null, while a blob or a NaN has none
    // at all.
    EXPECT_TRUE(V::createWithBlob("x")->jsonValue().isUndefined());
    EXPECT_TRUE(V::createWithDouble(std::nan(""))->jsonValue().isUndefined());
    const OSCValue::Ptr arr = V::createArray();
    arr->addValue(V::createWithInt(1));
    arr->addValue(V::createWithBlob("x"));
    // An element without a JSON form is left out of the array and no null takes its place, so the
    // int and the blob give one entry.
    EXPECT_EQ(arr->jsonValue(), QJsonValue(QJsonArray{1}));
}

TEST(OSCMessage, AddressesValuesAndReadings)
{
    // Creation fails with a null pointer for an empty address, a null one, and one that does not
    // begin with a slash.
    EXPECT_EQ(OSCMessage::createWithAddress(""), nullptr);
    EXPECT_EQ(OSCMessage::createWithAddress(QString()), nullptr);
    EXPECT_EQ(OSCMessage::createWithAddress("no/slash"), nullptr);

    const OSCMessage::Ptr m = OSCMessage::createWithAddress("/a/b");
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->wildcardsInAddress());
    EXPECT_EQ(m->value(), nullptr);
    // A message without arguments still answers a number reading, with 0, so callers need no count
    // check first.
    EXPECT_EQ(m->calculateDoubleValue(), 0);
    m->addFloat(0.5f);
    m->addBOOL(true);
    m->addString("s");
    m->addValue(nullptr);
    // Four adds but three values, as the null is skipped. That makes 3 the first index past the
    // end, and it gives null just as -1 does.
    EXPECT_EQ(m->valueCount(), 3);
    EXPECT_EQ(m->valueAtIndex(3), nullptr);
    EXPECT_EQ(m->valueAtIndex(-1), nullptr);
    EXPECT_EQ(m->typeTagString(), "fTs");
    // The reading comes from the first argument: the bool would give 1 and the string 0.
    EXPECT_FLOAT_EQ(m->calculateFloatValue(), 0.5f);

    for (const char* a : {"/a/*", "/a/?", "/a/[1-3]", "/{a,b}"})
        EXPECT_TRUE(OSCMessage::createWithAddress(a)->wildcardsInAddress()) << a;
}

// Each row fills a message one by one from `before`, adds `added` in a single call, and compares
// the type tags, which show order and count at once.
TEST(OSCMessage, AddValuesKeepsOrderSkipsNullsAndIsNotChangedByTheListAfter)
{
    const OSCValue::Ptr a = OSCValue::createWithFloat(0.5f), b = OSCValue::createWithString("b");
    struct Case {
        const char* name;
        QList<OSCValue::Ptr> before;   // added one by one first
        QList<OSCValue::Ptr> added;
        QString tags;
    };
    const Case cases[] = {
        {"into an empty message", {}, {a, b}, "fs"},
        {"nulls skipped", {}, {nullptr, a, nullptr, b}, "fs"},
        {"after values already there", {b}, {a, a}, "sff"},
        {"nothing", {a}, {}, "f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OSCMessage::Ptr m = OSCMessage::createWithAddress("/v");
        for (const OSCValue::Ptr& v : c.before)
            m->addValue(v);
        // A copy that can be altered below without touching the table.
        QList<OSCValue::Ptr> list = c.added;
        m->addValues(list);
        EXPECT_EQ(m->typeTagString(), c.tags);
        // The append has to come before the write to index 0, because in the "nothing" row the
        // list is still empty. Both new values are ints, so either one leaking into the message
        // would show up as an 'i' in its tags.
        list.append(OSCValue::createWithInt(3));
        list[0] = OSCValue::createWithInt(4);
        EXPECT_EQ(m->typeTagString(), c.tags) << "the caller's list changing later leaves the message alone";
        // One more add must land behind the list's values, so "fs" becomes "fsf".
        m->addFloat(1);
        EXPECT_EQ(m->typeTagString(), c.tags + "f");
    }
}

// The factories hand out one shared object for the bools and for the ints 0 and 1. If a message
// refilled such an object in place, every other holder would see its value change.
TEST(OSCValue, SharedCommonValuesAreNeverRefilledUnderTheirOtherHolders)
{
    struct Case {
        // A function and not a stored value: a pointer kept in the table would be a second holder,
        // and then even the fresh 2 and -1 could not be refilled.
        OSCValue::Ptr (*make)();
        OSCValueType type;
        std::int32_t read;
    };
    const Case cases[] = {
        {[] { return OSCValue::createWithBool(false); }, OSCValBool, 0},
        {[] { return OSCValue::createWithBool(true); }, OSCValBool, 1},
        {[] { return OSCValue::createWithInt(0); }, OSCValInt, 0},
        {[] { return OSCValue::createWithInt(1); }, OSCValInt, 1},
        {[] { return OSCValue::createWithInt(2); }, OSCValInt, 2},
        {[] { return OSCValue::createWithInt(-1); }, OSCValInt, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read);
        const OSCMessage::Ptr m = OSCMessage::createWithAddress("/r");
        // The temporary pointer is gone when this statement ends, which leaves the message as the
        // only holder of a fresh value.
        m->addValue(c.make());
        // Only a value no one else holds is refilled: a fresh one is, a shared one is replaced.
        const bool refilled = m->_refillNumberAt(0, OSCValFloat, 0, 0.75);
        // The bools read as 0 or 1 too, so this one range test covers all four shared rows and
        // leaves 2 and -1 as the refilled ones.
        EXPECT_EQ(refilled, c.read < 0 || c.read > 1);
        // Asks the factory again: had the shared object been overwritten with the float 0.75, its
        // type, its reading or its tag would now be wrong.
        const OSCValue::Ptr again = c.make();
        EXPECT_EQ(again->type(), c.type);
        EXPECT_EQ(again->calculateIntValue(), c.read);
        EXPECT_EQ(again->typeTagChar(), c.type == OSCValBool ? (c.read ? 'T' : 'F') : 'i');
    }
}

} // namespace
