#pragma once
// The beta-7 rules: the older project (pages under "pageControllerSetup", presets under
// "presets" each holding a compositor and a plugin-manager snapshot, saved layer chains) rebuilt
// as a version-5 style dictionary ("projPages", "prsts"; no "pvn"), and its layers, effects and
// plugins rebuilt as current snapshots. Missing keys leave their entries out; nothing stops the
// conversion. Pure functions of their input and the context, except importLayerChains (the
// video-effect library: main thread).
#include "project/conversion/ProjConvB7Layers.h"
#include "project/conversion/ProjConvB7Plugins.h"
#include "project/conversion/ProjConvContext.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

class ProjConvB7 {
public:
    // The whole file (without the chain import).
    static QVariantMap convertB7ProjectDict(const QVariantMap& old, const ProjConvContext& ctx);
    // Old "pageControllerSetup" (invalid allowed) → page list; never empty.
    static QVariantMap convertB7PagesDict(const QVariant& pageControllerSetup);
    static QVariantMap convertB7PresetDict(const QVariantMap& preset, const ProjConvContext& ctx);
    // The canvas layer of a converted preset holding these converted layers.
    static QVariantMap canvasLayer(const QVariantList& layers, const ProjConvContext& ctx);
    // The clock and the note every converted preset ends its plugin list with.
    static QVariantMap addedClockSnapshot();
    static QVariantMap addedNoteSnapshot();

    // Saved layer chains into the video-effect library's "converted from b7" favourites; the
    // library is saved. False when there was nothing to import.
    static bool importLayerChains(const QVariantList& chains, const ProjConvContext& ctx);

    // ---- layers and effects (ProjConvB7Layers) and plugins (ProjConvB7Plugins)
    static QVariantMap _convertB7LayerSnapDict(const QVariantMap& layer, const ProjConvContext& ctx, int depth = 0)
    {
        return ProjConvB7Layers::_convertB7LayerSnapDict(layer, ctx, depth);
    }
    static QVariantMap _convertB7VidFXChainSnapshot(const QVariant& effects, const ProjConvContext& ctx)
    {
        return ProjConvB7Layers::_convertB7VidFXChainSnapshot(effects, ctx);
    }
    static double convertB7SpeedValue(double v) { return ProjConvB7Layers::convertB7SpeedValue(v); }
    static QString layerCompModeName(const QVariantMap& layer, const ProjConvContext& ctx)
    {
        return ProjConvB7Layers::layerCompModeName(layer, ctx);
    }
    static QString effectCompModeName(const QVariant& wetDryContext, const ProjConvContext& ctx)
    {
        return ProjConvB7Layers::effectCompModeName(wetDryContext, ctx);
    }
    static std::optional<QVariantMap> _convertB7PluginSnapDict(const QVariantMap& plugin, const ProjConvContext& ctx)
    {
        return ProjConvB7Plugins::_convertB7PluginSnapDict(plugin, ctx);
    }

    ProjConvB7() = delete;
};
