#pragma once
// The keys a cue list's engine writes into its snapshot and reads back: the cues, the target data
// sources, the settings and the clock it follows. Reading is tolerant (a missing key keeps the
// setting, a wrong type is ignored, numbers go through the engine's clamping setters) and takes
// the older files' start time and cue forms. Reaches the engine through its public calls only;
// the engine marks the load and resorts once after it (CuesEngine::loadLocalPresetSnapshot).
// Main thread, as the engine's snapshots.
#include <QVariantMap>

class CuesEngine;

class CuesEngineSnapshot {
public:
    static QVariantMap write(const CuesEngine& engine);
    // Applies the keys found; call with the engine marked as loading a preset.
    static void read(CuesEngine& engine, const QVariantMap& snapshot);
};
