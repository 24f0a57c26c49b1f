#pragma once
// Copies of a widget's geometry and visibility that any thread may read: the main thread
// refreshes them from the widget (refreshFrom) whenever Qt changes it, other threads only read
// them and never ask the widget itself. Rectangles are in the widget's coordinates (Qt's, y down);
// backing bounds are in device pixels. hasWindow tells only whether the widget sits in a shown
// top-level window; the window itself is never handed to other threads.
// Any thread; one mutex guards the group, so a reader never sees half of an update.
#include <QRectF>

#include <mutex>

class QWidget;

class PLViewLocalCopies {
public:
    struct Values {
        bool hasWindow = false;
        bool hidden = false;          // the widget's own hidden flag
        bool windowExposed = false;   // the top-level window is on screen (not minimised)
        double boundsRotation = 0;
        QRectF bounds;
        QRectF backingBounds;
        QRectF frame;
        QRectF visibleRect;
    };

    Values values() const;
    void setValues(const Values& v);
    // Main thread: reads everything from the widget.
    void refreshFrom(const QWidget& widget);
    // Main thread: only the visible rectangle.
    void refreshVisibleRect(const QWidget& widget);
    // A window and a visible rectangle with a width and a height.
    bool hasVisibleView() const;

    bool localHasWindow() const { return values().hasWindow; }
    bool localHidden() const { return values().hidden; }
    QRectF localBounds() const { return values().bounds; }
    QRectF localBackingBounds() const { return values().backingBounds; }
    QRectF localFrame() const { return values().frame; }
    QRectF localVisibleRect() const { return values().visibleRect; }

private:
    mutable std::mutex lock_;
    Values v_;
};
