/*
 * Holds the point scope's settings as plain data that is copied freely, compared field by field,
 * and saved to or loaded from a variant map.
 */
#pragma once
// Settings of the point scope. A value.
#include <QColor>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <cstdint>

QString ScopePlotModeName(int32_t plotMode);       // "YCbCr", "HSV"
int32_t ScopePlotModeFromName(const QString& name);   // anything else 0

struct PLMTLPointScopeState {
    QSizeF inputImageSize{640, 480};
    QSizeF analysisSize{1024, 1024};
    QSizeF renderSize{1024, 1024};
    // 0 plots chroma, Cb along x and Cr along y; 1 plots hue as the angle and saturation as the
    // radius.
    int32_t plotMode = 0;
    bool colorize = true;
    bool showGraticule = true;
    QColor gratColor = QColor::fromRgbF(1.f, 1.f, 1.f, 0.4f);
    double gain = 0.25;
    double pointSize = 8.0;

    static PLMTLPointScopeState create() { return {}; }
    static PLMTLPointScopeState createWithSnapshot(const QVariantMap& snapshot);
    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);
    bool operator==(const PLMTLPointScopeState& other) const = default;
};
