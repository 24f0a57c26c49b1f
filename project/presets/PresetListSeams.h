#pragma once
// Points the presets (trigger, top-level list, outline reload) and the canvas's fade factor
// at one preset list. The render threads read the list's raw pointer every frame; it outlives
// every frame (the main list lives to the end; tests clear it before theirs goes).
//
// Threads: install on main; the list's callers are in PLMasterPreset.h, the seam's in CanvasSeams.h.
#include <memory>

class ProjPresets;

namespace PresetListSeams {
// Null clears them.
void install(const std::shared_ptr<ProjPresets>& list);
} // namespace PresetListSeams
