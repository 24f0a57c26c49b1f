/*
 * Chooses a UI item kind from a value's OSC type, its allowed values or bounds, and the length of
 * its run. The overload for an address space finds the node's typed value and passes it to the
 * overload for a value, which switches on the type at the reference's index and leaves integers to
 * a helper. setUpClass hands the resulting names to the input layer's seam; slider ranges are
 * worked out separately, from the bounds alone.
 */
#include "plugins/oscquery/models/OSCQueryValRefItemType.h"

#include "control/input/InputSeams.h"
#include "control/input/M5OSCNode.h"

#include <cmath>
#include <optional>

namespace OSCQueryValRefItemType {
namespace {

int many(int n, int group, int single)
{
    return n >= 2 ? group : single;
}

int integerItemType(const M5OSCNodeValue& val, int i, int n)
{
    // Allowed values win over bounds and over run length: two ints whose first has VALS [0,1] give
    // Toggle, not MultiToggle.
    const std::optional<M5OSCNodeValue::ValueList> allowed = val.possibleValsForIndex(i);
    if (allowed && !allowed->isEmpty()) {
        if (allowed->size() == 2) {
            const std::int32_t a = allowed->at(0)->calculateIntValue(), b = allowed->at(1)->calculateIntValue();
            if ((a == 0 && b == 1) || (a == 1 && b == 0))
                return Toggle;
        }
        return PopUpButton;
    }
    const OSCValue::Ptr minVal = val.minValForIndex(i), maxVal = val.maxValForIndex(i);
    if (!minVal || !maxVal)
        return PopUpButton;
    // Compared as 64-bit so that the span of two extreme 32-bit bounds cannot overflow.
    const std::int64_t lo = minVal->calculateIntValue(), hi = maxVal->calculateIntValue();
    if (lo == 0 && hi == 1)
        return many(n, MultiToggle, Toggle);
    if (lo == hi)
        return many(n, MultiMomentary, MomentaryButton);
    // A span of 128 (0..128) still gives a pop-up, 129 a slider. Reversed bounds such as 10..0
    // have a negative span and end at the pop-up too.
    if (hi - lo >= 129)
        return many(n, MultiSlider, Slider);
    return PopUpButton;
}

// An empty list of allowed values counts as none, so the value falls back to the item of its type.
bool hasAllowed(const M5OSCNodeValue& val, int i)
{
    const std::optional<M5OSCNodeValue::ValueList> allowed = val.possibleValsForIndex(i);
    return allowed && !allowed->isEmpty();
}

} // namespace

int itemTypeForValueRef(const M5OSCNodeValueRef* ref, const M5OSCNodeValue* fromValue)
{
    if (!ref || !fromValue)
        return None;
    const int n = ref->valueCount(), i = ref->index();
    if (n <= 0 || i >= fromValue->numberOfValues())
        return None;
    switch (fromValue->valTypeForIndex(i)) {
    case OSCValInt:
    case OSCValLongLong:
        return integerItemType(*fromValue, i, n);
    case OSCValFloat:
    case OSCValDouble:
        if (hasAllowed(*fromValue, i))
            return PopUpButton;
        // Bounds play no part for floats: 0..1 stays a slider here, where an integer would become
        // a toggle.
        return n == 2 ? Position2D : n >= 3 ? MultiSlider : Slider;
    case OSCValString:
    case OSCValChar:
        return hasAllowed(*fromValue, i) ? PopUpButton : TextInput;
    case OSCValColor:
        return hasAllowed(*fromValue, i) ? PopUpButton : ColorInput;
    case OSCValBool:
        return many(n, MultiToggle, Toggle);
    case OSCValNil:
    case OSCValInfinity:
        return many(n, MultiMomentary, MomentaryButton);
    default:
        return None;
    }
}

int itemTypeForValueRef(const M5OSCNodeValueRef* ref, const M5OSCAddressSpace* inAddressSpace)
{
    if (!ref || !inAddressSpace)
        return None;
    // The lookup never creates, so the const space is not changed.
    const OSCNode::Ptr node = const_cast<M5OSCAddressSpace*>(inAddressSpace)->findNodeForAddress(ref->address(), false);
    // When the node found is the space itself and no M5OSCNode, the value comes from the space. A
    // node that was not found leaves this null, which the other overload answers with None.
    M5OSCNodeValue::Ptr val;
    if (const auto typed = std::dynamic_pointer_cast<M5OSCNode>(node))
        val = typed->nodeValue();
    else if (node.get() == inAddressSpace)
        val = inAddressSpace->nodeValue();
    return itemTypeForValueRef(ref, val.get());
}

QString stringForItemType(int type)
{
    // Indexed by ItemType, so the order must follow the enum and the check below must name its
    // last entry.
    static const char* const names[] = {"",       "Pop-Up Button", "Toggle",      "Slider",         "Text Input",   "Color Input",
                                        "Momentary Button", "2D Position", "Multi-Slider", "Multi-Momentary", "Multi-Toggle"};
    if (type < 0 || type > MultiToggle)
        return QStringLiteral("??");
    return QString::fromLatin1(names[type]);
}

SliderRange sliderRangeForIndex(const M5OSCNodeValue& val, int index)
{
    const auto bound = [](const OSCValue::Ptr& v) -> std::optional<double> {
        if (!v)
            return std::nullopt;
        const double d = v->calculateDoubleValue();
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    };
    const std::optional<double> lo = bound(val.minValForIndex(index)), hi = bound(val.maxValForIndex(index));
    if (lo && hi)
        return {*lo, *hi};
    // From 1 up and from 0 down the short form would leave a slider without travel (1..1, 0..0).
    if (lo)
        return *lo >= 1 ? SliderRange{*lo, *lo + 100} : SliderRange{*lo, 1};
    if (hi)
        return *hi <= 0 ? SliderRange{*hi - 100, *hi} : SliderRange{0, *hi};
    return {};
}

void setUpClass()
{
    InputSeams::uiItemTypeNameForValueRef.set([](const M5OSCNodeValueRef& ref, const M5OSCNodeValue& val) {
        return stringForItemType(itemTypeForValueRef(&ref, &val));
    });
}

} // namespace OSCQueryValRefItemType
