#pragma once
// Settings of the vector scope. A value.
#include <QColor>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <cstdint>

QString VectorScopeDrawTypeName(int32_t drawType);       // "Points", "Lines"
int32_t VectorScopeDrawTypeFromName(const QString& name);   // anything else 0

struct PLMTLVectorScopeState {
    int32_t drawType = 1;
    int32_t plotMode = 0;
    QSizeF maxAnalysisResolution{1280, 720};
    double elementSize = 4.0;
    double gain = 0.25;
    bool colorize = true;
    bool showGraticule = true;
    QColor gratColor = QColor::fromRgbF(1.f, 1.f, 1.f, 0.4f);

    static PLMTLVectorScopeState create() { return {}; }
    static PLMTLVectorScopeState createWithSnapshot(const QVariantMap& snapshot);
    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);
    // The gain as the shaders get it: clamped to 0 … 1.
    float shaderGain() const;
    bool operator==(const PLMTLVectorScopeState& other) const = default;
};
