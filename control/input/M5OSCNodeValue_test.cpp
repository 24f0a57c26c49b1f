/*
 * Checks how a type string with its VALUE and RANGE JSON becomes typed values, grouped references
 * and OSC messages, and how references survive snapshots. Most parsing rules are rows of one
 * table: make() parses a row, and types(), counts() and currents() flatten the result into lists
 * to compare. Separate tests cover what a table row cannot show, such as renaming, incoming and
 * outgoing messages and the UI name hook. That hook is shared state, so the test that sets it also
 * resets it.
 */
#include "control/input/InputSeams.h"
#include "control/input/M5OSCNodeValue.h"
#include "platform/testing/PLLogCapture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <limits>

namespace {

const QString kAddr = QStringLiteral("/synth/osc");

// JSON text of one value; "" is no value at all.
QJsonValue json(const char* text)
{
    // Undefined stands for a node without the attribute, which is not the same as a JSON null
    // inside an array.
    if (!*text)
        return QJsonValue(QJsonValue::Undefined);
    // QJsonDocument wants an array or object at the root, so a bare 0.75 is parsed as [0.75] and
    // taken out again.
    const QJsonDocument d = QJsonDocument::fromJson(QByteArray("[") + text + "]");
    // Mistyped JSON would otherwise yield an empty array, whose element 0 is Undefined, and the
    // case would quietly run as if the attribute were absent.
    EXPECT_TRUE(d.isArray()) << text;
    return d.array().at(0);
}

M5OSCNodeValue::Ptr make(const char* type, const char* vals, const char* ranges)
{
    // QString(type) of "" is empty but not null, so the row with an empty type string gets past
    // the factory's null check and reaches the parser.
    return M5OSCNodeValue::createWithTypeString(QString(type), json(vals), json(ranges), kAddr);
}

QList<int> types(const M5OSCNodeValue& v)
{
    QList<int> out;
    for (int i = 0; i < v.numberOfValues(); ++i)
        out.append(v.valTypeForIndex(i));
    return out;
}

QList<int> counts(const M5OSCNodeValue& v)
{
    // Reads as run lengths: {2, 0, 1} is one UI item over values 0 and 1, followed by a single
    // value 2.
    QList<int> out;
    for (const auto& r : v.valueRefs())
        out.append(r->valueCount());
    return out;
}

// Current values read as text: numbers as numbers, strings quoted, colours as #rrggbbaa.
QStringList currents(const M5OSCNodeValue& v)
{
    QStringList out;
    for (int i = 0; i < v.numberOfValues(); ++i) {
        const OSCValue::Ptr c = v.currentValForIndex(i);
        // The null check must come first, as the other branches dereference c. HexArgb prints
        // alpha in front, so the JSON text "#ff000080" is expected back as "#80ff0000". The last
        // branch also takes nil and infinity, which the table expects as 0 and 1. Twelve digits
        // show float rounding (0.1f prints as 0.10000000149), which is why the rows use fractions
        // such as 0.5 and 0.25 that a float holds exactly.
        if (!c)
            out.append("none");
        else if (c->type() == OSCValString)
            out.append('"' + c->stringValue() + '"');
        else if (c->type() == OSCValChar)
            out.append(QStringLiteral("'%1'").arg(QChar(c->charValue())));
        else if (c->type() == OSCValColor)
            out.append(c->colorValue().name(QColor::HexArgb));
        else if (c->type() == OSCValBool)
            out.append(c->boolValue() ? "true" : "false");
        else
            out.append(QString::number(c->calculateDoubleValue(), 'g', 12));
    }
    return out;
}

// One row of the parse table: the first three texts after the name are the input for make(), the
// rest is what must come out.
struct ParseCase {
    const char* name;
    const char* type;
    // A single value instead of an array serves each character: "ff" with 0.75 gives 0.75 twice.
    // With an array, entries are used up in order, also by characters that make no value: "xf"
    // with [9, 0.5] yields only 0.5.
    const char* vals;
    // Besides limits, an entry can supply a missing current value. For "dd" with two nulls,
    // {"MIN":-2,"MAX":5} gives -2 and {"MAX":5} gives 5; a string without a value takes the first
    // of its VALS.
    const char* ranges;
    // A bracket adds no type of its own: "[ff]i" is expected as the flat list 2, 2, 1. T and F
    // both give 10, because the tag is only the fallback for the value.
    QList<int> types;
    // Same types alone do not make a run: strings, characters and colours stay single, and so do
    // floats or ints with VALS. A bracket also ends the run before it, so "f[f]f" gives 1, 1, 1.
    QList<int> counts;
    // For "TFT" with [0, true] this is false, true, true: the values override the first two tags,
    // and the third, having no entry, falls back to its T.
    QStringList currents;
    const char* logged;   // a line that must be logged, or ""
};

class M5OSCNodeValueParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(M5OSCNodeValueParse, TypesGroupsAndCurrentValues)
{
    const ParseCase& c = GetParam();
    // Must exist before make(), because parsing logs while the value is being built.
    PLLogCapture log;
    const M5OSCNodeValue::Ptr v = make(c.type, c.vals, c.ranges);
    // Fatal on purpose, since the lines below dereference v.
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(types(*v), c.types);
    EXPECT_EQ(counts(*v), c.counts);
    EXPECT_EQ(currents(*v), c.currents);
    // An empty text is a strict expectation that no error was logged, while a row with a text
    // checks for that line only and tolerates others.
    if (*c.logged)
        EXPECT_TRUE(log.has(c.logged)) << c.logged;
    else
        EXPECT_FALSE(log.has("ERR")) << "nothing should be logged";
    // Every reference names its own flat index at the node's address.
    for (int i = 0; i < v->numberOfValues(); ++i) {
        // Holds for covered references with count 0 too, and the index runs on across brackets.
        EXPECT_EQ(v->valueRefForIndex(i)->index(), i);
        EXPECT_EQ(v->valueRefForIndex(i)->address(), kAddr);
    }
}

// Transparent black, the expected result for a colour that cannot be read, such as [1, 0] or
// "#ff00".
const QString kARGB0 = QStringLiteral("#00000000");

// Rows that look alike pin different grouping rules. Two floats with ranges 0 to 1 and 0 to 8 form
// one item although their maximums differ, but with three floats one differing maximum splits them
// into 1, 1, 1. The clamping row formats the 64-bit minimum through a double with 12 digits
// because currents() prints it that way; the 32-bit maximum has ten digits and needs no such care.
// Row names become test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Table, M5OSCNodeValueParse,
    ::testing::Values(
        ParseCase{"TwoFloatsSameRangeAreOneItem", "ff", "[0.5, 0.25]", R"([{"MIN":0,"MAX":1},{"MIN":0,"MAX":1}])",
                  {2, 2}, {2, 0}, {"0.5", "0.25"}, ""},
        ParseCase{"ThreeFloatsDifferentMaximumsAreThreeItems", "fff", "[1, 2, 3]",
                  R"([{"MIN":0,"MAX":1},{"MIN":0,"MAX":5},{"MIN":0,"MAX":1}])", {2, 2, 2}, {1, 1, 1}, {"1", "2", "3"}, ""},
        ParseCase{"ThreeFloatsEqualRangesAreOneItem", "fff", "[1, 2, 3]",
                  R"([{"MIN":0,"MAX":9},{"MIN":0,"MAX":9},{"MIN":0,"MAX":9}])", {2, 2, 2}, {3, 0, 0}, {"1", "2", "3"}, ""},
        ParseCase{"OneFloatIsOneItem", "f", "[0.5]", "", {2}, {1}, {"0.5"}, ""},
        ParseCase{"TwoFloatsWithoutRangeAreOneItem", "ff", "[0.5, 0.25]", "", {2, 2}, {2, 0}, {"0.5", "0.25"}, ""},
        ParseCase{"TwoFloatsBothFromZeroAreOneItem", "ff", "[1, 2]", R"([{"MIN":0,"MAX":1},{"MIN":0,"MAX":8}])",
                  {2, 2}, {2, 0}, {"1", "2"}, ""},
        ParseCase{"TwoFloatsFromDifferentMinimumsAreTwoItems", "ff", "[1, 2]", R"([{"MIN":1},{"MIN":2}])", {2, 2}, {1, 1},
                  {"1", "2"}, ""},
        ParseCase{"FloatsWithAllowedValuesAreNeverGrouped", "ff", "[1, 2]", R"([{"VALS":[1,2]},{"VALS":[1,2]}])",
                  {2, 2}, {1, 1}, {"1", "2"}, ""},
        ParseCase{"IntsOneWithAllowedValuesAreThreeItems", "iii", "[1, 2, 3]", R"([{}, {"VALS":[1,2]}, {}])",
                  {1, 1, 1}, {1, 1, 1}, {"1", "2", "3"}, ""},
        ParseCase{"IntsWithEqualRangesAreOneItem", "iii", "[1, 2, 3]", "", {1, 1, 1}, {3, 0, 0}, {"1", "2", "3"}, ""},
        ParseCase{"MixedTypesAreNeverGrouped", "if", "[1, 2]", "", {1, 2}, {1, 1}, {"1", "2"}, ""},
        ParseCase{"BoolsTakeTheirValuesTruthOrTheirTag", "TFT", "[0, true]", "", {10, 10, 10}, {3, 0, 0},
                  {"false", "true", "true"}, "not enough entries in json val array"},
        ParseCase{"StringsAreNeverGrouped", "ss", R"(["a", "b"])", "", {3, 3}, {1, 1}, {"\"a\"", "\"b\""}, ""},
        ParseCase{"StringFallsBackToFirstAllowedValue", "s", "", R"([{"VALS":["a","b"]}])", {3}, {1}, {"\"a\""}, ""},
        ParseCase{"StringWithoutAnythingIsEmpty", "s", "", "", {3}, {1}, {"\"\""}, ""},
        ParseCase{"MissingCurrentTakesMinimumThenMaximum", "dd", "[null, null]", R"([{"MIN":-2,"MAX":5},{"MAX":5}])",
                  {6, 6}, {1, 1}, {"-2", "5"}, ""},
        ParseCase{"IntsAreClampedToTheirRange", "ih", "[3e10, -1e30]", "", {1, 5}, {1, 1},
                  {QString::number(std::numeric_limits<std::int32_t>::max()), QString::number(double(std::numeric_limits<std::int64_t>::min()), 'g', 12)},
                  ""},
        ParseCase{"CharactersFromTextOrCode", "cccc", R"(["hello", 65, "", 300])", "", {7, 7, 7, 7}, {1, 1, 1, 1},
                  {"'h'", "'A'", "' '", "' '"}, ""},
        ParseCase{"ColourFromThreeNumbers", "r", "[[1, 0, 0]]", "", {8}, {1}, {"#ffff0000"}, ""},
        ParseCase{"ColourFromTwoNumbersFallsBackToClear", "r", "[[1, 0]]", "", {8}, {1}, {kARGB0},
                  "malformed couldnt make entry from array of vals"},
        ParseCase{"ColourFromHexText", "rrr", R"(["#ff000080", "0XFF0000", "#ff00"])", "", {8, 8, 8}, {1, 1, 1},
                  {"#80ff0000", "#ffff0000", kARGB0}, "malformed couldnt make entry from string: #ff00"},
        ParseCase{"ColourMinimumThatCannotBeRead", "r", "", R"([{"MIN":[1]}])", {8}, {1}, {kARGB0},
                  "malformed couldnt make color min from array of vals"},
        ParseCase{"GroupParsedFromSubArrays", "[ff]i", "[[0.5, 0.25], 7]", "", {2, 2, 1}, {2, 0, 1}, {"0.5", "0.25", "7"},
                  "missing range array"},
        ParseCase{"GroupFlushesThePendingRun", "f[f]f", "[1, [2], 3]", "[{}, [{}], {}]", {2, 2, 2}, {1, 1, 1}, {"1", "2", "3"}, ""},
        ParseCase{"EmptyGroupConsumesAnEntry", "[]f", "[[], 4]", "", {2}, {1}, {"4"}, "specifies an empty array"},
        ParseCase{"UnclosedGroupFails", "f[f", "[1, [2]]", "", {2}, {1}, {"1"}, "missing close brace"},
        ParseCase{"GroupInsideAGroupFails", "[f[f]]", "[[1, [2]]]", "[[]]", {2}, {1}, {"1"}, "missing close brace"},
        ParseCase{"GroupWithANumberForItsValues", "[ff]f", "[5, 6]", "", {2, 2, 2}, {2, 0, 1}, {"5", "5", "0"},
                  "malformed val array"},
        ParseCase{"OtherCharactersConsumeAnEntry", "xf", "[9, 0.5]", "", {2}, {1}, {"0.5"}, ""},
        ParseCase{"OneValueServesEveryCharacter", "ff", "0.75", "", {2, 2}, {2, 0}, {"0.75", "0.75"}, ""},
        ParseCase{"RangeEntryThatIsNoDictionaryIsIgnored", "f", "", "[5]", {2}, {1}, {"0"}, ""},
        ParseCase{"NilAndInfinityCarryThemselves", "NI", "", "", {11, 12}, {1, 1}, {"0", "1"}, ""},
        ParseCase{"EmptyTypeStringIsLogged", "", "", "", {}, {}, {}, "problem with type string"}),
    [](const ::testing::TestParamInfo<ParseCase>& i) { return std::string(i.param.name); });

