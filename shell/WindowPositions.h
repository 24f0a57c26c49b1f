#pragma once
// Stored window positions measure y up from the bottom of the first screen, as the settings keep
// them ("workspaceInspectorWindow", "inspectorWindow"); widgets measure y down from the top, so
// the two are flipped here and nowhere else.
// A window that has not been shown yet has no decorations in its frame: its restored top is the
// stored frame's top (the stored height includes them), and while it stays hidden it keeps what
// was restored, so its position never drifts by the height of a title bar.
// Any thread.
#include <QList>
#include <QPoint>
#include <QRect>
#include <QRectF>

#include <optional>

class WindowPositions {
public:
    // A frame shows at least this much (or all of itself when smaller) on some screen, or it is
    // brought onto the nearest one.
    static constexpr int kMinVisible = 40;

    // The stored form of a widget frame on a screen of that height.
    static QRectF storedFrame(const QRect& widgetFrame, double screenHeight);
    // Where a shown window of the given frame height goes for a stored frame (its size is not
    // restored). Coordinates are bounded so that a damaged setting cannot overflow.
    static QPoint restoredTopLeft(const QRectF& stored, double screenHeight, double windowHeight);
    // The same for a window that is shown or not: a hidden one is placed by the stored top edge.
    static QPoint restoredTopLeft(const QRectF& stored, double screenHeight, double windowHeight, bool visible);

    // What a window restored at launch stores at termination: its frame when shown; when hidden
    // and still where it was put, the frame it was restored from; otherwise its frame as known.
    struct Restored {
        QRectF stored;
        QPoint movedTo;
    };
    static QRectF frameToStore(const QRect& frameGeometry, bool visible, QPoint pos, double screenHeight,
                               const std::optional<Restored>& restored);

    // The top-left that keeps a frame on screen: unchanged when it shows enough on one of the
    // screens, else moved into the nearest screen (the first of equally near ones), all of it
    // where it fits, its top-left corner where it does not. No screens: unchanged.
    static QPoint ontoNearestScreen(const QRect& frame, const QList<QRect>& screens);

    WindowPositions() = delete;
};
