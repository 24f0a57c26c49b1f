#pragma once
// How a slider maps its normalised position (0..1) onto its range [minimum, maximum] and back:
// linearly (mode 0) or logarithmically (mode 1; a range across zero is split at its middle, each
// half logarithmic away from zero). Positions are held to 0..1; what has no logarithm (a value
// below the range, an inverted range) maps to position 0 or to the minimum. Pure; any thread.
#include <QtGlobal>

namespace SliderMapping {

double positionForValue(qint64 mode, double value, double minimum, double maximum);
double valueForPosition(qint64 mode, double position, double minimum, double maximum);

}   // namespace SliderMapping
