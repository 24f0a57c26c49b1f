#pragma once
// The layer list's work on the canvas's tree by names: the name walks of a live tree and of a
// snapshot, the order put back from a structure snapshot, snapshots loaded down a tree by name,
// new layers from a copied snapshot and the preset rebuild that makes the tree match a snapshot.
// Main thread; tree changes go through the canvas's locked operations. It keeps no state.
#include "app/canvas/Canvas.h"

#include <QStringList>
#include <QVariantMap>

#include <memory>

class ProjLayersTree {
public:
    // Snapshots from files and pasteboards may nest without end; deeper than this is not a show.
    static constexpr int kMaxSnapshotDepth = 64;

    // Name walks: live (members before their group) and from a snapshot (a group before its
    // members; the snapshot's own name first, as a group).
    static void parseLayerArray(const std::shared_ptr<CanvasLayerArray>& array, QStringList* layers, QStringList* groups);
    static void parseGroupSnapDict(const QVariantMap& snapshot, QStringList* layers, QStringList* groups);
    // Puts the order of `toGroup` (null: the canvas) back from a snapshot; true when it moved a
    // layer (a container already in that order is not touched).
    static bool restoreLayerOrder(Canvas& canvas, const QVariantMap& snapshot, const std::shared_ptr<CanvasLayerNode>& toGroup);
    // Loads a snapshot into `toGroup` (null: the canvas) and down its members by name.
    static void pushGroupSnapDict(Canvas& canvas, const QVariantMap& snapshot, const std::shared_ptr<CanvasLayerNode>& toGroup);
    // Renames the layers of a snapshot and its members by `conversion` (old name -> new name).
    static void prepareForPaste(QVariantMap& snapshot, const QVariantMap& conversion);
    // New layers at the end of the top level from one layer's (or group's) snapshot, renamed where
    // the names are taken. True when the outline should read the tree again.
    static bool pushSnapToNewLayer(Canvas& canvas, QVariantMap snapshot);
    // Deletes, makes and renames layers and groups so that the tree has the snapshot's names, puts
    // its order back and loads every layer's snapshot; taps are sorted once at the end. True when
    // the tree's layers, names or order changed.
    static bool rebuildToMatch(Canvas& canvas, const QVariantMap& snapshot);
};
