/*
 * Turns a chosen pop-up title into a layer of the main canvas and hands it to the grid's setter; a
 * separate static helper flattens a layer tree without touching the controller's state.
 */
#include "browser/MediaBrowserLayerMenuController.h"

#include "app/canvas/Canvas.h"
#include "app/canvas/CanvasLayerNode.h"
#include "ui/controls/PLPopUpButton.h"

void MediaBrowserLayerMenuController::layerMenuUsed()
{
    if (layerPopUpButton_)
        layerMenuUsedWithTitle(layerPopUpButton_->titleOfSelectedItem());
}

void MediaBrowserLayerMenuController::layerMenuUsedWithTitle(const QString& title)
{
    if (!setCurrentLayer_)
        return;
    const Canvas* canvas = Canvas::mainCanvas();
    // With no main canvas or a null title the setter is still called, with null, so the grid's
    // current layer is cleared rather than kept.
    setCurrentLayer_(canvas && !title.isNull() ? canvas->findLayerNamed(title) : nullptr);
}

QList<std::shared_ptr<LayerTreeItem>> MediaBrowserLayerMenuController::_layersInLayers(const QList<std::shared_ptr<LayerTreeItem>>& layers)
{
    QList<std::shared_ptr<LayerTreeItem>> flat;
    // Depth-first over copies of each group's members; a group met again (a cycle) is skipped.
    QList<const LayerTreeItem*> open;
    std::function<void(const QList<std::shared_ptr<LayerTreeItem>>&)> walk = [&](const QList<std::shared_ptr<LayerTreeItem>>& list) {
        for (const auto& layer : list) {
            if (!layer)
                continue;
            if (!layer->groupFlag()) {
                flat.append(layer);
                continue;
            }
            if (open.contains(layer.get()))
                continue;
            QList<std::shared_ptr<LayerTreeItem>> members;
            if (const auto array = layer->layerArray())
                for (const auto& m : array->lockCreateArrayCopy())
                    members.append(m);
            // The list holds just the path from the root to here, so a group reached by two
            // separate branches is expanded in both.
            open.append(layer.get());
            walk(members);
            open.removeLast();
        }
    };
    walk(layers);
    return flat;
}