TEST(M5OSCNodeValue, RefusesNullTypeOrAddress)
{
    // QString() is null, unlike the empty type string of the table, which does produce an object.
    EXPECT_EQ(M5OSCNodeValue::createWithTypeString(QString(), json("[1]"), json(""), kAddr), nullptr);
    EXPECT_EQ(M5OSCNodeValue::createWithTypeString("f", json("[1]"), json(""), QString()), nullptr);
}

TEST(M5OSCNodeValue, RangesAndAllowedValuesAreKeptPerValue)
{
    const auto v = make("fi", "[0.5, 2]", R"([{"MIN":0,"MAX":1}, {"VALS":[1, "x", 3]}])");
    ASSERT_EQ(v->numberOfValues(), 2);
    EXPECT_EQ(v->minValForIndex(0)->calculateDoubleValue(), 0);
    EXPECT_EQ(v->maxValForIndex(0)->calculateDoubleValue(), 1);
    EXPECT_FALSE(v->possibleValsForIndex(0).has_value());
    EXPECT_EQ(v->minValForIndex(1), nullptr);
    const auto allowed = v->possibleValsForIndex(1);
    ASSERT_TRUE(allowed.has_value());
    ASSERT_EQ(allowed->size(), 2) << "entries of another type are left out";
    // The 3 stood third in the JSON; dropping "x" moves it up to position 1.
    EXPECT_EQ(allowed->at(1)->intValue(), 3);
    // Out of range answers nothing and changes nothing.
    EXPECT_EQ(v->valTypeForIndex(2), 0);
    EXPECT_EQ(v->valTypeForIndex(-1), 0);
    EXPECT_EQ(v->currentValForIndex(2), nullptr);
    EXPECT_EQ(v->valueRefForIndex(-1), nullptr);
    // Index 2 is one past the last value. Neither this call nor the null value after it may change
    // what was parsed.
    v->setVal(OSCValue::createWithFloat(9), 2);
    v->setVal(nullptr, 0);
    EXPECT_EQ(currents(*v), QStringList({"0.5", "2"}));
}

