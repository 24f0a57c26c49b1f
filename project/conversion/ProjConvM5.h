#pragma once
// The version-5 rules: clip slots of a retired media kind emptied, replaced effects renamed,
// composition modes named after the old blend functions or shader files mapped to the blend-mode
// library, window frames stored from the bottom-left turned top-left. Each rule changes the
// dictionary in place and does nothing for an absent entry; keyed archives inside presets are
// unarchived, converted and archived again (data that does not unarchive is kept).
// Pure functions of their input and the context; any thread.
#include "project/conversion/ProjConvContext.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

class ProjConvM5 {
public:
    // The whole file: pages and presets (under both the current and the older key names), "pvn" 2.
    static void convertM5ProjectDict(QVariantMap& root, const ProjConvContext& ctx);

    static void convertM5PagesDict(QVariantMap& pages);
    static void convertM5PresetsDict(QVariantMap& presets, const ProjConvContext& ctx);
    static void _convertM5PresetDict(QVariantMap& preset, const ProjConvContext& ctx, int depth = 0);
    static void convertM5LayersDict(QVariantMap& rootLayer, const ProjConvContext& ctx);
    static void _convertM5LayerSnapDict(QVariantMap& layer, const ProjConvContext& ctx, int depth = 0);
    static void _convertM5SRCCtrlrSnap(QVariantMap& snap, const ProjConvContext& ctx);
    static void _convertM5GrpCtrlrSnap(QVariantMap& snap, const ProjConvContext& ctx);
    static void _convertM5FXCtrlrSnap(QVariantMap& snap, const ProjConvContext& ctx, int depth = 0);
    static void _convertM5VidFXObjectSnapshot(QVariantMap& fx, const ProjConvContext& ctx);
    static void _convertM5CmpCtrlrSnap(QVariantMap& snap, const ProjConvContext& ctx, int depth = 0);
    static void convertM5PluginsDict(QVariantMap& plugins, const ProjConvContext& ctx);
    static void _convertM5PluginSnapDict(QVariantMap& plugin, const ProjConvContext& ctx);
    // Old composition-mode name (null for none) → blend-mode asset name.
    static QString _convertM5CompMode(const QString& oldName, const ProjConvContext& ctx);

    ProjConvM5() = delete;
};
