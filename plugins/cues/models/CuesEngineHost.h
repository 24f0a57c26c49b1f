#pragma once
// What a cue list's engine (CuesEngine) asks of the plugin that owns it, as ClockDS asks its
// ClockDSOwner: its name, its inspector, and the layers its media cues play on. Every call may
// come on any thread (the control tick, a receiver's thread, main) with no engine lock held; an
// implementation moves widget work to main itself. All but the name are optional; the layer
// calls default to the main canvas's layers (CuesCanvasLayers).
#include "plugins/cues/models/CuesCanvasLayers.h"

#include <QString>
#include <QStringList>

#include <optional>

class CuesEngineHost {
public:
    virtual ~CuesEngineHost() = default;

    // The plugin's current name: the first component of every node the list publishes.
    virtual QString cuesPluginName() const = 0;
    virtual bool cuesPluginInspected() const { return false; }
    // The options inspector's tables need a refresh.
    virtual void cuesPluginRefreshInspector() {}

    // ---- layers (media cues): names of all layers, group members included, groups not
    virtual QStringList cuesLayerNames() const { return CuesCanvasLayers::layerNames(); }
    virtual bool cuesLayerExists(const QString& layerName) const { return cuesLayerNames().contains(layerName); }
    // Loads the clip at `filePath` on the layer, restarting it.
    virtual void cuesLoadFileOnLayer(const QString& layerName, const QString& filePath)
    {
        CuesCanvasLayers::loadFileOnLayer(layerName, filePath);
    }
    // Ejects the layer's clip (the engine asks from any thread; the work is done on main).
    virtual void cuesEjectLayer(const QString& layerName) { CuesCanvasLayers::ejectLayer(layerName); }
    // The path of the clip the layer's player has settled on; null when none or unknown.
    virtual QString cuesSettledFilePathOnLayer(const QString& layerName) const
    {
        return CuesCanvasLayers::settledFilePathOnLayer(layerName);
    }

    // ---- a clock plugin's tempo by its name (when the picker follows a clock)
    struct ClockTempo {
        int beatsPerMeasure = 4;
        int divisions = 4;
        double measureDuration = 2;   // seconds
    };
    virtual std::optional<ClockTempo> cuesClockTempoNamed(const QString& clockName) const
    {
        (void)clockName;
        return std::nullopt;
    }
};