TEST(M5OSCNodeValue, UIItemsSkipCoveredReferences)
{
    const auto v = make("[ff]i", "[[0.5, 0.25], 7]", "[[{}, {}], {}]");
    EXPECT_EQ(v->numberOfUIItems(), 2);
    EXPECT_EQ(v->valueRefForUIItemIndex(0)->index(), 0);
    // The counts are 2, 0, 1, so the second UI item is the value at flat index 2, not 1.
    EXPECT_EQ(v->valueRefForUIItemIndex(1)->index(), 2);
    EXPECT_EQ(v->valueRefForUIItemIndex(2), nullptr);
    // Covered references keep a key of their own, so both floats of the pair can be told apart.
    EXPECT_EQ(v->valueRefForIndex(0)->generateKeyString(), "/synth/osc_0");
    EXPECT_EQ(v->valueRefForIndex(1)->generateKeyString(), "/synth/osc_1");
}

TEST(M5OSCNodeValue, OutgoingMessageFollowsTheTypeString)
{
    const auto v = make("[ff]iTs", R"([[0.1, 0.2], 7, 0, "x"])", "");
    // Index 2 is flat, counting the two floats inside the bracket; in the message the same int
    // sits at position 1, because the array takes one place.
    v->setVal(OSCValue::createWithDouble(3.9), 2);   // converted back to the tag's type on the way out
    const OSCMessage::Ptr m = v->createOSCMessage();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->address(), kAddr);
    // The T went out as F because its parsed value is 0: a bool's outgoing tag follows the current
    // value, not the type string.
    EXPECT_EQ(m->typeTagString(), "[ff]iFs");
    // Five flat values make four message values, the two floats sharing one array.
    ASSERT_EQ(m->valueCount(), 4);
    EXPECT_FLOAT_EQ(m->valueAtIndex(0)->valueArray().at(1)->floatValue(), 0.2f);
    EXPECT_EQ(m->valueAtIndex(1)->type(), OSCValInt);
    EXPECT_EQ(m->valueAtIndex(1)->intValue(), 3);
    EXPECT_EQ(m->valueAtIndex(3)->stringValue(), "x");
}

