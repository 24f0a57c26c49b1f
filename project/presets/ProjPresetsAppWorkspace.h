#pragma once
// The preset list's workspace in the running application: the layer list (ProjLayers) and the
// plugin list (ProjPlugins) for snapshots and restores, the drag-tab windows for the layout, the
// main canvas's layers for the fade marks, the file manager's loading pause, and the workspace
// inspector's undo manager and Presets tab. A list that is not made yet gives no snapshot and
// restores nothing.
//
// Threads: main thread, except setFadeMarks (any thread: the marks are atomics).
#include "project/presets/ProjPresets.h"

class ProjPresetsAppWorkspace : public ProjPresetsWorkspace {
public:
    QVariantMap layersSnapshot() override;
    QVariantMap pluginsSnapshot() override;
    void addWindowsFromLayersSnap(const QVariantMap& layersSnap, QVariantList& windows) override;
    void addWindowsOfPresentLayers(QVariantList& windows) override;
    void addWindowsFromPluginsSnap(const QVariantMap& pluginsSnap, QVariantList& windows) override;
    void addWindowsOfPresentPlugins(QVariantList& windows) override;
    void loadAllWindowSnapArray(const QVariantList& windows) override;
    void loadLayersSnapshot(const QVariantMap& layersSnap) override;
    void loadPluginsSnapshot(const QVariantMap& pluginsSnap) override;
    void setFadeMarks(const QStringList& names) override;
    void pauseFileLoading() override;
    void resumeFileLoading() override;
    // The canvas tap's frame, read back at thumbnail size.
    QImage imageOfCurrentOutput() override;
    PLUndoManager* undoManager() override;
    void showPresetsTab() override;
    void uninspectPresets() override;
    void refreshPresetInspector() override;
};
