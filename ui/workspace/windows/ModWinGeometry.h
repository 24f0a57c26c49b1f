#pragma once
// The rectangle arithmetic of modular windows: anchor codes, 3-point edge strips, snapping a moved
// or resized frame to the borders of other windows, keeping a rect inside bounds, and the rect and
// size text forms of stored layouts. All in Qt screen coordinates (y down), so "top" is the
// smaller y. Pure functions, any thread.
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace ModWinGeometry {

// Anchor codes: 0 centre, 1 top left, 2 top right, 3 bottom left, 4 bottom right, 5 top middle,
// 6 right middle, 7 bottom middle, 8 left middle; above 8 the rect's origin. Sides use 5-8.
enum Side : int { SideTop = 5, SideRight = 6, SideBottom = 7, SideLeft = 8 };

inline constexpr double kBorder = 3.0;     // border and edge-strip thickness
inline constexpr double kSnap = 7.0;       // snapping distance
inline constexpr double kTitleBar = 15.0;  // title bar and bottom move strip height

QList<int> sideListForAnchor(int anchor);
int oppositeSide(int side);
QPointF anchorPoint(const QRectF& rect, int anchor);
// A rect of `size` whose anchor point lies on `point`.
QRectF placeRect(const QSizeF& size, const QPointF& point, int anchor);
// The 3-point strip along `side` inside `frame`.
QRectF edgeStrip(const QRectF& frame, int side);
double roundAway(double v);   // half away from zero
QRectF roundRect(const QRectF& r);
// Width and height of the intersection both above 0.
bool hits(const QRectF& a, const QRectF& b);
QRectF grown(const QRectF& r, double dx, double dy);

// Moved, never resized, into `bounds`; wider ends left-aligned, taller ends top-aligned.
QRectF moveRectSoWithinRect(QRectF rect, const QRectF& bounds);

// Where a new window of `size` first fits inside `area` without meeting any of `taken` (nor coming
// nearer than `margin` to them or to the area's edges): rows from the top, left to right. Empty
// when no such place exists.
std::optional<QPoint> firstFreeSpot(const QSize& size, const QRect& area, const QList<QRect>& taken, int margin);

// Whether `r` keeps at least `margin` from each of `taken`, as a spot `firstFreeSpot` gives does.
bool keepsApart(const QRect& r, const QList<QRect>& taken, int margin);

// The four border rects of another window, in screen coordinates.
struct BorderRects {
    QRectF left, bottom, right, top;
};
BorderRects borderRectsForFrame(const QRectF& frame);

// The 8 ordered snap tests of a move, for each window in turn; only the origin changes.
QRectF snapMovedFrame(QRectF frame, const QList<BorderRects>& others);

enum class ResizeEdge { Left, Right, Bottom, Corner };
int anchorForResizeEdge(ResizeEdge edge);
// Size at least minSize; a rect that had to grow is placed at its anchor point.
QRectF clampSize(const QRectF& rect, const QSizeF& minSize, int anchor);
// One resize step from the press's frame-to-be: `frame` the current frame, `delta` the pointer's
// offset since the press. `below` are the border rects of the windows attached under the bottom
// edge (group corner resizes only).
QRectF resizedFrame(const QRectF& frame, ResizeEdge edge, const QPointF& delta, const QSizeF& minSize,
                    const QList<BorderRects>& others, const QList<BorderRects>& below);

// Whether the window of frame `other` is attached to `frame` on `side`: their strips overlap by
// exactly 3 points across and more than 3 along.
bool isAttached(const QRectF& frame, const QRectF& other, int side);

// The platform's text forms: "{{x, y}, {w, h}}" and "{w, h}". Bad text parses as zero.
QString stringFromRect(const QRectF& r);
QString stringFromSize(const QSizeF& s);
QRectF rectFromString(const QString& s);
QSizeF sizeFromString(const QString& s);

} // namespace ModWinGeometry
