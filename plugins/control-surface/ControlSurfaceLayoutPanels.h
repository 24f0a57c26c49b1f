#pragma once
// The file panels of the control-surface inspector: "Export JSON..." and "Import JSON..." open a
// modal file panel where the last file or folder was (else the desktop), remember the place, and
// write or load the inspected panel's layout through the inspector (ControlSurfaceLayoutFile); no
// panel while the canvas is fullscreen. "Import TouchOSC..." opens the import window for the
// inspected panel, one at a time; its dismissal releases it and refreshes the inspector.
//
// Main thread. The inspector owns one; a panel that answers after the inspector is gone does
// nothing.
#include <memory>

class ControlSurfaceViewInspector;
class QWidget;
class TouchOSCImportWindowController;

class ControlSurfaceLayoutPanels {
public:
    // `inspector` owns these panels (non-owning).
    explicit ControlSurfaceLayoutPanels(ControlSurfaceViewInspector& inspector) : inspector_(inspector) {}
    ~ControlSurfaceLayoutPanels();
    ControlSurfaceLayoutPanels(const ControlSurfaceLayoutPanels&) = delete;
    ControlSurfaceLayoutPanels& operator=(const ControlSurfaceLayoutPanels&) = delete;

    void exportJSON();
    void importJSON();
    // The import window over `hostWindow` (none: on its own).
    void importTouchOSC(QWidget* hostWindow);

private:
    ControlSurfaceViewInspector& inspector_;   // non-owning: the owner
    std::shared_ptr<TouchOSCImportWindowController> activeTouchOSCImportController_;
};
