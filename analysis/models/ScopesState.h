#pragma once
// Every setting of one Scopes plugin. A value: the render pass works on a copy, a new state
// replaces the old only when it differs, and snapshots store it.
#include "analysis/models/PLMTLParadeScopeState.h"
#include "analysis/models/PLMTLPointScopeState.h"
#include "analysis/models/PLMTLVectorScopeState.h"

#include <QColor>
#include <QSizeF>
#include <QVariantMap>

#include <cstdint>

struct ScopesState {
    bool enableParadeScope = true;
    bool enablePointScope = true;
    bool enableVectorScope = true;
    bool enableVideoPreview = true;
    bool enableAllScopes = true;
    int32_t visibleScope = 4;   // 0 waveform, 1 point, 2 vectorscope, 3 video, 4 all
    bool showGraticuleInPrev = true;
    bool showGraticuleInTaps = false;
    QColor gratColor = QColor::fromRgbF(1.f, 1.f, 1.f, 0.4f);
    bool publishToTaps = true;
    QSizeF scopeRenderSize{1024, 1024};
    QSizeF allScopesRenderSize{1920, 1080};
    PLMTLParadeScopeState paradeScopeState;
    PLMTLPointScopeState pointScopeState;
    PLMTLVectorScopeState vectorScopeState;

    // The per-scope states leave graticules to the plugin, which composites them itself.
    static ScopesState create();
    static ScopesState createWithSnapshot(const QVariantMap& snapshot);
    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);
    bool operator==(const ScopesState& other) const = default;

    // Whether the combined tap has anything to show.
    bool allScopesTapWanted() const;
    // The taps that should exist for a plugin of that name, in the order waveform, point,
    // vector, all.
    QStringList wantedTapNames(const QString& pluginName) const;
};
