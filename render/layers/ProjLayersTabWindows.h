#pragma once
// The layer list's part of a preset's windows: the window snapshots the layers' (and the canvas's)
// tabs need, each added once, from a snapshot or from the live tree, and the tab model of a
// snapshot's controller key. Main thread; it keeps no state.
#include "app/canvas/Canvas.h"

#include <QVariantList>
#include <QVariantMap>

#include <memory>

class Layer;
class LayerTabController;
class ProjLayersDisplay;

class ProjLayersTabWindows {
public:
    // Key 0 source, 1 effects, 2 composition, 3 group (kControllerKeys); the canvas (no layer) has
    // only effects and group.
    static std::shared_ptr<LayerTabController> controllerForKey(const std::shared_ptr<Layer>& layer, Canvas* canvas, int key);
    // The windows a snapshot's layers restore ("RestWin" with its "wind"), else those their live
    // tabs are in now.
    static void collectFromSnapshot(const ProjLayersDisplay* display, Canvas* canvas, const QVariantMap& snapshot,
                                    QVariantList* windows);
    static void collectFromArray(const ProjLayersDisplay* display, const std::shared_ptr<CanvasLayerArray>& array,
                                 QVariantList* windows);
    static void collectFromCanvas(const ProjLayersDisplay* display, Canvas* canvas, QVariantList* windows);
};
