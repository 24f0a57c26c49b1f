#pragma once
// What a Clock plugin's local presets store and recall (kind tag "CLCK", target key
// "clockPlugin"): the plugin's own snapshot, the clock's tempo, beats, divisions, mode and
// sources, its panel's buttons and sliders, the display mode and the Link and resync settings.
// A stored value of the wrong type or out of range is skipped; the clock keeps its own.
//
// Threads: main (the local presets recall on main). Holds the plugin weakly.
#include "ui/items/localpreset/LocalPresetUIObject.h"

#include <QVariantMap>

#include <memory>

class ClockPlugin;

class ClockPluginLocalPreset : public LocalPresetTargetProtocol {
public:
    explicit ClockPluginLocalPreset(const std::shared_ptr<ClockPlugin>& plugin) : plugin_(plugin) {}

    static QVariantMap snapshotOf(ClockPlugin& plugin);
    static void load(ClockPlugin& plugin, const QVariantMap& snapshot);

    // ---- LocalPresetTargetProtocol
    QVariant createLocalPresetSnapshot() override;
    void loadLocalPresetSnapshot(const QVariant& snapshot) override;

private:
    std::weak_ptr<ClockPlugin> plugin_;
};
