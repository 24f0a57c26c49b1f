#pragma once
// The layout matching's view of the application's windows: the live modular windows (drag-tab
// windows among them) in the content-view registry's order, the screens as the modular windows
// see them, and new drag-tab windows for the layouts that ask for more.
// Threads: main only (WindowLayoutHost.h); currentScreens may be called from any thread.
#include "ui/workspace/windows/WindowLayoutWindow.h"

class WorkspaceLayoutHost : public WindowLayoutHost {
public:
    static WorkspaceLayoutHost& shared();
    // The main screen, its viable frame (below the menu bar) and every screen, in Qt coordinates.
    static WindowLayoutScreens currentScreens();

    QList<WindowLayoutWindow*> liveWindows() const override;
    WindowLayoutScreens screens() const override { return currentScreens(); }
    // Shown at the front without being activated.
    WindowLayoutWindow* createWindowWithSnapshot(const QVariantMap& snapshot) override;
};
