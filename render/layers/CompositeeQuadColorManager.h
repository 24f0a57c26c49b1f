#pragma once
// The quad colours ("compQuadColorDict": "vertexColor", "inspVertexColor", "overQuadColor",
// "outputVertexColor", "outputInspVertexColor", "outputOverQuadColor"), one instance made by the
// quad class's set-up from the default theme and the user's saved colours. The theme editor of
// these colours (CompositeeQuadColorPanel) changes them here; each change posts
// "PLRedrawCompQuadNotification" (no object) so the quad editors and layout editors redraw.
// Any thread: each colour is one atomic word, so the render pass reads them without a lock;
// setColorForKey posts on the thread that called it (the editor's: main).
#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <array>
#include <atomic>
#include <cstdint>

class CompositeeQuadColorManager {
public:
    static constexpr const char* kRedrawNotification = "PLRedrawCompQuadNotification";
    // The six keys, in the order of the editor's wells.
    static const QStringList& colorKeys();

    explicit CompositeeQuadColorManager(const QVariantMap& colorDict);

    // The colour of a key; `fallback` for a key that is none of the six or holds no colour.
    QColor colorForKey(const QString& key, const QColor& fallback = QColor(Qt::white)) const;
    QColor vertexColor() const { return colorForKey(QStringLiteral("vertexColor")); }
    QColor inspVertexColor() const { return colorForKey(QStringLiteral("inspVertexColor")); }
    QColor overQuadColor() const { return colorForKey(QStringLiteral("overQuadColor")); }
    QColor outputVertexColor() const { return colorForKey(QStringLiteral("outputVertexColor")); }
    QColor outputInspVertexColor() const { return colorForKey(QStringLiteral("outputInspVertexColor")); }
    QColor outputOverQuadColor() const { return colorForKey(QStringLiteral("outputOverQuadColor")); }

    // Stores a valid colour under one of the six keys and posts the redraw notification;
    // answers false (nothing stored, nothing posted) for another key or an invalid colour.
    bool setColorForKey(const QString& key, const QColor& color);
    // The colours as the dictionary the theme preferences save (QColor values).
    QVariantMap colorDict() const;

private:
    static int indexOfKey(const QString& key);
    // Each colour's 16-bit RGBA; present_ has bit i set once colour i was given.
    std::array<std::atomic<std::uint64_t>, 6> colors_{};
    std::atomic<unsigned> present_{0};
};
