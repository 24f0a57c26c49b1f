/*
 * Turns layer names into live layers of the main canvas and acts on their clips. Each look-up by
 * name goes through layerNamed again, so nothing is kept between calls, and an unknown name, a
 * missing canvas or a layer without a player ends in an empty answer or no action. Queries answer
 * directly; loading and ejecting hand a weak pointer to runOnMain.
 */
#include "plugins/cues/models/CuesCanvasLayers.h"

#include "app/canvas/Canvas.h"
#include "media/library/PLFile.h"
#include "media/library/PLFileManager.h"
#include "media/players/FilePlayer.h"
#include "platform/foundation/MainThread.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerSrcController.h"

namespace {

void collect(const std::shared_ptr<CanvasLayerArray>& array, QStringList& names, int depth)
{
    // The depth limit ends the recursion should groups ever nest in a loop.
    if (!array || depth > 64)
        return;
    // The loop walks a copy, so this array's lock is not held while nested arrays are read.
    for (const auto& node : array->lockCreateArrayCopy()) {
        if (!node)
            continue;
        if (node->groupFlag())
            collect(node->layerArray(), names, depth + 1);
        else if (!node->layerName().isEmpty())
            names.append(node->layerName());
    }
}

std::shared_ptr<Layer> layerNamed(const QString& name)
{
    Canvas* canvas = Canvas::mainCanvas();
    if (!canvas || name.isEmpty())
        return nullptr;
    // An object of that name that is not a Layer gives null, as if nothing had been found.
    return std::dynamic_pointer_cast<Layer>(canvas->findLayerNamed(name));
}

std::shared_ptr<FilePlayer> playerOf(const std::shared_ptr<Layer>& layer)
{
    const auto src = layer ? layer->srcController() : nullptr;
    return src ? src->filePlayer() : nullptr;
}

} // namespace

namespace CuesCanvasLayers {

QStringList layerNames()
{
    QStringList names;
    if (Canvas* canvas = Canvas::mainCanvas())
        collect(canvas->layerArray(), names, 0);
    return names;
}

bool layerExists(const QString& layerName) { return layerNamed(layerName) != nullptr; }

void loadFileOnLayer(const QString& layerName, const QString& filePath)
{
    const auto layer = layerNamed(layerName);
    if (!layer || filePath.isEmpty())
        return;
    std::weak_ptr<Layer> weak = layer;
    runOnMain([weak, filePath] {
        const auto l = weak.lock();
        if (!l)
            return;
        if (const auto file = PLFileManager::defaultManager()->fileAtPath(filePath))
            l->loadFile(file, true);
    });
}

void ejectLayer(const QString& layerName)
{
    const auto player = playerOf(layerNamed(layerName));
    if (!player)
        return;
    // Holds the player found now, not the layer, so a player swapped in later is not ejected.
    std::weak_ptr<FilePlayer> weak = player;
    runOnMain([weak] {
        if (const auto p = weak.lock())
            p->ejectButtonUsed();
    });
}

QString settledFilePathOnLayer(const QString& layerName)
{
    const auto player = playerOf(layerNamed(layerName));
    const auto file = player ? player->settledFile() : nullptr;
    return file ? file->filePath() : QString();
}

} // namespace CuesCanvasLayers
