#pragma once
// What the browser outline's cells share: their text fields and the quoting of descriptions.
// Main thread only.
#include <QString>

class QHBoxLayout;
class QLabel;
class QWidget;

namespace OSCQueryBrowserCells {

// A label named `name`, added to `row` with `stretch`; presses go on to the outline (drags).
QLabel* makeField(QWidget* parent, const char* name, int stretch, QHBoxLayout* row);
// The text between double quotes; "" for no text.
QString quoted(const QString& text);

} // namespace OSCQueryBrowserCells
