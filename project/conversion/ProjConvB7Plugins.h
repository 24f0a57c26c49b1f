#pragma once
// The beta-7 plugin-manager snapshots as current plugin snapshots. Pure functions of their input
// and the context; any thread.
#include "project/conversion/ProjConvContext.h"

#include <QVariantMap>

#include <optional>

class ProjConvB7Plugins {
public:
    // Nothing for a plugin that has no current kind.
    static std::optional<QVariantMap> _convertB7PluginSnapDict(const QVariantMap& plugin, const ProjConvContext& ctx);

    ProjConvB7Plugins() = delete;
};
