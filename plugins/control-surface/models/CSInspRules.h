#pragma once
// The rules the control-surface inspectors apply, apart from their widgets: the expression
// inspector's value read-out, its ASCII rule for typed text, which errors get a marker, the
// editor's word styles and the colour keys they read; the slider pane's range edits; the colour
// family's defaults (the default theme carries none).
//
// Plain functions of values: any thread.
#include "libs/expression/ExprBridgeError.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <utility>

namespace CSInspRules {

// ---- the expression inspector
// What the read-out shows: empty unless exactly one expression is inspected and it has no errors;
// float "%0.4f", bool "1"/"0", point "%0.4f, %0.4f", colour "%0.4f, %0.4f, %0.4f, %0.4f" (RGBA).
struct Readout {
    quint64 type = 0;
    double floatVal = 0;
    bool boolVal = false;
    QPointF pointVal;
    QColor colorVal;
};
QString readoutText(const Readout& values, int inspectedCount, bool hasErrors);

bool isAscii(const QString& text);
// Whether an edit of the whole text from `oldText` to `newText` stands: new text in ASCII, or old
// text that already was not (such an expression stays editable).
bool acceptsEdit(const QString& oldText, const QString& newText);

// An error with all four of line, character index, symbol and description gets a marker.
struct Marker {
    qint64 line = 0;
    qint64 index = 0;
    QString symbol;
    QString description;
};
std::optional<Marker> markerFor(const ExprBridgeError& error);

// The editor's word styles in order: name, the colour key of the colour family, the words.
struct StyleRow {
    const char* name;
    const char* colorKey;
    QStringList words;
};
const QList<StyleRow>& styleRows();

// ---- the colour family ("controlSurfaceViewColorDict")
inline constexpr const char* kColorDictKey = "controlSurfaceViewColorDict";
inline constexpr const char* kFontKey = "NSFont";
// The eight colour keys in the order the panel shows them.
const QStringList& colorKeys();
// Defaults for every key (the system's fixed font at 12 points).
QVariantMap defaultColorDict();
// `dict` with the defaults filled in where a key is missing or of the wrong kind.
QVariantMap withDefaults(const QVariantMap& dict);

// ---- the slider pane
// A typed range bound: the minimum only below the current maximum, the maximum only above the
// current minimum. The new (min, max), or nothing when refused.
std::optional<std::pair<double, double>> rangeEdit(double min, double max, bool editingMin, double value);
// The number the pane's fields read ("1.5", " -2 ", "1e3"); nothing for other text.
std::optional<double> parseNumber(const QString& text);

} // namespace CSInspRules
