/*
 * Guards the two thumbnails with a small lock and answers questions about an item's members. The
 * walks start from sublayersCopy, so members are called without the array's lock and a list edited
 * meanwhile does not disturb the loop. Deeper searches and name lists go on through calls to the
 * members themselves.
 */
#include "app/canvas/LayerTreeItem.h"

#include "app/canvas/CanvasLayerNode.h"

QImage LayerTreeItem::rgbLayerThumb() const
{
    // QImage shares its pixels between copies, so the lock is held just long enough to copy a
    // handle.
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

QList<std::shared_ptr<CanvasLayerNode>> LayerTreeItem::sublayersCopy() const
{
    if (!groupFlag())
        return {};
    // The array pointer is fetched once and tested, since the item may stop being a group after
    // the check above.
    const auto array = layerArray();
    return array ? array->lockCreateArrayCopy() : QList<std::shared_ptr<CanvasLayerNode>>{};
}

std::shared_ptr<CanvasLayerNode> LayerTreeItem::findImmediateSublayerNamed(const QString& name) const
{
    for (const auto& sub : sublayersCopy())
        if (sub && sub->layerName() == name)
            return sub;
    return nullptr;
}

std::shared_ptr<CanvasLayerNode> LayerTreeItem::findImmediateSublayerBefore(const CanvasLayerNode* layer) const
{
    const auto subs = sublayersCopy();
    // Starts at 1 because the first member has nothing before it: in A, B, C, asking for B gives A
    // and asking for A gives null.
    for (qsizetype i = 1; i < subs.size(); ++i)
        if (subs[i].get() == layer)
            return subs[i - 1];
    return nullptr;
}

std::shared_ptr<CanvasLayerNode> LayerTreeItem::findImmediateSublayerAfter(const CanvasLayerNode* layer) const
{
    const auto subs = sublayersCopy();
    // Stops one short of the end, so the last member gives null, as does an empty list.
    for (qsizetype i = 0; i + 1 < subs.size(); ++i)
        if (subs[i].get() == layer)
            return subs[i + 1];
    return nullptr;
}

std::shared_ptr<CanvasLayerNode> LayerTreeItem::findSublayerNamed(const QString& name) const
{
    // QString treats null and empty strings as equal, so a null name could otherwise match an
    // unnamed layer.
    if (name.isNull())
        return nullptr;
    // Finishes one member's search before the next, so the earliest match in list order wins.
    for (const auto& sub : sublayersCopy())
        if (sub)
            if (auto hit = sub->findLayerNamed(name))
                return hit;
    return nullptr;
}

void LayerTreeItem::appendSublayerNames(QStringList& names) const
{
    for (const auto& sub : sublayersCopy())
        if (sub)
            sub->assembleLayerNameArray(names);
}

QVariantList LayerTreeItem::sublayerStructureSnapshots() const
{
    QVariantList lyrs;
    for (const auto& sub : sublayersCopy())
        if (sub) {
            const QVariantMap s = sub->createStructureSnapshot();
            // Members with an empty snapshot are left out, so positions in the result may differ
            // from positions in the group.
            if (!s.isEmpty())
                lyrs.append(s);
        }
    return lyrs;
}
