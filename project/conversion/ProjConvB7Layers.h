#pragma once
// The beta-7 layers, their controllers and effect chains as current snapshots. Pure functions of
// their input and the context; any thread.
#include "project/conversion/ProjConvContext.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class ProjConvB7Layers {
public:
    static QVariantMap _convertB7LayerSnapDict(const QVariantMap& layer, const ProjConvContext& ctx, int depth = 0);
    static QVariantMap _convertB7VidFXChainSnapshot(const QVariant& effects, const ProjConvContext& ctx);
    static std::optional<QVariantMap> _convertB7VidFXObjectSnapshot(const QVariantMap& fx, const ProjConvContext& ctx);
    // The old movie-speed slider value (0 … 1, base-11 curve) on the new base-6 scale.
    static double convertB7SpeedValue(double v);
    // A layer's composition-mode name from its "groupRenderingMode", "dFactor" and filter names.
    static QString layerCompModeName(const QVariantMap& layer, const ProjConvContext& ctx);
    static QString effectCompModeName(const QVariant& wetDryContext, const ProjConvContext& ctx);

    ProjConvB7Layers() = delete;
};
