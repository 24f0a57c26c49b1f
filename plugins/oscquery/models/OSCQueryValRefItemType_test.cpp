/*
 * Checks the item choice, the item names, the slider ranges and the search seam on values built
 * from short JSON texts. Two tests walk tables of type, value and range, where a null range means
 * that the remote gave none. The mirror test builds its node in a fresh address space, and the
 * seam test sets a callback shared by the process, which it has to take out again.
 */
#include "plugins/oscquery/models/OSCQueryValRefItemType.h"

#include "control/input/InputSeams.h"
#include "control/input/M5OSCNode.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using namespace OSCQueryValRefItemType;

// Builds a typed value at the fixed address "/a". A null text becomes an undefined JSON value, an
// absent attribute, whereas "[]" would be one that is present but empty.
M5OSCNodeValue::Ptr value(const char* type, const char* valueJson, const char* rangeJson)
{
    const auto parse = [](const char* s) {
        return s ? QJsonDocument::fromJson(s).array() : QJsonValue(QJsonValue::Undefined);
    };
    return M5OSCNodeValue::createWithTypeString(type, parse(valueJson), parse(rangeJson), "/a");
}

TEST(OSCQueryValRefItemTypeTest, TheRuleChoosesTheItem)
{
    // The rows pin the edges of the rule: a span of 128 is a pop-up and 129 a slider, VALS [1,0]
    // is a toggle in either order, and the extreme 32-bit bounds must not overflow. Type "t" has
    // no case in the switch, so its name is empty.
    struct Case {
        const char* type;
        const char* value;
        const char* range;
        const char* name;
    } cases[] = {
        {"i", "[0]", R"([{"MIN":0,"MAX":1}])", "Toggle"},
        {"i", "[0]", R"([{"MIN":0,"MAX":1000}])", "Slider"},
        {"i", "[0]", R"([{"MIN":0,"MAX":128}])", "Pop-Up Button"},
        {"i", "[0]", R"([{"MIN":0,"MAX":129}])", "Slider"},
        {"i", "[5]", R"([{"MIN":5,"MAX":5}])", "Momentary Button"},
        {"i", "[0]", R"([{"MIN":10,"MAX":0}])", "Pop-Up Button"},
        {"i", "[0]", nullptr, "Pop-Up Button"},
        {"i", "[0]", R"([{"VALS":[1,0]}])", "Toggle"},
        {"i", "[0]", R"([{"VALS":[0,1,2]}])", "Pop-Up Button"},
        {"i", "[0]", R"([{"MIN":-2147483648,"MAX":2147483647}])", "Slider"},
        {"h", "[0]", R"([{"MIN":0,"MAX":1}])", "Toggle"},
        {"ii", "[0,1]", R"([{"MIN":0,"MAX":1},{"MIN":0,"MAX":1}])", "Multi-Toggle"},
        {"ii", "[0,0]", R"([{"MIN":0,"MAX":0},{"MIN":0,"MAX":0}])", "Multi-Momentary"},
        {"f", "[0.5]", R"([{"MIN":0,"MAX":1}])", "Slider"},
        {"ff", "[0.5,0.5]", nullptr, "2D Position"},
        {"ffffffffffff", "[0,0,0,0,0,0,0,0,0,0,0,0]", nullptr, "Multi-Slider"},
        {"f", "[1]", R"([{"VALS":[1,2]}])", "Pop-Up Button"},
        {"s", R"(["x"])", nullptr, "Text Input"},
        {"s", R"(["x"])", R"([{"VALS":["x","y"]}])", "Pop-Up Button"},
        {"r", R"(["#ff0000ff"])", nullptr, "Color Input"},
        {"T", "[true]", nullptr, "Toggle"},
        {"F", "[false]", nullptr, "Toggle"},
        {"N", "[null]", nullptr, "Momentary Button"},
        {"I", "[null]", nullptr, "Momentary Button"},
        {"t", "[0]", nullptr, ""},
    };
    for (const Case& c : cases) {
        const M5OSCNodeValue::Ptr val = value(c.type, c.value, c.range);
        ASSERT_NE(val, nullptr) << c.type;
        // The reference at index 0 heads the first run, so its count is the run's length: 2 for
        // "ii", 12 for the twelve floats. The multi-item names depend on it.
        const M5OSCNodeValueRef::Ptr ref = val->valueRefForIndex(0);
        EXPECT_EQ(stringForItemType(itemTypeForValueRef(ref.get(), val.get())), c.name) << c.type << " " << (c.range ? c.range : "");
    }
}

TEST(OSCQueryValRefItemTypeTest, MissingPartsGiveNoItem)
{
    const M5OSCNodeValue::Ptr val = value("ff", "[0,0]", nullptr);
    // The cast picks the overload; a bare nullptr would fit both pointer types and be ambiguous.
    EXPECT_EQ(itemTypeForValueRef(val->valueRefForIndex(0).get(), static_cast<const M5OSCNodeValue*>(nullptr)), None);
    // Index 1 exists, but the count of 0 marks a group member, which gets no item of its own.
    const auto member = M5OSCNodeValueRef::createWithAddress("/a", 1, 0);
    EXPECT_EQ(itemTypeForValueRef(member.get(), val.get()), None);
    // Index 2 is one past the last of the two values.
    const auto beyond = M5OSCNodeValueRef::createWithAddress("/a", 2, 1);
    EXPECT_EQ(itemTypeForValueRef(beyond.get(), val.get()), None);
    EXPECT_EQ(stringForItemType(11), "??");
    EXPECT_EQ(stringForItemType(-1), "??");
    EXPECT_EQ(stringForItemType(None), "");

    // Through the mirror: found without creating anything; a missing node gives none.
    const M5OSCAddressSpace::Ptr as = M5OSCAddressSpace::createWithName();
    const auto node = std::dynamic_pointer_cast<M5OSCNode>(as->findNodeForAddress("/synth/on", true));
    node->populateNodeValueWithTypeString("T", QJsonArray{true}, QJsonValue());
    EXPECT_EQ(itemTypeForValueRef(node->nodeValue()->valueRefForIndex(0).get(), as.get()), Toggle);
    const auto elsewhere = M5OSCNodeValueRef::createWithAddress("/synth/off", 0, 1);
    EXPECT_EQ(itemTypeForValueRef(elsewhere.get(), as.get()), None);
    // The lookup that failed above must not have made the node as a side effect.
    EXPECT_EQ(as->findNodeForAddress("/synth/off"), nullptr);
}

TEST(OSCQueryValRefItemTypeTest, SliderRanges)
{
    // Cases lie on both sides of each turning point: MIN 1 gives 1..101 but MIN 0.5 gives 0.5..1,
    // and MAX 0 gives -100..0 but MAX 10 gives 0..10.
    struct Case {
        const char* range;
        double min, max;
    } cases[] = {
        {R"([{"MIN":-1,"MAX":1}])", -1, 1}, {R"([{"MIN":5}])", 5, 105}, {R"([{"MIN":1}])", 1, 101},
        {R"([{"MIN":0.5}])", 0.5, 1},       {R"([{"MAX":-5}])", -105, -5}, {R"([{"MAX":0}])", -100, 0},
        {R"([{"MAX":10}])", 0, 10},         {nullptr, 0, 1},
    };
    for (const Case& c : cases) {
        const SliderRange r = sliderRangeForIndex(*value("f", "[0]", c.range), 0);
        EXPECT_DOUBLE_EQ(r.min, c.min) << (c.range ? c.range : "none");
        EXPECT_DOUBLE_EQ(r.max, c.max) << (c.range ? c.range : "none");
    }
}

TEST(OSCQueryValRefItemTypeTest, AnswersTheSearchSeam)
{
    setUpClass();
    const M5OSCNodeValue::Ptr val = value("fi", "[0,0]", R"([{"MIN":0,"MAX":1},{"MIN":0,"MAX":1}])");
    // Different types form separate runs of one value each, so the float with 0..1 is named a
    // slider and the int with 0..1 a toggle.
    EXPECT_EQ(val->typeAndUIItemString(), "Slider/Toggle");
    // Without this, later tests in the same process would still get these names.
    InputSeams::uiItemTypeNameForValueRef.reset();
}

} // namespace
