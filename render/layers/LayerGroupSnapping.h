#pragma once
// The geometry of a drag in a group's layout editor: a dragged corner handle kept near the
// picture and pulled onto its edges, and a resized selection box pulled onto the picture's edges.
// The sprite manager calls it with what it reads under its locks; it keeps no state.
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

class LayerGroupSnapping {
public:
    // The handle's origin (sprite coordinates) kept inside the picture's sprite rectangle grown by
    // LayerGroupSpriteManager::kClampGrowth on each side.
    static QPointF clampHandleOrigin(QPointF origin, const QSizeF& handle, const QRectF& picture);
    // The handle's centre onto the picture's edges within kSnapDistance (sprite coordinates,
    // `trans` maps group pixels there); right before left and bottom before top, so a picture
    // narrower than the snap distance snaps to its right and its bottom edge.
    static QPointF snapHandleToEdges(QPointF origin, const QSizeF& handle, const QTransform& trans, const QSizeF& groupSize);
    // The dragged corner of a resized box (group pixels; `left`, `topSide` say which) onto the
    // picture's edges within `tolerance`, where the box keeps at least one pixel that way.
    static QRectF snapBoxToEdges(QRectF box, bool left, bool topSide, const QSizeF& groupSize, double tolerance);
};
