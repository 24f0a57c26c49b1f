#pragma once
// How a new remote item is set up from the typed value it shows: the menu of a pop-up (allowed
// values, else the integers of the range, else sixteen integers near the one bound given), the
// toggle's state, the slider's range and value. Pure reads of the value; the client view applies
// the answers to the item it made.
// Any thread.
#include "control/input/M5OSCNodeValue.h"
#include "platform/osc/OSCValue.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace OSCQItemSetUp {

// A menu longer than this is cut there (logged): a remote range of millions of integers would
// otherwise freeze the main thread while the menu is built.
inline constexpr int kMaxMenuItems = 1024;

using MenuItems = QList<std::pair<QString, OSCValue::Ptr>>;
// The pop-up's items for the value at `index`, titled and each representing its value (null for
// a type that cannot represent a number); `title` is the item's title (strings and characters
// are made from it).
MenuItems popUpMenuItems(const M5OSCNodeValue& val, int index, const QString& title);
// A number made as a value of the OSC type code: 1 int, 2 float, 3 `title` as a string,
// 5 64-bit int, 6 double, 7 the first character of `title`; null for any other type.
OSCValue::Ptr numberAsType(std::int64_t n, int type, const QString& title);
// On when there is a current value whose integer value is above 0.
bool toggleState(const M5OSCNodeValue& val, int index);
// The current value as a number, else `fallback`; a value that is no finite number counts as none.
double currentNumber(const M5OSCNodeValue& val, int index, double fallback);
// Columns and rows of a multi item of n values: the factor pair closest together, smaller first.
std::pair<int, int> splitForElementCount(int count);

} // namespace OSCQItemSetUp
