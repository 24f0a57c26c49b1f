#pragma once
// What the layout matching needs of the live windows and of the registry that holds them, so that
// the modular and drag-tab window classes take part without the matching knowing their classes.
// Frames are Qt screen coordinates (y down); snapshots hold top-left frames (WindowLayout.h).
//
// Threads: main only. Window pointers are non-owning and valid for the call that handed them out.
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// One live window, as the matching sees it.
class WindowLayoutWindow {
public:
    virtual ~WindowLayoutWindow() = default;

    // "tlFrm" always; "clps" (YES) and "exSz" only when collapsed.
    virtual QVariantMap layoutSnapshot() const = 0;
    // Applies a snapshot as WindowLayout::loadSteps says.
    virtual void loadLayoutSnapshot(const QVariantMap& snapshot) = 0;
    // Only drag-tab windows are stored, matched, emptied and closed by a whole-layout restore.
    virtual bool isADragTabWindow() const = 0;
    // The keys of the controllers in its tabs, in tab order.
    virtual QStringList tabControllerKeys() const { return {}; }
    // Every tab leaves (windowless, with this window as its last frame); then the window closes.
    virtual void removeAllControllersAndClose() = 0;
};

// The screens in Qt screen coordinates.
struct WindowLayoutScreens {
    QRectF mainFrame;       // the main screen
    QRectF viableFrame;     // the main screen below the menu bar
    QList<QRectF> frames;   // every screen, the main one included
};

// The registry of live windows and the maker of new ones.
class WindowLayoutHost {
public:
    virtual ~WindowLayoutHost() = default;

    // Every live modular window in registry order; windows being closed are left out.
    virtual QList<WindowLayoutWindow*> liveWindows() const = 0;
    virtual WindowLayoutScreens screens() const = 0;
    // A new drag-tab window placed by the snapshot and ordered to the front without becoming key;
    // null when none could be made.
    virtual WindowLayoutWindow* createWindowWithSnapshot(const QVariantMap& snapshot) = 0;
    // Whether a controller of that key lives; by default whether a live window holds it in a tab.
    virtual bool controllerExists(const QString& key) const;
};