TEST(M5OSCNodeValue, OutgoingMessageSkipsValuesThatFailedToParse)
{
    PLLogCapture log;
    // Only the first f survives parsing, so the type string asks for more values than exist.
    // Building the message reaches flat index 1, finds nothing there, logs it and still sends the
    // first value.
    const auto v = make("f[f", "[1, [2]]", "");
    const OSCMessage::Ptr m = v->createOSCMessage();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->typeTagString(), "f") << "the unclosed group sends nothing";
    EXPECT_TRUE(log.has("flatIndex was 1"));
    // The text is not null, so the object is made; without a leading slash it is no OSC address,
    // and only building the message fails.
    EXPECT_EQ(M5OSCNodeValue::createWithTypeString("f", json("[1]"), json(""), "no address")->createOSCMessage(), nullptr);
}

TEST(M5OSCNodeValue, IncomingMessages)
{
    const auto v = make("[ff]i", "[[0.5, 0.25], 7]", "[[{}, {}], {}]");

    auto one = OSCMessage::createWithAddress(kAddr);
    one->addInt(5);
    v->applyOSCMessage(one);
    EXPECT_EQ(currents(*v), QStringList({"5", "0.25", "7"})) << "one value touches index 0 only";

    auto several = OSCMessage::createWithAddress(kAddr);
    // The array fills flat indexes 0 and 1, and the next float lands at 2. On the way the text
    // "2.5" becomes the number 2.5, and 3.75 is cut to 3 for the int.
    auto arr = OSCValue::createArray();
    arr->addValue(OSCValue::createWithInt(1));
    arr->addValue(OSCValue::createWithString("2.5"));
    several->addValue(arr);
    several->addFloat(3.75f);
    several->addFloat(99);   // beyond the values: ignored
    v->applyOSCMessage(several);
    EXPECT_EQ(currents(*v), QStringList({"1", "2.5", "3"}));
    EXPECT_EQ(v->valTypeForIndex(2), OSCValInt) << "values keep their types";

    auto unconvertible = OSCMessage::createWithAddress(kAddr);
    unconvertible->addString("not a number");
    v->applyOSCMessage(unconvertible);
    // Still the 1 from the message before: a value that cannot be converted leaves the current one
    // alone instead of resetting it to 0.
    EXPECT_EQ(currents(*v).first(), "1");
    // Nothing is compared afterwards; the call only has to return.
    v->applyOSCMessage(nullptr);
}

