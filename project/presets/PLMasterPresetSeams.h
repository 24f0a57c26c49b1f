#pragma once
// What a workspace preset asks of the preset list, which sets these when its one instance is made
// (and clears them when it goes). Unset: there is no list, and a preset triggers nothing, finds no
// top-level neighbours and reloads no outline.
//
// Threads: triggerPreset is called on the input thread that delivered the receiver's value (the
// list moves the restore to main itself); the others on main, except reloadOutlineView, which a
// receiver's rename or deletion may call from any thread.
#include "platform/foundation/PLSeam.h"

#include <QList>

#include <memory>

class PLMasterPreset;

namespace PLMasterPresetSeams {
// Triggers the preset with fades (ProjPresets::triggerPreset).
inline const PLSeam<void(const std::shared_ptr<PLMasterPreset>& preset)> triggerPreset{"PLMasterPreset.triggerPreset"};
// The top-level presets in display order, a copy (ProjPresets::presetArray).
inline const PLSeam<QList<std::shared_ptr<PLMasterPreset>>()> topLevelPresets{"PLMasterPreset.topLevelPresets"};
// The shortcut column shows a receiver's source: reload the outline.
inline const PLSeam<void()> reloadOutlineView{"PLMasterPreset.reloadOutlineView"};
} // namespace PLMasterPresetSeams
