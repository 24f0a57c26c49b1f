/*
 * Gathers the window snapshots of layer and canvas tabs into one list without duplicates, and maps
 * a snapshot's controller key to the live tab model. The collectors append to a list the caller
 * owns, so their results can be combined. The snapshot collector prefers a window stored in the
 * snapshot and falls back to the one the live tab is in; the other two ask the display about live
 * tabs only. An empty window snapshot counts as no window and is dropped.
 */
#include "render/layers/ProjLayersTabWindows.h"

#include "render/layers/CompositeeController.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerFXController.h"
#include "render/layers/LayerGroupController.h"
#include "render/layers/LayerSrcController.h"
#include "render/layers/ProjLayersDisplay.h"
#include "render/layers/ProjLayersSupport.h"
#include "render/layers/ProjLayersTree.h"

#include <functional>

using namespace ProjLayersSupport;

namespace {

// Maps are compared by value, so two tabs whose window snapshots are equal add one entry.
void addDictIfNotEqualToContents(QVariantList& array, const QVariantMap& dict)
{
    if (!dict.isEmpty() && !array.contains(QVariant(dict)))
        array.append(dict);
}

// The snapshot of the window that holds a tab model's panel, when one does.
QVariantMap windowSnapshotOf(const ProjLayersDisplay* display, const std::shared_ptr<LayerTabController>& model)
{
    return display && model ? display->tabWindowSnapshot(*model) : QVariantMap();
}

} // namespace

// With a layer, a key outside 0 to 2 gives the group controller. Without one, keys 0 and 2 give
// null, which windowSnapshotOf turns into an empty map.
std::shared_ptr<LayerTabController> ProjLayersTabWindows::controllerForKey(const std::shared_ptr<Layer>& layer, Canvas* canvas, int key)
{
    if (layer) {
        switch (key) {
        case 0: return layer->srcController();
        case 1: return layer->fxController();
        case 2: return layer->compController();
        default: return layer->groupController();
        }
    }
    if (!canvas)
        return nullptr;
    if (key == 1)
        return std::dynamic_pointer_cast<LayerTabController>(canvas->fxController());
    if (key == 3)
        return std::dynamic_pointer_cast<LayerTabController>(canvas->groupController());
    return nullptr;
}

void ProjLayersTabWindows::collectFromSnapshot(const ProjLayersDisplay* display, Canvas* c, const QVariantMap& snapshot,
                                               QVariantList* windows)
{
    if (!windows || snapshot.isEmpty())
        return;
    std::function<void(const QVariantMap&, int)> walk = [&](const QVariantMap& d, int depth) {
        // Without a canvas nothing is found live, and only windows stored in the snapshot can be
        // added.
        const auto item = c ? c->findLayerNamed(d.value(kName).toString()) : nullptr;
        const auto layer = asLayer(item);
        for (int k = 0; k < 4; ++k) {
            const QString key = QString::fromLatin1(kControllerKeys[k]);
            if (!d.contains(key))
                continue;
            const QVariantMap controller = d.value(key).toMap();
            // A stored window wins even when the live tab is in another one. For the canvas's own
            // entry `layer` is null, so controllerForKey takes its canvas branch.
            if (controller.value(QStringLiteral("RestWin")).toBool())
                addDictIfNotEqualToContents(*windows, controller.value(QStringLiteral("wind")).toMap());
            else if (item && (layer || item->isCanvas()))
                addDictIfNotEqualToContents(*windows, windowSnapshotOf(display, controllerForKey(layer, c, k)));
        }
        // A node at the depth limit still adds its own windows; only its members are left out.
        if (!isGroupSnap(d) || depth >= ProjLayersTree::kMaxSnapshotDepth)
            return;
        for (const QVariant& value : d.value(kLyrs).toList())
            walk(value.toMap(), depth + 1);
    };
    walk(snapshot, 0);
}

void ProjLayersTabWindows::collectFromArray(const ProjLayersDisplay* display, const std::shared_ptr<CanvasLayerArray>& array,
                                            QVariantList* windows)
{
    if (!array || !windows)
        return;
    for (const auto& node : array->lockCreateArrayCopy()) {
        const auto layer = std::dynamic_pointer_cast<Layer>(node);
        if (!layer)
            continue;
        addDictIfNotEqualToContents(*windows, windowSnapshotOf(display, layer->srcController()));
        addDictIfNotEqualToContents(*windows, windowSnapshotOf(display, layer->fxController()));
        addDictIfNotEqualToContents(*windows, windowSnapshotOf(display, layer->compController()));
        // The group tab is asked for only while the group flag is set, and the members follow
        // their group.
        if (layer->groupFlag()) {
            addDictIfNotEqualToContents(*windows, windowSnapshotOf(display, layer->groupController()));
            collectFromArray(display, layer->layerArray(), windows);
        }
    }
}

void ProjLayersTabWindows::collectFromCanvas(const ProjLayersDisplay* display, Canvas* c, QVariantList* windows)
{
    if (!windows || !c)
        return;
    // Only the canvas's own group and effects tabs; its layers are left to collectFromArray.
    addDictIfNotEqualToContents(*windows, windowSnapshotOf(display, controllerForKey(nullptr, c, 3)));
    addDictIfNotEqualToContents(*windows, windowSnapshotOf(display, controllerForKey(nullptr, c, 1)));
}
