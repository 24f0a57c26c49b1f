#pragma once
// Colours the widget that edits text (a field's line edit, a table cell's editor, a text view) from
// a theme supplier: the font and text colour of its text attributes, the selection drawn in the
// text colour with the inverse colour as its text. Main thread only.
#include <QColor>

class FormatSupplier;
class QWidget;

// The dynamic property in which the editor's insertion-point colour (the inverse of the text
// colour) is kept: Qt's line and text edits draw their caret in the text colour, so only views
// that paint their own caret can use it.
inline constexpr const char* kInsertionPointColorProperty = "insertionPointColor";

// preferTableText: the table's "textAttribs" first and the label attributes as fallback, else the
// other way round. The supplier's bgColor must exist but is not applied. Answers whether the editor
// was coloured; every refusal is logged and leaves the editor as it was.
bool ApplyFormatSupplierColorsToFieldEditor(FormatSupplier* supplier, QWidget* fieldEditor, bool preferTableText);
