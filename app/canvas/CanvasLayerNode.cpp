/*
 * Recurses through a layer's sublayers to hand down parent, depth and index, and to answer
 * containment, name and structure queries. The setters store this node's own value before visiting
 * a copy of the sublayer list, so values spread from the top down. The name search, name list and
 * structure snapshot handle this node here and leave the levels below to inherited helpers.
 */
#include "app/canvas/CanvasLayerNode.h"

QString CanvasLayerNode::description() const
{
    return QStringLiteral("<Layer %1>").arg(layerName());
}

std::shared_ptr<CanvasLayerNode> CanvasLayerNode::selfNode()
{
    // Layers in a tree are always owned by shared pointers; a bare one has no self to hand out.
    const std::weak_ptr<LayerTreeItem> weak = weak_from_this();
    // lock() gives null while no shared pointer owns the object, where shared_from_this() would
    // throw.
    return std::static_pointer_cast<CanvasLayerNode>(weak.lock());
}

QVariantMap CanvasLayerNode::createStructureSnapshot()
{
    QVariantMap snap;
    const QString name = layerName();
    if (!name.isEmpty())
        snap.insert(QStringLiteral("name"), name);
    const QVariantList lyrs = sublayerStructureSnapshots();
    if (!lyrs.isEmpty())
        snap.insert(QStringLiteral("lyrs"), lyrs);
    return snap;
}

std::shared_ptr<CanvasLayerNode> CanvasLayerNode::parentLayer() const
{
    std::lock_guard g(parentLock_);
    return parentLayer_.lock();
}

void CanvasLayerNode::setParentLayer(const std::shared_ptr<CanvasLayerNode>& parent)
{
    {
        // The lock covers the store alone, so it is not held while the sublayers take their own.
        std::lock_guard g(parentLock_);
        parentLayer_ = parent;
    }
    const auto subs = sublayersCopy();
    if (subs.isEmpty())
        return;
    const auto self = selfNode();
    for (const auto& sub : subs)
        if (sub)
            sub->setParentLayer(self);
}

void CanvasLayerNode::setLayerDepth(qint32 depth)
{
    layerDepth_.store(depth);
    for (const auto& sub : sublayersCopy())
        if (sub)
            sub->setLayerDepth(depth + 1);
}

void CanvasLayerNode::setLayerIndex(qint32& counter)
{
    // With the counter at 5, a group of two plain layers gets 5, its members 6 and 7, and the
    // caller's counter ends at 8.
    layerIndex_.store(counter);
    ++counter;
    for (const auto& sub : sublayersCopy())
        if (sub)
            sub->setLayerIndex(counter);
}

int CanvasLayerNode::depthCompare(const CanvasLayerNode& other) const
{
    const qint32 a = layerDepth(), b = other.layerDepth();
    return a < b ? -1 : (a > b ? 1 : 0);
}

bool CanvasLayerNode::containsLayer(const CanvasLayerNode* layer) const
{
    if (!layer)
        return false;
    if (layer == this)
        return true;
    for (const auto& sub : sublayersCopy())
        if (sub && sub->containsLayer(layer))
            return true;
    return false;
}

std::shared_ptr<CanvasLayerNode> CanvasLayerNode::findLayerNamed(const QString& name) const
{
    // Only a null name is refused; an empty one goes on and matches a layer with an empty name.
    if (name.isNull())
        return nullptr;
    if (layerName() == name)
        return std::const_pointer_cast<CanvasLayerNode>(
            std::static_pointer_cast<const CanvasLayerNode>(weak_from_this().lock()));
    return findSublayerNamed(name);
}

void CanvasLayerNode::assembleLayerNameArray(QStringList& names) const
{
    const QString name = layerName();
    if (!name.isEmpty())
        names.append(name);
    appendSublayerNames(names);
}
