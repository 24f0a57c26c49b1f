#pragma once
// The colours quads and their corners are drawn in, one instance made by the quad class's set-up
// from the quad colour dictionary (CompositeeQuad::_compQuadColorDict).
// Any thread: the colours are fixed at construction.
#include <QColor>
#include <QString>
#include <QVariantMap>

class CompositeeQuadColorManager {
public:
    explicit CompositeeQuadColorManager(const QVariantMap& colorDict);

    // The colour of a dictionary key; opaque white for an unknown key.
    QColor colorForKey(const QString& key) const;
    QColor vertexColor() const { return colorForKey(QStringLiteral("vertexColor")); }
    QColor inspVertexColor() const { return colorForKey(QStringLiteral("inspVertexColor")); }
    QColor overQuadColor() const { return colorForKey(QStringLiteral("overQuadColor")); }
    QColor outputVertexColor() const { return colorForKey(QStringLiteral("outputVertexColor")); }
    QColor outputInspVertexColor() const { return colorForKey(QStringLiteral("outputInspVertexColor")); }
    QColor outputOverQuadColor() const { return colorForKey(QStringLiteral("outputOverQuadColor")); }

private:
    const QVariantMap colors_;
};
