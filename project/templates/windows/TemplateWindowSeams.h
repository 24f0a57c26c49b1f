#pragma once
// What applying and writing workspace templates needs of the preset list, the layer list and the
// project file manager, which this folder may not include or which are not in yet. The shell
// sets each at launch; an unset seam makes the operation do nothing (logged).
#include "platform/foundation/PLSeam.h"

#include <QString>
#include <QVariantMap>

namespace TemplateWindowSeams {

// The layer list's snapshot (ProjLayers createSnapshot), or empty when there is none.
inline const PLSeam<QVariantMap()> layersSnapshot{"Templates.layersSnapshot"};
// The plugin list's snapshot; unset, ProjPlugins::mainInstance()->createSnapshot() is used.
inline const PLSeam<QVariantMap()> pluginsSnapshot{"Templates.pluginsSnapshot"};
// ProjPresets createWorkspaceSnapshot (for undo of an apply).
inline const PLSeam<QVariantMap()> createWorkspaceSnapshot{"Templates.createWorkspaceSnapshot"};
// ProjPresets triggerWorkspaceSnapshot:undoActionName: (restores the snapshot and registers the
// matching redo).
inline const PLSeam<void(const QVariantMap& snapshot, const QString& undoName)> triggerWorkspaceSnapshot{
    "Templates.triggerWorkspaceSnapshot"};
// Restores a template's layer and plugin snapshots: a temporary PLMasterPreset (create,
// setLayersSnapDict, setPluginsSnapDict, setPresetName with ProjPresets lastPresetName), never added
// to the list, triggered with ProjPresets _actuallyTriggerPreset, then setLastTriggeredWasTemplate(true).
inline const PLSeam<void(const QVariantMap& layersSnap, const QVariantMap& pluginsSnap)> triggerTemplateSnapshots{
    "Templates.triggerTemplateSnapshots"};
// ProjectFileManager newProject (no question: the caller asked).
inline const PLSeam<void()> newProject{"Templates.newProject"};
} // namespace TemplateWindowSeams
