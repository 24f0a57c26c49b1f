#pragma once
// Stored window positions measure y up from the bottom of the first screen, as the settings keep
// them ("workspaceInspectorWindow", "inspectorWindow"); widgets measure y down from the top, so
// the two are flipped here and nowhere else.
// What is stored is the window's content rectangle (without the window manager's title bar and
// borders, which differ between desktops and are not known yet when a window is put back).
// A window is put back by the stored frame's top edge, whatever height it has when it is put
// there (its content may still be growing, a title bar may be added later), so it never drifts.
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
    // Where a window goes for a stored frame: its top-left corner where the stored one was (its
    // size is not restored). Coordinates are bounded so that a damaged setting cannot overflow.
    static QPoint restoredTopLeft(const QRectF& stored, double screenHeight);

    // What a window stores at termination: its frame when shown; when hidden and still where it
    // was restored to, the frame it was restored from; a frame that is no window's (never shown,
    // empty) takes the size the window has, and that of the frame it was restored from when it
    // has none either.
    struct Restored {
        QRectF stored;
        QPoint movedTo;
    };
    static QRectF frameToStore(const QRect& frameGeometry, bool visible, QPoint pos, double screenHeight,
                               const std::optional<Restored>& restored, QSize size = {});

    // The top-left that keeps a frame on screen: unchanged when it shows enough on one of the
    // screens, else moved into the nearest screen (the first of equally near ones), all of it
    // where it fits, its top-left corner where it does not. No screens: unchanged.
    static QPoint ontoNearestScreen(const QRect& frame, const QList<QRect>& screens);

    WindowPositions() = delete;
};
