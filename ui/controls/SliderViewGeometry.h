#pragma once
// The slider view's geometry as plain functions of the state they are given: the dial's angles and
// points, the layout of the head, the envelope handles and the marks, the dial's vertices, the
// outlines and where the texts go. The track runs along x from position 0 to 1, y grows upwards.
// Any thread.
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace SliderViewGeometry {

inline constexpr double kPi = 3.14159265;

// A y-up rectangle as Qt's y-down one within a height of `height`, and back.
QRectF flipped(const QRectF& r, double height);

double radiansForNormVal(double v);
double degreesForNormVal(double v);
// The point of position v on the dial's outer arc, or on its inner ring (an eighth of the width).
QPointF rotaryPointForNormVal(const QRectF& bg, double v, bool innerDiameter);
// Not clamped: the dead gap at the bottom gives values just below 0 and just above 1.
double rotaryValForPoint(const QRectF& bg, const QPointF& p);
// A nearly square frame (|1 - width/height| < 0.25) is shown as a dial.
bool frameWantsDial(const QSizeF& frame);
// The largest integral square centred in `bg` (the dial's background).
QRectF dialBackground(const QRectF& bg);

struct Layout {
    QRectF head, leftEnv, rightEnv, lockIcon;
    QList<QRectF> marks;   // one per mark position, in the order given
};
// `m` is backing pixels per point (sprite sizes are in points).
Layout layout(const QRectF& bg, bool dial, double value, double minEnv, double maxEnv, const QList<double>& markPositions,
              bool invertValVertPos, double m = 1.0);

// The dial's vertex geometry, rebuilt at layout only. With n points per quarter (8): the ring's
// closed outline (8n + 1: the outer arc, the inner arc back, the first point again), four corner
// fans of n + 1 (each the corner, then its arc of the inscribed circle) that mask the square
// outside the circle, the inner ring (4n, a fan that empties the centre) and the six points of
// the bottom gap (a strip down to the bottom edge). Empty unless n > 1 and bg has an area.
struct DialVertices {
    QList<QPointF> stroke, corners, centre, bottom;
};
DialVertices dialVertices(const QRectF& bg, int n);
inline constexpr int kDialPointsPerQuarter = 8;

// The points of an arc filled between positions a and b: max(trunc(28 (b - a)), 3).
int arcFanPointCount(double span);
// A fan: the centre, then that many points of the outer arc from a to b (a <= b).
QList<QPointF> arcFan(const QRectF& bg, double a, double b);
// A fan inscribed in `r`: its centre, then `sides` + 1 points on the ellipse from 0 to 360 degrees
// (10 sides for the head and the dial's handles, 6 for an unlocked mark).
QList<QPointF> inscribedFan(const QRectF& r, int sides);

// The bar's outline: a square one of 5 points without corner masks when the theme's radius is 0,
// else 6 points per rounded corner (25 and four fans of 7).
struct BarOutline {
    int strokeCount = 5, cornerCount = 0, verticesPerCorner = 1;
    double radius = 0.0;   // backing pixels
};
BarOutline barOutline(double themeRadius, double m = 1.0);

// Which corners of a preset button are rounded (label corner bits): all of a lone preset (15),
// the left ones of the first (5), the right ones of the last (10), none in between.
int presetRoundFlag(qint64 index, qint64 count);
// Outline of the track: a ring segment for the dial; for the bar the background inset by half a
// point with corners of `radius` (square when not above 0).
QPainterPath trackPath(const QRectF& bg, bool dial, double radius);

// Where the value text (right) and the name (left) go; when they would overlap the value moves to
// the bottom edge and the name to the top edge.
struct TextPlaces {
    QRectF value, name;
};
TextPlaces textPlaces(const QRectF& bg, const QSizeF& valueSize, const QSizeF& nameSize);

} // namespace SliderViewGeometry