TEST(M5OSCNodeValue, NewAddressReachesEveryReference)
{
    const auto v = make("ff", "[1, 2]", "");
    // Taken before the rename, so the loop below proves that the existing reference objects are
    // updated in place and not replaced; whoever holds one follows the node.
    const auto refs = v->valueRefs();
    v->setAddress("/moved/here");
    // The null address comes after the real one, so the next check also shows that it did not wipe
    // it.
    v->setAddress(QString());
    EXPECT_EQ(v->address(), "/moved/here");
    for (const auto& r : refs)
        EXPECT_EQ(r->address(), "/moved/here");
    EXPECT_EQ(v->createOSCMessage()->address(), "/moved/here");
}

TEST(M5OSCNodeValue, UIItemNamesComeFromTheClientAndSkipNameless)
{
    const auto v = make("[ff]is", R"([[0.5, 0.25], 7, "x"])", "[[{}, {}], {}, {}]");
    EXPECT_EQ(v->typeAndUIItemString(), "") << "without the OSCQuery client there are no names";
    // The handler calls back into val.valTypeForIndex, which takes the value's non-recursive lock,
    // so typeAndUIItemString has to call it with that lock free.
    InputSeams::uiItemTypeNameForValueRef.set([](const M5OSCNodeValueRef& r, const M5OSCNodeValue& val) {
        // A covered reference gets no name and is left out, so four values give three names: the
        // float pair at index 0, then the int and the string.
        if (r.valueCount() == 0)
            return QString();
        return val.valTypeForIndex(r.index()) == OSCValFloat ? QStringLiteral("2D Position") : QStringLiteral("Slider");
    });
    EXPECT_EQ(v->typeAndUIItemString(), "2D Position/Slider/Slider");
    // The hook outlives this test; left set, it would supply names to whatever runs later in the
    // process.
    InputSeams::uiItemTypeNameForValueRef.reset();
}

// One snapshot and what createWithSnapshot makes of it; with made false the last three fields are
// not looked at.
struct RefSnapCase {
    const char* name;
    QVariantMap snap;
    bool made;
    QString address;
    int index;
    int count;
};

