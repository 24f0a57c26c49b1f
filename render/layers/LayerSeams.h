#pragma once
// What the layers subsystem calls in folders above it (the video effects, the layer list, the
// plugins): each is set by its owner at its class set-up and skipped while unset. The factories
// run on the main thread; nothing here is called from the render pass.
#include "platform/foundation/PLSeam.h"

#include <QString>
#include <QVariantMap>

#include <memory>

class LayerFXChain;
class Layer;
class LayerTabController;

namespace LayerSeams {

// The effect tab's chain: the video-effect chain of the effects subsystem. Unset (or answering
// null), the tab keeps an empty chain that passes frames unchanged.
inline const PLSeam<std::shared_ptr<LayerFXChain>()> makeVidFXChain{"Layers.makeVidFXChain"};

// The source tab's preview button, first opened: a "Preview" plugin receiving the tap of the
// layer with that name, opened in a new window at the mouse.
inline const PLSeam<void(const QString& layerName)> openPreviewForLayerNamed{"Layers.openPreviewForLayerNamed"};

// A tab without a panel loaded a placement that puts it in a window: the layer panels make its
// panel and place it. Main thread.
inline const PLSeam<void(const std::shared_ptr<LayerTabController>& tab, const QVariantMap& placement)> showLayerTab{
    "Layers.showLayerTab"};

// In each window holding tabs of the layer, the tab with the lowest desired index is selected.
// Main thread.
inline const PLSeam<void(const std::shared_ptr<Layer>& layer)> selectLayerWindowTabs{"Layers.selectLayerWindowTabs"};

} // namespace LayerSeams
