#pragma once
// The rules of the browser's value editor, apart from its widgets: which control a value of a
// type and range gets, what the control shows, and which new value each edit produces. Kept
// widget-free so that the decisions are tested without a display.
// Any thread: pure functions of their arguments.
#include "platform/osc/OSCValue.h"

#include <QColor>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

namespace OSCQueryBrowserValueRules {

// Which control to prefer: a slider (float types), the pop-up of allowed values (any type), a
// momentary button or a toggle (integer types).
enum Hint : std::int64_t { HintSlider = 1, HintPopUp = 2, HintButton = 4, HintToggle = 8 };

enum class Control { None, PopUp, Button, Toggle, TextField, Slider, ColorWell, Label };

// The hint a value cell gives its editor: the pop-up with allowed values; nothing without both
// bounds; the button for equal bounds; the toggle for a 32-bit integer on 0..1; else the slider.
std::int64_t hintFor(int type, const OSCValue::Ptr& minimum, const OSCValue::Ptr& maximum, bool hasAllowedValues);

// The one control shown for a type and hint (the first rule that holds).
Control controlFor(int type, std::int64_t hint);

// What the text field shows for a value of the type; "" without a value.
QString textFor(int type, const OSCValue::Ptr& value);

// Whether the bound editors beside the value show at all: not with allowed values, and not when
// the bound (the minimum, else the maximum) is missing or of a kind that has no editor.
bool showsBounds(const OSCValue::Ptr& minimum, const OSCValue::Ptr& maximum, bool hasAllowedValues);

// The value each edit produces from the held one; the held value when the edit does not apply
// to the type (a null held value stays null). A character edit with an empty text keeps the
// held value.
OSCValue::Ptr valueFromText(int type, const QString& text, const OSCValue::Ptr& held);
OSCValue::Ptr valueFromColor(int type, const QColor& colour, const OSCValue::Ptr& held);
OSCValue::Ptr valueFromSlider(int type, double sliderValue, const OSCValue::Ptr& held);
OSCValue::Ptr valueFromButton(int type, const OSCValue::Ptr& held);
OSCValue::Ptr valueFromToggle(int type, bool on, const OSCValue::Ptr& held);

} // namespace OSCQueryBrowserValueRules
