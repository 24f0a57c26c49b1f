#pragma once
// Which kind of UI item shows one value (or one run of values) of a mirrored remote node, and
// what that kind is called. The client view builds items by it, the client's value rows name
// them, and the typed node value joins the names for search filters (through
// InputSeams::uiItemTypeNameForValueRef, set by setUpClass). The value-row cell
// (OSCQueryClientViewInspOVValRefView) answers its class operations from here.
// Any thread: reads the value's accessors only.
#include "control/input/M5OSCAddressSpace.h"
#include "control/input/M5OSCNodeValue.h"
#include "control/input/M5OSCNodeValueRef.h"

#include <QString>

namespace OSCQueryValRefItemType {

enum ItemType : int {
    None = 0,
    PopUpButton = 1,
    Toggle = 2,
    Slider = 3,
    TextInput = 4,
    ColorInput = 5,
    MomentaryButton = 6,
    Position2D = 7,
    MultiSlider = 8,
    MultiMomentary = 9,
    MultiToggle = 10,
};

// None for a missing reference or value, a group member (count 0) or an index out of range.
int itemTypeForValueRef(const M5OSCNodeValueRef* ref, const M5OSCNodeValue* fromValue);
// Looks the reference's node up in the mirror (never creating it); None when anything is missing.
int itemTypeForValueRef(const M5OSCNodeValueRef* ref, const M5OSCAddressSpace* inAddressSpace);
// "" for None, "??" for codes outside 0..10.
QString stringForItemType(int type);

// Answers the input layer's item-name seam. Idempotent.
void setUpClass();

} // namespace OSCQueryValRefItemType

namespace OSCQueryValRefItemType {

struct SliderRange {
    double min = 0, max = 1;
};
// The range a slider item gets for the value at an index: both bounds when the remote gives
// both; a minimum m alone gives m..m+100 from 1 up, else m..1; a maximum M alone M-100..M from 0
// down, else 0..M; neither 0..1. Bounds that are not finite count as missing.
SliderRange sliderRangeForIndex(const M5OSCNodeValue& val, int index);

} // namespace OSCQueryValRefItemType
