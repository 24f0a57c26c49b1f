/*
 * Holds the scope's settings as plain fields whose initialisers double as the fallbacks when a
 * snapshot is loaded. Snapshots carry the fields out and in by key, and equality runs through
 * isEqualTo.
 */
#pragma once
// Settings of the waveform/parade scope. A value: copied into each frame's encode.
#include <QColor>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <cstdint>

using ParadeScopeDrawLayout = int32_t;   // 0 "Waveform", 1 "Parade"
// The layout is a bare integer, so values other than 0 and 1 can reach this; they get a
// placeholder name.
QString ParadeScopeDrawLayoutName(ParadeScopeDrawLayout layout);
ParadeScopeDrawLayout ParadeScopeDrawLayoutFromName(const QString& name);

struct PLMTLParadeScopeState {
    uint32_t srcImgHeight = 1000;
    uint32_t analysisWidth = 1024;
    uint32_t analysisHeight = 256;
    QSizeF renderSize{160, 120};
    ParadeScopeDrawLayout drawLayout = 0;
    bool colorize = true;
    bool showGraticule = true;
    QColor gratColor = QColor::fromRgbF(1.f, 1.f, 1.f, 0.4f);
    double gain = 1.0;

    static PLMTLParadeScopeState create() { return {}; }
    static PLMTLParadeScopeState createWithSnapshot(const QVariantMap& snapshot);
    QVariantMap createSnapshot() const;
    // Overwrites every field, whatever the object held before.
    void loadSnapshot(const QVariantMap& snapshot);
    // A NaN gain is never equal.
    bool isEqualTo(const PLMTLParadeScopeState& other) const;
    bool operator==(const PLMTLParadeScopeState& other) const { return isEqualTo(other); }
};
