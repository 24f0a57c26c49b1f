#pragma once
// A control surface's layout as a JSON file, as the inspector's export and import buttons write
// and read it: written atomically, read only up to the layout file limit. A failure is logged
// and alerted (no alert while the canvas is fullscreen). Main thread.
#include "plugins/control-surface/models/ControlSurfaceView.h"

#include <QByteArray>
#include <QString>

class ControlSurfaceLayoutFile {
public:
    // The JSON text of the panel's layout; empty without a panel.
    static QByteArray jsonOfView(const ControlSurfaceView::Ptr& view);
    // False (logged, alerted) when there is nothing to write or the file cannot be written.
    static bool write(const ControlSurfaceView::Ptr& view, const QString& path);
    // Loads the file's layout into the panel; false (logged, alerted) when it cannot.
    static bool read(const ControlSurfaceView::Ptr& view, const QString& path);

    ControlSurfaceLayoutFile() = delete;
};
