#pragma once
// The layout, grid, snapping and hit-test numbers that both curve views share (PLWaveformGLView
// and PLWaveformView). Everything here works in the curves' own frame: y up from the bottom of the
// view, x from its left, in the unit of the view (pixels for the editor, points for the display
// view); the views flip y to Qt's frame only where they place sprites and paint.
// Pure functions, any thread.
#include <QList>
#include <QLineF>
#include <QPointF>
#include <QRectF>

#include <functional>

namespace PLWaveformViewGeometry {

// A grid count below 2 counts as 1.
int gridCount(int value);

// The plot area: right of the level strip, the full height. Its x origin is the strip width
// itself (not the view's x plus the strip width).
QRectF plotArea(const QRectF& bounds, double levelsWidth);

// Grid snapping: each axis snaps to its nearest column or row line when it lies within
// `tolerance` of it. Columns are divisions x subdivisions.
QPointF snapPointToGrid(const QPointF& point, const QRectF& rect, int divisions, int subdivisions, int rows,
                        double tolerance);

// The grid's lines inside rect: a full-height line at each division, a tick a third of a row
// high at each subdivision, a row line at the bottom of each row (no top edge).
struct GridLines {
    QList<QLineF> columns;
    QList<QLineF> rows;
};
GridLines gridLines(const QRectF& rect, int divisions, int subdivisions, int rows);

// The x of the time line; none (false) for a negative time.
bool timeLineX(const QRectF& rect, double time, double* x);

// Level bars of the editor: one pixel apart, width floor(w - (n - 1)) / n, the bar filled to
// floor(v * h) (single precision) and both inset by one pixel left and right.
struct LevelBar {
    QRectF fill;
    QRectF outline;
};
QList<LevelBar> editorLevelBars(const QRectF& strip, const QList<double>& values);
// Level bars of the display view: touching, w / n wide, v * h high, nothing rounded or inset.
QList<QRectF> displayLevelBars(const QRectF& strip, const QList<double>& values);
// The bar under x (relative to the strip), limited to 0..n-1; -1 without curves.
int levelBarIndex(double x, double stripWidth, int count);

// A handle square of side `side` centred on the curve point (x, y) of the plot area (x spans the
// plot area, y the whole height H).
QRectF handleRect(const QRectF& plot, double height, const QPointF& curvePoint, double side);
// Where a curve point lies in the view.
QPointF curveToView(const QRectF& plot, double height, const QPointF& curvePoint);

// Curve hit test: 22 samples within +-band of the press in time, a hit when the value at some
// sample lies within band of the press height. x0 = (px - x) / w; each sample
// tau = (i - 10) * band / (21 * w) + x0 limited to 0..1.
bool curveHitAt(const QPointF& press, const QRectF& rect, double band, const std::function<double(double)>& evaluate);
// The display view's fixed-band form: tau = (band * i - 10 * band) / (21 * w) + x0.
// (Same numbers as curveHitAt; kept as one rule with the band as argument.)

// Node handle drag: the new point of a node whose handle centre snapped to `snapped` inside the
// plot area Q; an autospaced curve keeps the node's x.
QPointF nodePointForHandle(const QPointF& snapped, const QRectF& plot, bool autospace, double currentX);
// The control point of a node that moved to `point`, kept inside the unit square.
QPointF controlPointKeptInside(const QPointF& point, const QPointF& controlPoint);
// The control-point offset for a handle centre snapped to `snapped`: never left of the node, the
// handle never out of the unit square vertically.
QPointF controlPointForHandle(const QPointF& snapped, const QRectF& plot, const QPointF& nodePoint);

// The label rectangle of the editor, in points: (levelsWidth + 2, H/m - lh/m,
// min(lw/m, W/m - levelsWidth), lh/m), made integral.
QRectF labelRect(double levelsWidth, double width, double height, double m, double labelWidth, double labelHeight);

// Frame of the shared drag window for an anchor and the pointer (screen coordinates, Qt's
// frame): the 1x1 rectangles at both, united, grown by 12, integral; and the corner code of the
// anchor (1 when the pointer is left of it, + 2 when it is below it on screen).
QRectF dragWindowFrame(const QPointF& anchor, const QPointF& pointer);
int dragWindowCorner(const QPointF& anchor, const QPointF& pointer);

// Rounds to the nearest integer, halves away from zero.
double roundHalfAway(double v);
// The outward integral rectangle.
QRectF integral(const QRectF& r);

} // namespace PLWaveformViewGeometry
