#pragma once
// What the layer list's selection inspects: one selected layer's tabs (source, group, effects,
// composition) or the canvas's (group, effects), each through its class's one inspector unless its
// tab is in a window of its own; the other lists' inspectors let go. Main thread; no state.
#include <QList>

#include <memory>

class Canvas;
class LayerTreeItem;
class ProjLayersDisplay;

class ProjLayersInspFeed {
public:
    // `display` may be null (nothing is refreshed and no tab counts as in a window).
    static void inspectSelection(const QList<std::shared_ptr<LayerTreeItem>>& selected, ProjLayersDisplay* display,
                                 Canvas* canvas);
};
