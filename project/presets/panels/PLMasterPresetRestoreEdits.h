#pragma once
// What the preset inspector's restore edits do to a workspace preset, without widgets: each writes
// into copies of the preset's stored layer and plugin snapshots and hands the whole copy back.
// Main thread (the preset's own rules).
#include "project/presets/PLMasterPreset.h"

#include <QVariantMap>

namespace PLMasterPresetRestoreEdits {

// A node's new value: a root's restore flag, a layer's fade mark, a controller's or plugin's
// restore state. False (and a log line) when the node's snapshot could not be found or the node
// changes nothing.
bool applyNodeValue(PLMasterPreset& preset, const PLPresetNode::Ptr& node, int value);
// The copy format: "layers" and "plugins" of the sub-nodes' snapshots (each only when not empty).
QVariantMap createRestoreCopy(const PLMasterPreset& preset);
// A copy's controller and plugin flags; names the preset lacks are ignored.
void applyRestoreCopy(PLMasterPreset& preset, const QVariantMap& copy);

} // namespace PLMasterPresetRestoreEdits
