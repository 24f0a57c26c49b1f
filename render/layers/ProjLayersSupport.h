#pragma once
// What the layer list's parts share: the snapshot keys of the tree and small lookups on it.
// Main thread, as the list.
#include "app/canvas/Canvas.h"
#include "render/layers/Layer.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace ProjLayersSupport {

inline const QString kName = QStringLiteral("name");
inline const QString kGrp = QStringLiteral("grp");
inline const QString kLyrs = QStringLiteral("lyrs");
// The tab models' keys in a layer's snapshot: source, effects, composition, group.
inline const char* const kControllerKeys[] = {"SRCCtrlr", "FXCtrlr", "CmpCtrlr", "GrpCtrlr"};

inline bool isGroupSnap(const QVariantMap& snap)
{
    const QVariant grp = snap.value(kGrp);
    return grp.isValid() && grp.toLongLong() == 1;
}

inline std::shared_ptr<CanvasLayerNode> asNode(const std::shared_ptr<LayerTreeItem>& item)
{
    return std::dynamic_pointer_cast<CanvasLayerNode>(item);
}

inline std::shared_ptr<Layer> asLayer(const std::shared_ptr<LayerTreeItem>& item)
{
    return std::dynamic_pointer_cast<Layer>(item);
}

// The container of a layer: its group, or the canvas.
inline std::shared_ptr<CanvasLayerArray> containerArray(Canvas& canvas, const CanvasLayerNode& node)
{
    const auto parent = node.parentLayer();
    return parent ? parent->layerArray() : canvas.layerArray();
}

inline qsizetype indexIn(const std::shared_ptr<CanvasLayerArray>& array, const CanvasLayerNode* node)
{
    if (!array)
        return -1;
    const auto copy = array->lockCreateArrayCopy();
    for (qsizetype i = 0; i < copy.size(); ++i)
        if (copy[i].get() == node)
            return i;
    return -1;
}

inline qsizetype topLevelCount(Canvas& canvas)
{
    return canvas.layerArray() ? canvas.layerArray()->lockCreateArrayCopy().size() : 0;
}

} // namespace ProjLayersSupport
