#pragma once
// How the layer tabs read their size and rate fields: a size side is the text evaluated as a
// math expression and rounded half away from zero (else the field's leading integer), kept
// within 1...max; a rate is the text read as a localised decimal number, else as an expression,
// else 30. An expression counts only when it evaluates to a finite number without free symbols
// (so "abc" is no expression, though the parser would take it as a variable).
// Any thread; no state.
#include <QString>

#include <optional>

namespace LayerFieldText {

// The finite value of a closed math expression; nothing for anything else.
std::optional<double> evaluate(const QString& text);
// The leading integer of the text after spaces, as a text field's integer value reads it; 0
// when there is none.
qint64 integerValue(const QString& text);
// A render size side from a field's text, within 1...maxSide.
double sizeSide(const QString& text, double maxSide);
// A rate from a field's text; always finite.
double rate(const QString& text);
// What the rate field shows for an interval: 1/interval, 0 for 0 (and for a non-finite result).
double rateForInterval(double interval);

} // namespace LayerFieldText
