#pragma once
// The plain geometry of editing a builder's grid with the mouse: how far a drag moves the
// selection in whole cells, the rectangle a corner handle drag resizes an item to, how much the
// grid grows when frames are pushed past its edges, and which items a rubber band touches.
// Grid rectangles are in cells, view rectangles in points (y down); cells are square.
//
// Threads: pure functions, any thread. MoveTracker belongs to one gesture on one thread.
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace UIBuilderGridEdit {

// A pointer offset in points as whole cells, halves rounded away from zero; zero for a cell <= 0.
QPoint cellsForOffset(const QPointF& offset, double cell);

// A move gesture adds the rounded cell displacement of every drag to the selected frames. The
// pointer's offset since the press is rounded as a whole, so the selection follows the pointer's
// total displacement rather than summing the roundings of small steps.
class MoveTracker {
public:
    // The cells to move the selection by at this drag (offset since the press, in points).
    QPoint step(const QPointF& offsetSincePress, double cell);
    // The grid grew to the left or top by `shift` cells and the view moved to keep the items
    // under the pointer: the pointer's builder coordinates grow by the same amount.
    void gridShifted(const QPointF& shift);
    void reset() { applied_ = QPointF(); }

private:
    QPointF applied_;   // cells, fractional only after a fractional shift
};

enum class Corner { TL, TR, BL, BR };

// The corner of a resized frame that stays put while the handle `corner` is dragged. The top
// handles sit on the frame's bottom edge (larger y) and the bottom ones on its top edge.
QPointF fixedCornerForHandle(const QRectF& gridFrame, Corner corner);

// The frame spanning the fixed corner and the pointer's nearest grid point, or nothing when a
// side would be 0 or the frame is smaller than `minSize` (longer side against longer side,
// shorter against shorter: a 6 x 3 minimum accepts 3 x 6).
std::optional<QRectF> resizedFrame(const QPointF& fixedCorner, const QPointF& pointer, double cell,
                                   const QSizeF& minSize);

// How far changed frames lie outside a grid of `gridSize`: shift before column / row 0,
// overflow past the last column / row.
struct Growth {
    double shiftX = 0;
    double shiftY = 0;
    double overX = 0;
    double overY = 0;
    bool grows() const { return shiftX > 0 || shiftY > 0 || overX > 0 || overY > 0; }
    QPointF shift() const { return {shiftX, shiftY}; }
    // The grid that holds the frames once every item moved by the shift.
    QSizeF grownSize(const QSizeF& gridSize) const
    {
        return {gridSize.width() + overX + shiftX, gridSize.height() + overY + shiftY};
    }
};
Growth growthForFrames(const QList<QRectF>& changedFrames, const QSizeF& gridSize);

// The rubber band between the press and the pointer: the union of the 1 x 1 squares at both.
QRectF rubberBandRect(const QPointF& press, const QPointF& current);
// Indices of the view frames the band meets (overlapping area, not a shared edge), in order.
QList<int> rubberBandHits(const QList<QRectF>& viewFrames, const QRectF& band);

// Half-open containment: left and top edges inside, right and bottom edges outside.
bool frameContainsPoint(const QRectF& frame, const QPointF& point);

} // namespace UIBuilderGridEdit