class M5OSCNodeValueRefSnapshot : public ::testing::TestWithParam<RefSnapCase> {};

TEST_P(M5OSCNodeValueRefSnapshot, CreateWithSnapshot)
{
    const RefSnapCase& c = GetParam();
    const auto r = M5OSCNodeValueRef::createWithSnapshot(c.snap);
    ASSERT_EQ(r != nullptr, c.made);
    // Reached with null only when the row expects a refusal, since the assertion above has already
    // compared the two.
    if (!r)
        return;
    EXPECT_EQ(r->address(), c.address);
    EXPECT_EQ(r->index(), c.index);
    EXPECT_EQ(r->valueCount(), c.count);
}

// An unusable index refuses the snapshot, while an unusable count falls back to 1. A count of 0 is
// valid and must stay 0, or a covered value would come back as an item of its own. The 32-bit row
// uses 2147483648, one above the largest index allowed.
INSTANTIATE_TEST_SUITE_P(
    Table, M5OSCNodeValueRefSnapshot,
    ::testing::Values(RefSnapCase{"WithoutCountCountsOne", {{"a", "/x"}, {"i", 3}}, true, "/x", 3, 1},
                      RefSnapCase{"Complete", {{"a", "/x"}, {"i", 2}, {"c", 0}}, true, "/x", 2, 0},
                      RefSnapCase{"RealIndexIsCut", {{"a", "/x"}, {"i", 2.0}, {"c", 4.0}}, true, "/x", 2, 4},
                      RefSnapCase{"NegativeCountIsIgnored", {{"a", "/x"}, {"i", 2}, {"c", -1}}, true, "/x", 2, 1},
                      RefSnapCase{"WithoutAddress", {{"i", 3}}, false, {}, 0, 0},
                      RefSnapCase{"WithoutIndex", {{"a", "/x"}}, false, {}, 0, 0},
                      RefSnapCase{"NegativeIndex", {{"a", "/x"}, {"i", -1}}, false, {}, 0, 0},
                      RefSnapCase{"IndexBeyond32Bits", {{"a", "/x"}, {"i", qint64(1) << 31}}, false, {}, 0, 0},
                      RefSnapCase{"IndexAsText", {{"a", "/x"}, {"i", "3"}}, false, {}, 0, 0},
                      RefSnapCase{"IndexAsBool", {{"a", "/x"}, {"i", true}}, false, {}, 0, 0},
                      RefSnapCase{"NaNIndex", {{"a", "/x"}, {"i", std::numeric_limits<double>::quiet_NaN()}}, false, {}, 0, 0},
                      RefSnapCase{"AddressNotText", {{"a", 5}, {"i", 3}}, false, {}, 0, 0}),
    [](const ::testing::TestParamInfo<RefSnapCase>& i) { return std::string(i.param.name); });

TEST(M5OSCNodeValueRef, SnapshotRoundTripAndKey)
{
    const auto r = M5OSCNodeValueRef::createWithAddress("/synth/osc", 2, 3);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->generateKeyString(), "/synth/osc_2");
    EXPECT_EQ(r->description(), "<M5OSCNodeValueRef /synth/osc:2-3>");
    const QVariantMap first = r->createSnapshot();
    const auto again = M5OSCNodeValueRef::createWithSnapshot(first);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->createSnapshot(), first);

    // Loading replaces only what the snapshot usably holds.
    again->loadSnapshot({{"i", 7}, {"c", "x"}});
    // "c" holds text and "a" is absent, so the count 3 and the address stay, and only the index
    // moves from 2 to 7.
    EXPECT_EQ(again->createSnapshot(), QVariantMap({{"a", "/synth/osc"}, {"i", 7}, {"c", 3}}));

    EXPECT_EQ(M5OSCNodeValueRef::createWithAddress(QString()), nullptr);
    EXPECT_EQ(M5OSCNodeValueRef::createWithAddress("/x", -1), nullptr);
    // There is no "c" in this map; a reference created from it would count 1.
    EXPECT_EQ(M5OSCNodeValueRef::createIncompleteSnapFromAddress("/x", 4), QVariantMap({{"a", "/x"}, {"i", 4}}));
    EXPECT_TRUE(M5OSCNodeValueRef::createIncompleteSnapFromAddress("/x", -1).isEmpty());
    EXPECT_TRUE(M5OSCNodeValueRef::createIncompleteSnapFromAddress(QString(), 0).isEmpty());
}

} // namespace
