#pragma once
// The media bin's layers pop-up: choosing a title makes the layer of that name the grid's current
// layer (a title that names no layer clears it).
//
// Threads: main.
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class LayerTreeItem;
class PLPopUpButton;

class MediaBrowserLayerMenuController {
public:
    using SetLayer = std::function<void(const std::shared_ptr<LayerTreeItem>& layer)>;

    void setLayerPopUpButton(PLPopUpButton* popUp) { layerPopUpButton_ = popUp; }
    PLPopUpButton* layerPopUpButton() const { return layerPopUpButton_.data(); }
    // The grid's setCurrentLayer.
    void setThumbnailView(SetLayer setCurrentLayer) { setCurrentLayer_ = std::move(setCurrentLayer); }

    // The pop-up's action.
    void layerMenuUsed();
    // The layer named by the title on the main canvas to the grid; null for none.
    void layerMenuUsedWithTitle(const QString& title);
    // The layers in order, each group replaced (recursively) by the layers inside it.
    static QList<std::shared_ptr<LayerTreeItem>> _layersInLayers(const QList<std::shared_ptr<LayerTreeItem>>& layers);

private:
    QPointer<PLPopUpButton> layerPopUpButton_;
    SetLayer setCurrentLayer_;
};
