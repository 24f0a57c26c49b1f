#pragma once
// Stored window positions measure y up from the bottom of the first screen, as the settings keep
// them ("workspaceInspectorWindow", "inspectorWindow"); widgets measure y down from the top, so
// the two are flipped here and nowhere else.
// Any thread.
#include <QPoint>
#include <QRect>
#include <QRectF>

class WindowPositions {
public:
    // The stored form of a widget frame on a screen of that height.
    static QRectF storedFrame(const QRect& widgetFrame, double screenHeight);
    // Where a window of the given height goes for a stored frame (its size is not restored).
    // Coordinates are bounded so that a damaged setting cannot overflow.
    static QPoint restoredTopLeft(const QRectF& stored, double screenHeight, double windowHeight);

    WindowPositions() = delete;
};
