#pragma once
// What a Clock plugin's local presets store and recall (kind tag "CLCK", target key
// "clockPlugin"): the plugin's own snapshot, the clock's tempo, beats, divisions, mode and
// sources, its panel's buttons and sliders, the display mode and the Link and resync settings.
// A stored value of the wrong type or out of range is skipped; the clock keeps its own.
//
// Threads: main (the local presets recall on main).
#include <QVariantMap>

class ClockPlugin;

class ClockPluginLocalPreset {
public:
    ClockPluginLocalPreset() = delete;

    static QVariantMap snapshotOf(ClockPlugin& plugin);
    static void load(ClockPlugin& plugin, const QVariantMap& snapshot);
};
