#include "app/canvas/LayerTreeItem.h"

QImage LayerTreeItem::rgbLayerThumb() const
{
    std::lock_guard g(thumbLock_);
    return rgbLayerThumb_;
}

void LayerTreeItem::setRgbLayerThumb(const QImage& image)
{
    std::lock_guard g(thumbLock_);
    rgbLayerThumb_ = image;
}

QImage LayerTreeItem::alphaLayerThumb() const
{
    std::lock_guard g(thumbLock_);
    return alphaLayerThumb_;
}

void LayerTreeItem::setAlphaLayerThumb(const QImage& image)
{
    std::lock_guard g(thumbLock_);
    alphaLayerThumb_ = image;
}
