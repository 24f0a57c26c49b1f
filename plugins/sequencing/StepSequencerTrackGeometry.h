#pragma once
// The step view's drawing rules as plain functions of a track's copy and a rectangle (backing
// pixels, y up): each step's six-vertex strip (a block at its own level up to the fade point, a
// ramp to the next step's level or colour at its right edge), the info column's meter and the
// single-track layout's row cells, and the value labels' texts.
//
// Threads: any; no state.
#include "plugins/sequencing/StepSequencerViewSource.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QVariantMap>

#include <memory>

class CMVMTLDrawObject;

namespace StepSequencerTrackGeometry {

inline constexpr std::int64_t kNumber = 1;
inline constexpr std::int64_t kIndex = 2;
inline constexpr std::int64_t kBoolean = 4;
inline constexpr std::int64_t kColor = 64;
inline constexpr std::int64_t kString = 128;

// The theme's colour under `key`, or a fixed grey when it has none.
QColor themeColor(const QVariantMap& colours, const QString& key);

// One step's strip: its level from the left edge to the fade point, then a ramp to (endBottom,
// endTop) at the right edge; colours a (left) and b (right).
struct StepStrip {
    double left = 0, right = 0, fadePoint = 0;
    double bottom = 0, top = 0, endBottom = 0, endTop = 0;
    QColor a, b;
};
StepStrip stripForStep(const StepSequencerViewTrack& track, int step, const QRectF& rect, const QVariantMap& colours);
// Every step's strip in one draw object (6 vertices and a restart each); null for no steps.
std::shared_ptr<CMVMTLDrawObject> vertexDataForRect(const StepSequencerViewTrack& track, const QRectF& rect,
                                                   const QVariantMap& colours);

struct Meter {
    QRectF rect;
    QColor color;
};
// The all-tracks info cell's meter of what the track last published (over a "division" fill).
Meter meterForTrack(const StepSequencerViewTrack& track, const QRectF& cell, const QVariantMap& colours);
// The single-track layout's cell of `row` (nothing for a row the track lacks): what to fill, in
// order.
QList<Meter> rowCellForTrack(const StepSequencerViewTrack& track, int row, double currentStepValue, const QRectF& cell,
                             const QVariantMap& colours);

// A step's label: "L:" for a locked one, then its value ("%d" for an index track, "%.2f" or "%.1f"
// for a number track by the step's width in points); "L" or nothing for the other types.
QString valueLabelText(std::int64_t type, double value, bool locked, int rows, double stepWidthPoints);

} // namespace StepSequencerTrackGeometry
